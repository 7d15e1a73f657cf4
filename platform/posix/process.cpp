// Starting a command and ending the process on POSIX systems.

#include <spawn.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "command_line.h"
#include "constants.h"
#include "platform.h"

extern char** environ;

namespace platform {

void start_command(const char* command_line, int /*show_state: windows only*/)
{
    std::vector<std::string> words = posix::split_command_line(command_line);
    if (words.empty())
        return;
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return;
    }
    // The standard streams are the terminal's, handed on as a shell would; every descriptor of
    // the launcher's own stays behind.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // A session of its own: the program outlives the launcher and the terminal it came from.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);

    // PATH is searched only for a name without '/'; the outcome is not looked at, and the
    // program is not waited for.
    pid_t pid;
    posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);

    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
}

void end_process(int status) { _exit(status); }

// Nothing on this system hands a program a show command (it takes no arguments and reads no
// environment), so every start is a normal one.
int startup_show_command() { return kShowNormal; }

}  // namespace platform
