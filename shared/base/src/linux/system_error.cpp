#include "base/system_error.h"

#include <cerrno>
#include <cstring>

namespace kestrel {

std::string system_error_text(int code) {
    char buf[256] = {};
    // The GNU strerror_r returns its text, which may or may not live in buf.
    const char* message = strerror_r(code, buf, sizeof buf);
    return std::string(message) + " (os error " + std::to_string(code) + ")";
}

std::string last_system_error_text() { return system_error_text(errno); }

}  // namespace kestrel
