#pragma once
// Starting a program without waiting for it.

#include <string>
#include <vector>

namespace platform::posix {

// Starts words[0] with the arguments words[1...] and the process's environment. PATH is searched
// for a name without '/', as execvp searches it; an executable file that is neither a binary nor
// begins with #! runs as a shell script. The program gets the standard streams and no other
// descriptor (the caller's own are made close-on-exec), all signals at their defaults and none
// blocked, and a session of its own. Returns once the program has been executed or could not be;
// whether it could is not reported, and the program is not waited for.
void start_program(const std::vector<std::string>& words);

}  // namespace platform::posix
