// Starting a command and ending the process on POSIX systems.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "command_line.h"
#include "constants.h"
#include "platform.h"

extern char** environ;

namespace platform {

namespace {

// How the started program is set up, released on every way out. Anything that cannot be set
// up as asked leaves the setup unusable: a program that got the launcher's descriptors, session
// or ignored signals is not started at all.
class SpawnSetup {
public:
    SpawnSetup()
    {
        if (posix_spawn_file_actions_init(&actions) != 0)
            return;
        if (posix_spawnattr_init(&attributes) != 0) {
            posix_spawn_file_actions_destroy(&actions);
            return;
        }
        initialised_ = true;

        // The standard streams are the terminal's, handed on as a shell would; every descriptor
        // of the launcher's own stays behind.
        if (posix_spawn_file_actions_addclosefrom_np(&actions, 3) != 0)
            return;
        // Signals ignored or blocked by whoever started the launcher (nohup, trap '' INT, a
        // script's `cmd &`) are not the started program's business: it gets the defaults.
        // Every bit set rather than sigfillset: that leaves out the C library's own two
        // real-time signals, which the spawn then hands on ignored.
        sigset_t all, none;
        std::memset(&all, 0xff, sizeof all);
        sigemptyset(&none);
        if (posix_spawnattr_setsigdefault(&attributes, &all) != 0 ||
            posix_spawnattr_setsigmask(&attributes, &none) != 0)
            return;
        // A session of its own: the program outlives the launcher and the terminal it came from.
        if (posix_spawnattr_setflags(&attributes,
                                     POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK) != 0)
            return;
        ready_ = true;
    }
    ~SpawnSetup()
    {
        if (initialised_) {
            posix_spawnattr_destroy(&attributes);
            posix_spawn_file_actions_destroy(&actions);
        }
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    bool ready() const { return ready_; }

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;

private:
    bool initialised_ = false;
    bool ready_ = false;
};

bool is_executable_file(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The file a PATH search for the name finds, as posix_spawnp and execvp search: a name with a
// '/' is taken as it is; an empty PATH entry is the working directory.
std::string find_program(const std::string& name)
{
    if (name.find('/') != std::string::npos)
        return name;
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/bin:/usr/bin";
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = std::min(dirs.find(':', begin), dirs.size());
        const std::string dir = dirs.substr(begin, end - begin);
        const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
        if (is_executable_file(candidate))
            return candidate;
        if (end == dirs.size())
            return {};
        begin = end + 1;
    }
}

}  // namespace

void prepare_process()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free descriptor is the missing one, as the ones below it are open.
        const int null = ::open("/dev/null", O_RDWR);
        if (null == -1)
            _exit(kExitFailed);
        if (null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
}

std::size_t longest_command_line()
{
    // The kernel takes the arguments and the environment together up to a quarter of the stack
    // limit, which sysconf reports, but never more than 6 MiB (three quarters of its 8 MiB
    // default stack limit): with an unlimited stack sysconf's answer is unbounded.
    constexpr long kernel_cap = 6L * 1024 * 1024;
    const long arg_max = sysconf(_SC_ARG_MAX);
    return static_cast<std::size_t>(arg_max > 0 ? std::min(arg_max, kernel_cap) : 128L * 1024);
}

void start_command(const char* command_line, int /*show_state: windows only*/)
{
    if (std::strlen(command_line) > longest_command_line())
        return;
    std::vector<std::string> words = posix::split_command_line(command_line);
    if (words.empty())
        return;
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    SpawnSetup setup;
    if (!setup.ready())
        return;
    // PATH is searched only for a name without '/'; the outcome is not looked at, and the
    // program is not waited for.
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], &setup.actions, &setup.attributes, argv.data(), environ) != ENOEXEC)
        return;
    // An executable file that is neither a binary nor begins with #! is a shell script, as
    // execvp and every shell take it.
    std::string script = find_program(words[0]);
    if (script.empty())
        return;
    char shell[] = "/bin/sh";
    std::vector<char*> shell_argv{shell, script.data()};
    shell_argv.insert(shell_argv.end(), argv.begin() + 1, argv.end());
    posix_spawn(&pid, shell, &setup.actions, &setup.attributes, shell_argv.data(), environ);
}

void end_process(int status) { _exit(status); }

// Nothing on this system hands a program a show command (it takes no arguments and reads no
// environment), so every start is a normal one.
int startup_show_command() { return kShowNormal; }

}  // namespace platform
