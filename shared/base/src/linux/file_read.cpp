#include "base/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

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
    // Room for the size seen now; a file that grows meanwhile is read on, up to the limit, without
    // ever reserving room that the end of the file does not need.
    result.bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t filled = 0;
    char probe[1 << 16];
    for (;;) {
        char* into = filled < result.bytes.size() ? result.bytes.data() + filled : probe;
        const std::size_t room = filled < result.bytes.size() ? result.bytes.size() - filled : sizeof probe;
        const ssize_t got = ::read(fd, into, room);
        if (got < 0) {
            if (errno == EINTR) continue;
            return fault(FileFault::System, system_error_text(errno));
        }
        if (got == 0) break;
        const auto count = static_cast<std::size_t>(got);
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
