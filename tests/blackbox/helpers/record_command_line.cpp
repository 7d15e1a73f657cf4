// Stands in for the program a launch file names: appends the command line it was started with,
// byte for byte, as one line to "launched.txt" in its working directory, and writes the show
// state it was given to "show_state.txt" ("none" when its starter gave none).
// Started with "--stay N" as its first arguments it then runs for N seconds and writes "ended.txt".

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    std::FILE* record = std::fopen("launched.txt", "ab");
    if (!record)
        return 1;
    std::fputs(GetCommandLineA(), record);
    std::fputc('\n', record);
    std::fclose(record);

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    GetStartupInfoA(&startup);
    if (std::FILE* state = std::fopen("show_state.txt", "wb")) {
        if (startup.dwFlags & STARTF_USESHOWWINDOW)
            std::fprintf(state, "%u\n", static_cast<unsigned>(startup.wShowWindow));
        else
            std::fputs("none\n", state);
        std::fclose(state);
    }

    if (argc == 3 && std::strcmp(argv[1], "--stay") == 0) {
        Sleep(static_cast<DWORD>(std::atoi(argv[2])) * 1000);
        if (std::FILE* ended = std::fopen("ended.txt", "wb"))
            std::fclose(ended);
    }
    return 0;
}
