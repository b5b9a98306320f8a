// Kestrel Label Generator: the desktop application, a Windows GUI program. One optional
// argument: a file to open.
#include <windows.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/windows/wide.h"
#include "startup.h"

int main() {
    // Start-up failures go to standard error as UTF-8 text, byte for byte, without CR LF.
    _setmode(_fileno(stderr), _O_BINARY);
    // The arguments as UTF-16, whatever the ANSI code page can hold.
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> texts;
    for (int i = 1; arguments && i < count; ++i) texts.push_back(kestrel::windows::narrow(arguments[i]));
    LocalFree(arguments);
    return kestrel::app::run_application(texts);
}
