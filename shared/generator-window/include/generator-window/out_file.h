#pragma once
// A file open for writing, handed to the writers by the safe save.

#include <string>
#include <string_view>

#include "generator-window/result.h"

namespace kestrel {

// The C library's text for an errno value, in the form the user sees for every system error:
// "No such file or directory (os error 2)".
std::string system_error_text(int errnum);

struct OutFile {
    int fd = -1;
};

// Writes all of bytes, continuing short writes and repeating interrupted ones.
Status write_all(OutFile& file, std::string_view bytes);

}  // namespace kestrel
