/*
 * Saves a file so that the target path shows either its old content or the complete new one.
 * safe_save creates a temporary file in the target's own folder, lets the caller's function fill
 * it, flushes it, sets its permissions and renames it over the target. Once the temporary file
 * exists, a failure up to and including the rename closes and removes it.
 */
#include "generator-window/safe_save.h"

#include "base/system_error.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

namespace kestrel {

namespace {

constexpr char kNameChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kNameAttempts = 1 << 16;

std::string random_suffix() {
    unsigned char bytes[6];
    // A short or failed read from the kernel discards what came and refills all six bytes from
    // random_device.
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        std::random_device device;
        for (auto& b : bytes) b = static_cast<unsigned char>(device());
    }
    std::string suffix;
    // sizeof counts the terminating zero, so the divisor is 62: byte 200 gives index 14, the
    // letter O.
    for (unsigned char b : bytes) suffix.push_back(kNameChars[b % (sizeof kNameChars - 1)]);
    return suffix;
}

// The folder the target lies in, as the temporary file's name is built from it.
std::string target_folder(const std::string& target) {
    std::size_t slash = target.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return target.substr(0, slash);
}

std::string absolute_folder(const std::string& folder) {
    if (!folder.empty() && folder[0] == '/') return folder;
    // Given a null buffer, glibc allocates one that fits, which is why it is freed below. If this
    // fails, the relative folder is used as it is.
    char* cwd = getcwd(nullptr, 0);
    if (!cwd) return folder;
    std::string joined = cwd;
    free(cwd);
    // Only the root folder already ends in a slash.
    if (joined.back() != '/') joined.push_back('/');
    return joined + folder;
}

std::string quoted_path(const std::string& path) {
    std::string out = "\"";
    for (char c : path) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

std::string join(const std::string& folder, const std::string& name) {
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The umask, read without changing it: other threads may be creating files.
mode_t current_umask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The value is octal text, hence base 8: "0022" becomes the same mask as the fallback 022.
        if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    }
    return 022;
}

Error persist_error(int errnum) {
    return Error{"failed to persist temporary file: " + system_error_text(errnum)};
}

}  // namespace

Status safe_save(const std::string& target, const std::function<Status(OutFile&)>& write) {
    const std::string folder = absolute_folder(target_folder(target));

    std::string temp_path;
    int fd = -1;
    for (int attempt = 0; attempt < kNameAttempts && fd < 0; ++attempt) {
        temp_path = join(folder, ".tmp" + random_suffix());
        // O_EXCL makes the open fail with EEXIST when the name is taken, and only that failure
        // leads to another name. Mode 0600 keeps other users out until the final mode is set.
        fd = ::open(temp_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) {
            return Error{system_error_text(errno) + " at path " + quoted_path(temp_path)};
        }
    }
    if (fd < 0) return Error{system_error_text(EEXIST) + " at path " + quoted_path(temp_path)};

    auto discard = [&] {
        ::unlink(temp_path.c_str());
        ::close(fd);
    };

    OutFile file{fd};
    if (Status written = write(file); !written) {
        discard();
        return written;
    }
    // The data must reach the disk before the rename; otherwise a crash could leave the target's
    // name on an incomplete file.
    if (::fsync(fd) != 0) {
        // Kept before discard runs, since unlink and close may overwrite errno.
        int err = errno;
        discard();
        return Error{system_error_text(err)};
    }

    // The replacement keeps the target's permissions; a new file gets the usual ones.
    struct stat existing {};
    // With a umask of 022 a new file gets 0644. The mask is applied by hand because fchmod ignores
    // it.
    mode_t mode = 0666 & ~current_umask();
    if (::stat(target.c_str(), &existing) == 0) {
        if (S_ISREG(existing.st_mode) && (existing.st_mode & 0222) == 0) {
            // A file without any write permission is read-only on purpose: leave it alone.
            discard();
            return persist_error(EACCES);
        }
        mode = existing.st_mode & 07777;
    }
    // The mode is set first, so the target never appears with the narrow 0600, and a failed fchmod
    // skips the rename. Sharing one folder lets rename swap the file in a single step.
    if (::fchmod(fd, mode) != 0 || ::rename(temp_path.c_str(), target.c_str()) != 0) {
        int err = errno;
        discard();
        return persist_error(err);
    }
    // Make the rename itself durable; the target is already complete either way.
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    ::close(fd);
    return {};
}

}  // namespace kestrel
