#pragma once
// Text at the Windows API: UTF-16 there, UTF-8 everywhere else.

#include <string>
#include <string_view>

#include "base/utf8.h"

namespace kestrel::windows {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "the Windows API's wchar_t is a UTF-16 unit");

inline std::wstring wide(std::string_view text) {
    const std::u16string units = utf8::to_utf16(text);
    return std::wstring(units.begin(), units.end());
}

inline std::string narrow(std::wstring_view text) {
    return utf8::from_utf16(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

}  // namespace kestrel::windows
