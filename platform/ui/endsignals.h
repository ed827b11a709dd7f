// SIGTERM and SIGINT as a quit request (PostQuitMessage(0)), as closing the main window would
// be: seen whether or not a window exists, whatever the UI thread is waiting in.
#pragma once

#include <atomic>
#include <csignal>
#include <thread>

namespace zem {

// Make it before any other thread: every thread then inherits the blocked signals and only
// its own thread takes them (children started later get a clean mask).
class EndSignalWatch {
public:
    EndSignalWatch();
    ~EndSignalWatch();
    EndSignalWatch(const EndSignalWatch&) = delete;
    EndSignalWatch& operator=(const EndSignalWatch&) = delete;

private:
    sigset_t signals_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace zem
