#pragma once
// Starting a program without waiting for it.

#include <string>
#include <vector>

namespace platform::posix {

// Starts words[0] with the arguments words[1...] and the process's environment. PATH is searched
// for a name without '/'; an executable file that is neither a binary nor begins with #! runs as
// a shell script. The program gets the standard streams and no other descriptor, all signals at
// their defaults and none blocked, and a session of its own. Whether it could be started is not
// looked at, and the caller may go on, or end, at once.
void start_program(const std::vector<std::string>& words);

}  // namespace platform::posix
