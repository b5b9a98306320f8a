#pragma once
// Display texts of system failures, in the one form the user sees everywhere.

#include <string>

namespace kestrel {

// "No such file or directory (os error 2)"
std::string errno_text(int errnum);

}  // namespace kestrel
