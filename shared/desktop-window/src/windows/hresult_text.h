#pragma once
// The display text of a failed COM call.

#include <windows.h>

#include <string>

namespace kestrel::windows {

// The system's message for the code, trailing white space removed, then the code in parentheses as
// 0x and eight upper-case hexadecimal digits: "Unspecified error (0x80004005)". A code the system
// has no message for gives the code alone, without parentheses.
std::string hresult_text(HRESULT code);

}  // namespace kestrel::windows
