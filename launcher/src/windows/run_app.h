#pragma once
// Starting the application and waiting for it.

#include <span>
#include <string>

#include "base/result.h"
#include "close_request.h"

namespace kestrel::launcher {

// Starts `program` (CreateProcessW) with a command line of its path and `arguments`, quoted so
// that it parses them unchanged, with the launcher's working folder, environment and standard
// handles; waits for it to end, passing close requests on to it meanwhile, and returns its exit
// code, all 32 bits.
Result<int> run_application(const std::string& program, std::span<const std::wstring> arguments, CloseRelay& relay);

}  // namespace kestrel::launcher
