#include "system_text.h"

#include <cstring>

namespace kestrel {

std::string errno_text(int errnum) {
    char buffer[256] = {};
    // The GNU strerror_r returns the text, which may or may not be in buffer.
    const char* text = strerror_r(errnum, buffer, sizeof buffer);
    return std::string(text) + " (os error " + std::to_string(errnum) + ")";
}

}  // namespace kestrel
