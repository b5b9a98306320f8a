#pragma once
// The launcher's whole run, short of showing a failure.

#include <functional>
#include <span>
#include <string>

#include "base/result.h"
#include "payload.h"

namespace kestrel::launcher {

// Starts the program at this path (the unpacked application), waits for it and gives its exit
// code. Platform code: it knows the launcher's arguments and how to pass them on.
using RunApplication = std::function<Result<int>(const std::string& program)>;

// Makes the runtime folder under the temporary folder, unpacks `table` into it, runs its
// executable entry through `run` and cleans up; returns the application's exit code, or the error
// after the clean-up has run.
Result<int> launch(std::span<const PayloadEntry> table, const RunApplication& run);

}  // namespace kestrel::launcher
