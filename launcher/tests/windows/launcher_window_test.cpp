// Window tests of the Windows launcher under Wine, with a display (x_server.sh): the failure
// message box, a close request to the launcher, and the shipped launcher with the real
// application.
// Settings (launcher_tests.txt): KESTREL_TEST_LAUNCHER, carrying the stand-in application;
// KESTREL_BAD_LAUNCHER, whose "application" is not a program; KESTREL_SHIPPED_LAUNCHER,
// Kestrel_Label_Gen.exe carrying the real application, where it is built.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/windows/wide.h"
#include "harness.h"
#include "test-support/temp_folder.h"

namespace kestrel::launcher::testing {
namespace {

using kestrel::windows::narrow;

struct Found {
    DWORD process;
    const wchar_t* window_class;  // nullptr: any
    bool visible_only;
    HWND window;
};

BOOL CALLBACK match(HWND window, LPARAM parameter) {
    Found& found = *reinterpret_cast<Found*>(parameter);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    if (owner == found.process && (found.window_class == nullptr || std::wstring(name) == found.window_class) &&
        (!found.visible_only || ::IsWindowVisible(window))) {
        found.window = window;
        return FALSE;
    }
    return TRUE;
}

// A top-level window of `process`, waiting up to a minute for it.
HWND find_window(DWORD process, const wchar_t* window_class, bool visible_only) {
    for (int i = 0; i < 3000; ++i) {
        Found found{process, window_class, visible_only, nullptr};
        ::EnumWindows(match, reinterpret_cast<LPARAM>(&found));
        if (found.window != nullptr) {
            return found.window;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return nullptr;
}

BOOL CALLBACK post_close(HWND window, LPARAM process) {
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    if (owner == static_cast<DWORD>(process)) {
        ::PostMessageW(window, WM_CLOSE, 0, 0);
    }
    return TRUE;
}

// WM_CLOSE to every top-level window of `process`, as taskkill without /F sends it (a program's
// thread has windows of the system's too, such as Wine's input method window).
void ask_to_close(DWORD process) { ::EnumWindows(post_close, static_cast<LPARAM>(process)); }

std::string text_of(HWND window) {
    wchar_t text[2048] = {};
    ::GetWindowTextW(window, text, 2048);
    return narrow(text);
}

// The message box's parts, as the system's own dialog template numbers them.
constexpr int kTextControl = 0xFFFF;
constexpr int kIconControls[] = {0x14, 0x440};  // Windows', Wine's

class WindowLauncher : public ::testing::Test {
protected:
    kestrel::testing::TempFolder work{"launcher-window"};
    fs::path tmp = work / "tmp";
    fs::path report = work / "report.json";

    void SetUp() override {
        fs::create_directory(tmp);
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the window tests run with a display (x_server.sh)";
    }

    Environment environment(Environment extra = {}) const {
        Environment all = {
            {L"TMP", tmp.native()}, {L"TEMP", tmp.native()}, {L"KESTREL_STANDIN_REPORT", report.native()}};
        all.insert(all.end(), extra.begin(), extra.end());
        return all;
    }

    // Reads the failure box of `launcher`, checks what a user sees, presses OK and returns the text.
    std::string answer_failure_box(Process& launcher) {
        HWND box = find_window(launcher.id, L"#32770", true);
        if (box == nullptr) {
            ADD_FAILURE() << "no message box";
            return "";
        }
        EXPECT_EQ(text_of(box), "Kestrel_Label_Gen");
        const std::string text = text_of(::GetDlgItem(box, kTextControl));
        EXPECT_NE(::GetDlgItem(box, IDOK), nullptr);
        for (int other : {IDCANCEL, IDYES, IDNO, IDABORT, IDRETRY, IDIGNORE}) {
            HWND button = ::GetDlgItem(box, other);
            EXPECT_TRUE(button == nullptr || !::IsWindowVisible(button)) << "a button besides OK: " << other;
        }
        bool icon = false;
        for (int id : kIconControls) {
            HWND control = ::GetDlgItem(box, id);
            icon = icon || (control != nullptr && ::IsWindowVisible(control) &&
                            ::SendMessageW(control, STM_GETICON, 0, 0) != 0);
        }
        EXPECT_TRUE(icon) << "the box shows no icon";
        // The launcher waits for the user.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_TRUE(running(launcher));
        ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(box, IDOK)));
        return text;
    }
};

TEST_F(WindowLauncher, AFailureShowsTheMessageBoxAndWaitsUntilItIsClosed) {
    const fs::path missing = work / "missing";
    Process launcher = start(build_path("KESTREL_TEST_LAUNCHER"), L"",
                             environment({{L"TMP", missing.native()}, {L"TEMP", missing.native()}}), work.path());
    const std::string text = answer_failure_box(launcher);
    EXPECT_EQ(text, kFailurePrefix + error_text(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(wait(launcher), 1u);
    EXPECT_EQ(read_text(launcher.error), text + "\n");
}

TEST_F(WindowLauncher, TheCleanUpRunsBeforeTheMessageBox) {
    Process launcher = start(build_path("KESTREL_BAD_LAUNCHER"), L"", environment(), work.path());
    HWND box = find_window(launcher.id, L"#32770", true);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(listing(tmp), std::vector<std::string>{});  // gone while the message shows
    EXPECT_EQ(answer_failure_box(launcher), kFailurePrefix + error_text(ERROR_BAD_EXE_FORMAT));
    EXPECT_EQ(wait(launcher), 1u);
}

// Asking the launcher to close (its hidden window gets WM_CLOSE) closes the application's window;
// the application ends as its user had closed it, and the launcher cleans up and passes its exit
// code on.
TEST_F(WindowLauncher, ACloseRequestToTheLauncherClosesTheApplicationAndTheFolderGoes) {
    struct Case {
        const char* what;
        bool taskkill;           // taskkill /PID, else WM_CLOSE posted to the launcher's windows
        bool before_app_window;  // asked while the application has no window yet
    };
    const Case cases[] = {
        {"WM_CLOSE", false, false},
        {"taskkill", true, false},
        {"while the application starts", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(report);
        const fs::path ready =
            work / (std::string("ready-") + (c.taskkill ? "k" : "c") + (c.before_app_window ? "s" : "") + ".txt");
        Environment extra = {{L"KESTREL_STANDIN_WINDOW", L"1"},
                             {L"KESTREL_STANDIN_READY", ready.native()},
                             {L"KESTREL_STANDIN_EXIT", L"7"}};
        if (c.before_app_window) {
            extra.push_back({L"KESTREL_STANDIN_WINDOW_DELAY_MS", L"2000"});
        }
        Process launcher = start(build_path("KESTREL_TEST_LAUNCHER"), L"", environment(extra), work.path());
        // The launcher's own window, which takes the request.
        HWND own = find_window(launcher.id, L"Kestrel_Label_Gen launcher", false);
        ASSERT_NE(own, nullptr) << "the launcher has no window to take a close request";
        EXPECT_FALSE(::IsWindowVisible(own)) << "the launcher shows a window of its own";
        if (!c.before_app_window) {
            ASSERT_TRUE(wait_for_file(ready));
        }
        if (c.taskkill) {
            wchar_t system[MAX_PATH];
            ::GetSystemDirectoryW(system, MAX_PATH);
            Process taskkill =
                start(fs::path(system) / L"taskkill.exe", L"/PID " + std::to_wstring(launcher.id), {}, work.path());
            EXPECT_EQ(wait(taskkill), 0u) << read_text(taskkill.output) << read_text(taskkill.error);
        } else {
            ask_to_close(launcher.id);
        }
        EXPECT_EQ(wait(launcher), 7u);
        EXPECT_EQ(read_json(report).value("closed", false), true);
        EXPECT_EQ(listing(tmp), std::vector<std::string>{});
    }
}

TEST_F(WindowLauncher, TheShippedLauncherRunsTheRealApplicationAndLeavesNothingBehind) {
    const fs::path shipped = build_path("KESTREL_SHIPPED_LAUNCHER");
    if (shipped.empty()) {
        GTEST_SKIP() << "no application built";
    }
    Process launcher = start(shipped, L"", environment(), work.path());
    // Wine has no WebView2 runtime: the application ends at its start-up with its message.
    const auto code = wait(launcher, 120000);
    ASSERT_TRUE(code.has_value());
    const std::string error = read_text(launcher.error);
    EXPECT_EQ(*code, 1u) << error;
    EXPECT_EQ(error.find(kFailurePrefix), std::string::npos) << "the launcher failed, not the application: " << error;
    EXPECT_EQ(error.rfind("Error: ", 0), 0u) << error;
    EXPECT_NE(error.find("WebView2"), std::string::npos) << error;
    EXPECT_EQ(listing(tmp), std::vector<std::string>{});
}

}  // namespace
}  // namespace kestrel::launcher::testing
