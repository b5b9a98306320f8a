/*
 * Turns Win32 error codes into one-line UTF-8 messages.
 */
#include "base/system_error.h"

#include <windows.h>

#include <string_view>

#include "base/windows/wide.h"

namespace kestrel {

std::string system_error_text(int code) {
    // FormatMessageW allocates the buffer and stores its address here; null means there is no
    // message.
    wchar_t* message = nullptr;
    const DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    std::wstring_view text(message, message ? length : 0);
    // The system's messages end in a line break, which the one-line form leaves out.
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
        text.remove_suffix(1);
    // Copied before LocalFree, because text points into that buffer. A code without a message
    // gives "Unknown error" and its number.
    std::string out = text.empty() ? "Unknown error" : windows::narrow(text);
    if (message) ::LocalFree(message);
    return out + " (os error " + std::to_string(code) + ")";
}

// Call it straight after the failure, as another API call may replace the code.
std::string last_system_error_text() { return system_error_text(static_cast<int>(::GetLastError())); }

}  // namespace kestrel
