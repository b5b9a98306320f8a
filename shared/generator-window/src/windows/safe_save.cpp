#include "generator-window/safe_save.h"

#include <windows.h>
#include <bcrypt.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "base/file_read.h"
#include "base/system_error.h"
#include "base/windows/device_names.h"
#include "base/windows/wide.h"
#include "safe_save_texts.h"

namespace kestrel {

namespace {

constexpr int kNameAttempts = 1 << 16;

std::string temporary_name() {
    unsigned char bytes[6];
    if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
        std::random_device device;
        for (auto& b : bytes) b = static_cast<unsigned char>(device());
    }
    return safe_save_texts::temporary_name(bytes);
}

Error persist_error(DWORD code) { return safe_save_texts::persist_error(system_error_text(static_cast<int>(code))); }

// The target's folder as a full path, so that error texts name the temporary file where it
// really is; "." for a bare file name.
std::wstring target_folder(const std::wstring& target) {
    std::wstring folder = std::filesystem::path(target).parent_path().wstring();
    if (folder.empty()) folder = L".";
    const DWORD needed = ::GetFullPathNameW(folder.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return folder;
    std::wstring full(needed, L'\0');
    const DWORD got = ::GetFullPathNameW(folder.c_str(), needed, full.data(), nullptr);
    if (got == 0 || got >= needed) return folder;
    full.resize(got);
    return full;
}

std::wstring join(const std::wstring& folder, const std::string& name) {
    const bool ends = !folder.empty() && (folder.back() == L'\\' || folder.back() == L'/');
    return folder + (ends ? L"" : L"\\") + windows::wide(name);
}

// What stands in the target's place: only a regular file that may be written over, or nothing,
// is replaced. A file that another program holds open without sharing it (Excel holds the
// workbooks it shows) would make the final move fail after all the work: it is refused here
// already, naming the file.
Status check_replaceable(const std::wstring& target, const std::string& target_text) {
    if (windows::names_a_device(target)) return safe_save_texts::persist_error(kNotAFileText);
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return {};  // a new file; other trouble shows later
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return persist_error(ERROR_ACCESS_DENIED);
    // A read-only file is read-only on purpose: leave it alone.
    if (attributes & FILE_ATTRIBUTE_READONLY) return persist_error(ERROR_ACCESS_DENIED);
    const HANDLE probe =
        ::CreateFileW(target.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) {
            return Error{persist_error(code).text + " at path " + safe_save_texts::quoted_path(target_text)};
        }
        return {};  // the move will say what is wrong
    }
    const DWORD type = ::GetFileType(probe);
    ::CloseHandle(probe);
    if (type != FILE_TYPE_DISK) return safe_save_texts::persist_error(kNotAFileText);
    return {};
}

// The steps that change what the guard names run holding its lock, so that the console's stop
// handler (on a thread of its own) never removes a file that is not the save's own, nor one
// already moved into place.
std::unique_lock<std::mutex> guarded_step(TempFileGuard* guard) {
    return guard ? std::unique_lock<std::mutex>(guard->step) : std::unique_lock<std::mutex>();
}

HANDLE create_temporary(const std::wstring& path, const std::string& path_text, TempFileGuard* guard) {
    auto step = guarded_step(guard);
    const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (handle != INVALID_HANDLE_VALUE && guard != nullptr && path_text.size() < sizeof guard->path) {
        std::memcpy(guard->path, path_text.c_str(), path_text.size() + 1);
        guard->armed = 1;
    }
    return handle;
}

}  // namespace

Status safe_save(const std::string& target, const std::function<Status(OutFile&)>& write, TempFileGuard* guard) {
    const std::wstring wide_target = windows::wide(target);
    if (Status replaceable = check_replaceable(wide_target, target); !replaceable) return replaceable;
    const std::wstring folder = target_folder(wide_target);

    std::wstring temp_path;
    std::string temp_text;
    HANDLE handle = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < kNameAttempts && handle == INVALID_HANDLE_VALUE; ++attempt) {
        temp_path = join(folder, temporary_name());
        temp_text = windows::narrow(temp_path);
        handle = create_temporary(temp_path, temp_text, guard);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD code = ::GetLastError();
            if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
                return safe_save_texts::creation_error(system_error_text(static_cast<int>(code)), temp_text);
            }
        }
    }
    if (handle == INVALID_HANDLE_VALUE) {
        return safe_save_texts::creation_error(system_error_text(ERROR_FILE_EXISTS), temp_text);
    }

    // Deleting ignores its own failure.
    auto discard = [&] {
        auto step = guarded_step(guard);
        ::CloseHandle(handle);
        ::DeleteFileW(temp_path.c_str());
        if (guard) guard->armed = 0;
    };

    OutFile file{reinterpret_cast<std::intptr_t>(handle)};
    if (Status written = write(file); !written) {
        discard();
        return written;
    }
    if (!::FlushFileBuffers(handle)) {
        const std::string text = last_system_error_text();
        discard();
        return Error{text};
    }
    // The target is looked at again: it may have changed, or been opened, while the output was
    // written.
    if (Status replaceable = check_replaceable(wide_target, target); !replaceable) {
        discard();
        return replaceable;
    }
    {
        auto step = guarded_step(guard);
        if (!::SetFileAttributesW(temp_path.c_str(), FILE_ATTRIBUTE_NORMAL) ||
            !::MoveFileExW(temp_path.c_str(), wide_target.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            const DWORD code = ::GetLastError();
            ::SetFileAttributesW(temp_path.c_str(), FILE_ATTRIBUTE_TEMPORARY);
            ::CloseHandle(handle);
            ::DeleteFileW(temp_path.c_str());
            if (guard) guard->armed = 0;
            Error error = persist_error(code);
            if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) {
                error.text += " at path " + safe_save_texts::quoted_path(target);
            }
            return error;
        }
        if (guard) guard->armed = 0;
    }
    ::CloseHandle(handle);
    return {};
}

}  // namespace kestrel
