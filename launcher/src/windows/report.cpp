#include "report.h"

#include <windows.h>

#include "base/windows/wide.h"
#include "names.h"
#include "write_whole.h"

namespace kestrel::launcher {

void show_failure(const std::string& message) {
    // A GUI program has a standard error only when its starter gave it one (a script's
    // redirection); the message goes there too, so that such a caller can read it.
    HANDLE error_output = ::GetStdHandle(STD_ERROR_HANDLE);
    if (error_output != nullptr && error_output != INVALID_HANDLE_VALUE) {
        const std::string line = message + "\n";
        (void)write_whole(error_output, {reinterpret_cast<const unsigned char*>(line.data()), line.size()});
    }
    ::MessageBoxW(nullptr, windows::wide(message).c_str(), windows::wide(kAppId).c_str(), MB_ICONERROR | MB_OK);
}

}  // namespace kestrel::launcher
