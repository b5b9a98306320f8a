#pragma once
// UTF-8: the one check of validity, the one repair of invalid text, and the one definition of
// the Unicode white space that label texts are trimmed and split on.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrel::utf8 {

// Offset of the first byte that does not start or continue a valid UTF-8 sequence (overlong
// forms, surrogates and values above U+10FFFF are invalid); text.size() when all are valid.
std::size_t first_invalid(std::string_view text);
inline bool is_valid(std::string_view text) { return first_invalid(text) == text.size(); }

// The text with U+FFFD in place of each maximal invalid subsequence (the replacement that
// browsers and most decoders make), so "\xE2\x82" gives one U+FFFD, "\xFF\xFF" two.
std::string repaired(std::string_view text);

// Appends the UTF-8 form of a scalar value (callers pass no surrogates).
void append(std::string& out, char32_t code_point);

// Decodes the character at text[pos] of valid UTF-8 and advances pos past it.
char32_t next(std::string_view text, std::size_t& pos);

// UTF-16, the form the Windows API takes text in; invalid UTF-8 is repaired first.
std::u16string to_utf16(std::string_view text);

// UTF-8 of UTF-16 text, such as a path the Windows API returned; an unpaired surrogate becomes
// U+FFFD.
std::string from_utf16(std::u16string_view text);

// The Unicode White_Space property.
bool is_white_space(char32_t c);

// The text without white space at either end.
std::string_view trim(std::string_view text);

// Maximal runs of non-white-space characters joined by '_': "  Door\topen " -> "Door_open".
std::string join_words(std::string_view text);

}  // namespace kestrel::utf8
