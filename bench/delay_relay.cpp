#include "delay_relay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

double now_ms()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Bytes read from one side, to be written to the other once their time has come.
struct Chunk {
    double due;
    std::string bytes;
    std::size_t written = 0;
};

struct Direction {
    int from = -1, to = -1;
    std::deque<Chunk> queue;
    bool ended = false;  // `from` has closed
};

struct Link {
    Direction up, down;  // client -> server, server -> client
    bool closed() const
    {
        return (up.ended && up.queue.empty()) || (down.ended && down.queue.empty());
    }
    ~Link()
    {
        close(up.from);
        close(up.to);
    }
};

int connect_server(const std::string& path)
{
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

DelayRelay::DelayRelay(const std::string& server_socket, double delay_ms, int first)
    : server_socket_(server_socket), delay_ms_(delay_ms)
{
    for (int number = first; number < first + 100 && listener_ < 0; ++number) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(6000 + number));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // never reachable from elsewhere
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd, 16) == 0) {
            listener_ = fd;
            display_ = "127.0.0.1:" + std::to_string(number);
        } else {
            close(fd);
        }
    }
    if (listener_ < 0)
        throw std::runtime_error("no free port on 127.0.0.1 for the relay");
    if (pipe2(stop_, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    thread_ = std::thread([this] { serve(); });
}

DelayRelay::~DelayRelay()
{
    if (write(stop_[1], "x", 1) != 1)
        std::terminate();
    thread_.join();
    close(stop_[0]);
    close(stop_[1]);
    close(listener_);
}

// One thread for every connection: a poll over the listener, each side's readability and,
// for the chunks that are due, writability; its time-out is the next chunk's due time.
void DelayRelay::serve()
{
    std::vector<std::unique_ptr<Link>> links;
    for (;;) {
        std::vector<pollfd> fds = {{stop_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        std::vector<Direction*> owners = {nullptr, nullptr};
        const double now = now_ms();
        double next_due = -1;
        for (auto& link : links)
            for (Direction* d : {&link->up, &link->down}) {
                short want = d->ended ? 0 : POLLIN;
                if (!d->queue.empty()) {
                    if (d->queue.front().due <= now)
                        want |= POLLOUT;
                    else if (next_due < 0 || d->queue.front().due < next_due)
                        next_due = d->queue.front().due;
                }
                // Reading and writing go to different descriptors: two entries.
                fds.push_back({d->from, static_cast<short>(want & POLLIN), 0});
                owners.push_back(d);
                fds.push_back({d->to, static_cast<short>(want & POLLOUT), 0});
                owners.push_back(d);
            }
        int timeout = next_due < 0 ? -1 : std::max(0, static_cast<int>(next_due - now + 0.999));
        if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR)
            return;
        if (fds[0].revents)
            return;
        if (fds[1].revents & POLLIN) {
            int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            int server = client >= 0 ? connect_server(server_socket_) : -1;
            if (server >= 0) {
                int on = 1;
                setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                set_nonblocking(client);
                set_nonblocking(server);
                auto link = std::make_unique<Link>();
                link->up.from = link->down.to = client;
                link->up.to = link->down.from = server;
                links.push_back(std::move(link));
            } else if (client >= 0) {
                close(client);
            }
        }
        for (std::size_t i = 2; i < fds.size(); ++i) {
            Direction* d = owners[i];
            if (!fds[i].revents)
                continue;
            if (fds[i].fd == d->from && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                char buffer[65536];
                ssize_t n = read(d->from, buffer, sizeof buffer);
                if (n > 0)
                    d->queue.push_back({now_ms() + delay_ms_, std::string(buffer, n)});
                else if (n == 0 || (errno != EAGAIN && errno != EINTR))
                    d->ended = true;
            } else if (fds[i].fd == d->to && (fds[i].revents & POLLOUT)) {
                while (!d->queue.empty() && d->queue.front().due <= now_ms()) {
                    Chunk& c = d->queue.front();
                    ssize_t n = write(d->to, c.bytes.data() + c.written, c.bytes.size() - c.written);
                    if (n <= 0) {
                        if (errno != EAGAIN && errno != EINTR)
                            d->queue.clear(), d->ended = true;
                        break;
                    }
                    c.written += n;
                    if (c.written == c.bytes.size())
                        d->queue.pop_front();
                }
            } else if (fds[i].revents & (POLLHUP | POLLERR)) {
                d->queue.clear();
                d->ended = true;
            }
        }
        links.erase(std::remove_if(links.begin(), links.end(), [](const auto& l) { return l->closed(); }),
                    links.end());
    }
}
