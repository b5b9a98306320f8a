#pragma once
// For benchmarks that print our figure beside a peer's from the same run: a console reporter that
// keeps the fastest repetition of each benchmark, a child process whose peak memory is measured,
// and the table lines with the ratio.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace kestrel::bench {

// Google Benchmark's own output, and per benchmark the fastest real time of its repetitions: on a
// busy machine the slower ones mostly measure the neighbours.
class FastestRuns : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            const std::string name = run.run_name.function_name;
            auto [it, added] = fastest_.try_emplace(name, seconds);
            if (!added && seconds < it->second) it->second = seconds;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Seconds per iteration; nothing when the benchmark was filtered out or failed.
    std::optional<double> seconds(const std::string& name) const {
        auto it = fastest_.find(name);
        if (it == fastest_.end()) return std::nullopt;
        return it->second;
    }

private:
    std::map<std::string, double> fastest_;
};

// The command line with --benchmark_repetitions=N and random interleaving added unless it sets
// them itself: the fastest repetition is then one of several, and ours and the peer's take turns
// instead of meeting the machine's load at different times.
class RepeatedArguments {
public:
    RepeatedArguments(int argc, char** argv, int repetitions)
        : added_{"--benchmark_repetitions=" + std::to_string(repetitions),
                 "--benchmark_enable_random_interleaving=true"} {
        bool named[2] = {false, false};
        for (int i = 0; i < argc; ++i) {
            args_.push_back(argv[i]);
            for (std::size_t k = 0; k < 2; ++k) {
                const std::string_view flag(added_[k]);
                if (std::string_view(argv[i]).starts_with(flag.substr(0, flag.find('=')))) named[k] = true;
            }
        }
        for (std::size_t k = 0; k < 2; ++k)
            if (!named[k]) args_.push_back(added_[k].data());
        args_.push_back(nullptr);
        argc_ = static_cast<int>(args_.size()) - 1;
    }
    int& argc() { return argc_; }
    char** argv() { return args_.data(); }

private:
    std::string added_[2];
    std::vector<char*> args_;
    int argc_ = 0;
};

struct ChildRun {
    bool ok = false;      // started, and exited with 0
    std::string output;   // its standard output
    double peak_mib = 0;  // its largest resident set
};

// Runs argv[0] (a path, not looked up) with the arguments as they are, no shell in between.
inline ChildRun run_child(const std::vector<std::string>& argv) {
    ChildRun result;
    int out[2];
    if (pipe(out) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned == 0) {
        char chunk[4096];
        for (ssize_t got; (got = read(out[0], chunk, sizeof chunk)) != 0;) {
            if (got > 0)
                result.output.append(chunk, static_cast<std::size_t>(got));
            else if (errno != EINTR)
                break;
        }
    }
    close(out[0]);
    if (spawned != 0) return result;
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) return result;
    }
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    result.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
    return result;
}

inline std::string duration_text(double seconds) {
    char text[32];
    if (seconds >= 1)
        std::snprintf(text, sizeof text, "%.2f s", seconds);
    else
        std::snprintf(text, sizeof text, "%.1f ms", seconds * 1e3);
    return text;
}

inline void print_heading(std::string_view title, std::string_view peer) {
    std::printf("\n%.*s\n%-38s %12s %14.*s %10s\n", static_cast<int>(title.size()), title.data(), "", "ours",
                static_cast<int>(peer.size()), peer.data(), "ratio");
}

// "ratio" is how many times longer the peer takes, or how many times more memory it needs.
inline void print_time_line(std::string_view what, std::optional<double> ours, std::optional<double> peer) {
    std::printf("%-38.*s %12s %14s", static_cast<int>(what.size()), what.data(),
                ours ? duration_text(*ours).c_str() : "-", peer ? duration_text(*peer).c_str() : "-");
    if (ours && peer && *ours > 0) std::printf(" %9.2fx", *peer / *ours);
    std::printf("\n");
}

inline void print_memory_line(std::string_view what, std::optional<double> ours_mib, std::optional<double> peer_mib) {
    char ours[32] = "-", peer[32] = "-";
    if (ours_mib) std::snprintf(ours, sizeof ours, "%.1f MiB", *ours_mib);
    if (peer_mib) std::snprintf(peer, sizeof peer, "%.1f MiB", *peer_mib);
    std::printf("%-38.*s %12s %14s", static_cast<int>(what.size()), what.data(), ours, peer);
    if (ours_mib && peer_mib && *ours_mib > 0) std::printf(" %9.2fx", *peer_mib / *ours_mib);
    std::printf("\n");
}

}  // namespace kestrel::bench
