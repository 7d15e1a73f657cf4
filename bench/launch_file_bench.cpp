// Reading a long first line, side by side with `head -n 1` on the same files: wall time and peak
// memory of each, as separate processes with their output going to /dev/null. Line sizes go up to
// the longest command line the system can start, past which the reader stops.
// The goals: at most 1.5 times head's time, and at most 1.5 times the line's size in memory over
// what the reader needs for an empty file.
//   launch_file_bench <read_once program> [runs]

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform.h"

namespace {

struct Run {
    double seconds;
    long peak_kib;
};

Run run(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", args[0].c_str());
        std::exit(1);
    }
    return {seconds, usage.ru_maxrss};
}

// The fastest of several runs (the file in the page cache), with its peak memory.
Run best_of(const std::vector<std::string>& args, int runs)
{
    Run best{1e9, 0};
    run(args);
    for (int i = 0; i < runs; ++i) {
        Run r = run(args);
        if (r.seconds < best.seconds)
            best.seconds = r.seconds;
        best.peak_kib = std::max(best.peak_kib, r.peak_kib);
    }
    return best;
}

void write_single_line(const std::filesystem::path& path, std::size_t length)
{
    std::string line(length, 'x');
    for (std::size_t i = 0; i < length; i += 61)
        line[i] = static_cast<char>('a' + i % 26);
    std::ofstream(path, std::ios::binary) << line << "\r\n";
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <read_once program> [runs]\n", argv[0]);
        return 2;
    }
    const std::string reader = std::filesystem::absolute(argv[1]).string();
    const int runs = argc > 2 ? std::atoi(argv[2]) : 7;
    const auto dir = std::filesystem::temp_directory_path() / "vortelin-bench";
    std::filesystem::create_directories(dir);

    // The memory a reader process needs before any line: measured on an empty file.
    write_single_line(dir / "empty.ini", 0);
    const long base_kib = best_of({reader, (dir / "empty.ini").string()}, runs).peak_kib;

    std::printf("%-10s %12s %12s %7s %14s %14s %14s %6s\n", "line", "reader ms", "head ms", "ratio",
                "reader peak", "over base", "head peak", "goals");
    const std::size_t longest = platform::longest_command_line();
    const std::string cap = "cap " + std::to_string(longest / 1024) + " KiB";
    const std::pair<std::string, std::size_t> sizes[] = {
        {"1 KiB", 1024}, {"128 KiB", 128 * 1024}, {"1 MiB", 1024 * 1024}, {cap, longest}};
    bool met = true;
    for (const auto& [label, length] : sizes) {
        if (length > longest)
            continue;
        const auto file = (dir / "line.ini").string();
        write_single_line(file, length);
        Run ours = best_of({reader, file}, runs);
        Run head = best_of({"head", "-n", "1", file}, runs);
        const double ratio = ours.seconds / head.seconds;
        const double memory = double(ours.peak_kib - base_kib) * 1024 / double(length);
        const bool ok = ratio <= 1.5 && memory <= 1.5;
        met = met && ok;
        std::printf("%-10s %12.2f %12.2f %7.2f %11ld KiB %10.2f x line %10ld KiB %6s\n", label.c_str(),
                    ours.seconds * 1e3, head.seconds * 1e3, ratio, ours.peak_kib, memory, head.peak_kib,
                    ok ? "met" : "MISSED");
    }
    std::printf("reader base (empty file): %ld KiB\n", base_kib);
    std::filesystem::remove_all(dir);
    return met ? 0 : 1;
}
