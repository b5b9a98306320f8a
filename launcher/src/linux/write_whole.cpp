/*
 * Gives write_all() a step that makes one write_fn() call and sorts its outcome into interrupted,
 * failed or a count of bytes stored, which may be fewer than asked for.
 */
#include "write_whole.h"

#include <cerrno>
#include <unistd.h>

#include "system_error.h"
#include "write_loop.h"

namespace kestrel::launcher {

Status write_whole(int fd, std::span<const unsigned char> bytes, WriteFunction write_fn) {
    return write_all(bytes, [&](std::span<const unsigned char> rest) {
        WriteStep step;
        ssize_t written = write_fn(fd, rest.data(), rest.size());
        if (written < 0 && errno == EINTR) {
            step.interrupted = true;
        } else if (written < 0) {
            step.error = system_error(errno);
        } else {
            step.stored = static_cast<std::size_t>(written);
        }
        return step;
    });
}

Status write_whole(int fd, std::span<const unsigned char> bytes) { return write_whole(fd, bytes, ::write); }

}  // namespace kestrel::launcher
