#pragma once
// Starting the application and waiting for it.

#include <csignal>
#include <span>
#include <string>

#include "base/result.h"

namespace kestrel::launcher {

// Held from the start of the launcher until the application runs, so that an interrupt from the
// terminal cannot end the launcher halfway through unpacking and leave files behind.
struct BlockedSignals {
    sigset_t previous_mask;
};

BlockedSignals block_stop_signals();
void unblock_stop_signals(const BlockedSignals& blocked);

// Starts `program` with argv[0] = program and then `arguments` unchanged, with the launcher's
// working folder, environment, standard streams and signal mask; waits for it to end and returns
// its exit code (128 + the signal number when a signal ended it). While it runs, SIGINT, SIGQUIT,
// SIGTERM and SIGHUP sent to the launcher are passed on to it, so that the launcher is still there
// to clean up. Unblocks the stop signals before returning.
Result<int> run_application(const std::string& program, std::span<char* const> arguments,
                            const BlockedSignals& blocked);

// The exit code the launcher ends with for a waitpid() status.
int exit_code_of(int wait_status);

}  // namespace kestrel::launcher
