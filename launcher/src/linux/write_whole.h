#pragma once

#include <cstddef>
#include <span>
#include <sys/types.h>

#include "base/result.h"

namespace kestrel::launcher {

using WriteFunction = ssize_t (*)(int fd, const void* buffer, std::size_t count);

// Writes every byte straight from `bytes`: a short write continues with the rest, an interrupted
// write is repeated, a write that stores nothing fails with "failed to write whole buffer".
Status write_whole(int fd, std::span<const unsigned char> bytes, WriteFunction write_fn);
Status write_whole(int fd, std::span<const unsigned char> bytes);

}  // namespace kestrel::launcher
