/*
 * Reads a whole regular file on Linux. The checks use fstat on the open descriptor, not the path,
 * so they hold for the very file that is read; read_until_end then does the looping and keeps the
 * limit.
 */
#include "base/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "../file_read_loop.h"
#include "base/system_error.h"

namespace kestrel {

namespace {

// Closes the descriptor on each return after a successful open.
struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
};

}  // namespace

FileBytes read_whole_file(const std::string& path, std::uint64_t max_bytes) {
    // Non-blocking so that opening a pipe without a writer returns at once; it is refused below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return file_fault(FileFault::System, system_error_text(errno));
    FdCloser closer{fd};

    struct stat info {};
    if (::fstat(fd, &info) != 0) return file_fault(FileFault::System, system_error_text(errno));
    // A read-only open of a folder succeeds, so its error is made here.
    if (S_ISDIR(info.st_mode)) return file_fault(FileFault::System, system_error_text(EISDIR));
    if (!S_ISREG(info.st_mode)) return file_fault(FileFault::NotRegular, kNotAFileText);
    // Refuses before room is made; later growth is caught in read_until_end.
    if (static_cast<std::uint64_t>(info.st_size) > max_bytes) return file_fault(FileFault::TooLarge, {});

    return read_until_end(static_cast<std::size_t>(info.st_size), max_bytes, [fd](char* into, std::size_t room) {
        // Repeats a read interrupted by a signal, which would otherwise look like a failure.
        for (;;) {
            const ssize_t got = ::read(fd, into, room);
            if (got >= 0) return ReadChunk{static_cast<std::size_t>(got), std::nullopt};
            if (errno != EINTR) return ReadChunk{0, file_fault(FileFault::System, system_error_text(errno))};
        }
    });
}

}  // namespace kestrel
