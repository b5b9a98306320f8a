#pragma once
// ASCII-only case folding and digits, for names that compare without regard to ASCII case
// (extensions, part names, sheet names) and for hexadecimal escapes.

#include <string>
#include <string_view>

namespace kestrel::ascii {

constexpr char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lower(c);
    return out;
}

// 0 to 15 for a hexadecimal digit of either case, -1 for anything else.
constexpr int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace kestrel::ascii
