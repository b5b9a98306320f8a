/*
 * Starts the application as a child process, waits for it and hands back its exit code. While the
 * child runs, relay.application holds its process id, which is how a close request finds the
 * windows to go to.
 */
#include "run_app.h"

#include <windows.h>

#include <vector>

#include "base/windows/wide.h"
#include "command_line.h"
#include "system_error.h"

namespace kestrel::launcher {

namespace {

// Call it directly after the failed call, since a later system call may replace the thread's error
// code.
Error last_error() { return system_error(static_cast<int>(::GetLastError())); }

bool is_handle(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

}  // namespace

Result<int> run_application(const std::string& program, std::span<const std::wstring> arguments, CloseRelay& relay) {
    const std::wstring path = windows::wide(program);
    const std::wstring line = command_line_of(path, arguments);
    std::vector<wchar_t> writable(line.begin(), line.end());  // CreateProcessW may change it
    // The copied range ends before the string's terminator, so it is added here.
    writable.push_back(L'\0');

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // A GUI program's standard handles reach its child only when given: the ones the launcher
    // was started with (a console's or a caller's redirection), if any.
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    const bool has_standard_handles =
        is_handle(startup.hStdInput) || is_handle(startup.hStdOutput) || is_handle(startup.hStdError);
    if (has_standard_handles) {
        startup.dwFlags |= STARTF_USESTDHANDLES;
    }
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(path.c_str(), writable.data(), nullptr, nullptr, has_standard_handles ? TRUE : FALSE, 0,
                          nullptr, nullptr, &startup, &process)) {
        return last_error();
    }
    ::CloseHandle(process.hThread);
    relay.application = process.dwProcessId;

    // The lambda lets its failure returns still pass through the reset and CloseHandle below.
    Result<int> exit_code = [&]() -> Result<int> {
        if (Status waited = wait_for_application(relay, process.hProcess); !waited) {
            return waited.error();
        }
        DWORD code = 0;
        if (!::GetExitCodeProcess(process.hProcess, &code)) {
            return last_error();
        }
        // The bits stay the same, but large codes turn negative: 0xC0000005 becomes -1073741819.
        return static_cast<int>(code);
    }();
    // Reset while the handle is still open, because until then the system cannot give the id to
    // another process.
    relay.application = 0;
    ::CloseHandle(process.hProcess);
    return exit_code;
}

}  // namespace kestrel::launcher
