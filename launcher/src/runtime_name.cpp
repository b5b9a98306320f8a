#include "runtime_name.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/random.h>

#include "names.h"

namespace kestrel::launcher {

Result<RandomBytes> draw_random_bytes() {
    RandomBytes bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        // Blocks only until the kernel's pool is first initialised, which may be interrupted.
        ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            char status[16];
            std::snprintf(status, sizeof status, "0x%x", static_cast<unsigned>(errno));
            return Error{std::string("Could not create a runtime directory name (") + status + ")."};
        }
        filled += static_cast<std::size_t>(got);
    }
    return bytes;
}

std::string runtime_folder_name(const RandomBytes& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string name(kAppId);
    name += '-';
    // Little-endian: the most significant byte, written first, is the last one drawn.
    for (std::size_t i = bytes.size(); i-- > 0;) {
        name += kDigits[bytes[i] >> 4];
        name += kDigits[bytes[i] & 0x0f];
    }
    return name;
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
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    path += name;
    return path;
}

}  // namespace kestrel::launcher
