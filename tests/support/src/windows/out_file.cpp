/*
 * Opens and closes a test's output file through Win32, keeping the HANDLE as an integer in
 * OutFile.handle.
 */
#include "test-support/out_file.h"

#include <windows.h>

#include "base/windows/wide.h"

namespace kestrel::testing {

OutFile open_for_writing(const std::string& path) {
    // Sharing delete access lets the file be renamed or removed while this handle is open.
    const HANDLE handle = ::CreateFileW(windows::wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    return OutFile{handle == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<std::intptr_t>(handle)};
}

void close_file(OutFile& file) {
    if (file.handle != -1) ::CloseHandle(reinterpret_cast<HANDLE>(file.handle));
    file.handle = -1;
}

}  // namespace kestrel::testing
