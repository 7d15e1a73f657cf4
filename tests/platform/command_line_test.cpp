// Splitting the launch line into a program and its arguments, as a shell quotes but never expands.

#include <gtest/gtest.h>

#include "command_line.h"

namespace {

using Words = std::vector<std::string>;

TEST(SplitCommandLine, TableOfCases)
{
    const std::pair<std::string, Words> cases[] = {
        {"", {}},
        {" \t ", {}},
        {"app", {"app"}},
        {"  app   -a\t-b  ", {"app", "-a", "-b"}},
        {"'two words' x", {"two words", "x"}},
        {"\"two words\" x", {"two words", "x"}},
        {"a'b c'd", {"ab cd"}},
        {"'it''s'", {"its"}},
        {"'a\\b'", {"a\\b"}},
        {"\"a\\\"b\\\\c\\d\\$e\"", {"a\"b\\c\\d$e"}},
        {"\"a\\`b\"", {"a`b"}},
        {"\"\\`id\\`\" x", {"`id`", "x"}},
        {"app # not a comment", {"app", "#", "not", "a", "comment"}},
        {"app a#b #c", {"app", "a#b", "#c"}},
        {"a\\ b c", {"a b", "c"}},
        {"\\'x", {"'x"}},
        {"''", {""}},
        {"app '' x", {"app", "", "x"}},
        {"$HOME ~ *.txt a;b c|d <e >f g&h `id`", {"$HOME", "~", "*.txt", "a;b", "c|d", "<e", ">f", "g&h", "`id`"}},
        {"app 'unterminated quote", {"app", "unterminated quote"}},
        {"app \"unterminated double", {"app", "unterminated double"}},
        {"app trailing\\", {"app", "trailing\\"}},
        {"app \\", {"app", "\\"}},
        {"app \"quoted trailing\\", {"app", "quoted trailing\\"}},
        {"a\\\\", {"a\\"}},
        {"\xc5\xa1\xc4\x9b \xff", {"\xc5\xa1\xc4\x9b", "\xff"}},
    };
    for (const auto& [line, words] : cases)
        EXPECT_EQ(platform::posix::split_command_line(line), words) << "line: [" << line << "]";
}

}  // namespace
