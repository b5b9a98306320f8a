#include "console.h"

#include <malloc.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "base/system_error.h"

namespace kestrel::convert {

namespace {

// A signal handler can reach nothing but process-wide state: the guard of the one save.
TempFileGuard* g_guard = nullptr;
int g_output_error = 0;

extern "C" void on_stop_signal(int signal_number) {
    // Only async-signal-safe calls here: the path was prepared before the guard was armed.
    if (g_guard != nullptr && g_guard->armed) ::unlink(g_guard->path);
    ::_exit(128 + signal_number);
}

}  // namespace

std::vector<std::string> command_arguments(int argc, char** argv) { return {argv + 1, argv + argc}; }

void remove_on_stop(TempFileGuard& guard) {
    g_guard = &guard;
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    // Each handler runs with the other two held, so one save is cleaned up once.
    for (int held : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, held);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal_number, &action, nullptr);
}

Result<std::string> read_standard_input() {
    std::string bytes;
    struct stat info {};
    std::size_t block = 1 << 20;
    if (::fstat(STDIN_FILENO, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        block = static_cast<std::size_t>(info.st_size) + 1;
    }
    std::size_t filled = 0;
    for (;;) {
        if (bytes.size() - filled < block / 2) bytes.resize(std::max(bytes.size() * 2, filled + block));
        const ssize_t got = ::read(STDIN_FILENO, bytes.data() + filled, bytes.size() - filled);
        if (got < 0) {
            if (errno == EINTR) continue;
            return Error{"could not read standard input: " + system_error_text(errno)};
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    return bytes;
}

bool write_output(std::string_view bytes) {
    if (g_output_error != 0) return false;
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size()) return true;
    g_output_error = errno != 0 ? errno : EIO;
    return false;
}

// Standard output is a file like any other: a full disk or a closed pipe is a failed
// conversion, not a success with a cut-off output.
Status finish_output() {
    int err = g_output_error;
    if (std::fflush(stdout) != 0 && err == 0) err = errno;
    if (std::ferror(stdout) && err == 0) err = EIO;
    if (std::fclose(stdout) != 0 && err == 0) err = errno;
    if (err == 0) return {};
    return Error{"could not write to standard output: " + system_error_text(err)};
}

void write_error_line(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
}

void keep_freed_memory() {
    // Blocks below 32 MiB (a sheet's text, a label file's) come from the heap, which is not
    // trimmed and grows 16 MiB at a time (address space only, until it is written); larger ones
    // are still mapped apart and unmapped when freed.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_TOP_PAD, 16 << 20);
}

void exit_now(int code) { std::_Exit(code); }

}  // namespace kestrel::convert
