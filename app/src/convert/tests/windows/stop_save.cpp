// Starts a save and stops it the way a user does at the console once its temporary file exists:
//   stop_save EVENT RESULT FOLDER REQUEST CONVERTER ARGS...
// EVENT is "break" (Ctrl+Break to the converter's own process group) or "c" (Ctrl+C to every
// process of the console, this one aside). The converter reads REQUEST as its standard input.
// Writes to the file RESULT "stopped N" with the converter's exit code, or "finished N" when the
// save ended before a temporary file was seen. It runs in a console (a terminal under Wine),
// whose screen is no place for a result.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

bool temporary_file_in(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW((folder + L"\\.tmp*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    ::FindClose(search);
    return true;
}

std::wstring quoted(const std::wstring& arg) {
    std::wstring out = L"\"";
    for (wchar_t c : arg) {
        if (c == L'"') out += L'\\';
        out += c;
    }
    return out + L"\"";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 6) return 2;
    const std::wstring event = argv[1];
    const std::wstring result = argv[2];
    const std::wstring folder = argv[3];
    std::wstring command;
    for (int i = 5; i < argc; ++i) command += (i > 5 ? L" " : L"") + quoted(argv[i]);

    // Console events need a console: under Wine this program runs in a terminal of its own.
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE input = ::CreateFileW(argv[4], GENERIC_READ, FILE_SHARE_READ, &inherit, OPEN_EXISTING, 0, nullptr);
    if (input == INVALID_HANDLE_VALUE) return 3;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    // Ctrl+Break reaches a process group of its own; Ctrl+C only the whole console.
    const DWORD flags = event == L"break" ? CREATE_NEW_PROCESS_GROUP : 0;
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &startup,
                          &process)) {
        return 4;
    }
    // This program ignores the Ctrl+C it sends; set only now, since a child would inherit it.
    if (event == L"c") ::SetConsoleCtrlHandler(nullptr, TRUE);
    bool seen = false;
    while (::WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
        if (temporary_file_in(folder)) {
            seen = true;
            break;
        }
    }
    std::string line;
    if (seen) {
        const BOOL sent = event == L"break" ? ::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, process.dwProcessId)
                                            : ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
        if (!sent) line = "not sent " + std::to_string(::GetLastError()) + "; ";
    }
    ::WaitForSingleObject(process.hProcess, 60000);
    DWORD code = 0;
    ::GetExitCodeProcess(process.hProcess, &code);
    line += (seen ? "stopped " : "finished ") + std::to_string(code) + "\n";
    FILE* out_file = _wfopen(result.c_str(), L"wb");
    if (out_file == nullptr) return 5;
    std::fputs(line.c_str(), out_file);
    std::fclose(out_file);
    return 0;
}
