#include "console.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdlib>

#include "base/system_error.h"
#include "base/windows/wide.h"

namespace kestrel::convert {

namespace {

// The console's stop handler runs on a thread of its own and can reach nothing but
// process-wide state: the guard of the one save.
TempFileGuard* g_guard = nullptr;

// Exit codes as a shell reports a stop on Linux: 130 for Ctrl+C (and Ctrl+Break), 129 for a
// console that was closed, a logoff or a shutdown.
BOOL WINAPI on_console_stop(DWORD event) {
    const UINT code = (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) ? 130 : 129;
    if (g_guard != nullptr) {
        // Waits while the save creates, removes or moves its file, then holds the lock until the
        // process is gone, so no later step of the save can run.
        g_guard->step.lock();
        if (g_guard->armed) ::DeleteFileW(windows::wide(g_guard->path).c_str());
    }
    ::TerminateProcess(::GetCurrentProcess(), code);
    return TRUE;
}

// A console shows UTF-16 text; anything else (a file, a pipe) gets the bytes as they are.
bool is_console(HANDLE handle) {
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

// How much of `bytes` ends on a whole UTF-8 character; the rest waits for the next write.
std::size_t whole_characters(std::string_view bytes) {
    std::size_t end = bytes.size();
    std::size_t back = 0;
    while (back < 3 && back < end && (static_cast<unsigned char>(bytes[end - 1 - back]) & 0xC0) == 0x80) ++back;
    if (back < end) {
        const auto lead = static_cast<unsigned char>(bytes[end - 1 - back]);
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (length > back + 1) return end - 1 - back;
    }
    return end;
}

struct Output {
    HANDLE handle = ::GetStdHandle(STD_OUTPUT_HANDLE);
    bool console = is_console(handle);
    std::string buffer;
    std::string error;  // the first failure's system text
};

Output& output() {
    static Output out;
    return out;
}

bool write_handle(HANDLE handle, bool console, std::string_view bytes, std::string& error) {
    if (console) {
        const std::wstring text = windows::wide(bytes);
        std::wstring_view rest = text;
        while (!rest.empty()) {
            DWORD wrote = 0;
            if (!::WriteConsoleW(handle, rest.data(), static_cast<DWORD>(std::min<std::size_t>(rest.size(), 8192)),
                                 &wrote, nullptr) ||
                wrote == 0) {
                error = last_system_error_text();
                return false;
            }
            rest.remove_prefix(wrote);
        }
        return true;
    }
    while (!bytes.empty()) {
        DWORD wrote = 0;
        if (!::WriteFile(handle, bytes.data(), static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30)),
                         &wrote, nullptr) ||
            wrote == 0) {
            error = last_system_error_text();
            return false;
        }
        bytes.remove_prefix(wrote);
    }
    return true;
}

bool flush(Output& out, bool all) {
    const std::size_t ready = out.console && !all ? whole_characters(out.buffer) : out.buffer.size();
    const bool ok = write_handle(out.handle, out.console, std::string_view(out.buffer).substr(0, ready), out.error);
    out.buffer.erase(0, ready);
    return ok;
}

}  // namespace

std::vector<std::string> command_arguments(int, char**) {
    // The narrow argv would hold the arguments in the Windows code page, losing what it cannot
    // show (Korean names on an English system): the UTF-16 command line has them all.
    int count = 0;
    wchar_t** wide_args = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> args;
    if (wide_args == nullptr) return args;
    for (int i = 1; i < count; ++i) args.push_back(windows::narrow(wide_args[i]));
    ::LocalFree(wide_args);
    return args;
}

void remove_on_stop(TempFileGuard& guard) {
    g_guard = &guard;
    ::SetConsoleCtrlHandler(on_console_stop, TRUE);
}

Result<std::string> read_standard_input() {
    const HANDLE handle = ::GetStdHandle(STD_INPUT_HANDLE);
    std::string bytes;
    std::size_t filled = 0;
    LARGE_INTEGER size{};
    std::size_t block = 1 << 20;
    if (::GetFileType(handle) == FILE_TYPE_DISK && ::GetFileSizeEx(handle, &size) && size.QuadPart > 0) {
        block = static_cast<std::size_t>(size.QuadPart) + 1;
    }
    for (;;) {
        if (bytes.size() - filled < block / 2) bytes.resize(std::max(bytes.size() * 2, filled + block));
        DWORD got = 0;
        const DWORD room = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - filled, 1u << 30));
        if (!::ReadFile(handle, bytes.data() + filled, room, &got, nullptr)) {
            // A pipe whose writer has finished ends the input.
            if (::GetLastError() == ERROR_BROKEN_PIPE) break;
            return Error{"could not read standard input: " + last_system_error_text()};
        }
        if (got == 0) break;
        filled += got;
    }
    bytes.resize(filled);
    return bytes;
}

bool write_output(std::string_view bytes) {
    Output& out = output();
    if (!out.error.empty()) return false;
    out.buffer.append(bytes);
    return out.buffer.size() < (1u << 16) || flush(out, false);
}

Status finish_output() {
    Output& out = output();
    if (out.error.empty()) flush(out, true);
    if (out.error.empty()) return {};
    return Error{"could not write to standard output: " + out.error};
}

void write_error_line(std::string_view line) {
    const HANDLE handle = ::GetStdHandle(STD_ERROR_HANDLE);
    std::string text(line);
    text.push_back('\n');
    std::string ignored;
    write_handle(handle, is_console(handle), text, ignored);
}

void keep_freed_memory() {}

void exit_now(int code) { ::ExitProcess(static_cast<UINT>(code)); }

}  // namespace kestrel::convert
