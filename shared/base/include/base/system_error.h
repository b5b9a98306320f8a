#pragma once
// The one form in which the user sees every system failure.

#include <string>

namespace kestrel {

// The C library's text for an errno value and the number: "No such file or directory (os error 2)".
std::string system_error_text(int errnum);

}  // namespace kestrel
