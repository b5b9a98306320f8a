#pragma once
// A file open for writing, handed to the writers by the safe save.

#include <cstdint>
#include <string_view>

#include "base/result.h"

namespace kestrel {

struct OutFile {
    // The system's own handle of the open file: a file descriptor on Linux, a HANDLE on Windows.
    std::intptr_t handle = -1;
};

// Writes all of bytes, continuing short writes and repeating interrupted ones.
Status write_all(OutFile& file, std::string_view bytes);

}  // namespace kestrel
