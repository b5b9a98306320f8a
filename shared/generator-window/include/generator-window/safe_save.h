#pragma once
// Writes a result through a temporary file in the target's folder and moves it over the target
// only once it is complete and flushed, so a failed save never leaves a half-written target.
//
// A target that is a symbolic link keeps its link: the file it points to is replaced (a dangling
// link's file is created). Anything but a regular file, a link to one or a path that does not
// exist yet is refused before anything is written. A replaced file keeps its permissions and,
// where the process may set them, its owner and group.

#include <climits>
#include <csignal>
#include <functional>
#include <string>

#include "base/out_file.h"
#include "base/result.h"

namespace kestrel {

// Lets a signal handler remove the temporary file of a save in progress. While `armed` is set,
// `path` holds the temporary file's full path, ready for unlink(2) from the handler. The save
// arms and disarms it with SIGINT, SIGTERM and SIGHUP blocked, so a handler for those signals
// never sees a half-written path and never removes a file that is not the save's own.
struct TempFileGuard {
    char path[PATH_MAX + 1] = {};
    volatile std::sig_atomic_t armed = 0;
};

Status safe_save(const std::string& target, const std::function<Status(OutFile&)>& write,
                 TempFileGuard* guard = nullptr);

}  // namespace kestrel
