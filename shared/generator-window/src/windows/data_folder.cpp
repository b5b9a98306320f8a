#include "data_folder.h"

#include <windows.h>

#include "base/windows/wide.h"

namespace kestrel {

std::filesystem::path local_data_base() {
    const DWORD size = GetEnvironmentVariableW(L"LOCALAPPDATA", nullptr, 0);
    if (size == 0) return {};
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(L"LOCALAPPDATA", value.data(), size));
    return value;
}

// Never path::string(), which goes through the ANSI code page and loses what it cannot hold.
std::string path_text(const std::filesystem::path& path) { return windows::narrow(path.native()); }

}  // namespace kestrel
