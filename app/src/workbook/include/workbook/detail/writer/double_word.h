#pragma once
// Whether a word label's description says that the word is a double word (two words, DWORD,
// 32 bit, the Korean forms ...), which makes its block span 32 rows instead of 16.

#include <string_view>

namespace kestrel::workbook::writer {

// Searched anywhere in the text, case-insensitive, with Unicode word boundaries and white space.
// Safe to call from any thread; the pattern is compiled once on first use.
bool mentions_double_word(std::string_view text);

}  // namespace kestrel::workbook::writer
