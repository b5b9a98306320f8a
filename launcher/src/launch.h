#pragma once
// The launcher's whole run, short of showing a failure.

#include <span>

#include "base/result.h"
#include "payload.h"
#include "run_app.h"

namespace kestrel::launcher {

// Makes the runtime folder under the temporary folder, unpacks `table` into it, runs its
// executable entry with `arguments` and cleans up; returns the application's exit code, or the
// error after the clean-up has run. Unblocks the stop signals before returning.
Result<int> launch(std::span<const PayloadEntry> table, std::span<char* const> arguments,
                   const BlockedSignals& blocked);

}  // namespace kestrel::launcher
