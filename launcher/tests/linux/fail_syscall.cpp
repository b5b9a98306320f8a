// Test helper: runs a program with one system call made to fail, to reach the launcher's failure
// paths that no file-system set-up can reach (even as root).
//   fail_syscall <getrandom|mkdirat|clone3|wait4> <errno> <program> [arguments...]
// Exits 77 when this machine cannot install the filter (the test then counts as skipped).
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__)
#define KESTREL_AUDIT_ARCH AUDIT_ARCH_X86_64
#elif defined(__aarch64__)
#define KESTREL_AUDIT_ARCH AUDIT_ARCH_AARCH64
#endif

int main(int argc, char** argv) {
#ifndef KESTREL_AUDIT_ARCH
    (void)argc;
    (void)argv;
    std::fprintf(stderr, "fail_syscall: no seccomp filter for this architecture\n");
    return 77;
#else
    if (argc < 4) {
        std::fprintf(stderr, "usage: fail_syscall <syscall> <errno> <program> [arguments...]\n");
        return 2;
    }
    struct Known {
        const char* name;
        long number;
    };
    const Known known[] = {
        {"getrandom", SYS_getrandom}, {"mkdirat", SYS_mkdirat}, {"clone3", SYS_clone3}, {"wait4", SYS_wait4}};
    long number = -1;
    for (const Known& k : known) {
        if (std::strcmp(k.name, argv[1]) == 0) {
            number = k.number;
        }
    }
    if (number < 0) {
        std::fprintf(stderr, "fail_syscall: unknown system call %s\n", argv[1]);
        return 2;
    }
    const unsigned error = static_cast<unsigned>(std::atoi(argv[2]));
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, KESTREL_AUDIT_ARCH, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(number), 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (error & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
        std::perror("fail_syscall: cannot install the filter");
        return 77;
    }
    execv(argv[3], argv + 3);
    std::perror("fail_syscall: exec");
    return 2;
#endif
}
