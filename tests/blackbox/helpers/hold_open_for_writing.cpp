// Holds a file open for writing, as an editor would, until a stop file appears or a minute passes.
//   hold_open_for_writing <file> <ready-file> <stop-file>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    std::FILE* held = std::fopen(argv[1], "ab");
    if (!held)
        return 1;
    if (std::FILE* ready = std::fopen(argv[2], "wb"))
        std::fclose(ready);
    for (int i = 0; i < 600 && !std::filesystem::exists(argv[3]); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::fclose(held);
    return 0;
}
