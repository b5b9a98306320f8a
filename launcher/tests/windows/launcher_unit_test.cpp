/*
 * Unit tests for the launcher's building blocks: quoting and splitting command lines, finding and
 * joining temporary paths, wording errors, writing a buffer whole, and filling and emptying the
 * runtime folder. Where Windows defines the right answer, the tests ask it directly, through
 * CommandLineToArgvW, GetTempPathW and the system's error texts. WriteFile is replaced by a
 * scripted function that reads its steps through a global pointer, which must be set before
 * write_whole is called. The folder tests use real files in a TempFolder and share one payload
 * table, so unpacking and cleaning up work from the same list.
 */
#include <windows.h>

#include <shellapi.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/system_error.h"
#include "base/windows/wide.h"
#include "command_line.h"
#include "report.h"
#include "runtime_name.h"
#include "system_error.h"
#include "test-support/temp_folder.h"
#include "unpack.h"
#include "write_whole.h"

namespace kestrel::launcher {
namespace {

namespace fs = std::filesystem;
using kestrel::windows::narrow;
using kestrel::windows::wide;

std::vector<std::wstring> parse(const std::wstring& line) {
    int count = 0;
    wchar_t** argv = ::CommandLineToArgvW(line.c_str(), &count);
    // The array and its strings live in one block owned by the system, so they are copied out
    // before LocalFree releases it.
    std::vector<std::wstring> parsed(argv, argv + count);
    ::LocalFree(argv);
    return parsed;
}

TEST(CommandLine, QuotesOnlyWhatNeedsItAndEscapesBackslashesOnlyBeforeAQuote) {
    struct Case {
        const wchar_t* argument;
        const wchar_t* quoted;
    };
    const Case cases[] = {
        {L"plain", L"plain"},
        {L"", L"\"\""},
        {L"two words", L"\"two words\""},
        {L"tab\there", L"\"tab\there\""},
        {L"line\nbreak", L"\"line\nbreak\""},
        {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
        {L"\"", L"\"\\\"\""},
        {L"back\\slash", L"back\\slash"},
        {L"trailing\\", L"trailing\\"},
        {L"with space\\", L"\"with space\\\\\""},
        {L"a\\\"b", L"\"a\\\\\\\"b\""},
        {L"c\\\\", L"c\\\\"},
        {L"d\\\\ e", L"\"d\\\\ e\""},
        {L"\\\\server\\share", L"\\\\server\\share"},
        {L"\ud55c\uad6d\uc5b4", L"\ud55c\uad6d\uc5b4"},
        {L"\ud55c \uae00", L"\"\ud55c \uae00\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(quote_argument(c.argument), c.quoted) << narrow(c.argument);
    }
}

TEST(CommandLine, TheSystemParsesTheLineBackIntoTheSameArguments) {
    // Empty arguments stand first and next to last, so one that was dropped would shift or shorten
    // the parsed list.
    const std::vector<std::wstring> arguments = {L"",
                                                 L"x",
                                                 L"two words",
                                                 L"\"",
                                                 L"\\\"",
                                                 L"\\\\\"",
                                                 L"end\\",
                                                 L"end \\\\",
                                                 L"\"\"",
                                                 L" ",
                                                 L"a\"b c\"d",
                                                 L"\\\\?\\C:\\long path\\",
                                                 L"\ud55c\uad6d\uc5b4 \uae00",
                                                 L"",
                                                 L"\t"};
    const std::wstring program = L"C:\\Users\\Some One\\AppData\\Local\\Temp\\Kestrel_Label_Gen-00\\app.exe";
    const std::wstring line = command_line_of(program, arguments);
    // rfind with position 0 can match only at the start, which makes this a prefix check: the
    // quoted program, then one space.
    EXPECT_EQ(line.rfind(L"\"" + program + L"\" ", 0), 0u);
    std::vector<std::wstring> expected = {program};
    expected.insert(expected.end(), arguments.begin(), arguments.end());
    EXPECT_EQ(parse(line), expected);
    // With no arguments the line ends at the closing quote, without a trailing space.
    EXPECT_EQ(command_line_of(program, {}), L"\"" + program + L"\"");
}

TEST(CommandLine, TheLaunchersArgumentsAreThoseAfterItsProgramName) {
    EXPECT_EQ(arguments_of(L"\"C:\\a b\\Kestrel_Label_Gen.exe\" one \"two three\" \"\""),
              (std::vector<std::wstring>{L"one", L"two three", L""}));
    // A lone program name gives an empty list, not a list holding one empty string.
    EXPECT_EQ(arguments_of(L"Kestrel_Label_Gen.exe"), std::vector<std::wstring>{});
    // The program name ends at the first space when unquoted, and backslashes in it are literal.
    EXPECT_EQ(arguments_of(L"C:\\dir\\launcher.exe \\\"x\\\""), std::vector<std::wstring>{L"\"x\""});
}

TEST(TemporaryFolder, IsTheFolderTheSystemReports) {
    wchar_t buffer[MAX_PATH + 1];
    // On success the length leaves out the terminating null, so buffer and length together are
    // exactly the path.
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, buffer);
    ASSERT_GT(length, 0u);
    EXPECT_EQ(temporary_folder(), narrow(std::wstring_view(buffer, length)));

    const std::wstring saved(buffer, length);
    // GetTempPathW consults TMP first and returns a path ending in a backslash; this value already
    // ends in one, so it can be compared unchanged.
    const std::wstring korean = L"C:\\users\\\ud55c\uad6d\uc5b4 \ud3f4\ub354\\";
    ::SetEnvironmentVariableW(L"TMP", korean.c_str());
    EXPECT_EQ(temporary_folder(), narrow(korean));
    ::SetEnvironmentVariableW(L"TMP", saved.c_str());
}

TEST(TemporaryFolder, JoinsWithOneBackslash) {
    EXPECT_EQ(join_path("C:\\Temp\\", "a"), "C:\\Temp\\a");
    EXPECT_EQ(join_path("C:\\Temp", "a"), "C:\\Temp\\a");
    EXPECT_EQ(join_path("C:/Temp/", "a"), "C:/Temp/a");
    // Slashes in the joined name become backslashes, whereas the folder's own slashes, as in the
    // case above, are kept.
    EXPECT_EQ(join_path("C:\\Temp\\", "licenses/WebView2-LICENSE.txt"), "C:\\Temp\\licenses\\WebView2-LICENSE.txt");
}

TEST(Messages, CarryTheSystemTextAndCode) {
    EXPECT_EQ(system_error(ERROR_FILE_NOT_FOUND).text, system_error_text(ERROR_FILE_NOT_FOUND));
    EXPECT_NE(system_error(ERROR_ACCESS_DENIED).text.find(" (os error 5)"), std::string::npos);
    EXPECT_EQ(failure_message(Error{"reason (os error 3)"}),
              "Could not start Kestrel_Label_Gen.\n\nreason (os error 3)");
}

// A scripted WriteFile: each step stores that many bytes (capped at what is offered), or fails
// with -step as the last error.
struct WriteScript {
    // Signed, so that one number can carry either a byte count or a negated error code.
    std::vector<long> steps;
    std::size_t next = 0;
    std::string stored;
};
// WriteFile's signature has no room for a context argument, so the replacement finds its script
// here.
WriteScript* g_script = nullptr;

BOOL WINAPI scripted_write(HANDLE, LPCVOID buffer, DWORD count, LPDWORD written, LPOVERLAPPED) {
    // Returning failure as well as recording it gives write_whole a reason to stop instead of
    // calling again.
    if (g_script->next == g_script->steps.size()) {
        ADD_FAILURE() << "WriteFile called more often than scripted";
        ::SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
    }
    const long step = g_script->steps[g_script->next++];
    if (step < 0) {
        ::SetLastError(static_cast<DWORD>(-step));
        return FALSE;
    }
    // WriteFile may not report more than it was offered. The steps 3, 1, 6 store "012", "3" and
    // "456789".
    const DWORD stored = std::min(static_cast<DWORD>(step), count);
    g_script->stored.append(static_cast<const char*>(buffer), stored);
    *written = stored;
    return TRUE;
}

TEST(WriteWhole, ContinuesShortWritesAndRefusesZero) {
    struct Case {
        const char* what;
        std::vector<long> steps;
        std::string error;  // empty: succeeds
        const char* stored;
    };
    // A write that succeeds with zero bytes makes no progress, so it has to count as an error;
    // repeating it could go on forever. In both failing cases the four bytes already stored
    // remain.
    const Case cases[] = {
        {"one write", {10}, "", "0123456789"},
        {"short writes", {3, 1, 6}, "", "0123456789"},
        {"zero bytes", {4, 0}, "failed to write whole buffer", "0123"},
        {"disk full", {4, -ERROR_DISK_FULL}, system_error_text(ERROR_DISK_FULL), "0123"},
    };
    const std::string data = "0123456789";
    for (const Case& c : cases) {
        // Each case gets a fresh script, which must outlive the write_whole call because the
        // global only points to it.
        WriteScript script{c.steps, 0, {}};
        g_script = &script;
        Status status =
            write_whole(nullptr, {reinterpret_cast<const unsigned char*>(data.data()), data.size()}, scripted_write);
        EXPECT_EQ(status.ok(), c.error.empty()) << c.what;
        if (!c.error.empty() && !status.ok()) {
            EXPECT_EQ(status.error().text, c.error) << c.what;
        }
        EXPECT_EQ(script.stored, c.stored) << c.what;
        // Every step must have been used. Together with the check for surplus calls, this fixes
        // the exact number of writes.
        EXPECT_EQ(script.next, script.steps.size()) << c.what;
    }
    // With no steps, even one call would fail the test, so an empty buffer must succeed without
    // touching WriteFile.
    WriteScript none{};
    g_script = &none;
    EXPECT_TRUE(write_whole(nullptr, {}, scripted_write).ok());
    // The script is a local about to go out of scope, so the pointer is cleared first.
    g_script = nullptr;
}

// The zero byte here and the \r\n below would expose writing that stops at a null or translates
// line ends.
const unsigned char kProgram[] = {'M', 'Z', 0, 1, 2};
const unsigned char kLicence[] = {'t', 'e', 'x', 't', '\r', '\n', 0xed, 0x95, 0x9c};
// The slash in the last name makes unpacking create a subfolder, which cleaning up must remove
// too.
const PayloadEntry kTable[] = {
    {"app.exe", kProgram, true},
    {"WebView2Loader.dll", kLicence, false},
    {"licenses/LICENSE.txt", kLicence, false},
};

TEST(RuntimeFolder, ANameThatExistsIsRefusedNotShared) {
    const kestrel::testing::TempFolder parent;
    const fs::path taken = parent / "Kestrel_Label_Gen-00000000000000000000000000000000";
    fs::create_directory(taken);
    kestrel::testing::write_file(taken / "theirs.txt", "not ours");

    // Creation must fail when the name is taken, since adopting the folder would mix its files
    // with the launcher's.
    Result<RuntimeFolder> folder = create_runtime_folder(kestrel::testing::path_text(taken));
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().text, system_error_text(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(kestrel::testing::read_file(taken / "theirs.txt"), "not ours");
}

TEST(RuntimeFolder, IsFilledWithTheTableAndEmptiedOfExactlyThat) {
    const kestrel::testing::TempFolder parent;
    // A name with a space and non-ASCII letters takes the UTF-8 path through its conversion to
    // wide characters.
    const std::string path = kestrel::testing::path_text(parent / "런타임 folder");
    Result<RuntimeFolder> folder = create_runtime_folder(path);
    ASSERT_TRUE(folder) << folder.error().text;
    ASSERT_TRUE(unpack_payload(folder.value(), kTable).ok());
    for (const PayloadEntry& entry : kTable) {
        EXPECT_EQ(kestrel::testing::read_file(kestrel::testing::text_path(join_path(path, entry.name))),
                  std::string(entry.bytes.begin(), entry.bytes.end()))
            << entry.name;
    }
    clean_up(folder.value(), kTable);
    EXPECT_FALSE(fs::exists(kestrel::testing::text_path(path)));
    clean_up(folder.value(), kTable);  // a second time does nothing
}

TEST(RuntimeFolder, AFolderOrFileInTheWayStopsTheUnpacking) {
    const kestrel::testing::TempFolder parent;
    const std::string path = kestrel::testing::path_text(parent / "runtime");
    Result<RuntimeFolder> folder = create_runtime_folder(path);
    ASSERT_TRUE(folder);
    // Occupies the subfolder that the table's last entry needs.
    ASSERT_TRUE(::CreateDirectoryW(wide(join_path(path, "licenses")).c_str(), nullptr));
    // "licenses" is there already: the unpacking stops before any file.
    Status status = unpack_payload(folder.value(), kTable);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().text, system_error_text(ERROR_ALREADY_EXISTS));

    ::RemoveDirectoryW(wide(join_path(path, "licenses")).c_str());
    // This time the second table entry is blocked by a file. The expected code differs from the
    // folder case: creating a directory that exists gives ERROR_ALREADY_EXISTS, while creating a
    // new file over an existing one gives ERROR_FILE_EXISTS.
    kestrel::testing::write_file(kestrel::testing::text_path(join_path(path, "WebView2Loader.dll")), "theirs");
    status = unpack_payload(folder.value(), kTable);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().text, system_error_text(ERROR_FILE_EXISTS));
    // A file that was there is never written into.
    EXPECT_EQ(kestrel::testing::read_file(kestrel::testing::text_path(join_path(path, "WebView2Loader.dll"))),
              "theirs");
}

}  // namespace
}  // namespace kestrel::launcher
