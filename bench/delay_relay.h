// A stand-in for a remote X link: a TCP relay on 127.0.0.1 that passes every connection on to
// a local X server's socket, holding each direction's bytes back by a fixed delay.
#pragma once

#include <atomic>
#include <string>
#include <thread>

class DelayRelay {
public:
    // Listens on 127.0.0.1 at the port of the first free display number from `first`; bytes
    // reach the server at `server_socket` (a Unix socket) and come back each `delay_ms` late.
    DelayRelay(const std::string& server_socket, double delay_ms, int first);
    ~DelayRelay();
    DelayRelay(const DelayRelay&) = delete;
    DelayRelay& operator=(const DelayRelay&) = delete;

    // The DISPLAY that goes through the relay: "127.0.0.1:N".
    const std::string& display() const { return display_; }

private:
    void serve();

    std::string server_socket_, display_;
    double delay_ms_;
    int listener_ = -1;
    int stop_[2] = {-1, -1};
    std::thread thread_;
};
