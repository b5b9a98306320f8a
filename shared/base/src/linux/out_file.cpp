/*
 * Writes a buffer to a file descriptor in as many calls as it takes; after an error, part of it
 * may already be in the file.
 */
#include "base/out_file.h"

#include <unistd.h>

#include <cerrno>

#include "base/system_error.h"

namespace kestrel {

Status write_all(OutFile& file, std::string_view bytes) {
    const int fd = static_cast<int>(file.handle);
    while (!bytes.empty()) {
        const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return Error{system_error_text(errno)};
        }
        // Without this, a write that makes no progress would loop forever.
        if (wrote == 0) return Error{"failed to write whole buffer"};
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return {};
}

}  // namespace kestrel
