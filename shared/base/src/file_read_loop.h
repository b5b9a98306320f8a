#pragma once
// The part of reading a whole file that is the same on every system: filling the room for the
// size the file had when it was opened, and reading on while it grows, up to the limit.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/file_read.h"

namespace kestrel {

FileBytes file_fault(FileFault kind, std::string text);

// One read of the system's: how many bytes it gave (0 at the end of the file), or its failure.
struct ReadChunk {
    std::size_t count = 0;
    std::optional<FileBytes> failed;
};
using ReadFunction = std::function<ReadChunk(char* into, std::size_t room)>;

// The file's bytes, read with `read` until it gives nothing more; TooLarge once they pass
// max_bytes. Room is made for seen_size bytes at first, and never more than the end of the file
// needs.
FileBytes read_until_end(std::size_t seen_size, std::uint64_t max_bytes, const ReadFunction& read);

}  // namespace kestrel
