#pragma once
// How many bytes at the start of a text need no escape in a JSON string: none of '"', '\\' and
// the control characters below 0x20. The reader and the writer both spend most of their time
// here, so eight bytes are tested at a time.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kestrel::json_detail {

inline std::size_t plain_run(const char* text, std::size_t size) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHighs = 0x8080808080808080ull;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text + i, 8);
        // The high bit of each byte below 0x20, or that is '"' or '\\' (a zero byte once xored
        // with it); a borrow can mark bytes after the first such byte, never one before it.
        const std::uint64_t quote = word ^ (kOnes * '"');
        const std::uint64_t backslash = word ^ (kOnes * '\\');
        const std::uint64_t control = (word - kOnes * 0x20) & ~word;
        const std::uint64_t quotes = (quote - kOnes) & ~quote;
        const std::uint64_t backslashes = (backslash - kOnes) & ~backslash;
        const std::uint64_t marked = (control | quotes | backslashes) & kHighs;
        if (marked != 0) {
            // On a little-endian machine the first byte of the text is the lowest of the word.
            if constexpr (std::endian::native == std::endian::little) {
                return i + static_cast<std::size_t>(std::countr_zero(marked)) / 8;
            }
            break;
        }
    }
    for (; i < size; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == '"' || c == '\\') break;
    }
    return i;
}

}  // namespace kestrel::json_detail
