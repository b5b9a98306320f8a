#include "generator-window/out_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kestrel {

std::string system_error_text(int errnum) {
    char buf[256];
    // The GNU strerror_r returns its text, which may or may not live in buf.
    const char* message = strerror_r(errnum, buf, sizeof buf);
    return std::string(message) + " (os error " + std::to_string(errnum) + ")";
}

Status write_all(OutFile& file, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t wrote = ::write(file.fd, bytes.data(), bytes.size());
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return Error{system_error_text(errno)};
        }
        if (wrote == 0) return Error{"failed to write whole buffer"};
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return {};
}

}  // namespace kestrel
