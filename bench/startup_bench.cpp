// How fast a program puts the splash picture on screen, side by side with others that show the
// same picture. Runs a private Xvfb and, per run, measures what a person would see:
//   exec -> window mapped        (MapNotify on the root window)
//   exec -> picture on screen    (rows and columns of the window's area read back from the root
//                                 about every half millisecond, until they stop changing)
//   click -> splash gone         (XTest press and release at the window's centre, then the
//                                 window's UnmapNotify or DestroyNotify on the root: the server
//                                 sends it as it takes the window off the screen and shows
//                                 what was under it)
//   click -> process reaped      (the same click, then wait4)
//   peak RSS                     (wait4's rusage; started through spawn_fresh, so that the
//                                 benchmark's own peak is not counted in)
//   states                       (distinct contents the area showed from the map on, the final
//                                 picture included: 1 means nothing but the picture was ever seen)
//   replies waited for before the map, and the round trips among them (reply_counter.so,
//                                 preloaded into the warm-up run only, so that the timed runs
//                                 carry nothing of it)
//   libraries                    (shared objects mapped once the picture is up, in the warm-up run)
// Each figure comes several ways: on the local server; over relays on 127.0.0.1 that hold each
// direction of the contestant's X connection back by 10 and by 50 ms, as remote X links would
// (--relay-ms MS[,MS...], 0 for none); and cold, with the contestant's files (its executable,
// the libraries it mapped in the warm-up run, the picture it reads) put out of the page cache
// before each run, as after a reboot (--no-cold to leave it out). Pages that other processes
// have mapped (the C library) stay in the cache, as they would on a desktop.
// Contestants run interleaved (A B C, A B C ...) after a warm-up round; the table shows medians,
// the interquartile range and the ratio to the bare reference.
//
//   startup_bench [--rounds N] [--relay-ms MS[,MS...]] [--no-cold] PICTURE BARE_PROGRAM LAUNCHER...
//
// Each LAUNCHER is the path of a splash launcher, optionally as label=path; it runs in a scratch
// folder whose launch file (the program's name up to "-start", plus ".ini") names /bin/true.
// Every program runs as the packages ship it, stripped (a copy made with strip in the scratch
// folder): a cold start reads the whole file, and debug information is no part of what users
// load. bare_xcb, beside this program, runs as the second floor: bare's work through libxcb.
// feh runs too when it is installed, quitting on a left click through a buttons file.

#include <cstdio>  // before jpeglib.h, which uses FILE

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <jpeglib.h>

#include "delay_relay.h"
#include "reply_counter.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

double now_ms()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "startup_bench: %s\n", message.c_str());
    std::exit(2);
}

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};

// The picture as the contestants should show it: libjpeg with the launcher's settings.
Picture decode(const char* path)
{
    FILE* file = std::fopen(path, "rb");
    if (!file)
        fail(std::string("cannot open ") + path);
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    cinfo.dct_method = JDCT_FLOAT;
    jpeg_start_decompress(&cinfo);
    Picture p;
    p.width = static_cast<int>(cinfo.output_width);
    p.height = static_cast<int>(cinfo.output_height);
    p.rgb.resize(std::size_t(p.width) * p.height * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = &p.rgb[std::size_t(cinfo.output_scanline) * p.width * 3];
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    return p;
}

struct Contestant {
    std::string label;
    std::vector<std::string> argv;
    fs::path cwd;
    std::vector<std::string> extra_env;
    std::set<std::string> files;  // what it reads at start, put out of the cache for a cold run
};

// How one run reaches the server.
struct Mode {
    std::string display;
    bool cold = false;
    std::string reply_log;  // where reply_counter.so writes, when preloaded
};

struct Run {
    bool ok = false;
    double mapped = 0, picture = 0, gone = 0, reaped = 0;
    long rss_kib = 0;
    int states = 0;
    int max_diff = 0;  // largest channel difference of the final samples from the reference
    int waits = -1, round_trips = -1;  // before the map, when counted
    std::set<std::string> mapped_files;  // from /proc/PID/maps, once the picture is up
};

// Counts the reply_counter records before the first map.
void count_waits(const std::string& log, Run& r)
{
    std::ifstream in(log, std::ios::binary);
    reply_record record;
    int waits = 0, round_trips = 0;
    while (in.read(reinterpret_cast<char*>(&record), sizeof record)) {
        if (record.kind == REPLY_RECORD_MAP)
            break;
        ++waits;
        round_trips += record.kind == REPLY_RECORD_ROUND_TRIP;
    }
    r.waits = waits;
    r.round_trips = round_trips;
}

std::set<std::string> files_mapped_by(pid_t pid)
{
    std::set<std::string> files;
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::size_t slash = line.find('/');
        if (slash != std::string::npos)
            files.insert(line.substr(slash));
    }
    return files;
}

// Drops the files' pages from the page cache, as far as no process has them mapped.
void evict(const std::set<std::string>& files)
{
    for (const std::string& path : files) {
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        fdatasync(fd);
        posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        close(fd);
    }
}

// The private X server.
struct Server {
    pid_t pid = 0;
    std::string name;

    // Display numbers are tried from a high one that depends on our pid: servers of other
    // users of this machine may hold the low ones, some without a lock file we could see.
    void start()
    {
        for (int attempt = 0; attempt < 50; ++attempt) {
            int number = 400 + (getpid() + attempt * 7) % 500;
            if (try_start(number)) {
                name = ":" + std::to_string(number);
                return;
            }
        }
        fail("cannot start Xvfb");
    }

    bool try_start(int number)
    {
        int fds[2];
        if (pipe(fds) != 0)
            fail("pipe");
        std::string display = ":" + std::to_string(number), fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb", display.c_str(), "-displayfd", fd.c_str(), "-screen", "0",
                              "1280x1024x24", "-nolisten", "tcp", "-noreset", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0)
            fail("cannot start Xvfb");
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        // The number and its newline come in two writes; the server ends if the second fails.
        std::string reply;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            reply += c;
        close(fds[0]);
        if (!reply.empty() && std::atoi(reply.c_str()) == number)
            return true;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        pid = 0;
        return false;
    }

    ~Server()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

int ignore_errors(Display*, XErrorEvent*) { return 0; }

class Bench {
public:
    Bench(const std::string& display_name, const Picture& reference, const std::string& spawner,
          const std::string& counter)
        : reference_(reference), spawner_(spawner), counter_(counter)
    {
        // The server may report itself ready a moment before it takes connections.
        for (int attempt = 0; attempt < 200 && !d_; ++attempt) {
            d_ = XOpenDisplay(display_name.c_str());
            if (!d_)
                usleep(10000);
        }
        if (!d_)
            fail("cannot open " + display_name);
        int event, error, major, minor;
        if (!XTestQueryExtension(d_, &event, &error, &major, &minor))
            fail("the X server has no XTEST");
        root_ = DefaultRootWindow(d_);
        XSelectInput(d_, root_, SubstructureNotifyMask);
        XSetErrorHandler(ignore_errors);
        XSync(d_, False);
    }

    Run run(const Contestant& c, const Mode& mode)
    {
        Run r;
        if (mode.cold)
            evict(c.files);
        XSync(d_, False);
        while (XPending(d_)) {
            XEvent e;
            XNextEvent(d_, &e);
        }
        std::vector<std::string> env_strings;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "DISPLAY=", 8) != 0)
                env_strings.emplace_back(*e);
        env_strings.push_back("DISPLAY=" + mode.display);
        env_strings.insert(env_strings.end(), c.extra_env.begin(), c.extra_env.end());
        if (!mode.reply_log.empty()) {
            unlink(mode.reply_log.c_str());
            env_strings.push_back("REPLY_COUNTER_LOG=" + mode.reply_log);
            env_strings.push_back("LD_PRELOAD=" + counter_);
        }
        int report_pipe[2];
        if (pipe2(report_pipe, O_CLOEXEC) != 0)
            fail("pipe");
        int report_fd = fcntl(report_pipe[1], F_DUPFD, 10);  // without close-on-exec
        std::vector<std::string> helper_args = {spawner_, std::to_string(report_fd), c.cwd.string()};
        helper_args.insert(helper_args.end(), c.argv.begin(), c.argv.end());
        std::vector<char*> argv, envp;
        for (const auto& a : helper_args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (const auto& e : env_strings)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);

        pid_t helper;
        if (posix_spawn(&helper, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            fail("cannot start " + spawner_);
        posix_spawn_file_actions_destroy(&actions);
        close(report_fd);
        close(report_pipe[1]);
        long long report[2] = {};
        bool reported = wait_readable(report_pipe[0], 5000) &&
                        read(report_pipe[0], report, sizeof report) == sizeof report;
        close(report_pipe[0]);
        waitpid(helper, nullptr, 0);  // from here on the contestant is our child
        if (!reported)
            fail("cannot start " + c.argv[0]);
        auto pid = static_cast<pid_t>(report[0]);
        double start = report[1] / 1e6;
        int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));

        ::Window window = wait_for_map(pidfd);
        if (window) {
            r.mapped = now_ms() - start;
            XWindowAttributes a{};
            if (XGetWindowAttributes(d_, window, &a) && a.width > 0 && a.height > 0) {
                watch_area(a.x, a.y, a.width, a.height, start, r);
                r.mapped_files = files_mapped_by(pid);
                XTestFakeMotionEvent(d_, DefaultScreen(d_), a.x + a.width / 2, a.y + a.height / 2, 0);
                XSync(d_, False);
                double click = now_ms();
                XTestFakeButtonEvent(d_, 1, True, 0);
                XTestFakeButtonEvent(d_, 1, False, 0);
                XFlush(d_);
                if (wait_for_end(window, pid, pidfd, click, r)) {
                    r.ok = true;
                    if (!mode.reply_log.empty())
                        count_waits(mode.reply_log, r);
                    close(pidfd);
                    return r;
                }
            }
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        close(pidfd);
        return r;
    }

private:
    static bool wait_readable(int fd, int timeout_ms)
    {
        pollfd p{fd, POLLIN, 0};
        return poll(&p, 1, timeout_ms) > 0;
    }

    // After the click: the times until the window leaves the screen and until the process is
    // reaped, whichever comes first. False when either takes too long.
    bool wait_for_end(::Window window, pid_t pid, int pidfd, double click, Run& r)
    {
        const double deadline = click + 5000;
        bool gone = false, reaped = false;
        while (!(gone && reaped)) {
            while (!gone && XPending(d_)) {
                XEvent e;
                XNextEvent(d_, &e);
                if ((e.type == UnmapNotify && e.xunmap.window == window) ||
                    (e.type == DestroyNotify && e.xdestroywindow.window == window)) {
                    r.gone = now_ms() - click;
                    gone = true;
                }
            }
            const double left = deadline - now_ms();
            if (left <= 0)
                return false;
            pollfd p[2];
            nfds_t n = 0;
            if (!gone)
                p[n++] = {ConnectionNumber(d_), POLLIN, 0};
            const nfds_t process = n;
            if (!reaped)
                p[n++] = {pidfd, POLLIN, 0};
            poll(p, n, static_cast<int>(left) + 1);
            if (!reaped && p[process].revents) {
                rusage usage{};
                int status;
                wait4(pid, &status, 0, &usage);
                r.reaped = now_ms() - click;
                r.rss_kib = usage.ru_maxrss;
                reaped = true;
            }
        }
        return true;
    }

    // The first top-level window the contestant maps, or 0 when it ends or takes too long.
    ::Window wait_for_map(int pidfd)
    {
        double deadline = now_ms() + 5000;
        while (now_ms() < deadline) {
            while (XPending(d_)) {
                XEvent e;
                XNextEvent(d_, &e);
                if (e.type == MapNotify && e.xmap.event == root_)
                    return e.xmap.window;
            }
            pollfd p[2] = {{ConnectionNumber(d_), POLLIN, 0}, {pidfd, POLLIN, 0}};
            poll(p, 2, 100);
            if (p[1].revents)
                return 0;
        }
        return 0;
    }

    // Reads rows and columns at a quarter, half and three quarters of the area: their hash
    // tells one state of the area from another.
    std::uint64_t sample(int x, int y, int w, int h, int* max_diff)
    {
        std::uint64_t hash = 1469598103934665603ull;
        int diff = 0;
        auto take = [&](int sx, int sy, int sw, int sh) {
            XImage* image = XGetImage(d_, root_, x + sx, y + sy, sw, sh, AllPlanes, ZPixmap);
            if (!image)
                return;
            for (int j = 0; j < sh; ++j)
                for (int i = 0; i < sw; ++i) {
                    unsigned long p = XGetPixel(image, i, j) & 0xffffff;
                    hash = (hash ^ p) * 1099511628211ull;
                    int px = sx + i, py = sy + j;
                    if (px < reference_.width && py < reference_.height) {
                        const std::uint8_t* q = &reference_.rgb[3 * (std::size_t(py) * reference_.width + px)];
                        int channels[3] = {int(p >> 16 & 255), int(p >> 8 & 255), int(p & 255)};
                        for (int k = 0; k < 3; ++k)
                            diff = std::max(diff, std::abs(channels[k] - q[k]));
                    }
                }
            XDestroyImage(image);
        };
        for (int k = 1; k <= 3; ++k) {
            take(0, h * k / 4, w, 1);
            take(w * k / 4, 0, 1, h);
        }
        *max_diff = diff;
        return hash;
    }

    // Samples the area every half millisecond until it has not changed for a while; the last
    // state is the picture, the time it first showed is the picture's time.
    void watch_area(int x, int y, int w, int h, double start, Run& r)
    {
        constexpr double period = 0.5, settled = 150, give_up = 5000;
        std::uint64_t last = 0;
        double last_change = 0, first = now_ms();
        timespec next;
        clock_gettime(CLOCK_MONOTONIC, &next);
        for (;;) {
            int diff;
            std::uint64_t hash = sample(x, y, w, h, &diff);
            double t = now_ms();
            if (r.states == 0 || hash != last) {
                ++r.states;
                last = hash;
                last_change = t;
                r.picture = t - start;
                r.max_diff = diff;
            }
            if (t - last_change > settled || t - first > give_up)
                return;
            next.tv_nsec += long(period * 1e6);
            if (next.tv_nsec >= 1000000000) {
                next.tv_nsec -= 1000000000;
                ++next.tv_sec;
            }
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        }
    }

    const Picture& reference_;
    std::string spawner_;
    std::string counter_;
    Display* d_ = nullptr;
    ::Window root_ = 0;
};

double quantile(std::vector<double> v, double q)
{
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    double pos = q * (v.size() - 1);
    std::size_t i = static_cast<std::size_t>(pos);
    double frac = pos - i;
    return i + 1 < v.size() ? v[i] * (1 - frac) + v[i + 1] * frac : v[i];
}

std::string cell(const std::vector<double>& v, double bare_median, const char* unit, int decimals,
                  bool ratio)
{
    if (v.empty())
        return "–";
    char text[128];
    double m = quantile(v, 0.5);
    std::snprintf(text, sizeof text, "%.*f%s%s (%.*f–%.*f)", decimals, m, *unit ? " " : "", unit,
                  decimals, quantile(v, 0.25), decimals, quantile(v, 0.75));
    std::string s = text;
    if (ratio && bare_median > 0) {
        std::snprintf(text, sizeof text, ", %.2f ×", m / bare_median);
        s += text;
    }
    return s;
}

std::string ini_name(const fs::path& program)
{
    std::string name = program.filename().string();
    std::size_t dash = name.rfind("-start");
    return (dash == std::string::npos ? name : name.substr(0, dash)) + ".ini";
}

// The shared objects among the files a process had mapped, the benchmark's own counter left out.
int libraries(const std::set<std::string>& files)
{
    int count = 0;
    for (const std::string& f : files)
        if (f.find(".so") != std::string::npos && f.find("reply_counter") == std::string::npos)
            ++count;
    return count;
}

// A stripped copy of the program, in a folder of its own under `into`, with the same name.
std::string stripped(const fs::path& program, const fs::path& into)
{
    fs::create_directories(into);
    const fs::path copy = into / program.filename();
    const char* argv[] = {"strip", "--strip-all", "-o", copy.c_str(), program.c_str(), nullptr};
    pid_t pid;
    int status = 0;
    if (posix_spawnp(&pid, "strip", nullptr, nullptr, const_cast<char**>(argv), environ) != 0 ||
        waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail("cannot strip " + program.string());
    return copy.string();
}

std::vector<double> relay_delays(const char* list)
{
    std::vector<double> delays;
    std::stringstream in(list);
    std::string item;
    while (std::getline(in, item, ','))
        if (double ms = std::atof(item.c_str()); ms > 0)
            delays.push_back(ms);
    return delays;
}

}  // namespace

int main(int argc, char** argv)
{
    int rounds = 20;
    std::vector<double> delays = {10, 50};
    bool cold = true;
    int i = 1;
    for (; i < argc; ++i) {
        if (i + 1 < argc && std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (i + 1 < argc && std::strcmp(argv[i], "--relay-ms") == 0)
            delays = relay_delays(argv[++i]);
        else if (std::strcmp(argv[i], "--no-cold") == 0)
            cold = false;
        else
            break;
    }
    if (argc - i < 3) {
        std::fprintf(stderr, "usage: startup_bench [--rounds N] [--relay-ms MS[,MS...]] [--no-cold] PICTURE "
                             "BARE_PROGRAM LAUNCHER...\n");
        return 2;
    }
    fs::path picture = fs::absolute(argv[i]);
    Picture reference = decode(picture.c_str());

    char scratch_template[] = "/tmp/startup-bench-XXXXXX";
    if (!mkdtemp(scratch_template))
        fail("cannot make a scratch folder");
    fs::path scratch = scratch_template;
    fs::path here = fs::read_symlink("/proc/self/exe").parent_path();

    std::vector<Contestant> contestants;
    int copies = 0;
    auto program_copy = [&](const fs::path& program) {
        return stripped(program, scratch / "programs" / std::to_string(copies++));
    };
    contestants.push_back({"bare", {program_copy(fs::absolute(argv[i + 1])), picture.string()}, scratch, {}, {}});
    if (fs::path bare_xcb = here / "bare_xcb"; access(bare_xcb.c_str(), X_OK) == 0)
        contestants.push_back({"bare XCB", {program_copy(bare_xcb), picture.string()}, scratch, {}, {}});
    for (int k = i + 2; k < argc; ++k) {
        std::string arg = argv[k];
        std::size_t eq = arg.find('=');
        fs::path program = fs::absolute(eq == std::string::npos ? arg : arg.substr(eq + 1));
        std::string label = eq == std::string::npos ? program.filename().string() : arg.substr(0, eq);
        fs::path cwd = scratch / ("launcher" + std::to_string(k));
        fs::create_directories(cwd);
        std::ofstream(cwd / ini_name(program)) << "/bin/true\n";
        contestants.push_back({label, {program_copy(program)}, cwd, {}, {}});
    }
    for (const char* dir : {"/usr/bin", "/usr/local/bin"}) {
        fs::path feh = fs::path(dir) / "feh";
        if (access(feh.c_str(), X_OK) == 0) {
            fs::create_directories(scratch / "feh");
            std::ofstream(scratch / "feh" / "buttons") << "pan\nquit 1\n";
            contestants.push_back({"feh", {feh.string(), "--borderless", picture.string()}, scratch,
                                   {"XDG_CONFIG_HOME=" + scratch.string()}, {}});
            break;
        }
    }
    for (Contestant& c : contestants)
        for (const std::string& a : c.argv)
            if (fs::is_regular_file(a))
                c.files.insert(a);

    // Contestants start through spawn_fresh, beside this program, and then become our children.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    std::string spawner = (here / "spawn_fresh").string(), counter = (here / "reply_counter.so").string();
    if (access(spawner.c_str(), X_OK) != 0)
        fail("no " + spawner);
    if (access(counter.c_str(), R_OK) != 0)
        fail("no " + counter);

    Server server;
    server.start();
    Bench bench(server.name, reference, spawner, counter);
    std::vector<std::unique_ptr<DelayRelay>> relays;
    for (double ms : delays)
        relays.push_back(std::make_unique<DelayRelay>("/tmp/.X11-unix/X" + server.name.substr(1), ms,
                                                      std::atoi(server.name.c_str() + 1) + 1 +
                                                          static_cast<int>(relays.size())));

    // The ways a run reaches the server: local, one per relay, cold.
    struct Way {
        Mode mode;
        double relay_ms = 0;
    };
    std::vector<Way> ways;
    ways.push_back({{server.name, false, {}}, 0});
    for (std::size_t r = 0; r < relays.size(); ++r)
        ways.push_back({{relays[r]->display(), false, {}}, delays[r]});
    const std::size_t cold_way = ways.size();
    if (cold)
        ways.push_back({{server.name, true, {}}, 0});

    // Round 0 warms the caches up, finds each contestant's files and counts its waits.
    std::vector<std::vector<Run>> counted(ways.size(), std::vector<Run>(contestants.size()));
    std::vector<std::vector<std::vector<Run>>> runs(ways.size(),
                                                    std::vector<std::vector<Run>>(contestants.size()));
    for (int round = 0; round <= rounds; ++round) {
        for (std::size_t m = 0; m < ways.size(); ++m) {
            if (round == 0 && m == cold_way)
                continue;
            for (std::size_t c = 0; c < contestants.size(); ++c) {
                Mode mode = ways[m].mode;
                if (round == 0)
                    mode.reply_log = (scratch / "replies").string();
                Run r = bench.run(contestants[c], mode);
                if (round == 0) {
                    contestants[c].files.insert(r.mapped_files.begin(), r.mapped_files.end());
                    counted[m][c] = r;
                } else {
                    runs[m][c].push_back(r);
                }
            }
        }
        std::fprintf(stderr, "\rround %d/%d", round, rounds);
    }
    std::fprintf(stderr, "\n");
    relays.clear();

    struct Figures {
        std::vector<double> mapped, picture, gone, reaped, rss, states;
        int failed = 0, max_diff = 0;
    };
    std::vector<std::vector<Figures>> figures(ways.size(), std::vector<Figures>(contestants.size()));
    for (std::size_t m = 0; m < ways.size(); ++m)
        for (std::size_t c = 0; c < contestants.size(); ++c)
            for (const Run& r : runs[m][c]) {
                Figures& f = figures[m][c];
                if (!r.ok) {
                    ++f.failed;
                    continue;
                }
                f.mapped.push_back(r.mapped);
                f.picture.push_back(r.picture);
                f.gone.push_back(r.gone);
                f.reaped.push_back(r.reaped);
                f.rss.push_back(double(r.rss_kib));
                f.states.push_back(r.states);
                f.max_diff = std::max(f.max_diff, r.max_diff);
            }

    auto row = [&](const std::string& name, std::size_t m, auto member, const char* unit, int decimals,
                   bool ratio) {
        std::printf("| %s |", name.c_str());
        double bare = quantile(figures[m][0].*member, 0.5);
        for (std::size_t c = 0; c < contestants.size(); ++c)
            std::printf(" %s |", cell(figures[m][c].*member, bare, unit, decimals, ratio && c > 0).c_str());
        std::printf("\n");
    };
    std::printf("| figure (median, interquartile range, ratio to bare) |");
    for (const auto& c : contestants)
        std::printf(" %s |", c.label.c_str());
    std::printf("\n|---|");
    for (std::size_t c = 0; c < contestants.size(); ++c)
        std::printf("---|");
    std::printf("\n");
    row("exec → window mapped", 0, &Figures::mapped, "ms", 2, true);
    row("exec → picture on screen", 0, &Figures::picture, "ms", 2, true);
    row("click → splash gone from the screen", 0, &Figures::gone, "ms", 2, true);
    row("click → process reaped", 0, &Figures::reaped, "ms", 2, true);
    row("peak RSS", 0, &Figures::rss, "KiB", 0, true);
    row("states shown from map to picture", 0, &Figures::states, "", 0, false);
    std::printf("| largest channel difference from the reference picture |");
    for (const auto& f : figures[0])
        std::printf(" %d |", f.max_diff);
    std::printf("\n");
    auto waits_row = [&](const std::string& name, const std::vector<Run>& from) {
        std::printf("| %s |", name.c_str());
        for (const Run& r : from)
            if (r.waits < 0)
                std::printf(" – |");
            else
                std::printf(" %d (%d) |", r.waits, r.round_trips);
        std::printf("\n");
    };
    waits_row("replies waited for before the map (round trips among them; the set-up not counted)", counted[0]);
    std::printf("| libraries loaded |");
    for (const Run& r : counted[0])
        std::printf(" %d |", r.ok ? libraries(r.mapped_files) : 0);
    std::printf("\n");
    for (std::size_t m = 1; m < ways.size(); ++m) {
        if (m == cold_way)
            continue;
        char relay[64];
        std::snprintf(relay, sizeof relay, "%g ms relay", ways[m].relay_ms);
        row(std::string("exec → window mapped, ") + relay, m, &Figures::mapped, "ms", 1, true);
        row(std::string("exec → picture on screen, ") + relay, m, &Figures::picture, "ms", 1, true);
        waits_row(std::string("replies waited for before the map, ") + relay + " (round trips)", counted[m]);
    }
    if (cold) {
        row("exec → window mapped, cold", cold_way, &Figures::mapped, "ms", 2, true);
        row("exec → picture on screen, cold", cold_way, &Figures::picture, "ms", 2, true);
    }
    std::printf("| failed runs |");
    for (std::size_t c = 0; c < contestants.size(); ++c) {
        int failed = 0;
        for (std::size_t m = 0; m < ways.size(); ++m)
            failed += figures[m][c].failed;
        std::printf(" %d of %zu |", failed, std::size_t(rounds) * ways.size());
    }
    std::printf("\n");

    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    return 0;
}
