// What the guarded read does with Windows' own kinds of path: device names, folders, drive
// letters, the \\?\ form and names in other scripts. Failures carry the system's message for
// their code, which differs with the system's language (and under Wine).
#include "base/file_read.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "base/system_error.h"
#include "base/windows/wide.h"
#include "test-support/temp_folder.h"

namespace kestrel {
namespace {

TEST(FileReadWindows, RefusesDevicesAndFoldersWithoutWaiting) {
    testing::TempFolder dir;
    struct Case {
        const char* what;
        std::string path;
        FileFault fault;
        std::string error;
    } cases[] = {
        // CON would wait for the keyboard, NUL gives nothing: neither is a file.
        {"the console", "CON", FileFault::NotRegular, kNotAFileText},
        {"the console in a folder", testing::path_text(dir / "con.jsn"), FileFault::NotRegular, kNotAFileText},
        {"the null device", "NUL", FileFault::NotRegular, kNotAFileText},
        {"the null device by its device path", "\\\\.\\NUL", FileFault::NotRegular, kNotAFileText},
        {"a folder", testing::path_text(dir.path()), FileFault::System, system_error_text(ERROR_ACCESS_DENIED)},
        {"a missing file", testing::path_text(dir / "nope.jsn"), FileFault::System,
         system_error_text(ERROR_FILE_NOT_FOUND)},
        {"a missing folder", testing::path_text(dir / "nope" / "x.jsn"), FileFault::System,
         system_error_text(ERROR_PATH_NOT_FOUND)},
    };
    for (const Case& c : cases) {
        const FileBytes read = read_whole_file(c.path, 1 << 20);
        EXPECT_EQ(read.fault, c.fault) << c.what;
        EXPECT_EQ(read.error, c.error) << c.what;
    }
}

TEST(FileReadWindows, ReadsEveryFormOfPathAndNameAsItIs) {
    testing::TempFolder dir;
    // CR LF and a Ctrl+Z stay bytes: nothing is read as text.
    const std::string bytes = "line one\r\nline two\n\x1A end";
    const std::string korean = dir.file("라벨 목록.jsn", bytes);
    const std::string chinese = dir.file("标签文件.jsn", bytes);
    const std::string vietnamese = dir.file("Tệp nhãn.jsn", bytes);
    const std::filesystem::path folder = dir / testing::text_path("기계 1");
    std::filesystem::create_directory(folder);
    testing::write_file(folder / "Labels.jsn", bytes);
    const std::string in_folder = testing::path_text(folder / "Labels.jsn");

    std::string forward = in_folder;
    for (char& c : forward) c = c == '\\' ? '/' : c;
    // The temporary folder is on C:; Wine shows the Linux root as Z:.
    ASSERT_EQ(in_folder.substr(1, 2), ":\\");
    const std::string long_form = "\\\\?\\" + in_folder;

    for (const std::string& path : {korean, chinese, vietnamese, in_folder, forward, long_form}) {
        const FileBytes read = read_whole_file(path, 1 << 20);
        ASSERT_TRUE(read.ok()) << path << ": " << read.error;
        EXPECT_EQ(read.bytes, bytes) << path;
    }

    const std::string on_z = "Z:\\tmp\\kestrel-file-read-" + std::to_string(::GetCurrentProcessId()) + ".jsn";
    testing::write_file(testing::text_path(on_z), bytes);
    const FileBytes read = read_whole_file(on_z, 1 << 20);
    ::DeleteFileW(windows::wide(on_z).c_str());
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_EQ(read.bytes, bytes);
}

TEST(FileReadWindows, ReadsAFileThatAnotherProgramHoldsOpenUnlessItSharesNothing) {
    testing::TempFolder dir;
    const std::string path = dir.file("mapping.xlsx", "PK\x03\x04");
    const std::wstring wide = windows::wide(path);
    // As Excel holds a workbook it shows: open for writing, sharing reading only.
    HANDLE held =
        ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    FileBytes read = read_whole_file(path, 1 << 20);
    ::CloseHandle(held);
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_EQ(read.bytes, "PK\x03\x04");

    held = ::CreateFileW(wide.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    read = read_whole_file(path, 1 << 20);
    ::CloseHandle(held);
    EXPECT_EQ(read.fault, FileFault::System);
    EXPECT_EQ(read.error, system_error_text(ERROR_SHARING_VIOLATION));
}

}  // namespace
}  // namespace kestrel
