// The safe save on Windows: names in other scripts and every form of path, a target that is held
// open, read-only or a device, and what the guard of the console's stop handler sees.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>

#include "base/file_read.h"
#include "base/system_error.h"
#include "base/windows/wide.h"
#include "generator-window/safe_save.h"
#include "test-support/temp_folder.h"

namespace kestrel {
namespace {

namespace fs = std::filesystem;
using testing::path_text;
using testing::text_path;

// Targets go to safe_save as text while the disk is checked through fs::path, so tests convert
// with path_text and text_path. TearDown runs before dir_ is destroyed, in time to reset the
// attributes.
class SafeSaveWindows : public ::testing::Test {
protected:
    void TearDown() override {
        // Read-only files would stop the folder's removal.
        for (const auto& entry : fs::recursive_directory_iterator(dir_.path())) {
            ::SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
        }
    }

    std::string path(const std::string& name) const { return path_text(dir_ / text_path(name)); }

    // Everything in the folder but what the test put there itself.
    static int temp_files(const fs::path& folder) {
        int n = 0;
        for (const auto& e : fs::directory_iterator(folder)) n += path_text(e.path().filename()).starts_with(".tmp");
        return n;
    }
    // Covers targets directly in the test folder. A target in a subfolder has its temporary file
    // there, so such a test passes that folder to the other overload.
    int temp_files() const { return temp_files(dir_.path()); }

    static std::function<Status(OutFile&)> writes(std::string text) {
        // The text is copied into the function, which outlives this call.
        return [text](OutFile& f) { return write_all(f, text); };
    }

    testing::TempFolder dir_{"safe-save"};
};

TEST_F(SafeSaveWindows, SavesUnderNamesOfEveryScriptAndKeepsTheBytes) {
    // CR LF and a Ctrl+Z are bytes like any other: nothing is written as text.
    const std::string bytes = "{\r\n  \"x\": 1\n}\x1A";
    fs::create_directory(dir_ / text_path("설비 라벨"));
    fs::create_directory(dir_ / text_path("标签"));
    fs::create_directory(dir_ / text_path("Nhãn máy"));
    for (const std::string name : {"설비 라벨/라벨.jsn", "标签/标签文件.xlsx", "Nhãn máy/Tệp nhãn.jsn"}) {
        const std::string target = path(name);
        // The target exists beforehand, so this tests replacing a file under such a name and not
        // just creating one.
        testing::write_file(text_path(target), "old");
        ASSERT_TRUE(safe_save(target, writes(bytes)).ok()) << name;
        // Output in text mode would turn the LF of each CR LF into a further CR LF, so the bytes
        // would no longer be equal.
        EXPECT_EQ(testing::read_file(text_path(target)), bytes) << name;
        EXPECT_EQ(temp_files(text_path(target).parent_path()), 0) << name;
    }
}

TEST_F(SafeSaveWindows, TakesDriveLettersForwardSlashesAndTheLongForm) {
    const std::string on_c = path("plain.jsn");
    // The forms below are derived from a full drive path such as C:\dir\plain.jsn; on another kind
    // of path they would test something else, so the test stops here.
    ASSERT_EQ(on_c.substr(1, 2), ":\\") << on_c;
    std::string forward = path("forward.jsn");
    for (char& c : forward) c = c == '\\' ? '/' : c;
    const std::string long_form = "\\\\?\\" + path("long.jsn");
    // Wine shows the Linux root as Z:.
    const std::string on_z = "Z:\\tmp\\kestrel-safe-save-" + std::to_string(::GetCurrentProcessId()) + ".jsn";
    for (const std::string& target : {on_c, forward, long_form, on_z}) {
        ASSERT_TRUE(safe_save(target, writes("saved")).ok()) << target;
        // Read back under the same spelling that was saved, so each form must lead both calls to
        // one file.
        const FileBytes read = read_whole_file(target, 100);
        EXPECT_EQ(read.bytes, "saved") << target;
    }
    ::DeleteFileW(windows::wide(on_z).c_str());
    EXPECT_EQ(temp_files(), 0);
}

TEST_F(SafeSaveWindows, RelativeTargetUsesTheCurrentFolder) {
    const fs::path old = fs::current_path();
    fs::current_path(dir_.path());
    Status saved = safe_save("plain.jsn", writes("abc"));
    // The folder "nothing" does not exist, so this save fails and its message shows how the
    // relative path was completed.
    Status missing = safe_save("nothing\\here.jsn", writes("x"));
    fs::current_path(old);
    ASSERT_TRUE(saved.ok()) << saved.error().text;
    EXPECT_EQ(testing::read_file(dir_ / "plain.jsn"), "abc");
    // The error names the temporary file by its full path, backslashes escaped.
    std::string folder = path("nothing");
    // Each backslash is doubled, so C:\dir\nothing becomes C:\\dir\\nothing, as the message writes
    // it.
    std::string escaped;
    for (char c : folder) {
        if (c == '\\') escaped.push_back('\\');
        escaped.push_back(c);
    }
    ASSERT_FALSE(missing.ok());
    // The last literal is two backslashes and ".tmp": the escaped separator and the start of the
    // temporary name. The system's part comes from system_error_text, so the test does not depend
    // on the language of Windows.
    EXPECT_TRUE(missing.error().text.starts_with(system_error_text(ERROR_PATH_NOT_FOUND) + " at path \"" + escaped +
                                                 "\\\\.tmp"))
        << missing.error().text;
}

TEST_F(SafeSaveWindows, FailingWriterLeavesTheTargetAndNoTemporaryFile) {
    const std::string target = path("Labels.jsn");
    testing::write_file(text_path(target), "old");
    TempFileGuard guard;
    std::string seen;
    Status saved = safe_save(
        target,
        [&](OutFile& f) -> Status {
            (void)write_all(f, "half");
            // If the guard were not armed here, seen would stay empty and the folder check below
            // would fail.
            if (guard.armed) seen = guard.path;
            return Error{"Duplicate \"InputBit\"[12]"};
        },
        &guard);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().text, "Duplicate \"InputBit\"[12]");
    EXPECT_EQ(testing::read_file(text_path(target)), "old");
    EXPECT_EQ(temp_files(), 0);
    EXPECT_EQ(guard.armed, 0);
    // The guard named the temporary file beside the target: ".tmp" and six letters or digits.
    const fs::path temp = text_path(seen);
    EXPECT_EQ(temp.parent_path(), dir_.path()) << seen;
    const std::string name = path_text(temp.filename());
    ASSERT_EQ(name.size(), 10u) << seen;
    EXPECT_EQ(name.substr(0, 4), ".tmp");
}

TEST_F(SafeSaveWindows, TargetHeldOpenByAnotherProgramIsNamedAndLeftAsItWas) {
    const std::string target = path("설비 mapping.xlsx");
    testing::write_file(text_path(target), "old");
    // Excel holds a workbook it shows open and lets nobody replace it.
    const HANDLE held = ::CreateFileW(windows::wide(target).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    // The handle shares reading but neither writing nor deletion, and that is what blocks the
    // replacement. Without a valid handle the save would meet no obstacle and the test would prove
    // nothing.
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    bool wrote = false;
    Status saved = safe_save(target, [&](OutFile& f) {
        wrote = true;
        return write_all(f, "new");
    });
    ::CloseHandle(held);
    ASSERT_FALSE(saved.ok());
    // The expected message holds the target with its backslashes doubled; the Korean letters pass
    // through as they are.
    std::string quoted;
    for (char c : target) {
        if (c == '\\') quoted.push_back('\\');
        quoted.push_back(c);
    }
    EXPECT_EQ(saved.error().text, "failed to persist temporary file: " + system_error_text(ERROR_SHARING_VIOLATION) +
                                      " at path \"" + quoted + "\"");
    // The held file must be noticed before the writer runs, so no output is produced that could
    // not be put in place.
    EXPECT_FALSE(wrote);
    EXPECT_EQ(testing::read_file(text_path(target)), "old");
    EXPECT_EQ(temp_files(), 0);
}

TEST_F(SafeSaveWindows, TargetOpenedWhileTheOutputIsWrittenIsLeftAsItWas) {
    const std::string target = path("mapping.xlsx");
    testing::write_file(text_path(target), "old");
    HANDLE held = INVALID_HANDLE_VALUE;
    Status saved = safe_save(target, [&](OutFile& f) {
        // Opened inside the writer, when the check made before writing is already past, so the
        // failure has to come from the replacing step. Share mode 0 shuts out other openers, so
        // the handle is closed before the target is read below.
        held = ::CreateFileW(windows::wide(target).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        return write_all(f, "new");
    });
    ::CloseHandle(held);
    ASSERT_FALSE(saved.ok());
    EXPECT_TRUE(saved.error().text.starts_with("failed to persist temporary file: ")) << saved.error().text;
    // 32 is ERROR_SHARING_VIOLATION; the number is checked because the words before it depend on
    // the system.
    EXPECT_TRUE(saved.error().text.find("(os error 32) at path \"") != std::string::npos) << saved.error().text;
    EXPECT_EQ(testing::read_file(text_path(target)), "old");
    EXPECT_EQ(temp_files(), 0);
}

TEST_F(SafeSaveWindows, RefusesReadOnlyFilesFoldersAndDevicesBeforeWriting) {
    const std::string read_only = path("locked.jsn");
    testing::write_file(text_path(read_only), "old");
    ASSERT_TRUE(::SetFileAttributesW(windows::wide(read_only).c_str(), FILE_ATTRIBUTE_READONLY));
    fs::create_directory(dir_ / "folder");
    const std::string not_a_file = std::string("failed to persist temporary file: ") + kNotAFileText;
    const std::string denied = "failed to persist temporary file: " + system_error_text(ERROR_ACCESS_DENIED);
    struct Case {
        std::string target;
        std::string error;
    } cases[] = {
        {read_only, denied},           {path("folder"), denied},
        {"NUL", not_a_file},           {"con", not_a_file},
        {path("NUL.jsn"), not_a_file}, {path("com1.xlsx"), not_a_file},
        {path("LPT9"), not_a_file},    {path("aux .jsn"), not_a_file},
        {"\\\\.\\NUL", not_a_file},    {"\\\\.\\pipe\\kestrel-nobody", not_a_file},
    };
    for (const Case& c : cases) {
        // Set anew for each case, so a writer that ran for one target is reported under that
        // target.
        bool wrote = false;
        Status saved = safe_save(c.target, [&](OutFile& f) {
            wrote = true;
            return write_all(f, "new");
        });
        ASSERT_FALSE(saved.ok()) << c.target;
        EXPECT_EQ(saved.error().text, c.error) << c.target;
        EXPECT_FALSE(wrote) << c.target;
    }
    EXPECT_EQ(testing::read_file(text_path(read_only)), "old");
    EXPECT_EQ(temp_files(), 0);
    // Names that only begin like a device are files.
    for (const std::string name : {"console.jsn", "nul1.jsn", "COM10.xlsx", "auxiliary"}) {
        EXPECT_TRUE(safe_save(path(name), writes("x")).ok()) << name;
    }
}

}  // namespace
}  // namespace kestrel
