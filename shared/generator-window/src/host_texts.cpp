/*
 * Holds the window's fixed texts as one constant set per language and hands out a reference to the
 * set for a language code. Some texts carry the marker {name}, which is passed on unfilled.
 */
#include "generator-window/host_texts.h"

namespace kestrel {

namespace {

// The values are matched to the fields of HostTexts by position, so every language must keep the
// same order; two swapped texts would still compile.
const HostTexts korean{
    "“{name}” 파일을 찾을 수 없습니다.",
    "“{name}”은(는) 열 수 있는 파일이 아닙니다.",
    "저장하지 않은 변경 내용을 버리시겠습니까?",
    "창을 닫으면 저장하지 않은 변경 내용이 사라집니다.",
    "버리고 닫기",
    "취소",
};
const HostTexts english{
    "“{name}” was not found.", "“{name}” is not a file that can be opened.",
    "Discard the changes?",    "The table has changes that were not saved. Closing the window loses them.",
    "Discard and close",       "Cancel",
};
const HostTexts chinese{
    "找不到文件“{name}”。", "“{name}”不是可以打开的文件。",
    "放弃更改吗？",         "表格中有未保存的更改。关闭窗口将丢失这些更改。",
    "放弃并关闭",           "取消",
};
const HostTexts vietnamese{
    "Không tìm thấy tệp “{name}”.",
    "“{name}” không phải là tệp có thể mở.",
    "Bỏ các thay đổi?",
    "Bảng có thay đổi chưa được lưu. Đóng cửa sổ sẽ làm mất các thay đổi đó.",
    "Bỏ và đóng",
    "Hủy",
};

}  // namespace

const HostTexts& host_texts(std::string_view language) {
    if (language == "en") return english;
    if (language == "zh") return chinese;
    if (language == "vi") return vietnamese;
    // The comparison is exact, so "EN" or "en-US" also ends here; normalise_language yields the
    // short lowercase form.
    return korean;
}

}  // namespace kestrel
