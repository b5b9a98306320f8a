#pragma once
// The one way a whole input file is read: regular files only, opened without waiting (a pipe
// without a writer or a device such as Windows' CON never blocks the caller), and never more
// than a size limit, so no path can hang a reader or fill the memory.

#include <cstdint>
#include <string>

namespace kestrel {

enum class FileFault {
    None,
    System,      // the system refused: error is "No such file or directory (os error 2)" and the like
    NotRegular,  // error is kNotAFileText
    TooLarge,    // the file holds more than the limit; error is empty, the caller words it
};

inline constexpr const char* kNotAFileText = "the path names a device or a pipe, not a file";

struct FileBytes {
    std::string bytes;
    FileFault fault = FileFault::None;
    std::string error;
    bool ok() const { return fault == FileFault::None; }
};

// A folder fails as System with the system's text for it (EISDIR on Linux, access denied on
// Windows).
FileBytes read_whole_file(const std::string& path, std::uint64_t max_bytes);

}  // namespace kestrel
