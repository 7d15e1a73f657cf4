// Stands in for the program a launch file names: appends the command line it was started with,
// byte for byte, as one line to "launched.txt" in its working directory.

#include <windows.h>

#include <cstdio>

int main()
{
    std::FILE* record = std::fopen("launched.txt", "ab");
    if (!record)
        return 1;
    std::fputs(GetCommandLineA(), record);
    std::fputc('\n', record);
    std::fclose(record);
    return 0;
}
