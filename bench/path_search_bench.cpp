// The PATH search side by side with dash's: PATH holds many folders that each hold a "prog" that
// may not be run, then one folder with a real one. Each contestant runs in a process of its own,
// and is timed until the real program has been started: the launcher's start returns once it
// has been executed, and dash, which execs it in place, once it has ended (it is /bin/true).
// The goal: the launcher's search costs no more than twice dash's.
//   path_search_bench [folders] [runs]

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform.h"

namespace {

double seconds_of(const std::function<void()>& child_body)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        child_body();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "a contestant failed (status %d)\n", status);
        std::exit(2);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double best_of(int runs, const std::function<void()>& child_body)
{
    double best = 1e9;
    for (int i = 0; i < runs; ++i)
        best = std::min(best, seconds_of(child_body));
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    const int folders = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const auto dir = std::filesystem::temp_directory_path() / "vortelin-path-bench";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    // Relative folders keep PATH short: the kernel hands on no variable longer than 128 KiB.
    std::string path;
    for (int i = 0; i < folders; ++i) {
        const std::string folder = std::to_string(i);
        std::filesystem::create_directory(folder);
        std::ofstream(folder + "/prog") << "echo not this one\n";
        path += folder + ":";
    }
    std::filesystem::create_directory("good");
    std::filesystem::copy_file("/bin/true", "good/prog");
    path += "good";
    setenv("PATH", path.c_str(), 1);

    const double ours = best_of(runs, [] { platform::start_command("prog", 4); });
    const double dash = best_of(runs, [] { execl("/bin/dash", "dash", "-c", "prog", nullptr); });
    std::printf("%d folders: launcher %.1f ms, dash %.1f ms, ratio %.2f\n", folders, ours * 1e3, dash * 1e3,
                ours / dash);
    std::filesystem::current_path("/");
    std::filesystem::remove_all(dir);
    return ours <= 2 * dash ? 0 : 1;
}
