/*
 * Supplies what a runtime folder's path is made from: random bytes, the temporary folder and a way
 * to join names to it. Nothing is created on disk here.
 */
#include "runtime_name.h"

#include <windows.h>

#include <bcrypt.h>

#include <vector>

#include "base/windows/wide.h"

namespace kestrel::launcher {

Result<RandomBytes> draw_random_bytes() {
    RandomBytes bytes{};
    // The null algorithm handle is valid only together with the flag for the system's preferred
    // generator.
    const NTSTATUS status =
        ::BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (status != 0) {
        return random_failure(static_cast<std::uint32_t>(status));
    }
    return bytes;
}

std::string temporary_folder() {
    // GetTempPath2W (Windows 11 and Server 2022 on) gives a process running as SYSTEM a folder of
    // its own; older systems have only GetTempPathW.
    using GetTempPathFunction = DWORD(WINAPI*)(DWORD, LPWSTR);
    // Looked up once at run time, because a direct import would keep the program from loading
    // where the function is absent.
    static const GetTempPathFunction get_temp_path = [] {
        HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
        FARPROC found = kernel != nullptr ? ::GetProcAddress(kernel, "GetTempPath2W") : nullptr;
        return found != nullptr ? reinterpret_cast<GetTempPathFunction>(reinterpret_cast<void*>(found))
                                : &::GetTempPathW;
    }();
    std::vector<wchar_t> buffer(MAX_PATH + 1);
    for (;;) {
        const DWORD length = get_temp_path(static_cast<DWORD>(buffer.size()), buffer.data());
        // A length that fits excludes the terminator, one that does not includes it: with 261
        // characters of room, a result of 300 grows the buffer to 301 and the next call returns
        // 299.
        if (length < buffer.size()) {
            return windows::narrow(std::wstring_view(buffer.data(), length));
        }
        buffer.resize(length + 1);  // the folder's path was longer than the buffer
    }
}

std::string join_path(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (!path.empty() && path.back() != '\\' && path.back() != '/') {
        path += '\\';
    }
    // Names may use forward slashes: a/b under C:\T gives C:\T\a\b.
    for (char c : name) {
        path += c == '/' ? '\\' : c;
    }
    return path;
}

}  // namespace kestrel::launcher
