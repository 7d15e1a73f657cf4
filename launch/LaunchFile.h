#pragma once
// The launch file: a small text file in the working directory whose first line is the command
// line to start.

#include <cstddef>
#include <string>

// Opens the file (relative names against the current working directory), reads its first line
// by the rules of FirstLine and closes it. The line is returned byte for byte without its line
// end (a UTF-16 file's in UTF-8); raises EInOutError.
//
// No command line longer than platform::longest_command_line() can be started, so a longer first
// line is not read to its end: it comes back cut after one byte more than that, and the command
// start refuses it. Memory and time stay bounded whatever the file holds.
std::string read_first_line(const char* file_name);

// The same with a limit of the caller's.
std::string read_first_line(const char* file_name, std::size_t longest);
