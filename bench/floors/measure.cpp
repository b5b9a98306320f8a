// Runs a program and reports on descriptor 3 its exit status, its wall time and its peak memory:
//   kestrel_bench_measure PROGRAM ARG...  ->  "STATUS SECONDS MAXRSS_KIB\n" on fd 3
// A process's peak memory counts the process it was started from (a child shares or copies its
// parent's memory until it runs its program), so the benchmark starts each program from this
// small one instead of from itself, which holds the prepared files' texts.
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    timespec start{}, end{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t pid = fork();
    if (pid < 0) return 1;
    if (pid == 0) {
        close(3);
        execv(argv[1], argv + 1);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0)
        if (errno != EINTR) return 1;
    clock_gettime(CLOCK_MONOTONIC, &end);
    const double seconds =
        static_cast<double>(end.tv_sec - start.tv_sec) + static_cast<double>(end.tv_nsec - start.tv_nsec) * 1e-9;
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return dprintf(3, "%d %.9f %ld\n", code, seconds, usage.ru_maxrss) > 0 ? 0 : 1;
}
