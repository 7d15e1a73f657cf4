#include "system.h"

#include <cstdio>
#include <vector>

#include "platform.h"

namespace {
std::vector<ExitProc>& exit_procs()
{
    static std::vector<ExitProc> procs;
    return procs;
}
}  // namespace

void AddExitProc(ExitProc proc) { exit_procs().push_back(proc); }

void Halt(int status)
{
    auto& procs = exit_procs();
    // A procedure that halts again must not run the ones before it twice.
    while (!procs.empty()) {
        ExitProc proc = procs.back();
        procs.pop_back();
        proc();
    }
    std::fflush(nullptr);
    platform::end_process(status);
}
