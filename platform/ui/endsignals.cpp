/*
 * The constructing thread blocks SIGTERM and SIGINT, and a watcher thread takes each one with
 * sigwait as PostQuitMessage(0); the destructor sets stopping_, then sends SIGTERM to wake the
 * watcher before joining it.
 */
#include "ui/endsignals.h"

#include "ui/application.h"

#include <pthread.h>

namespace zem {

EndSignalWatch::EndSignalWatch()
{
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGTERM);
    sigaddset(&signals_, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
    thread_ = std::thread([this] {
        for (;;) {
            int received = 0;
            sigwait(&signals_, &received);
            if (stopping_)
                return;
            PostQuitMessage(0);
        }
    });
}

EndSignalWatch::~EndSignalWatch()
{
    stopping_ = true;
    pthread_kill(thread_.native_handle(), SIGTERM);
    thread_.join();
}

}  // namespace zem
