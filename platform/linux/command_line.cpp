#include "command_line.h"

namespace platform::posix {

namespace {
bool is_blank(char c) { return c == ' ' || c == '\t'; }
// Inside double quotes the shell lets a backslash escape only these.
bool escapable_in_double_quotes(char c) { return c == '$' || c == '`' || c == '"' || c == '\\' || c == '\n'; }
}  // namespace

std::vector<std::string> split_command_line(const std::string& line)
{
    std::vector<std::string> words;
    std::string word;
    bool in_word = false;
    const std::size_t n = line.size();
    for (std::size_t i = 0; i < n; ++i) {
        char c = line[i];
        if (is_blank(c)) {
            if (in_word)
                words.push_back(std::move(word));
            word.clear();
            in_word = false;
            continue;
        }
        in_word = true;
        if (c == '\'') {
            std::size_t end = line.find('\'', i + 1);
            if (end == std::string::npos)
                end = n;
            word.append(line, i + 1, end - i - 1);
            i = end;
        } else if (c == '"') {
            for (++i; i < n && line[i] != '"'; ++i) {
                if (line[i] == '\\' && i + 1 < n && escapable_in_double_quotes(line[i + 1]))
                    ++i;
                word += line[i];
            }
        } else if (c == '\\') {
            // A shell would join the next line to this one; the launch file has no next line,
            // so a backslash that ends it stays, as "sh -c" keeps it.
            word += i + 1 < n ? line[++i] : c;
        } else {
            word += c;
        }
    }
    if (in_word)
        words.push_back(std::move(word));
    return words;
}

}  // namespace platform::posix
