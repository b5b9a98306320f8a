#pragma once
// What the converter needs of the system it runs on: its arguments, the user's request to stop,
// and standard input and output as bytes.

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "generator-window/safe_save.h"

namespace kestrel::convert {

// The arguments after the program's name, as UTF-8.
std::vector<std::string> command_arguments(int argc, char** argv);

// From now on, a request to stop (Ctrl+C, a closed terminal or console, kill) removes the
// temporary file that `guard` names and ends the process with the exit code the help text gives.
void remove_on_stop(TempFileGuard& guard);

// The whole of standard input, bytes as they are.
Result<std::string> read_standard_input();

// Standard output, bytes as they are. The first failure is kept: write_output returns false from
// then on, and finish_output, which ends the output, reports it.
bool write_output(std::string_view bytes);
Status finish_output();

// One line of text for the user on standard error.
void write_error_line(std::string_view line);

// For the rest of this short process, memory that is freed stays with it for the allocations that
// follow instead of going back to the system at once: handing it back costs a system call each
// time and, while other threads run, a pause on every processor that runs one of them.
void keep_freed_memory();

// Ends the process at once, without freeing what is still held.
[[noreturn]] void exit_now(int code);

}  // namespace kestrel::convert
