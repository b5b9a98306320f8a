#pragma once
// Searching bytes for bytes, as fast as the system's C library does it.

#include <cstddef>

namespace kestrel {

// The first place in [haystack, haystack + size) where the needle's bytes stand, or nullptr
// (memmem, which Linux's C library has and Windows' does not).
const char* find_bytes(const char* haystack, std::size_t size, const char* needle, std::size_t needle_size);

}  // namespace kestrel
