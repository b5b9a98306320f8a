// How the label file's read meets the Windows file system: missing files, devices, folders,
// files far too large, and names in other scripts.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <future>
#include <string>

#include "base/system_error.h"
#include "base/windows/wide.h"
#include <nlohmann/json.hpp>

#include "labels/label_file.h"
#include "test-support/temp_folder.h"

namespace kestrel {
namespace {

TEST(LabelFileWindows, MissingFilesDevicesAndFoldersFailAtOnceWithTheSystemsText) {
    testing::TempFolder dir("label-file");
    std::filesystem::create_directory(dir / "folder.jsn");
    const std::string device = "the path names a device or a pipe, not a file";
    const std::pair<std::string, std::string> cases[] = {
        {testing::path_text(dir / "nope.jsn"), system_error_text(ERROR_FILE_NOT_FOUND)},
        {"C:\\nonexistent\\Labels.jsn", system_error_text(ERROR_PATH_NOT_FOUND)},
        {testing::path_text(dir / "folder.jsn"), system_error_text(ERROR_ACCESS_DENIED)},
        // The console would wait for the keyboard for ever.
        {"CON", device},
        {testing::path_text(dir / "con.jsn"), device},
        {"NUL", device},
    };
    for (const auto& [path, text] : cases) {
        std::future<Result<Json>> read = std::async(std::launch::async, [&] { return read_label_file(path); });
        ASSERT_EQ(read.wait_for(std::chrono::seconds(10)), std::future_status::ready) << path << " blocks";
        Result<Json> rows = read.get();
        ASSERT_FALSE(rows.ok()) << path;
        EXPECT_EQ(rows.error().text, text) << path;
    }
}

TEST(LabelFileWindows, FileAboveTheLimitIsRefusedUnread) {
    testing::TempFolder dir("label-file");
    const std::string big = dir.file("big.jsn", "{}");
    // The size counts, not what was written.
    const HANDLE file = ::CreateFileW(windows::wide(big).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    LARGE_INTEGER size{};
    size.QuadPart = static_cast<LONGLONG>(kMaxLabelFileBytes) + 1;
    ASSERT_TRUE(::SetFilePointerEx(file, size, nullptr, FILE_BEGIN) && ::SetEndOfFile(file));
    ::CloseHandle(file);
    Result<Json> rows = read_label_file(big);
    ASSERT_FALSE(rows.ok());
    EXPECT_EQ(rows.error().text, "the file is larger than 1 GiB, far more than any label file");
}

TEST(LabelFileWindows, ReadsUnderNamesOfEveryScriptWithLineEndsAsTheyAre) {
    testing::TempFolder dir("label-file");
    // A description holding CR LF (escaped in the JSON text) and a file laid out with CR LF.
    const std::string text =
        "{\r\n  \"InputBitLabels\": {\r\n    \"nNumberOfLabels\": 1,\r\n    \"LabelsArray\": [\r\n"
        "      {\"nLabelId\": 0, \"nIndex\": 3, \"sLabel\": \"문_열림\", \"sDescription\": \"line\\r\\nnext\","
        " \"sOriginalName\": \"\"}\r\n    ]\r\n  }\r\n}\r\n";
    for (const std::string name : {"라벨.jsn", "标签.jsn", "Nhãn.jsn"}) {
        Result<Json> rows = read_label_file(dir.file(name, text));
        ASSERT_TRUE(rows.ok()) << name << ": " << rows.error().text;
        ASSERT_EQ(rows.value().size(), 1u);
        EXPECT_EQ(rows.value()[0]["label"], "문_열림");
        EXPECT_EQ(rows.value()[0]["desc"], "line\r\nnext");
    }
}

}  // namespace
}  // namespace kestrel
