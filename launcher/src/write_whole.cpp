/*
 * Writes a byte span to a file descriptor, looping over a write function that callers can replace.
 */
#include "write_whole.h"

#include <cerrno>
#include <unistd.h>

#include "system_error.h"

namespace kestrel::launcher {

Status write_whole(int fd, std::span<const unsigned char> bytes, WriteFunction write_fn) {
    while (!bytes.empty()) {
        ssize_t written = write_fn(fd, bytes.data(), bytes.size());
        if (written < 0) {
            // A signal came before anything was stored, so the same bytes are offered again.
            if (errno == EINTR) {
                continue;
            }
            return system_error(errno);
        }
        // Without this check, a write that stores nothing would repeat forever.
        if (written == 0) {
            return Error{"failed to write whole buffer"};
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return {};
}

Status write_whole(int fd, std::span<const unsigned char> bytes) {
    return write_whole(fd, bytes, ::write);
}

}  // namespace kestrel::launcher
