#pragma once
// Starting launchers from a Windows test as a user's program would: CreateProcessW with a command
// line given as typed, an environment of the test's choosing (the temporary folder among it) and
// standard output and error caught in files.

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace kestrel::launcher::testing {

namespace fs = std::filesystem;

// A setting of launcher_tests.txt beside the test program ("name=value" lines, written by the
// build), or "" when it has none of that name.
std::string setting(const std::string& name);

// A build path among the settings: a path of the build machine, which Wine shows on drive Z:.
fs::path build_path(const char* name);
fs::path build_path_of(const std::string& unix_path);

// A setting of "name=file" entries, "|"-separated, in table order.
std::vector<std::pair<std::string, fs::path>> payload_of(const char* name);

// Variables set (or, with no value, removed) in the started program's environment.
using Environment = std::vector<std::pair<std::wstring, std::optional<std::wstring>>>;

struct Process {
    HANDLE handle = nullptr;
    DWORD id = 0;
    fs::path output;
    fs::path error;

    Process() = default;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    Process(Process&& other) noexcept;
    ~Process();  // ends a program that still runs, so that a failed test leaves none behind
};

// Starts `program` with the command line `"program" tail`; its output goes to files in `logs`.
Process start(const fs::path& program, const std::wstring& tail, const Environment& environment, const fs::path& logs);

// The exit code, or nothing if the program still runs after `timeout_ms`.
std::optional<std::uint32_t> wait(Process& process, DWORD timeout_ms = 60000);

bool running(Process& process);

std::string read_text(const fs::path& path);
nlohmann::json read_json(const fs::path& path);

// Waits until `path` exists (up to a minute).
bool wait_for_file(const fs::path& path);

// The names of what is in `folder`, sorted.
std::vector<std::string> listing(const fs::path& folder);

// The display text of a Win32 error, as the launcher renders it.
std::string error_text(DWORD code);

// The first line of the launcher's failure message.
inline constexpr char kFailurePrefix[] = "Could not start Kestrel_Label_Gen.\n\n";

}  // namespace kestrel::launcher::testing
