#pragma once
// The launch file: a small text file in the working directory whose first line is the command
// line to start.

#include <string>

// Opens the file (relative names against the current working directory), reads its first line
// and closes it. The line is returned byte for byte without its line end; raises EInOutError.
//
// Line rules: LF ends the line, and so does CR LF; any other CR is dropped; the end of the file
// ends it, and a Ctrl-Z (0x1A) at a file offset that is a multiple of 128 counts as the end of
// the file, while one anywhere else is an ordinary byte.
std::string read_first_line(const char* file_name);
