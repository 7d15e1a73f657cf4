// Runs a program where the kernel refuses close_range, as kernels before 5.9 (ENOSYS) and older
// container profiles (EPERM) do:
//
//   refuse_close_range ENOSYS|EPERM PROGRAM ARGS...

#include <seccomp.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc < 3 || (std::strcmp(argv[1], "ENOSYS") != 0 && std::strcmp(argv[1], "EPERM") != 0)) {
        std::fputs("usage: refuse_close_range ENOSYS|EPERM PROGRAM ARGS...\n", stderr);
        return 2;
    }
    const int error = std::strcmp(argv[1], "ENOSYS") == 0 ? ENOSYS : EPERM;
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
    if (!filter || seccomp_rule_add(filter, SCMP_ACT_ERRNO(error), SCMP_SYS(close_range), 0) != 0 ||
        seccomp_load(filter) != 0) {
        std::fputs("refuse_close_range: the filter cannot be loaded\n", stderr);
        return 2;
    }
    seccomp_release(filter);
    execvp(argv[2], argv + 2);
    std::perror(argv[2]);
    return 127;
}
