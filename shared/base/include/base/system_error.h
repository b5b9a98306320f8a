#pragma once
// The one form in which the user sees every system failure: the system's own message, then
// " (os error ", the code and ")".

#include <string>

namespace kestrel {

// The text for a system error code: an errno value on Linux ("No such file or directory (os
// error 2)"), a Win32 error code on Windows ("The system cannot find the file specified. (os
// error 2)").
std::string system_error_text(int code);

// The same for the calling thread's last failure (errno, or GetLastError on Windows).
std::string last_system_error_text();

}  // namespace kestrel
