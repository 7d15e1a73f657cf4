// Stands in for a program that takes a while to come up, such as a large database client:
//   start_slowly <seconds> [arguments...]
// A windows program (no console), so that its starter can wait for it to be ready for input.
// Writes "coming_up.txt" in its working directory at once, then after the seconds
// "ready.txt", and only then looks at its message queue, which makes it ready for input.

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {
void touch(const char* name)
{
    if (std::FILE* file = std::fopen(name, "wb"))
        std::fclose(file);
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    touch("coming_up.txt");
    Sleep(static_cast<DWORD>(std::atoi(argv[1])) * 1000);
    touch("ready.txt");
    MSG message;
    PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);
    return 0;
}
