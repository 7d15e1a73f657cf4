/* Starts a program in a process of its own whose peak RSS counts only the program.
 *
 *   spawn_fresh FD DIR PROGRAM ARGS...
 *
 * Linux carries the memory high-water mark of the image a process replaces over an exec, so a
 * program started straight from the benchmark would inherit the benchmark's own peak. This
 * small static program is exec'd instead and forks: the child, a new process with a mark of
 * its own, changes to DIR, writes its pid and the time of its exec to FD and execs PROGRAM.
 * The parent ends at once, so the child passes to the benchmark, a subreaper.
 */

#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

int main(int argc, char** argv)
{
    if (argc < 4)
        return 127;
    int fd = atoi(argv[1]);
    pid_t pid = fork();
    if (pid != 0)
        _exit(pid < 0 ? 127 : 0);
    if (chdir(argv[2]) != 0)
        _exit(127);
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    long long report[2] = {getpid(), (long long)now.tv_sec * 1000000000LL + now.tv_nsec};
    if (write(fd, report, sizeof report) != (ssize_t)sizeof report)
        _exit(127);
    close(fd);
    execve(argv[3], argv + 3, environ);
    _exit(127);
}
