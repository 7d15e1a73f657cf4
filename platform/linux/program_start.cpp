// Starting a program on Linux through the C library's posix_spawn. It returns once the new
// process has executed the program or failed to, and reports that exec's error, which is how a
// PATH search goes on and how a script the kernel cannot run is found and handed to the shell.

#include "program_start.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "descriptors.h"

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
    int start(const char* file, char* const argv[]) const
    {
        if (!ready_)
            return EINVAL;
        pid_t pid;
        return posix_spawn(&pid, file, nullptr, &attributes_, argv, environ);
    }

private:
    posix_spawnattr_t attributes_;
    bool initialised_ = false;
    bool ready_ = false;
};

// Whether a file found on PATH may be tried at all, as dash judges it before it runs anything: a
// regular file that the process may execute. One stat and one access, where a start that fails
// costs a process.
bool may_run(const char* file)
{
    struct stat st;
    return stat(file, &st) == 0 && S_ISREG(st.st_mode) && faccessat(AT_FDCWD, file, X_OK, AT_EACCESS) == 0;
}

// The folders searched when PATH is not set: the system's own list, as the C library gives it.
std::string default_path()
{
    const std::size_t size = confstr(_CS_PATH, nullptr, 0);
    if (size == 0)
        return "/bin:/usr/bin";
    std::string path(size, '\0');
    confstr(_CS_PATH, path.data(), size);
    path.resize(size - 1);
    return path;
}

// The files a PATH search for the name tries, in turn, as dash tries them: an empty entry, like
// ".", is the working directory. An entry that makes a path too long for the system names no file
// (stat says so); taken for an empty one, as the C library's search takes it, it would run a file
// of that name from the working directory.
std::vector<std::string> files_on_path(const std::string& name)
{
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : default_path();
    std::vector<std::string> files;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = std::min(dirs.find(':', begin), dirs.size());
        const std::size_t length = end - begin;
        files.push_back((length == 0 ? std::string(".") : dirs.substr(begin, length)) + "/" + name);
        if (end == dirs.size())
            return files;
        begin = end + 1;
    }
}

// Whether a file the kernel cannot run is a script, as shells decide it: text, with no NUL byte
// in its first line (or its first bytes, where that line is longer). A program for another
// processor, an object file or any other binary is not, whatever text it holds further on, and
// an ELF file never is. A file that cannot be read is not either: the shell could not read it.
bool looks_like_script(const char* file)
{
    const int fd = open(file, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd == -1)
        return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    char head[256];
    std::size_t got = 0;
    while (got < sizeof head) {
        const ssize_t n = read(fd, head + got, sizeof head - got);
        if (n == -1 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got >= 4 && std::memcmp(head, "\x7f" "ELF", 4) == 0)
        return false;
    const char* line_end = static_cast<const char*>(std::memchr(head, '\n', got));
    const std::size_t first_line = line_end ? static_cast<std::size_t>(line_end - head) : got;
    return std::memchr(head, '\0', first_line) == nullptr;
}

// Starts one file; 0 once it runs, or runs as a script in the shell, else the error of its start.
// A file the kernel cannot run that is no script (a program for another processor, a file that
// cannot be read) gives ENOEXEC.
int start_file(const StartAttributes& attributes, const char* file, std::vector<char*>& argv)
{
    const int error = attributes.start(file, argv.data());
    if (error != ENOEXEC || !looks_like_script(file))
        return error;
    // The shell's arguments: the shell, the file, then argv[1...].
    std::vector<char*> shell_argv{const_cast<char*>(kShell), const_cast<char*>(file)};
    shell_argv.insert(shell_argv.end(), argv.begin() + 1, argv.end());
    attributes.start(kShell, shell_argv.data());
    return 0;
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

    const StartAttributes attributes;
    close_descriptors_on_exec();
    if (words[0].find('/') != std::string::npos) {
        start_file(attributes, argv[0], argv);
        return;
    }
    // The search is our own, not the C library's (posix_spawnp), which takes an over-long entry
    // for an empty one and does not say which file a script without #! was. As in dash, whatever
    // keeps a file from running (the kernel's ENOEXEC for a binary that is no script, EACCES,
    // ETXTBSY for a program being written, ...) moves the search on to the next folder.
    for (const std::string& file : files_on_path(words[0]))
        if (may_run(file.c_str()) && start_file(attributes, file.c_str(), argv) == 0)
            return;
}

}  // namespace platform::posix
