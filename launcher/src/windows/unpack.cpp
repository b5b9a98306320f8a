/*
 * Creates the runtime folder, fills it from the payload table and removes it again. Paths stay
 * UTF-8 and are widened for the system calls. The folder must exist before unpacking, and clean-up
 * walks the same table, so it also copes with an unpacking that stopped halfway.
 */
#include "unpack.h"

#include <windows.h>

#include "base/windows/wide.h"
#include "names.h"
#include "runtime_name.h"
#include "system_error.h"
#include "write_whole.h"

namespace kestrel::launcher {

namespace {

Error last_error() { return system_error(static_cast<int>(::GetLastError())); }

Status write_entry(const RuntimeFolder& folder, const PayloadEntry& entry) {
    const std::wstring path = windows::wide(join_path(folder.path, entry.name));
    // CREATE_NEW: a file that is there already (put there by someone else) is never written into.
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return last_error();
    }
    Status status = write_whole(file, entry.bytes);
    // The file is closed even after a failed write, but a close error is reported only when the
    // write succeeded, so the first failure is the one returned.
    if (!::CloseHandle(file) && status) {
        status = last_error();
    }
    return status;
}

}  // namespace

Result<RuntimeFolder> create_runtime_folder(const std::string& path) {
    if (!::CreateDirectoryW(windows::wide(path).c_str(), nullptr)) {
        return last_error();
    }
    return RuntimeFolder{path};
}

Status unpack_payload(const RuntimeFolder& folder, std::span<const PayloadEntry> table) {
    // Made before the files, since CreateFileW does not create missing folders.
    if (!::CreateDirectoryW(windows::wide(join_path(folder.path, kLicensesDir)).c_str(), nullptr)) {
        return last_error();
    }
    for (const PayloadEntry& entry : table) {
        if (Status status = write_entry(folder, entry); !status) {
            return status;
        }
    }
    return {};
}

void clean_up(RuntimeFolder& folder, std::span<const PayloadEntry> table) {
    if (folder.cleaned) {
        return;
    }
    // Set before deleting, so a second call returns at once even if deletions failed.
    folder.cleaned = true;
    // Files go first because RemoveDirectoryW refuses a folder that is not empty.
    for (const PayloadEntry& entry : table) {
        ::DeleteFileW(windows::wide(join_path(folder.path, entry.name)).c_str());
    }
    ::RemoveDirectoryW(windows::wide(join_path(folder.path, kLicensesDir)).c_str());
    ::RemoveDirectoryW(windows::wide(folder.path).c_str());
}

}  // namespace kestrel::launcher
