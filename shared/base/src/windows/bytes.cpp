#include "base/bytes.h"

#include <cstring>

namespace kestrel {

// The C library has no memmem here: memchr finds each place where the needle's first byte
// stands, memcmp checks the rest.
const char* find_bytes(const char* haystack, std::size_t size, const char* needle, std::size_t needle_size) {
    if (needle_size == 0) return haystack;
    if (needle_size > size) return nullptr;
    const char* const last = haystack + (size - needle_size);
    for (const char* at = haystack; at <= last;) {
        at = static_cast<const char*>(std::memchr(at, needle[0], static_cast<std::size_t>(last - at) + 1));
        if (at == nullptr) return nullptr;
        if (std::memcmp(at + 1, needle + 1, needle_size - 1) == 0) return at;
        ++at;
    }
    return nullptr;
}

}  // namespace kestrel
