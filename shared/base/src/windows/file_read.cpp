#include "base/file_read.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "base/system_error.h"
#include "base/windows/device_names.h"
#include "base/windows/wide.h"

namespace kestrel {

namespace {

FileBytes fault(FileFault kind, std::string text) {
    FileBytes result;
    result.fault = kind;
    result.error = std::move(text);
    return result;
}

FileBytes system_fault() { return fault(FileFault::System, last_system_error_text()); }

struct HandleCloser {
    HANDLE handle;
    ~HandleCloser() { ::CloseHandle(handle); }
};

}  // namespace

FileBytes read_whole_file(const std::string& path, std::uint64_t max_bytes) {
    const std::wstring wide_path = windows::wide(path);
    // A console (CON), the null device (NUL), a serial port or a pipe is never read: it could
    // wait for input without end.
    if (windows::names_a_device(wide_path)) return fault(FileFault::NotRegular, kNotAFileText);
    // Backup semantics let a folder open, so that it is told apart from a missing file; sharing
    // everything lets a file that another program writes (a workbook open in Excel) be read.
    const HANDLE handle =
        ::CreateFileW(wide_path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return system_fault();
    HandleCloser closer{handle};

    // Whatever else is no file on a disk (a device reached through a link, say) is refused too.
    if (::GetFileType(handle) != FILE_TYPE_DISK) return fault(FileFault::NotRegular, kNotAFileText);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info)) return fault(FileFault::NotRegular, kNotAFileText);
    // What Windows itself answers when a folder is opened as a file.
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return fault(FileFault::System, system_error_text(ERROR_ACCESS_DENIED));
    const std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (size > max_bytes) return fault(FileFault::TooLarge, {});

    FileBytes result;
    // Room for the size seen now; a file that grows meanwhile is read on, up to the limit.
    result.bytes.resize(static_cast<std::size_t>(size));
    std::size_t filled = 0;
    char probe[1 << 16];
    for (;;) {
        char* into = filled < result.bytes.size() ? result.bytes.data() + filled : probe;
        const std::size_t room = filled < result.bytes.size() ? result.bytes.size() - filled : sizeof probe;
        DWORD got = 0;
        if (!::ReadFile(handle, into, static_cast<DWORD>(std::min<std::size_t>(room, 1u << 30)), &got, nullptr)) {
            return system_fault();
        }
        if (got == 0) break;
        const std::size_t count = got;
        if (filled + count > max_bytes) return fault(FileFault::TooLarge, {});
        if (into == probe) {
            const std::size_t grown =
                std::max(filled + count, std::min<std::size_t>(result.bytes.size() * 2, max_bytes));
            result.bytes.resize(grown);
            std::memcpy(result.bytes.data() + filled, probe, count);
        }
        filled += count;
    }
    result.bytes.resize(filled);
    return result;
}

}  // namespace kestrel
