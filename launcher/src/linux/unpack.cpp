#include "unpack.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "names.h"
#include "system_error.h"
#include "write_whole.h"

namespace kestrel::launcher {

namespace {

// The entry names come from the build; relative to the folder's descriptor they cannot leave it,
// and O_NOFOLLOW refuses a link put where a file should be made.
constexpr int kCreateFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

Status write_entry(int folder_fd, const PayloadEntry& entry) {
    const std::string name(entry.name);
    int fd;
    do {
        fd = openat(folder_fd, name.c_str(), kCreateFlags, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return system_error(errno);
    }
    Status status = write_whole(fd, entry.bytes);
    if (status && entry.executable && fchmod(fd, 0700) != 0) {
        status = system_error(errno);
    }
    // A failed close can mean the data never reached the file: the application must not run then.
    if (close(fd) != 0 && status && errno != EINTR) {
        status = system_error(errno);
    }
    return status;
}

}  // namespace

Result<RuntimeFolder> create_runtime_folder(const std::string& path) {
    if (mkdir(path.c_str(), 0700) != 0) {
        return system_error(errno);
    }
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        Error error = system_error(errno);
        rmdir(path.c_str());
        return error;
    }
    return RuntimeFolder{path, fd};
}

Status unpack_payload(const RuntimeFolder& folder, std::span<const PayloadEntry> table) {
    const std::string licenses(kLicensesDir);
    if (mkdirat(folder.fd, licenses.c_str(), 0700) != 0) {
        return system_error(errno);
    }
    for (const PayloadEntry& entry : table) {
        if (Status status = write_entry(folder.fd, entry); !status) {
            return status;
        }
    }
    return {};
}

void clean_up(RuntimeFolder& folder, std::span<const PayloadEntry> table) {
    if (folder.fd < 0) {
        return;
    }
    for (const PayloadEntry& entry : table) {
        unlinkat(folder.fd, std::string(entry.name).c_str(), 0);
    }
    unlinkat(folder.fd, std::string(kLicensesDir).c_str(), AT_REMOVEDIR);
    close(folder.fd);
    folder.fd = -1;
    rmdir(folder.path.c_str());
}

}  // namespace kestrel::launcher
