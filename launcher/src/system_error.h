#pragma once

#include "base/result.h"

namespace kestrel::launcher {

// The system's description of an error code in the user's message language, then
// " (os error N)": the C library's text for an errno value on Linux, FormatMessageW's for a Win32
// error code on Windows.
Error system_error(int code);

}  // namespace kestrel::launcher
