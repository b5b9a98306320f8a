/*
 * Starts a program with a chosen command line and environment, then reads back what it left
 * behind. The paths of the programs come from a settings file and are turned from Unix form into
 * drive Z: form. `start` merges the test's changes into this process's own environment and returns
 * a `Process` that owns the process handle. `wait` and `running` only query that handle, so they
 * can be called repeatedly, and the destructor closes it. The output files are sure to be complete
 * only once `wait` has given an exit code.
 */
#include "harness.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#include "base/system_error.h"
#include "base/windows/wide.h"

namespace kestrel::launcher::testing {

// Expects an absolute path: "/build/a.exe" becomes "Z:\build\a.exe". Without the leading slash the
// result would depend on the current folder of drive Z:.
fs::path build_path_of(const std::string& unix_path) {
    std::wstring path = L"Z:" + windows::wide(unix_path);
    std::replace(path.begin(), path.end(), L'/', L'\\');
    return fs::path(path);
}

std::string setting(const std::string& name) {
    wchar_t module[MAX_PATH * 4];
    // The settings are looked up from the executable's own path, not the current folder, which a
    // test may change.
    const DWORD length = ::GetModuleFileNameW(nullptr, module, MAX_PATH * 4);
    std::ifstream in(fs::path(std::wstring(module, length)).parent_path() / "launcher_tests.txt");
    std::string line;
    while (std::getline(in, line)) {
        // Including the "=" in the comparison keeps a name from matching a longer one that starts
        // with it. The first matching line wins, and a line with an empty value reads the same as
        // a missing one.
        if (line.rfind(name + "=", 0) == 0) {
            return line.substr(name.size() + 1);
        }
    }
    return "";
}

fs::path build_path(const char* name) {
    const std::string value = setting(name);
    // A missing setting stays an empty path instead of becoming a bare "Z:", so callers can test
    // it with `empty()`.
    return value.empty() ? fs::path() : build_path_of(value);
}

std::vector<std::pair<std::string, fs::path>> payload_of(const char* name) {
    std::vector<std::pair<std::string, fs::path>> entries;
    std::string rest = setting(name);
    while (!rest.empty()) {
        // For "a=/x|b=/y", `end` is 4, the item is "a=/x" and the rest is "b=/y". On the last item
        // `end` is npos, so `substr` takes all that remains and the loop ends.
        const std::size_t end = rest.find('|');
        const std::string item = rest.substr(0, end);
        const std::size_t equals = item.find('=');
        entries.emplace_back(item.substr(0, equals), build_path_of(item.substr(equals + 1)));
        rest = end == std::string::npos ? "" : rest.substr(end + 1);
    }
    return entries;
}

namespace {

std::wstring upper(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towupper(c));
    return text;
}

// Builds the form CreateProcessW expects: "name=value" strings, each ended by a null, with one
// more null after the last. The map's upper-case keys also put the variables in order without
// regard to case.
std::vector<wchar_t> environment_block(const Environment& changes) {
    // Names compare without case, as Windows compares them.
    std::map<std::wstring, std::pair<std::wstring, std::wstring>> variables;
    wchar_t* strings = ::GetEnvironmentStringsW();
    // The strings lie one after another, and an empty one marks the end, so each step skips the
    // text and its null.
    for (const wchar_t* entry = strings; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
        const std::wstring text(entry);
        const std::size_t equals = text.find(L'=', 1);  // "=C:=C:\..." names start with "="
        const std::wstring name = text.substr(0, equals);
        variables[upper(name)] = {name, equals == std::wstring::npos ? L"" : text.substr(equals + 1)};
    }
    ::FreeEnvironmentStringsW(strings);
    // Changes apply in order, so a later entry for the same name replaces an earlier one, whatever
    // its case.
    for (const auto& [name, value] : changes) {
        if (value) {
            variables[upper(name)] = {name, *value};
        } else {
            variables.erase(upper(name));
        }
    }
    std::vector<wchar_t> block;
    for (const auto& [key, variable] : variables) {
        const std::wstring entry = variable.first + L"=" + variable.second;
        block.insert(block.end(), entry.begin(), entry.end());
        block.push_back(L'\0');
    }
    block.push_back(L'\0');
    return block;
}

HANDLE inheritable_file(const fs::path& path) {
    // TRUE makes the handle inheritable; without it the started program could not use the file as
    // its output. The sharing flags let a test open the file while the program still has it.
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, TRUE};
    return ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

// The source's handle becomes null, so just one of the two destructors ends the process and closes
// the handle.
Process::Process(Process&& other) noexcept
    : handle(std::exchange(other.handle, nullptr)), id(other.id), output(other.output), error(other.error) {}

Process::~Process() {
    if (handle != nullptr) {
        // A wait of 0 only asks whether the process still runs. TerminateProcess returns before
        // the process is gone, hence the second wait, limited to ten seconds.
        if (::WaitForSingleObject(handle, 0) == WAIT_TIMEOUT) {
            ::TerminateProcess(handle, 99);
            ::WaitForSingleObject(handle, 10000);
        }
        ::CloseHandle(handle);
    }
}

Process start(const fs::path& program, const std::wstring& tail, const Environment& environment, const fs::path& logs) {
    static int counter = 0;
    // Each call gets its own pair of files, such as stdout-1.txt and stderr-1.txt, even when
    // several programs share one `logs` folder.
    ++counter;
    Process process;
    process.output = logs / ("stdout-" + std::to_string(counter) + ".txt");
    process.error = logs / ("stderr-" + std::to_string(counter) + ".txt");
    HANDLE output = inheritable_file(process.output);
    HANDLE error = inheritable_file(process.error);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, TRUE};
    HANDLE input =
        ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = error;
    std::wstring line = L"\"" + program.native() + L"\"";
    if (!tail.empty()) {
        line += L" " + tail;
    }
    // CreateProcessW may write to the command line it is given, so it gets a buffer of its own.
    std::vector<wchar_t> writable(line.begin(), line.end());
    writable.push_back(L'\0');
    std::vector<wchar_t> block = environment_block(environment);
    PROCESS_INFORMATION info{};
    // Handles must be inherited for the redirection to work, and the flag says that the block
    // holds wide characters. On failure `handle` stays null, which `wait` reports as no exit code
    // and `running` as false.
    if (::CreateProcessW(program.c_str(), writable.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                         block.data(), nullptr, &startup, &info)) {
        ::CloseHandle(info.hThread);
        process.handle = info.hProcess;
        process.id = info.dwProcessId;
    }
    ::CloseHandle(output);
    ::CloseHandle(error);
    ::CloseHandle(input);
    return process;
}

std::optional<std::uint32_t> wait(Process& process, DWORD timeout_ms) {
    if (process.handle == nullptr || ::WaitForSingleObject(process.handle, timeout_ms) != WAIT_OBJECT_0) {
        return std::nullopt;
    }
    DWORD code = 0;
    ::GetExitCodeProcess(process.handle, &code);
    return code;
}

bool running(Process& process) {
    return process.handle != nullptr && ::WaitForSingleObject(process.handle, 0) == WAIT_TIMEOUT;
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Text that does not parse, an absent file's empty text included, gives a discarded value instead
// of an exception, so `is_object()` is false for it.
nlohmann::json read_json(const fs::path& path) { return nlohmann::json::parse(read_text(path), nullptr, false); }

bool wait_for_file(const fs::path& path) {
    // 3000 rounds of 20 ms make the minute. An empty file does not count yet, since a file exists
    // before its first byte is written.
    for (int i = 0; i < 3000; ++i) {
        std::error_code ignored;
        if (fs::exists(path, ignored) && fs::file_size(path, ignored) > 0) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

std::vector<std::string> listing(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ignored;
    // With an error code passed in, a folder that cannot be opened gives an empty list instead of
    // an exception.
    for (const auto& entry : fs::directory_iterator(folder, ignored)) {
        names.push_back(windows::narrow(entry.path().filename().native()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string error_text(DWORD code) { return system_error_text(static_cast<int>(code)); }

}  // namespace kestrel::launcher::testing
