/*
 * Finds the first occurrence of a byte sequence with memmem; zero bytes are ordinary data.
 */
#include "base/bytes.h"

#include <cstring>

namespace kestrel {

const char* find_bytes(const char* haystack, std::size_t size, const char* needle, std::size_t needle_size) {
    return static_cast<const char*>(::memmem(haystack, size, needle, needle_size));
}

}  // namespace kestrel
