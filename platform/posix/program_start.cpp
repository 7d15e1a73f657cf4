// Starting a program on Linux through the C library's posix_spawn. It returns once the new
// process has executed the program or failed to, and reports that exec's error, which is how a
// file the kernel cannot run is found and handed to the shell.

#include "program_start.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace platform::posix {

namespace {

constexpr char kShell[] = "/bin/sh";

// How every program is started: all signals at their defaults and none blocked, whatever whoever
// started the launcher ignored or blocked (nohup, trap '' INT, a script's `cmd &`), and a session
// of its own, so the program outlives the launcher and the terminal it came from. Attributes that
// cannot be set as asked start nothing.
class StartAttributes {
public:
    StartAttributes()
    {
        if (posix_spawnattr_init(&attributes_) != 0)
            return;
        initialised_ = true;
        // Every bit set rather than sigfillset, which leaves out the C library's own two
        // real-time signals: the start would then hand those on ignored.
        sigset_t all, none;
        std::memset(&all, 0xff, sizeof all);
        sigemptyset(&none);
        ready_ = posix_spawnattr_setsigdefault(&attributes_, &all) == 0 &&
                 posix_spawnattr_setsigmask(&attributes_, &none) == 0 &&
                 posix_spawnattr_setflags(&attributes_,
                                          POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID) == 0;
    }
    ~StartAttributes()
    {
        if (initialised_)
            posix_spawnattr_destroy(&attributes_);
    }
    StartAttributes(const StartAttributes&) = delete;
    StartAttributes& operator=(const StartAttributes&) = delete;

    // 0 when the program runs, else the error of the start or of its exec.
    int start(const char* file, char* const argv[], bool search_path) const
    {
        if (!ready_)
            return EINVAL;
        pid_t pid;
        return (search_path ? posix_spawnp : posix_spawn)(&pid, file, nullptr, &attributes_, argv, environ);
    }

private:
    posix_spawnattr_t attributes_;
    bool initialised_ = false;
    bool ready_ = false;
};

// The program gets none of the launcher's descriptors beyond the standard streams: not the display
// connection, whose end the server sees only once no process holds it, nor any file. The C
// library's way to close them in the new process (posix_spawn_file_actions_addclosefrom_np) is
// younger than the oldest C library the program runs with, so the launcher, which ends after the
// start, marks its own close-on-exec instead; that needs no system call a kernel or a filter may
// refuse either (close_range). The program is single-threaded: no descriptor is opened between
// this and the start.
void close_descriptors_on_exec()
{
    if (DIR* open_files = opendir("/proc/self/fd")) {
        const int own = dirfd(open_files);
        while (const dirent* entry = readdir(open_files)) {
            const char* name = entry->d_name;
            const char* end = name + std::strlen(name);
            int fd = -1;
            if (std::from_chars(name, end, fd).ptr == end && fd > 2 && fd != own)
                fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
        closedir(open_files);
        return;
    }
    // Without /proc (or without a descriptor left to read it), every descriptor the process may
    // hold is marked: those below its limit of open files.
    const long limit = std::min(sysconf(_SC_OPEN_MAX), static_cast<long>(INT_MAX));
    for (int fd = 3; fd < limit; ++fd)
        fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// The errors after which a PATH search goes on to the next folder, as execvp's: the file is not
// there or may not be run from there.
bool search_goes_on(int error)
{
    return error == EACCES || error == ENOENT || error == ESTALE || error == ENOTDIR || error == ENODEV ||
           error == ETIMEDOUT;
}

// The files a PATH search for the name tries, in turn, as execvp tries them: an empty PATH entry
// is the working directory; one too long for a path is passed over.
std::vector<std::string> files_on_path(const std::string& name)
{
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "/bin:/usr/bin";
    std::vector<std::string> files;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = std::min(dirs.find(':', begin), dirs.size());
        const std::size_t length = end - begin;
        if (length < PATH_MAX)
            files.push_back((length == 0 ? std::string(".") : dirs.substr(begin, length)) + "/" + name);
        if (end == dirs.size())
            return files;
        begin = end + 1;
    }
}

}  // namespace

void start_program(const std::vector<std::string>& words)
{
    if (words.empty() || words[0].empty())
        return;
    std::vector<char*> argv;
    for (const std::string& word : words)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    // The shell's arguments for a file it is to run: the shell, the file, then argv[1...].
    std::vector<char*> shell_argv{const_cast<char*>(kShell), nullptr};
    shell_argv.insert(shell_argv.end(), argv.begin() + 1, argv.end());

    const StartAttributes attributes;
    close_descriptors_on_exec();
    const bool search_path = words[0].find('/') == std::string::npos;
    // An executable file that is neither a binary nor begins with #! is a shell script, as execvp
    // and every shell take it; the C library's posix_spawn reports it as ENOEXEC instead.
    if (attributes.start(argv[0], argv.data(), search_path) != ENOEXEC)
        return;
    if (!search_path) {
        shell_argv[1] = argv[0];
        attributes.start(kShell, shell_argv.data(), false);
        return;
    }
    // The C library's search does not say which file it was: the search is made again, file by
    // file, which only a script without #! ever costs.
    for (const std::string& file : files_on_path(words[0])) {
        const int error = attributes.start(file.c_str(), argv.data(), false);
        if (error == ENOEXEC) {
            shell_argv[1] = const_cast<char*>(file.c_str());
            attributes.start(kShell, shell_argv.data(), false);
            return;
        }
        if (!search_goes_on(error))
            return;
    }
}

}  // namespace platform::posix
