// The event loop: quit requests and the bounded pump.
#include "uitest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace uitest;

namespace {

TEST(Application, QuitEndsTheLoopAfterEarlierPosts)
{
    MessageLog log;
    HWND hwnd = CreateWindow(log.Procedure(), 0, 0, 0, 1, 1);
    std::thread worker([hwnd] {
        for (int i = 0; i < 100; ++i)
            PostMessage(hwnd, kTestMessage, 0, 0);
        PostQuitMessage(9);
    });
    EXPECT_EQ(RunMessageLoop(), 9);
    worker.join();
    EXPECT_EQ(log.Count(hwnd, kTestMessage, 0), 100u);

    PostQuitMessage(4);
    EXPECT_TRUE(Drain());  // delivered while no loop runs: the next loop ends at once
    EXPECT_EQ(RunMessageLoop(), 4);
    DestroyWindow(hwnd);
}

TEST(Application, PumpEndsAtItsBoundOrWhenAnotherThreadSatisfiesIt)
{
    EXPECT_FALSE(PumpMessagesUntil([] { return false; }, 30));
    EXPECT_FALSE(PumpMessagesUntil([]() -> bool { throw 1; }, 30)) << "a failing condition is not met";
    std::atomic<bool> flag = false;
    std::thread setter([&] {
        flag = true;
        WakeMessagePump();  // the pump sleeps until an event
    });
    EXPECT_TRUE(PumpMessagesUntil([&] { return flag.load(); }, kBoundMs));
    setter.join();
}

// A quit that comes while a procedure waits (a page's script in host.wait) ends the wait and
// then the loop outside it, with the quit's exit code; the same for a quit that came first.
TEST(Application, QuitEndsAWaitAndThenTheLoopOutsideIt)
{
    std::vector<PumpEnd> ends;
    HWND hwnd = CreateWindow([&](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message == kTestMessage)
            ends.push_back(PumpMessages([] { return false; }, kBoundMs));
        return 0;
    }, 0, 0, 0, 1, 1);
    PostMessage(hwnd, kTestMessage, 0, 0);
    PostQuitMessage(3);
    EXPECT_EQ(RunMessageLoop(), 3);
    PostQuitMessage(5);
    EXPECT_TRUE(Drain());  // no loop runs: the quit waits for the next one
    SendMessage(hwnd, kTestMessage, 0, 0);
    EXPECT_EQ(RunMessageLoop(), 5);
    EXPECT_EQ(ends, (std::vector<PumpEnd>{PumpEnd::Quit, PumpEnd::Quit}));
    DestroyWindow(hwnd);
}

}  // namespace
