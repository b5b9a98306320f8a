#pragma once
// Writes a result through a temporary file in the target's folder and moves it over the target
// only once it is complete and flushed, so a failed save never leaves a half-written target.
//
// On Linux a target that is a symbolic link keeps its link: the file it points to is replaced (a
// dangling link's file is created). Anything but a regular file, a link to one or a path that
// does not exist yet is refused before anything is written. A replaced file keeps its permissions
// and, where the process may set them, its owner and group.
//
// On Windows a device name (CON, NUL ...), a folder or a read-only file in the target's place is
// refused before anything is written, and a target that another program holds open (as Excel
// holds a workbook) fails with a text that names it; either way the target and its folder stay
// as they were.

#include <csignal>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>

#include "base/out_file.h"
#include "base/result.h"

namespace kestrel {

// Room for the longest path either system names, in UTF-8.
inline constexpr std::size_t kGuardedPathBytes = 3 * 32767 + 1;

// Lets a stop handler remove the temporary file of a save in progress. While `armed` is set,
// `path` holds the temporary file's full path in UTF-8, ready for the handler.
// On Linux the save arms and disarms it with SIGINT, SIGTERM and SIGHUP blocked, so a signal
// handler never sees a half-written path and never removes a file that is not the save's own.
// On Windows the console's stop handler runs on a thread of its own: the save arms, disarms and
// moves the file into place holding `step`, and the handler takes `step` before it looks.
struct TempFileGuard {
    char path[kGuardedPathBytes] = {};
    volatile std::sig_atomic_t armed = 0;
    std::mutex step;
};

Status safe_save(const std::string& target, const std::function<Status(OutFile&)>& write,
                 TempFileGuard* guard = nullptr);

}  // namespace kestrel
