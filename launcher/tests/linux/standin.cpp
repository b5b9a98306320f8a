// A stand-in for the application, carried by the test launchers. What it does is steered by
// environment variables, which the launcher passes through unchanged:
//   KESTREL_STANDIN_READY=<file>     create <file> first (tells a test the application runs)
//   KESTREL_STANDIN_REPORT=<file>    write what it was started with as JSON
//   KESTREL_STANDIN_READ_STDIN=1     and put standard input into that report
//   KESTREL_STANDIN_COPY_TO=<folder> copy its runtime folder there
//   KESTREL_STANDIN_EXTRA=1          leave extra.txt in its runtime folder
//   KESTREL_STANDIN_SLEEP_MS=<n>     sleep before ending
//   KESTREL_STANDIN_SIGNAL=<n>       end by that signal
//   KESTREL_STANDIN_EXIT=<n>         exit code (default 0)
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;

namespace {

const char* env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// The launcher's memory while it waits: RssAnon stays small when the payload is written straight
// from its read-only data (file-backed pages count as RssFile).
nlohmann::json parent_memory() {
    nlohmann::json memory = nlohmann::json::object();
    std::ifstream status("/proc/" + std::to_string(getppid()) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        for (const char* key : {"VmRSS", "RssAnon", "RssFile", "VmHWM"}) {
            const std::string prefix = std::string(key) + ":";
            if (line.rfind(prefix, 0) == 0) {
                memory[key] = std::stoll(line.substr(prefix.size()));  // kB
            }
        }
    }
    return memory;
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* ready = env("KESTREL_STANDIN_READY")) {
        std::ofstream(ready) << getpid();
    }
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const fs::path folder = self.parent_path();

    if (const char* report_path = env("KESTREL_STANDIN_REPORT")) {
        nlohmann::json report;
        report["argv"] = nlohmann::json::array();
        for (int i = 0; i < argc; ++i) {
            report["argv"].push_back(argv[i]);
        }
        report["exe"] = self.string();
        report["cwd"] = fs::current_path().string();
        const char* marker = env("KESTREL_STANDIN_MARKER");
        report["marker"] = marker != nullptr ? marker : "";
        if (env("KESTREL_STANDIN_READ_STDIN")) {
            report["stdin"] = std::string(std::istreambuf_iterator<char>(std::cin), {});
        }
        report["launcher_memory"] = parent_memory();
        std::ofstream(report_path) << report.dump();
    }
    if (const char* copy_to = env("KESTREL_STANDIN_COPY_TO")) {
        fs::copy(folder, copy_to, fs::copy_options::recursive);
    }
    if (env("KESTREL_STANDIN_EXTRA")) {
        std::ofstream(folder / "extra.txt") << "left by the application\n";
    }
    std::cout << "stand-in stdout\n" << std::flush;
    std::cerr << "stand-in stderr\n" << std::flush;
    if (const char* sleep_ms = env("KESTREL_STANDIN_SLEEP_MS")) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(sleep_ms)));
    }
    if (const char* signal_number = env("KESTREL_STANDIN_SIGNAL")) {
        std::signal(std::atoi(signal_number), SIG_DFL);
        std::raise(std::atoi(signal_number));
    }
    const char* exit_code = env("KESTREL_STANDIN_EXIT");
    return exit_code != nullptr ? std::atoi(exit_code) : 0;
}
