#pragma once

#include "base/result.h"

namespace kestrel::launcher {

// The C library's description of errnum in the user's message language, then " (os error N)".
Error system_error(int errnum);

}  // namespace kestrel::launcher
