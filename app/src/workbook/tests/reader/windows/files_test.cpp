// Paths that name no readable workbook on Windows (missing files, folders, device names), and
// workbooks under names in other scripts and every form of path.

#include <gtest/gtest.h>

#include <windows.h>

#include <nlohmann/json.hpp>

#include <string>

#include "base/system_error.h"
#include "base/windows/wide.h"
#include "test-support/temp_folder.h"
#include "test_workbooks.h"
#include "workbook/reader.h"

namespace kestrel::workbook::testing {
namespace {

// Each test builds paths in a temporary folder, hands them to read_workbook and looks only at its
// result: the exact error text, or the number of rows. The workbook written here has one row with
// a number and a label, which is why a good read must give exactly one row.
const std::vector<TestSheet> kOneSheet = {{"IO_Standard", row(3, {number_cell("E3", "0"), text_cell("F3", "x")})}};

TEST(ReaderFilesWindows, PathsThatNameNoWorkbook) {
    kestrel::testing::TempFolder dir("reader");
    // Two of the texts are taken from the system itself, so they match in whatever language
    // Windows words them. A device name counts even inside an existing folder and with an
    // extension, as nul.xlsx shows.
    const std::pair<std::string, std::string> cases[] = {
        {kestrel::testing::path_text(dir / "missing.xlsx"), "IoError: " + system_error_text(ERROR_FILE_NOT_FOUND)},
        {kestrel::testing::path_text(dir.path()), "IoError: " + system_error_text(ERROR_ACCESS_DENIED)},
        {"CON", "IoError: the path names a device or a pipe, not a file"},
        {kestrel::testing::path_text(dir / "nul.xlsx"), "IoError: the path names a device or a pipe, not a file"},
    };
    for (const auto& [path, text] : cases) {
        auto rows = read_workbook(path);
        ASSERT_FALSE(rows.ok()) << path;
        EXPECT_EQ(rows.error().text, text) << path;
    }
}

TEST(ReaderFilesWindows, ReadsWorkbooksUnderEveryScriptAndFormOfPath) {
    kestrel::testing::TempFolder dir("reader");
    const std::string bytes = workbook_bytes(kOneSheet);
    std::filesystem::create_directory(dir / "설비");
    const std::string korean = dir.file("설비\\입출력 매핑.xlsx", bytes);
    const std::string chinese = dir.file("映射表.xlsm", bytes);
    const std::string vietnamese = dir.file("Bảng ánh xạ.xlsx", bytes);
    // The last form switches off the Win32 rewriting of paths, so it needs a full path with
    // backslashes.
    for (const std::string& path : {korean, chinese, vietnamese, "\\\\?\\" + korean}) {
        auto rows = read_workbook(path);
        ASSERT_TRUE(rows.ok()) << path << ": " << rows.error().text;
        EXPECT_EQ(rows.value().size(), 1u) << path;
    }
}

}  // namespace
}  // namespace kestrel::workbook::testing
