#include "base/system_error.h"

#include <cstring>

namespace kestrel {

std::string system_error_text(int errnum) {
    char buf[256] = {};
    // The GNU strerror_r returns its text, which may or may not live in buf.
    const char* message = strerror_r(errnum, buf, sizeof buf);
    return std::string(message) + " (os error " + std::to_string(errnum) + ")";
}

}  // namespace kestrel
