/*
 * Draws the random bytes that name the runtime folder and works out, from the environment, the
 * path it goes under.
 */
#include "runtime_name.h"

#include <cerrno>
#include <cstdlib>
#include <sys/random.h>

namespace kestrel::launcher {

Result<RandomBytes> draw_random_bytes() {
    RandomBytes bytes{};
    std::size_t filled = 0;
    // getrandom() may give fewer bytes than asked for; after 10 of the 16, the next call asks for
    // the remaining 6.
    while (filled < bytes.size()) {
        // Blocks only until the kernel's pool is first initialised, which may be interrupted.
        ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return random_failure(static_cast<std::uint32_t>(errno));
        }
        filled += static_cast<std::size_t>(got);
    }
    return bytes;
}

std::string temporary_folder() {
    const char* tmpdir = std::getenv("TMPDIR");
    if (tmpdir != nullptr && *tmpdir != '\0') {
        return tmpdir;
    }
    return "/tmp";
}

std::string join_path(const std::string& folder, std::string_view name) {
    std::string path = folder;
    // An empty folder gets no separator, since that would turn a relative name into one under the
    // root.
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    path += name;
    return path;
}

}  // namespace kestrel::launcher
