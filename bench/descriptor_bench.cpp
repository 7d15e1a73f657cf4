// What the last way of keeping the launcher's descriptors from a started program costs: the search
// of every possible descriptor up to the kernel's default ceiling, where neither close_range nor
// /proc is there. Timed at the soft limits on open files given (the search asks no more at a time
// than the soft limit allows), the median of the runs:
//
//   descriptor_bench [--runs N] [SOFT_LIMIT...]      (default: 1024 100 4)

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "descriptors.h"

namespace {

double median_ms(int runs)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        platform::posix::mark_open_descriptors_below(platform::posix::kDescriptorCeiling);
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    int runs = 21;
    std::vector<rlim_t> limits;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else
            limits.push_back(static_cast<rlim_t>(std::strtoul(argv[i], nullptr, 10)));
    }
    if (limits.empty())
        limits = {1024, 100, 4};
    rlimit original{};
    getrlimit(RLIMIT_NOFILE, &original);
    std::printf("| soft limit on open files | search up to %d descriptors (median of %d) |\n|---|---|\n",
                platform::posix::kDescriptorCeiling, runs);
    for (rlim_t soft : limits) {
        rlimit limit = original;
        limit.rlim_cur = std::min(soft, original.rlim_max);
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
            std::perror("setrlimit");
            return 1;
        }
        std::printf("| %lu | %.1f ms |\n", static_cast<unsigned long>(limit.rlim_cur), median_ms(runs));
    }
    return 0;
}
