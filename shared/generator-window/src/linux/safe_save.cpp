#include "generator-window/safe_save.h"

#include "base/file_read.h"
#include "base/system_error.h"
#include "safe_save_texts.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

namespace kestrel {

namespace {

constexpr int kNameAttempts = 1 << 16;
// As many links as the kernel itself follows before it gives up with ELOOP.
constexpr int kMaxLinkHops = 40;

std::string temporary_name() {
    unsigned char bytes[6];
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        std::random_device device;
        for (auto& b : bytes) b = static_cast<unsigned char>(device());
    }
    return safe_save_texts::temporary_name(bytes);
}

// The folder the target lies in, as the temporary file's name is built from it.
std::string target_folder(const std::string& target) {
    std::size_t slash = target.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return target.substr(0, slash);
}

// The folder as a full path, so that error texts name the temporary file where it really is
// (the current folder itself, never "/home/me/./.tmp...").
std::string absolute_folder(const std::string& folder) {
    if (!folder.empty() && folder[0] == '/') return folder;
    char* cwd = getcwd(nullptr, 0);
    if (!cwd) return folder;
    std::string joined = cwd;
    free(cwd);
    if (folder == ".") return joined;
    if (folder.starts_with("./")) return absolute_folder(folder.substr(2));
    if (joined.back() != '/') joined.push_back('/');
    return joined + folder;
}

std::string join(const std::string& folder, const std::string& name) {
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The umask, read without changing it: other threads may be creating files.
mode_t current_umask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    }
    return 022;
}

Error persist_error(int errnum) { return safe_save_texts::persist_error(system_error_text(errnum)); }

// The file that a save to `target` replaces or creates: the target itself, or the end of its
// chain of symbolic links; `exists` tells whether that file exists, `info` how.
struct SaveTarget {
    std::string path;
    bool exists = false;
    struct stat info {};
};

Result<SaveTarget> resolve_target(const std::string& target) {
    SaveTarget resolved{target};
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        if (::lstat(resolved.path.c_str(), &resolved.info) != 0) {
            // A new file, possibly through a dangling link; any other trouble shows when the
            // temporary file is created or moved.
            resolved.exists = false;
            return resolved;
        }
        if (!S_ISLNK(resolved.info.st_mode)) {
            resolved.exists = true;
            return resolved;
        }
        std::string link(static_cast<std::size_t>(resolved.info.st_size > 0 ? resolved.info.st_size : PATH_MAX) + 1,
                         '\0');
        const ssize_t got = ::readlink(resolved.path.c_str(), link.data(), link.size());
        if (got < 0) return Error{system_error_text(errno)};
        link.resize(static_cast<std::size_t>(got));
        resolved.path = link.starts_with('/') ? link : join(target_folder(resolved.path), link);
    }
    return Error{system_error_text(ELOOP)};
}

// Only regular files are replaced: a pipe, a device or a folder in the target's place would be
// swapped for a regular file without a word.
Status check_replaceable(const SaveTarget& target) {
    if (!target.exists || S_ISREG(target.info.st_mode)) return {};
    if (S_ISDIR(target.info.st_mode)) return persist_error(EISDIR);
    return safe_save_texts::persist_error(kNotAFileText);
}

// Blocks the signals a TempFileGuard's handler serves, for the steps that change what the guard
// names. Does nothing without a guard.
class GuardedStep {
public:
    explicit GuardedStep(const TempFileGuard* guard) : active_(guard != nullptr) {
        if (!active_) return;
        sigset_t held;
        sigemptyset(&held);
        sigaddset(&held, SIGINT);
        sigaddset(&held, SIGTERM);
        sigaddset(&held, SIGHUP);
        pthread_sigmask(SIG_BLOCK, &held, &previous_);
    }
    ~GuardedStep() {
        if (active_) pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    GuardedStep(const GuardedStep&) = delete;
    GuardedStep& operator=(const GuardedStep&) = delete;

private:
    bool active_;
    sigset_t previous_{};
};

int create_temporary(const std::string& path, TempFileGuard* guard) {
    GuardedStep step(guard);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 && guard != nullptr && path.size() < sizeof guard->path) {
        std::memcpy(guard->path, path.c_str(), path.size() + 1);
        guard->armed = 1;
    }
    return fd;
}

}  // namespace

Status safe_save(const std::string& target, const std::function<Status(OutFile&)>& write, TempFileGuard* guard) {
    Result<SaveTarget> resolved = resolve_target(target);
    if (!resolved) return resolved.error();
    const SaveTarget& final_target = resolved.value();
    if (Status replaceable = check_replaceable(final_target); !replaceable) return replaceable;
    const std::string folder = absolute_folder(target_folder(final_target.path));

    std::string temp_path;
    int fd = -1;
    for (int attempt = 0; attempt < kNameAttempts && fd < 0; ++attempt) {
        temp_path = join(folder, temporary_name());
        fd = create_temporary(temp_path, guard);
        if (fd < 0 && errno != EEXIST) {
            return safe_save_texts::creation_error(system_error_text(errno), temp_path);
        }
    }
    if (fd < 0) return safe_save_texts::creation_error(system_error_text(EEXIST), temp_path);

    auto discard = [&] {
        {
            GuardedStep step(guard);
            ::unlink(temp_path.c_str());
            if (guard) guard->armed = 0;
        }
        ::close(fd);
    };

    OutFile file{fd};
    if (Status written = write(file); !written) {
        discard();
        return written;
    }
    if (::fsync(fd) != 0) {
        int err = errno;
        discard();
        return Error{system_error_text(err)};
    }

    // The replacement keeps the target's permissions and owner; a new file gets the usual ones.
    // The target is looked at again: it may have changed while the output was written.
    struct stat existing {};
    mode_t mode = 0666 & ~current_umask();
    if (::lstat(final_target.path.c_str(), &existing) == 0) {
        SaveTarget now{final_target.path, true, existing};
        if (Status replaceable = check_replaceable(now); !replaceable) {
            discard();
            return replaceable;
        }
        if ((existing.st_mode & 0222) == 0) {
            // A file without any write permission is read-only on purpose: leave it alone.
            discard();
            return persist_error(EACCES);
        }
        // Where the process may not give the file away, the new file stays its own.
        [[maybe_unused]] const int owned = ::fchown(fd, existing.st_uid, existing.st_gid);
        mode = existing.st_mode & 07777;
    }
    if (::fchmod(fd, mode) != 0) {
        int err = errno;
        discard();
        return persist_error(err);
    }
    {
        GuardedStep step(guard);
        if (::rename(temp_path.c_str(), final_target.path.c_str()) != 0) {
            int err = errno;
            ::unlink(temp_path.c_str());
            if (guard) guard->armed = 0;
            ::close(fd);
            return persist_error(err);
        }
        if (guard) guard->armed = 0;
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
