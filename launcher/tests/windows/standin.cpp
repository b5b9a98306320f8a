// A stand-in for the application, carried by the Windows test launchers. What it does is steered
// by environment variables, which the launcher passes through unchanged:
//   KESTREL_STANDIN_REPORT=<file>     write what it was started with as JSON (UTF-8)
//   KESTREL_STANDIN_COPY_TO=<folder>  copy its runtime folder there
//   KESTREL_STANDIN_EXTRA=1           leave extra.txt in its runtime folder
//   KESTREL_STANDIN_WINDOW=1          show a window and run until it is asked to close
//   KESTREL_STANDIN_WINDOW_DELAY_MS=<n> wait that long before making the window
//   KESTREL_STANDIN_READY=<file>      create <file> holding its process id once it runs (after
//                                     the window is made, with KESTREL_STANDIN_WINDOW)
//   KESTREL_STANDIN_SLEEP_MS=<n>      sleep before ending
//   KESTREL_STANDIN_EXIT=<n>          exit code, any 32-bit number (default 0)
// It imports the test loader library (WebView2Loader.dll) and reports the loader's name.
#include <windows.h>

#include <shellapi.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/windows/wide.h"

extern "C" __declspec(dllimport) const char* kestrel_test_loader_name();

namespace fs = std::filesystem;
using kestrel::windows::narrow;
using kestrel::windows::wide;

namespace {

std::optional<std::wstring> env(const wchar_t* name) {
    const wchar_t* value = _wgetenv(name);
    if (value == nullptr || *value == L'\0') {
        return std::nullopt;
    }
    return std::wstring(value);
}

void write_standard(DWORD which, const std::string& text) {
    HANDLE handle = ::GetStdHandle(which);
    DWORD written = 0;
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
        ::WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }
}

std::string utf8(const fs::path& path) { return narrow(path.native()); }

nlohmann::json strings(int count, wchar_t** values) {
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < count; ++i) {
        list.push_back(narrow(values[i]));
    }
    return list;
}

bool g_closed = false;

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_CLOSE) {
        g_closed = true;
        ::DestroyWindow(window);
        return 0;
    }
    if (message == WM_DESTROY) {
        ::PostQuitMessage(0);
        return 0;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

void show_window_until_closed(const std::optional<std::wstring>& ready) {
    if (auto delay = env(L"KESTREL_STANDIN_WINDOW_DELAY_MS")) {
        ::Sleep(static_cast<DWORD>(std::wcstoul(delay->c_str(), nullptr, 10)));
    }
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"Kestrel_Label_Gen stand-in";
    ::RegisterClassW(&window_class);
    HWND window = ::CreateWindowExW(0, window_class.lpszClassName, L"stand-in", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                    nullptr, nullptr, window_class.hInstance, nullptr);
    if (window == nullptr) {
        write_standard(STD_ERROR_HANDLE, "stand-in: no window\n");
        std::exit(90);
    }
    ::ShowWindow(window, SW_SHOW);
    if (ready) {
        std::ofstream(fs::path(*ready)) << ::GetCurrentProcessId();
    }
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::optional<std::wstring> ready = env(L"KESTREL_STANDIN_READY");
    const bool window = env(L"KESTREL_STANDIN_WINDOW").has_value();
    if (ready && !window) {
        std::ofstream(fs::path(*ready)) << ::GetCurrentProcessId();
    }
    wchar_t module[MAX_PATH * 4];
    const DWORD length = ::GetModuleFileNameW(nullptr, module, MAX_PATH * 4);
    const fs::path self(std::wstring(module, length));
    const fs::path folder = self.parent_path();

    if (window) {
        show_window_until_closed(ready);
    }
    if (auto report_path = env(L"KESTREL_STANDIN_REPORT")) {
        nlohmann::json report;
        report["argv"] = strings(argc, argv);  // as the C runtime splits the command line
        int count = 0;
        wchar_t** parsed = ::CommandLineToArgvW(::GetCommandLineW(), &count);
        report["parsed"] = strings(count, parsed);  // as CommandLineToArgvW splits it
        ::LocalFree(parsed);
        report["command_line"] = narrow(::GetCommandLineW());
        report["exe"] = utf8(self);
        report["cwd"] = utf8(fs::current_path());
        report["marker"] = narrow(env(L"KESTREL_STANDIN_MARKER").value_or(L""));
        report["loader"] = kestrel_test_loader_name();
        report["closed"] = g_closed;
        std::ofstream(fs::path(*report_path), std::ios::binary) << report.dump();
    }
    if (auto copy_to = env(L"KESTREL_STANDIN_COPY_TO")) {
        fs::copy(folder, fs::path(*copy_to), fs::copy_options::recursive);
    }
    if (env(L"KESTREL_STANDIN_EXTRA")) {
        std::ofstream(folder / "extra.txt") << "left by the application\n";
    }
    write_standard(STD_OUTPUT_HANDLE, "stand-in stdout\n");
    write_standard(STD_ERROR_HANDLE, "stand-in stderr\n");
    if (auto sleep_ms = env(L"KESTREL_STANDIN_SLEEP_MS")) {
        ::Sleep(static_cast<DWORD>(std::wcstoul(sleep_ms->c_str(), nullptr, 10)));
    }
    const std::optional<std::wstring> exit_code = env(L"KESTREL_STANDIN_EXIT");
    ::ExitProcess(exit_code ? static_cast<UINT>(std::wcstoul(exit_code->c_str(), nullptr, 10)) : 0u);
}
