/*
 * Spawns the application, waits for it and turns its wait status into an exit code. Signals
 * blocked by block_stop_signals() stay pending until run_application() has a process to pass them
 * to, or has failed to start one. From then on a handler forwards them through g_application_pid,
 * the state it shares with the waiting code.
 */
#include "run_app.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "system_error.h"

extern char** environ;

namespace kestrel::launcher {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

// A signal handler can reach nothing else: the one process the launcher passes signals on to.
volatile sig_atomic_t g_application_pid = 0;

// errno is put back because the handler can interrupt code about to read it, such as the waitpid()
// loop. The pid must be positive: kill() with 0 would signal the launcher's whole process group.
void pass_on(int signal_number) {
    const int saved_errno = errno;
    if (g_application_pid > 0) {
        kill(static_cast<pid_t>(g_application_pid), signal_number);
    }
    errno = saved_errno;
}

// Signals the launcher was started with ignored (nohup, a background job) stay ignored, for it
// and for the application alike.
void pass_stop_signals_on(pid_t pid) {
    g_application_pid = pid;
    for (int signal_number : kStopSignals) {
        struct sigaction current {};
        if (sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction action {};
        action.sa_handler = pass_on;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(signal_number, &action, nullptr);
    }
}

}  // namespace

BlockedSignals block_stop_signals() {
    sigset_t stop;
    sigemptyset(&stop);
    for (int signal_number : kStopSignals) {
        sigaddset(&stop, signal_number);
    }
    BlockedSignals blocked{};
    sigprocmask(SIG_BLOCK, &stop, &blocked.previous_mask);
    return blocked;
}

// Restores the whole saved mask, so a second call, as main() makes after run_application(),
// changes nothing.
void unblock_stop_signals(const BlockedSignals& blocked) { sigprocmask(SIG_SETMASK, &blocked.previous_mask, nullptr); }

int exit_code_of(int wait_status) {
    if (WIFEXITED(wait_status)) {
        return WEXITSTATUS(wait_status);
    }
    if (WIFSIGNALED(wait_status)) {
        // SIGTERM is 15, so an application ended by it gives 143.
        return 128 + WTERMSIG(wait_status);
    }
    return 1;
}

Result<int> run_application(const std::string& program, std::span<char* const> arguments,
                            const BlockedSignals& blocked) {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    argv.push_back(nullptr);

    // The application gets the signal mask the launcher was started with, not the blocked one.
    posix_spawnattr_t attributes;
    if (int error = posix_spawnattr_init(&attributes); error != 0) {
        unblock_stop_signals(blocked);
        return system_error(error);
    }
    posix_spawnattr_setsigmask(&attributes, &blocked.previous_mask);
    // Without this flag the mask set above is ignored.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);

    pid_t pid = 0;
    int error = posix_spawn(&pid, program.c_str(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        unblock_stop_signals(blocked);
        return system_error(error);
    }

    // The pid and the handlers must be in place before unblocking: a signal held back during
    // unpacking is delivered at once and would otherwise end the launcher before its clean-up.
    pass_stop_signals_on(pid);
    unblock_stop_signals(blocked);

    int wait_status = 0;
    pid_t waited;
    do {
        waited = waitpid(pid, &wait_status, 0);
    } while (waited < 0 && errno == EINTR);
    const int wait_errno = errno;
    // Once waited for, the pid can be reused, so a late signal must no longer be sent to it.
    g_application_pid = 0;
    if (waited < 0) {
        return system_error(wait_errno);
    }
    return exit_code_of(wait_status);
}

}  // namespace kestrel::launcher
