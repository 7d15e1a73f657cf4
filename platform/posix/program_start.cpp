// Starting a program on Linux. The new process shares the caller's memory until it executes the
// program, as a vfork child does, but the caller does not wait for that: a click ends the
// launcher right after the start. Copying the launcher's address space (fork) would cost a few
// tenths of a millisecond, a third of the whole click, and waiting for the exec (vfork,
// posix_spawn) holds the launcher until the new process has had a processor and has loaded the
// program, which on a busy machine takes milliseconds. Nor does the launcher's end take its
// memory down: the new process's exec does.
//
// While the memory is shared, the new process must not touch anything the caller may be changing
// meanwhile. It works only on a block of its own, filled in before the start (its stack, the
// arguments, a copy of the environment, the files to try), and asks the kernel directly: the C
// library's wrappers would store errno in the caller's thread, under its feet.

#include "program_start.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

// valgrind runs no process that shares its memory with another without being a thread of it;
// under valgrind the new process gets a copy of the memory instead.
#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#else
#define RUNNING_ON_VALGRIND 0
#endif

extern char** environ;

namespace platform::posix {

namespace {

#if !defined(__x86_64__) && !defined(__aarch64__)
#error "starting a program needs a direct kernel call for this processor (see kernel_call)"
#endif

constexpr std::size_t kStackSize = 64 * 1024;
constexpr long kSignalSetSize = 8;  // the kernel's sigset_t: 64 signals
constexpr int kLastSignal = 64;
constexpr char kShell[] = "/bin/sh";

// What the new process works on, at the start of one mapping of its own with its stack at the end.
struct StartBlock {
    std::size_t size;         // of the whole mapping
    int in_use;               // cleared by the kernel once the new process has let go of the memory
    char** argv;
    char** shell_argv;        // the shell, the file, then argv[1...]
    char** envp;
    char** files;             // the files to try in turn, up to a null pointer
    unsigned char default_action[64];  // the kernel's struct sigaction for SIG_DFL: all zero
    unsigned long empty_mask;
};

// The block of the last start, until its process has let go of it, and the process that made it.
StartBlock* last_block = nullptr;
pid_t last_block_owner = 0;

// The kernel's answer to a system call: the result, or the error number negated.
[[gnu::no_sanitize("address", "undefined")]] long kernel_call(long number, long a = 0, long b = 0,
                                                               long c = 0, long d = 0)
{
#if defined(__x86_64__)
    long result;
    register long r10 asm("r10") = d;
    asm volatile("syscall"
                 : "=a"(result)
                 : "a"(number), "D"(a), "S"(b), "d"(c), "r"(r10)
                 : "rcx", "r11", "memory");
    return result;
#elif defined(__aarch64__)
    register long x8 asm("x8") = number;
    register long x0 asm("x0") = a;
    register long x1 asm("x1") = b;
    register long x2 asm("x2") = c;
    register long x3 asm("x3") = d;
    asm volatile("svc #0" : "+r"(x0) : "r"(x8), "r"(x1), "r"(x2), "r"(x3) : "memory");
    return x0;
#endif
}

[[gnu::no_sanitize("address", "undefined")]] long as_arg(const void* pointer)
{
    return reinterpret_cast<long>(pointer);
}

// The new process: sets itself up and executes the program, or ends.
[[gnu::no_sanitize("address", "undefined")]] int run_new_process(void* data)
{
    StartBlock& block = *static_cast<StartBlock*>(data);
    // The caller's descriptors first, the display connection among them: the server sees it end
    // only once no process holds it. A kernel without close_range (before 5.9) starts nothing
    // rather than hand them on.
    if (kernel_call(SYS_close_range, 3, ~0U, 0) != 0)
        kernel_call(SYS_exit_group, 127);
    // Signals ignored or blocked by whoever started the caller (nohup, trap '' INT, a script's
    // `cmd &`) are not the program's business. SIGKILL and SIGSTOP refuse the call, harmlessly.
    for (int sig = 1; sig <= kLastSignal; ++sig)
        kernel_call(SYS_rt_sigaction, sig, as_arg(block.default_action), 0, kSignalSetSize);
    // A session of its own: the program outlives the launcher and the terminal it came from.
    kernel_call(SYS_setsid);
    kernel_call(SYS_rt_sigprocmask, SIG_SETMASK, as_arg(&block.empty_mask), 0, kSignalSetSize);
    for (char** file = block.files; *file; ++file) {
        const long error = -kernel_call(SYS_execve, as_arg(*file), as_arg(block.argv), as_arg(block.envp));
        // An executable file that is neither a binary nor begins with #! is a shell script, as
        // execvp and every shell take it.
        if (error == ENOEXEC) {
            block.shell_argv[1] = *file;
            kernel_call(SYS_execve, as_arg(block.shell_argv[0]), as_arg(block.shell_argv), as_arg(block.envp));
            break;
        }
        // As execvp: a file that is not there or may not be run sends the search on.
        if (error != EACCES && error != ENOENT && error != ESTALE && error != ENOTDIR && error != ENODEV &&
            error != ETIMEDOUT)
            break;
    }
    kernel_call(SYS_exit_group, 127);
    return 127;
}

// The files a PATH search for the name tries, in turn, as execvp tries them: a name with a '/' is
// taken as it is; an empty PATH entry is the working directory; one too long for a path is passed
// over.
std::vector<std::string> files_to_try(const std::string& name)
{
    if (name.find('/') != std::string::npos)
        return {name};
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "/bin:/usr/bin";
    std::vector<std::string> files;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = std::min(dirs.find(':', begin), dirs.size());
        const std::size_t length = end - begin;
        if (length < PATH_MAX)
            files.push_back((length == 0 ? std::string(".") : dirs.substr(begin, length)) + "/" + name);
        if (end == dirs.size())
            return files;
        begin = end + 1;
    }
}

// Everything the new process needs, copied into a fresh mapping; null when there is no memory.
StartBlock* make_block(const std::vector<std::string>& words, const std::vector<std::string>& files)
{
    std::size_t env_count = 0;
    std::size_t chars = sizeof kShell;
    for (char** variable = environ; variable && *variable; ++variable, ++env_count)
        chars += std::strlen(*variable) + 1;
    for (const std::string& word : words)
        chars += word.size() + 1;
    for (const std::string& file : files)
        chars += file.size() + 1;
    const std::size_t pointers = (words.size() + 1) + (words.size() + 2) + (env_count + 1) + (files.size() + 1);
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t wanted = sizeof(StartBlock) + pointers * sizeof(char*) + chars + kStackSize;
    const std::size_t size = (wanted + page - 1) / page * page;
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (memory == MAP_FAILED)
        return nullptr;

    auto* block = new (memory) StartBlock{};
    block->size = size;
    block->in_use = 1;
    char** next_pointer = reinterpret_cast<char**>(block + 1);
    char* next_char = reinterpret_cast<char*>(next_pointer + pointers);
    auto array = [&](std::size_t count) {
        char** start = next_pointer;
        next_pointer += count;
        return start;
    };
    auto copy = [&](const char* text, std::size_t length) {
        char* start = next_char;
        std::memcpy(start, text, length);
        start[length] = '\0';
        next_char += length + 1;
        return start;
    };

    block->argv = array(words.size() + 1);
    for (std::size_t i = 0; i < words.size(); ++i)
        block->argv[i] = copy(words[i].data(), words[i].size());
    block->shell_argv = array(words.size() + 2);
    block->shell_argv[0] = copy(kShell, sizeof kShell - 1);
    std::copy(block->argv + 1, block->argv + words.size() + 1, block->shell_argv + 2);
    block->envp = array(env_count + 1);
    for (std::size_t i = 0; i < env_count; ++i)
        block->envp[i] = copy(environ[i], std::strlen(environ[i]));
    block->files = array(files.size() + 1);
    for (std::size_t i = 0; i < files.size(); ++i)
        block->files[i] = copy(files[i].data(), files[i].size());
    return block;
}

// A process of the last start lets go of the shared memory as it executes its program or ends,
// which it does straight away; a start waits for that before it frees the memory. A copy of the
// caller made by fork meanwhile holds a copy of the block, which no process shares.
void release_last_block()
{
    if (!last_block)
        return;
    if (getpid() == last_block_owner)
        for (int value; (value = __atomic_load_n(&last_block->in_use, __ATOMIC_ACQUIRE)) != 0;)
            syscall(SYS_futex, &last_block->in_use, FUTEX_WAIT, value, nullptr, nullptr, 0);
    munmap(last_block, last_block->size);
    last_block = nullptr;
}

}  // namespace

void start_program(const std::vector<std::string>& words)
{
    release_last_block();
    if (words.empty() || words[0].empty())
        return;
    const std::vector<std::string> files = files_to_try(words[0]);
    if (files.empty())
        return;
    StartBlock* block = make_block(words, files);
    if (!block)
        return;
    const bool shared = !RUNNING_ON_VALGRIND;
    // No handler of the caller's may run in the new process before the defaults are in place.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    const int flags = SIGCHLD | (shared ? CLONE_VM | CLONE_CHILD_CLEARTID : 0);
    const pid_t pid = clone(run_new_process, reinterpret_cast<char*>(block) + block->size, flags, block,
                            nullptr, nullptr, &block->in_use);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (pid != -1 && shared) {
        last_block = block;
        last_block_owner = getpid();
    } else
        munmap(block, block->size);
}

}  // namespace platform::posix
