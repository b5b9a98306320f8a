// End-to-end tests of the Windows launcher under Wine: the real launcher code carrying the
// stand-in application, the test loader library and two licence texts. No display: a failure's
// message box cannot be shown, and the message is read on standard error.
// Settings (launcher_tests.txt): KESTREL_TEST_LAUNCHER, the launcher, with KESTREL_TEST_PAYLOAD its
// "name=file" entries; KESTREL_BAD_LAUNCHER, a launcher whose "application" is not a program;
// KESTREL_SHIPPED_LAUNCHER, Kestrel_Label_Gen.exe, where the application is built.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "base/windows/wide.h"
#include "harness.h"
#include "test-support/temp_folder.h"

namespace kestrel::launcher::testing {
namespace {

using kestrel::windows::narrow;

constexpr char kApplication[] = "Kestrel_Label_Gen_V2.0.exe";

// Gives each test its own `work` folder, with the launcher's temporary folder as `tmp` inside it.
// Reports and caught output go to `work` itself, so whatever is found in `tmp` was left by the
// launcher or the application. `work` must stay declared first, because the initialisers of `tmp`
// and `report` use it.
class Launcher : public ::testing::Test {
protected:
    kestrel::testing::TempFolder work{"launcher-e2e"};
    fs::path tmp = work / "tmp";
    fs::path report = work / "report.json";

    void SetUp() override { fs::create_directory(tmp); }

    Environment environment(Environment extra = {}) const {
        Environment all = {{L"TMP", tmp.native()},
                           {L"TEMP", tmp.native()},
                           {L"DISPLAY", std::nullopt},
                           {L"KESTREL_STANDIN_REPORT", report.native()}};
        // The extras go last because `start` applies changes in order: a test can thus replace TMP
        // or the report path that is set above.
        all.insert(all.end(), extra.begin(), extra.end());
        return all;
    }

    Process start_launcher(const std::wstring& tail = L"", Environment extra = {},
                           const fs::path& launcher = build_path("KESTREL_TEST_LAUNCHER")) {
        return start(launcher, tail, environment(std::move(extra)), work.path());
    }

    // The runtime folder the stand-in ran in, checked to lie in the temporary folder with the
    // runtime folder's name.
    fs::path runtime_folder_of(const nlohmann::json& stand_in) {
        const fs::path exe = kestrel::testing::text_path(stand_in.at("exe").get<std::string>());
        const fs::path folder = exe.parent_path();
        // The runtime folder has usually been deleted by now. `weakly_canonical` accepts parts
        // that do not exist and brings different spellings of one path to the same form.
        EXPECT_EQ(fs::weakly_canonical(folder.parent_path()), fs::weakly_canonical(tmp));
        const std::string name = narrow(folder.filename().native());
        EXPECT_EQ(name.size(), std::string("Kestrel_Label_Gen-").size() + 32) << name;
        EXPECT_EQ(name.rfind("Kestrel_Label_Gen-", 0), 0u) << name;
        EXPECT_EQ(name.find_first_not_of("0123456789abcdef", 18), std::string::npos) << name;
        EXPECT_EQ(narrow(exe.filename().native()), kApplication);
        return folder;
    }

    void expect_tmp_empty() { EXPECT_EQ(listing(tmp), std::vector<std::string>{}); }
};

using Strings = std::vector<std::string>;

// Each command line as a user would type it after the launcher's name, with the argument list
// that the standard rules give for it.
TEST_F(Launcher, ArgumentsReachTheApplicationUnchanged) {
    struct Case {
        const wchar_t* tail;
        Strings expected;
    };
    const Case cases[] = {
        {L"first second \"third with a space\"", {"first", "second", "third with a space"}},
        {L"", {}},
        {L"\"\" \"  \" \"tab\there\" \"\"", {"", "  ", "tab\there", ""}},
        {L"\"\\\"quoted\\\"\" \"say \\\"hi\\\" now\" it's", {"\"quoted\"", "say \"hi\" now", "it's"}},
        // Backslashes count literally except before a quote.
        {L"back\\slash\\ \"trail\\\\\" a\\\\\\\"b \"c\\\\\\\\\" \"d\\\\\\\" e\"",
         {"back\\slash\\", "trail\\", "a\\\"b", "c\\\\", "d\\\" e"}},
        {L"\\\\server\\share \"C:\\Program Files\\\\\"", {"\\\\server\\share", "C:\\Program Files\\"}},
        {L"\ud55c\uad6d\uc5b4 \"Ti\u1ebfng Vi\u1ec7t\" \u4e2d\u6587 \"\ud55c \uae00\"",
         {"한국어", "Tiếng Việt", "中文", "한 글"}},
        {L"%PATH% * ? -- --flag=value ^&", {"%PATH%", "*", "?", "--", "--flag=value", "^&"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.tail));
        // Without this, a case whose application wrote no report would be judged by the report of
        // the case before.
        fs::remove(report);
        Process launcher = start_launcher(c.tail);
        ASSERT_EQ(wait(launcher), 0u) << read_text(launcher.error);
        const nlohmann::json stand_in = read_json(report);
        ASSERT_TRUE(stand_in.is_object());
        const std::string program = stand_in.at("exe").get<std::string>();
        Strings argv = stand_in.at("argv").get<Strings>();
        Strings parsed = stand_in.at("parsed").get<Strings>();
        // The checks below read element 0 and start from `begin() + 1`, which needs at least the
        // program name in both lists.
        ASSERT_FALSE(argv.empty());
        ASSERT_FALSE(parsed.empty());
        // The C runtime's split and CommandLineToArgvW's agree, program name first.
        EXPECT_EQ(kestrel::testing::text_path(argv[0]), kestrel::testing::text_path(program));
        EXPECT_EQ(kestrel::testing::text_path(parsed[0]), kestrel::testing::text_path(program));
        EXPECT_EQ(Strings(argv.begin() + 1, argv.end()), c.expected);
        EXPECT_EQ(Strings(parsed.begin() + 1, parsed.end()), c.expected);
        runtime_folder_of(stand_in);
        expect_tmp_empty();
    }
}

TEST_F(Launcher, WorkingFolderEnvironmentAndStandardHandlesAreTheLaunchers) {
    const fs::path cwd = work / "작업 폴더";
    fs::create_directory(cwd);
    Environment environment_ = environment({{L"KESTREL_STANDIN_MARKER", L"marker \ud55c"}});
    // The harness starts in the test's working folder; this one starts in another.
    const fs::path before = fs::current_path();
    // `start` names no working folder, so the launcher takes this process's current one at the
    // moment it is created. It can therefore be put back as soon as `start` returns, and must be,
    // since Windows does not remove a folder that a process is standing in.
    fs::current_path(cwd);
    Process launcher = start(build_path("KESTREL_TEST_LAUNCHER"), L"x", environment_, work.path());
    fs::current_path(before);
    ASSERT_EQ(wait(launcher), 0u);
    const nlohmann::json stand_in = read_json(report);
    EXPECT_EQ(fs::weakly_canonical(kestrel::testing::text_path(stand_in.at("cwd").get<std::string>())),
              fs::weakly_canonical(cwd));
    EXPECT_EQ(stand_in.at("marker"), "marker 한");
    // Exact comparison, so a single line added by the launcher to either stream would fail the
    // test.
    EXPECT_EQ(read_text(launcher.output), "stand-in stdout\n");
    EXPECT_EQ(read_text(launcher.error), "stand-in stderr\n");
}

TEST_F(Launcher, ExitCodeIsPassedOnWithAll32Bits) {
    // The values show where a code would be cut: in 8 bits 256 would become 0 and 70000 would
    // become 112, and in 16 bits 70000 would become 4464. The last two have the top bit set, which
    // a signed conversion could spoil.
    for (std::uint32_t code : {0u, 1u, 2u, 3u, 255u, 256u, 70000u, 0xC0000005u, 0xFFFFFFFEu}) {
        SCOPED_TRACE(code);
        Process launcher = start_launcher(L"", {{L"KESTREL_STANDIN_EXIT", std::to_wstring(code)}});
        EXPECT_EQ(wait(launcher), code);
        EXPECT_EQ(read_text(launcher.error), "stand-in stderr\n");  // no message of its own
        expect_tmp_empty();
    }
}

TEST_F(Launcher, UnpacksExactlyThePayloadByteForByte) {
    // The runtime folder is gone once the launcher has ended, so the comparison uses a copy that
    // is made while the application runs.
    const fs::path copy = work / "copy";
    Process launcher = start_launcher(L"", {{L"KESTREL_STANDIN_COPY_TO", copy.native()}});
    ASSERT_EQ(wait(launcher), 0u) << read_text(launcher.error);
    const auto payload = payload_of("KESTREL_TEST_PAYLOAD");
    // Entries 0 and 1 are read next, so a missing or short setting has to stop the test here.
    ASSERT_GE(payload.size(), 3u);
    EXPECT_EQ(payload[0].first, kApplication);
    EXPECT_EQ(payload[1].first, "WebView2Loader.dll");
    std::set<std::string> unpacked;
    for (const auto& entry : fs::recursive_directory_iterator(copy)) {
        if (entry.is_regular_file()) {
            std::string name = narrow(fs::relative(entry.path(), copy).native());
            // Payload names use forward slashes, while relative paths on Windows come with
            // backslashes; without the change a file in a subfolder would never match its entry.
            std::replace(name.begin(), name.end(), '\\', '/');
            unpacked.insert(name);
        }
    }
    std::set<std::string> expected;
    for (const auto& [name, source] : payload) {
        expected.insert(name);
        SCOPED_TRACE(name);
        const std::string bytes = read_text(copy / kestrel::testing::text_path(name));
        EXPECT_FALSE(bytes.empty());
        // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both files' whole contents
        // when they differ.
        EXPECT_TRUE(bytes == read_text(source)) << "differs from " << narrow(source.native());
    }
    // The loop above only finds payload files that are missing or different; comparing the sets
    // also finds a file that should not be there.
    EXPECT_EQ(unpacked, expected);
    // The application found the loader library beside it at its start.
    EXPECT_EQ(read_json(report).at("loader"), "test loader");
    expect_tmp_empty();
}

TEST_F(Launcher, AnExtraFileKeepsTheFolderButEveryPayloadEntryGoes) {
    // The extra file makes the runtime folder impossible to remove as an empty one. The launcher
    // must still delete its own entries, the licences' subfolder included, leave the foreign file
    // alone and pass on exit code 5.
    Process launcher = start_launcher(L"", {{L"KESTREL_STANDIN_EXTRA", L"1"}, {L"KESTREL_STANDIN_EXIT", L"5"}});
    EXPECT_EQ(wait(launcher), 5u);
    const fs::path folder = runtime_folder_of(read_json(report));
    EXPECT_EQ(listing(tmp), Strings{narrow(folder.filename().native())});
    EXPECT_EQ(listing(folder), Strings{"extra.txt"});
}

TEST_F(Launcher, TheFolderGoesWhenTheApplicationIsTerminated) {
    const fs::path ready = work / "ready.txt";
    Process launcher =
        start_launcher(L"", {{L"KESTREL_STANDIN_READY", ready.native()}, {L"KESTREL_STANDIN_SLEEP_MS", L"60000"}});
    ASSERT_TRUE(wait_for_file(ready));
    // The ready file holds the application's process id. `launcher.id` would not do, as it belongs
    // to the launcher, which has to survive to clean up.
    const DWORD application = std::stoul(read_text(ready));
    EXPECT_EQ(listing(tmp).size(), 1u);
    HANDLE process = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, application);
    ASSERT_NE(process, nullptr);
    ASSERT_TRUE(::TerminateProcess(process, 0xC000013Au));  // what ending it from a task list gives
    ::CloseHandle(process);
    EXPECT_EQ(wait(launcher), 0xC000013Au);
    expect_tmp_empty();
}

TEST_F(Launcher, TwoLaunchersAtOnceUseTwoFoldersAndLeaveEachOthersAlone) {
    const fs::path ready[] = {work / "ready-a.txt", work / "ready-b.txt"};
    const fs::path reports[] = {work / "report-a.json", work / "report-b.json"};
    // The first application sleeps 1.5 seconds and the second 6, which leaves about 4.5 seconds in
    // which the first launcher has finished and the second one's folder can be examined.
    // Shortening the second sleep narrows that window. Each has its own report file, since the
    // fixture's single one would be written by both.
    Process first = start_launcher(L"", {{L"KESTREL_STANDIN_READY", ready[0].native()},
                                         {L"KESTREL_STANDIN_REPORT", reports[0].native()},
                                         {L"KESTREL_STANDIN_SLEEP_MS", L"1500"}});
    Process second = start_launcher(L"", {{L"KESTREL_STANDIN_READY", ready[1].native()},
                                          {L"KESTREL_STANDIN_REPORT", reports[1].native()},
                                          {L"KESTREL_STANDIN_SLEEP_MS", L"6000"}});
    ASSERT_TRUE(wait_for_file(ready[0]) && wait_for_file(ready[1]));
    EXPECT_EQ(listing(tmp).size(), 2u);  // both run, each in its own folder
    ASSERT_EQ(wait(first), 0u) << read_text(first.error);
    // The second launcher still runs, so its report is awaited as a file and not through the exit
    // code.
    ASSERT_TRUE(wait_for_file(reports[1]));
    const fs::path folders[] = {runtime_folder_of(read_json(reports[0])), runtime_folder_of(read_json(reports[1]))};
    EXPECT_NE(folders[0], folders[1]);
    // The first one's clean-up took only its own folder.
    EXPECT_EQ(listing(tmp), Strings{narrow(folders[1].filename().native())});
    // `listing` sorts by character code, which puts capitals before small letters: K, W, then l.
    // The outer brackets keep the macro from taking the commas in the braces as separators between
    // its arguments.
    EXPECT_EQ(listing(folders[1]), (Strings{kApplication, "WebView2Loader.dll", "licenses"}));
    // Confirms that the listings above were taken during the second run; had it already ended,
    // they would prove nothing about the first one's clean-up.
    EXPECT_TRUE(running(second));
    ASSERT_EQ(wait(second), 0u) << read_text(second.error);
    expect_tmp_empty();
}

TEST_F(Launcher, ATemporaryFolderThatCannotBeUsedGivesTheMessageAndExitCode1) {
    kestrel::testing::write_file(work / "a file", "not a folder");
    struct Case {
        const char* what;
        fs::path folder;
        DWORD error;
    };
    const Case cases[] = {
        {"missing", work / "missing", ERROR_PATH_NOT_FOUND},
        {"missing, deeper", work / "missing" / "deeper", ERROR_PATH_NOT_FOUND},
        // Wine shows the build machine's /sys on Z:, where no one may make a folder, root neither.
        {"not writable", fs::path(L"Z:\\sys"), ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without such a folder the launcher would meet a different error, so the case is reported
        // as failed and skipped while the others still run.
        if (c.error == ERROR_ACCESS_DENIED && !fs::is_directory(c.folder)) {
            ADD_FAILURE() << "no " << narrow(c.folder.native()) << " to stand for a folder that cannot be written";
            continue;
        }
        // Taken before the start and compared afterwards, to show that the launcher leaves nothing
        // new in the folder. For the missing folders both lists are empty.
        const std::set<std::string> before = [&] {
            auto names = listing(c.folder);
            return std::set<std::string>(names.begin(), names.end());
        }();
        Process launcher = start(build_path("KESTREL_TEST_LAUNCHER"), L"",
                                 environment({{L"TMP", c.folder.native()}, {L"TEMP", c.folder.native()}}), work.path());
        EXPECT_EQ(wait(launcher), 1u);
        // The whole of standard error must match: the prefix with its blank line, the system's
        // text for this error code, and one line end.
        EXPECT_EQ(read_text(launcher.error), kFailurePrefix + error_text(c.error) + "\n");
        EXPECT_EQ(read_text(launcher.output), "");  // the application never ran
        EXPECT_FALSE(fs::exists(report));
        EXPECT_FALSE(fs::exists(work / "missing"));  // no parents made
        auto after = listing(c.folder);
        EXPECT_EQ(std::set<std::string>(after.begin(), after.end()), before);
    }
}

TEST_F(Launcher, AnApplicationThatCannotStartIsReportedAfterTheCleanUp) {
    Process launcher = start_launcher(L"", {}, build_path("KESTREL_BAD_LAUNCHER"));
    EXPECT_EQ(wait(launcher), 1u);
    // The error must be the one from starting the program, even though the temporary folder is
    // already empty again when the launcher ends.
    EXPECT_EQ(read_text(launcher.error), kFailurePrefix + error_text(ERROR_BAD_EXE_FORMAT) + "\n");
    expect_tmp_empty();
}

#pragma pack(push, 2)
// Mirrors the layout in the resource, where an entry takes 14 bytes (4 + 2 + 2 + 4 + 2). Default
// packing would round the size up to 16, and every entry after the first would be read from the
// wrong place.
struct IconGroupEntry {  // GRPICONDIRENTRY
    BYTE width;
    BYTE height;
    BYTE colours;
    BYTE reserved;
    WORD planes;
    WORD bits;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

// Reads one string from the table of a single language and code page; a block that has only other
// tables gives "(none)".
std::string version_string(const std::vector<char>& block, const wchar_t* name) {
    void* value = nullptr;
    UINT length = 0;
    const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (!::VerQueryValueW(block.data(), query.c_str(), &value, &length) || length == 0) {
        return "(none)";
    }
    // The length counts the closing null: "2.0.0" is reported as 6, and 5 characters are kept. The
    // check for 0 above also keeps this subtraction from wrapping round.
    return narrow(std::wstring(static_cast<const wchar_t*>(value), length - 1));
}

BOOL CALLBACK note_type(HMODULE, LPWSTR type, LONG_PTR types) {
    // A type is either a small number or a pointer to a name. Storing it as a number lets it be
    // compared with RT_MANIFEST without following a pointer. `types` is the caller's vector,
    // passed through the enumeration as an integer.
    reinterpret_cast<std::vector<ULONG_PTR>*>(types)->push_back(reinterpret_cast<ULONG_PTR>(type));
    return TRUE;
}

// Every launcher of the build has the application's icon group, its version block, no manifest,
// and runs in the GUI subsystem (no console window).
TEST(LauncherExecutable, HasTheIconTheVersionBlockNoManifestAndNoConsole) {
    std::vector<fs::path> launchers = {build_path("KESTREL_TEST_LAUNCHER")};
    // The shipped launcher is checked only when the build has a path for it; the test launcher is
    // always checked.
    if (!build_path("KESTREL_SHIPPED_LAUNCHER").empty()) {
        launchers.push_back(build_path("KESTREL_SHIPPED_LAUNCHER"));
    }
    for (const fs::path& path : launchers) {
        SCOPED_TRACE(narrow(path.native()));
        // Mapped as data, so the launcher's resources can be read without running its code.
        HMODULE image =
            ::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(image, nullptr);
        HRSRC group = ::FindResourceW(image, MAKEINTRESOURCEW(1), RT_GROUP_ICON);
        ASSERT_NE(group, nullptr);
        const auto* directory = static_cast<const WORD*>(::LockResource(::LoadResource(image, group)));
        ASSERT_NE(directory, nullptr);
        EXPECT_EQ(directory[1], 1);  // icons
        const WORD count = directory[2];
        // The group starts with three 16-bit fields (reserved, type, count), so the entries begin
        // 6 bytes in.
        const auto* entries = reinterpret_cast<const IconGroupEntry*>(directory + 3);
        std::vector<int> sizes;
        for (WORD i = 0; i < count; ++i) {
            // The width is a single byte, which cannot hold 256, so the icon format stores that
            // size as 0.
            sizes.push_back(entries[i].width == 0 ? 256 : entries[i].width);
            EXPECT_EQ(entries[i].width, entries[i].height);
            EXPECT_EQ(entries[i].bits, 32);
            // Each image is there as an icon resource of its own.
            EXPECT_NE(::FindResourceW(image, MAKEINTRESOURCEW(entries[i].id), RT_ICON), nullptr);
        }
        // Checks the order as well as the set: the images must be stored from largest to smallest.
        EXPECT_EQ(sizes, (std::vector<int>{256, 128, 96, 80, 72, 64, 56, 48, 40, 36, 32, 28, 24, 20, 16}));
        std::vector<ULONG_PTR> types;
        ::EnumResourceTypesW(image, note_type, reinterpret_cast<LONG_PTR>(&types));
        EXPECT_EQ(std::count(types.begin(), types.end(), reinterpret_cast<ULONG_PTR>(RT_MANIFEST)), 0);
        ::FreeLibrary(image);

        DWORD ignored = 0;
        // A file without a version block reports size 0, which leaves the vector empty and stops
        // the test at the next line.
        std::vector<char> block(::GetFileVersionInfoSizeW(path.c_str(), &ignored));
        ASSERT_FALSE(block.empty());
        ASSERT_TRUE(::GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(block.size()), block.data()));
        EXPECT_EQ(version_string(block, L"FileDescription"), "Kestrel Label Gen");
        EXPECT_EQ(version_string(block, L"FileVersion"), "2.0.0");
        EXPECT_EQ(version_string(block, L"ProductName"), "Kestrel_Label_Gen");
        EXPECT_EQ(version_string(block, L"ProductVersion"), "2.0.0");

        const std::string bytes = read_text(path);
        ASSERT_GT(bytes.size(), 0x200u);
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(bytes.data());
        // `e_lfanew` is the offset of the PE headers from the start of the file. They are read
        // from the file's bytes as stored, with the 64-bit layout that goes with the machine type
        // expected below.
        const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(bytes.data() + dos->e_lfanew);
        EXPECT_EQ(nt->FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
        EXPECT_EQ(nt->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
    }
}

}  // namespace
}  // namespace kestrel::launcher::testing
