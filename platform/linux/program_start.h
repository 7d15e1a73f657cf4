#pragma once
// Starting a program without waiting for it.

#include <string>
#include <vector>

namespace platform::posix {

// Starts words[0] with the arguments words[1...] and the process's environment. PATH is searched
// for a name without '/', as dash searches it: an empty entry or "." is the working directory,
// without PATH the system's default list is searched, and a folder whose file is not there, is
// not a regular file the process may execute, or does not run (a binary for another processor, a
// program being written, ...) is passed over for the next. An executable text file that does not
// begin with #! runs as a shell script, while any other file the kernel cannot run starts nothing.
// The program gets the standard streams and no other descriptor (the caller's own are made
// close-on-exec), all signals at their defaults and none blocked, and a session of its own.
// Returns once the program has been executed or could not be; whether it could is not reported,
// and the program is not waited for.
void start_program(const std::vector<std::string>& words);

}  // namespace platform::posix
