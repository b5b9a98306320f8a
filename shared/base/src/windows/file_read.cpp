#include "base/file_read.h"

#include <windows.h>

#include <algorithm>

#include "../file_read_loop.h"
#include "base/system_error.h"
#include "base/windows/device_names.h"
#include "base/windows/wide.h"

namespace kestrel {

namespace {

FileBytes system_fault() { return file_fault(FileFault::System, last_system_error_text()); }

struct HandleCloser {
    HANDLE handle;
    ~HandleCloser() { ::CloseHandle(handle); }
};

}  // namespace

FileBytes read_whole_file(const std::string& path, std::uint64_t max_bytes) {
    const std::wstring wide_path = windows::wide(path);
    // A console (CON), the null device (NUL), a serial port or a pipe is never read: it could
    // wait for input without end.
    if (windows::names_a_device(wide_path)) return file_fault(FileFault::NotRegular, kNotAFileText);
    // Backup semantics let a folder open, so that it is told apart from a missing file; sharing
    // everything lets a file that another program writes (a workbook open in Excel) be read.
    const HANDLE handle =
        ::CreateFileW(wide_path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return system_fault();
    HandleCloser closer{handle};

    // Whatever else is no file on a disk (a device reached through a link, say) is refused too.
    if (::GetFileType(handle) != FILE_TYPE_DISK) return file_fault(FileFault::NotRegular, kNotAFileText);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info)) return file_fault(FileFault::NotRegular, kNotAFileText);
    // What Windows itself answers when a folder is opened as a file.
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return file_fault(FileFault::System, system_error_text(ERROR_ACCESS_DENIED));
    const std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (size > max_bytes) return file_fault(FileFault::TooLarge, {});

    return read_until_end(static_cast<std::size_t>(size), max_bytes, [handle](char* into, std::size_t room) {
        DWORD got = 0;
        if (!::ReadFile(handle, into, static_cast<DWORD>(std::min<std::size_t>(room, 1u << 30)), &got, nullptr)) {
            return ReadChunk{0, system_fault()};
        }
        return ReadChunk{got, std::nullopt};
    });
}

}  // namespace kestrel
