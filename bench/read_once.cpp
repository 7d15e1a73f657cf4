// Reads the first line of one file, as a click would, and writes it to standard output.
//   read_once <file>

#include <cstdio>

#include "InOutError.h"
#include "LaunchFile.h"

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    try {
        const std::string line = read_first_line(argv[1]);
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
    } catch (const EInOutError& error) {
        std::fprintf(stderr, "%s\n", error.Message().c_str());
        return 1;
    }
    return 0;
}
