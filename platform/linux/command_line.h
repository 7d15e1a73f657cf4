#pragma once
// Splitting a command line into words by the shell's quoting rules, and nothing more.

#include <string>
#include <vector>

namespace platform::posix {

// Blanks (space, tab) separate words; '...' quotes literally; "..." quotes, with a backslash
// escaping only $ ` " \ and newline inside it; an unquoted backslash quotes the next byte.
// No expansion of any kind: $, globs, ~, ;, |, <, > and & are ordinary characters.
// An unterminated quote runs to the end of the line, and a backslash that ends it is kept.
std::vector<std::string> split_command_line(const std::string& line);

}  // namespace platform::posix
