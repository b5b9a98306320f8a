/*
 * Builds the display text from the system's message and the hexadecimal code.
 */
#include "windows/hresult_text.h"

#include <cstdio>

#include "base/windows/wide.h"

namespace kestrel::windows {

std::string hresult_text(HRESULT code) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(static_cast<ULONG>(code)));
    wchar_t* buffer = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the call stores a pointer to its own buffer, hence the
    // cast and the LocalFree. IGNORE_INSERTS leaves marks such as %1 alone, as no arguments are
    // given. On failure buffer stays null.
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring message(buffer ? buffer : L"", buffer ? length : 0);
    LocalFree(buffer);
    while (!message.empty() &&
           (message.back() == L' ' || message.back() == L'\r' || message.back() == L'\n' || message.back() == L'\t')) {
        message.pop_back();
    }
    if (message.empty()) return hex;
    return narrow(message) + " (" + hex + ")";
}

}  // namespace kestrel::windows
