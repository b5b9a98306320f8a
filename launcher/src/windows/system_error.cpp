/*
 * Wraps the base library's text for a code in an Error.
 */
#include "system_error.h"

#include "base/system_error.h"

namespace kestrel::launcher {

Error system_error(int code) { return Error{system_error_text(code)}; }

}  // namespace kestrel::launcher
