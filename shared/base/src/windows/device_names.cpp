/*
 * Decides from the text of a path alone whether it names a Windows device, without opening
 * anything. Device namespace prefixes settle it at once; otherwise the last component is cut down
 * to its bare name and compared with the reserved ones.
 */
#include "base/windows/device_names.h"

namespace kestrel::windows {

namespace {

// Folds ASCII letters only, so the result does not depend on the locale.
bool ascii_iequal(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        wchar_t x = a[i], y = b[i];
        if (x >= L'a' && x <= L'z') x = static_cast<wchar_t>(x - 32);
        if (y >= L'a' && y <= L'z') y = static_cast<wchar_t>(y - 32);
        if (x != y) return false;
    }
    return true;
}

}  // namespace

bool names_a_device(std::wstring_view path) {
    if (path.starts_with(L"\\\\.\\") || path.starts_with(L"//./") || path.starts_with(L"\\\\?\\GLOBALROOT"))
        return true;
    std::wstring_view name = path;
    // The colon separates too, so "C:NUL" is looked up as "NUL".
    if (const std::size_t slash = name.find_last_of(L"\\/:"); slash != std::wstring_view::npos)
        name.remove_prefix(slash + 1);
    // Windows ignores an extension, and spaces before it, after a device name.
    name = name.substr(0, name.find(L'.'));
    while (!name.empty() && name.back() == L' ') name.remove_suffix(1);
    static constexpr std::wstring_view kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    for (std::wstring_view device : kDevices) {
        if (ascii_iequal(name, device)) return true;
    }
    // The length test keeps "COM10" and "COMMON" ordinary names; "COM0" fails on its digit.
    if (name.size() == 4 && (ascii_iequal(name.substr(0, 3), L"COM") || ascii_iequal(name.substr(0, 3), L"LPT"))) {
        const wchar_t digit = name[3];
        // The superscript digits name ports too.
        return (digit >= L'1' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' || digit == L'\u00B3';
    }
    return false;
}

}  // namespace kestrel::windows
