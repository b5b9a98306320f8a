#include "base/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/system_error.h"

namespace kestrel {

namespace {

FileBytes fault(FileFault kind, std::string text) {
    FileBytes result;
    result.fault = kind;
    result.error = std::move(text);
    return result;
}

struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
};

}  // namespace

FileBytes read_whole_file(const std::string& path, std::uint64_t max_bytes) {
    // Non-blocking so that opening a pipe without a writer returns at once; it is refused below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return fault(FileFault::System, system_error_text(errno));
    FdCloser closer{fd};

    struct stat info {};
    if (::fstat(fd, &info) != 0) return fault(FileFault::System, system_error_text(errno));
    if (S_ISDIR(info.st_mode)) return fault(FileFault::System, system_error_text(EISDIR));
    if (!S_ISREG(info.st_mode)) return fault(FileFault::NotRegular, kNotAFileText);
    if (static_cast<std::uint64_t>(info.st_size) > max_bytes) return fault(FileFault::TooLarge, {});

    FileBytes result;
    // The file may still grow while it is read; the limit holds for what is read, not for the
    // size seen before.
    result.bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t filled = 0;
    for (;;) {
        if (filled == result.bytes.size()) {
            if (result.bytes.size() >= max_bytes) {
                // Full up to the limit: one byte more means too large.
                char probe;
                ssize_t got;
                do {
                    got = ::read(fd, &probe, 1);
                } while (got < 0 && errno == EINTR);
                if (got < 0) return fault(FileFault::System, system_error_text(errno));
                if (got > 0) return fault(FileFault::TooLarge, {});
                break;
            }
            const std::size_t grown = std::max<std::size_t>(result.bytes.size() * 2, 1 << 16);
            result.bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(grown, max_bytes)));
        }
        const ssize_t got = ::read(fd, result.bytes.data() + filled, result.bytes.size() - filled);
        if (got < 0) {
            if (errno == EINTR) continue;
            return fault(FileFault::System, system_error_text(errno));
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    result.bytes.resize(filled);
    return result;
}

}  // namespace kestrel
