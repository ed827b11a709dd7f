// Posted and sent messages, dead handles, timers and failing procedures.
#include "uitest.h"

#include "ui/testhooks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

using namespace uitest;

namespace {

TEST(WindowMessages, PostsArriveInOrderOnTheUiThread)
{
    constexpr int kSenders = 6;
    constexpr intptr_t kPerSender = 3000;
    constexpr WPARAM kSelf = kSenders;  // the window's own posts, made while it handles one
    // Each of the 6 senders posts sequence numbers 0 to 2999, 18000 in all, and each sender's 30
    // multiples of 100 (0, 100, … 2900) make the window post once to itself, 180 more, so the pump
    // waits for 18180.
    constexpr int kExpected = kSenders * kPerSender + kSenders * kPerSender / 100;
    // One slot per sender plus slot kSelf for the window's own posts, starting at -1 so that each
    // stream's first expected number is 0.
    std::vector<intptr_t> last(kSenders + 1, -1);
    intptr_t selfPosts = 0;
    int received = 0, outOfOrder = 0, offThread = 0;
    const auto uiThread = std::this_thread::get_id();
    HWND hwnd = CreateWindow([&](HWND self, UINT message, WPARAM sender, LPARAM seq) -> LRESULT {
        if (message != kTestMessage)
            return 0;
        offThread += std::this_thread::get_id() != uiThread;
        // Order is checked only within each sender's stream, since posts from different threads
        // interleave freely; any gap or swap in one stream counts.
        outOfOrder += seq != last[sender] + 1;
        last[sender] = seq;
        ++received;
        // Posting from inside the procedure, while the pump delivers, must join the queue like any
        // other post and keep its own numbering.
        if (sender != kSelf && seq % 100 == 0)
            PostMessage(self, kTestMessage, kSelf, selfPosts++);
        return 0;
    }, 0, 0, 0, 10, 10);
    // Counted atomically because every sender thread adds to it.
    std::atomic<int> failedPosts = 0;
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s) {
        senders.emplace_back([&, s] {
            for (intptr_t i = 0; i < kPerSender; ++i)
                failedPosts += !PostMessage(hwnd, kTestMessage, static_cast<WPARAM>(s), i);
        });
    }
    // received, last and the counters are written only inside the procedure, and offThread checks
    // that it runs on this thread, which also evaluates the condition.
    EXPECT_TRUE(PumpMessagesUntil([&] { return received == kExpected; }, kBoundMs));
    for (auto& t : senders)
        t.join();
    EXPECT_EQ(failedPosts, 0);
    EXPECT_EQ(outOfOrder, 0);
    EXPECT_EQ(offThread, 0);
    DestroyWindow(hwnd);
}

TEST(WindowMessages, DeadHandleRefusesEverythingAndReceivesNothing)
{
    MessageLog log;
    HWND hwnd = CreateWindow(log.Procedure(), 0, 0, 0, 10, 10);
    // The post that is still queued when the window dies must never reach the procedure; the Drain
    // below proves it.
    ASSERT_TRUE(PostMessage(hwnd, kTestMessage, 0, 0));  // still queued when the window dies
    ASSERT_TRUE(DestroyWindow(hwnd));
    // Covers what creation and destruction delivered; nothing may be added after this.
    const size_t seen = log.entries.size();
    RECT rect;
    // Each check returns true when the call is refused on the dead handle; the name labels a
    // failure.
    const std::pair<const char*, std::function<bool()>> refusals[] = {
        {"IsWindow", [&] { return !IsWindow(hwnd); }},
        {"PostMessage", [&] { return !PostMessage(hwnd, kTestMessage, 0, 0); }},
        {"SendMessage", [&] { return SendMessage(hwnd, kTestMessage, 0, 0) == 0; }},
        {"SendMessage from a thread", [&] { return SendFromAnotherThread(hwnd, kTestMessage, 0, 0) == 0; }},
        {"SetTimer", [&] { return SetTimer(hwnd, 1, 10) == 0; }},
        {"DestroyWindow", [&] { return !DestroyWindow(hwnd); }},
        {"ShowWindow", [&] { return !ShowWindow(hwnd, SW_SHOW); }},
        {"GetClientRect", [&] { return !GetClientRect(hwnd, &rect); }},
        {"CreateWindow as parent", [&] { return !CreateWindow(Quiet, WS_CHILD, 0, 0, 1, 1, hwnd); }},
    };
    for (const auto& [what, refused] : refusals)
        EXPECT_TRUE(refused()) << what;
    EXPECT_TRUE(Drain());
    EXPECT_EQ(log.entries.size(), seen);
}

// The owner object dies on WM_NCDESTROY, as a window class that deletes itself then; a
// message delivered later would touch freed memory (sanitizer build).
TEST(WindowMessages, WindowDestroyedWhilePostsAreInFlightReceivesNone)
{
    // Rounds repeat the race between a burst of posts and destruction, which may fall differently
    // each time.
    for (int round = 0; round < 20; ++round) {
        auto* owner = new int(0);
        bool dead = false;
        int afterDeath = 0;
        // The pointer is captured by value, so after the delete on WM_NCDESTROY any further
        // non-destroy message would increment freed memory.
        HWND hwnd = CreateWindow([&, owner](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
            if (dead)
                ++afterDeath;
            else if (message == WM_NCDESTROY)
                dead = true, delete owner;
            else
                ++*owner;
            return 0;
        }, 0, 0, 0, 1, 1);
        std::atomic<bool> stop = false;
        std::atomic<int> posted = 0;
        std::vector<std::thread> senders;
        for (int s = 0; s < 4; ++s)
            senders.emplace_back([&] {
                // A sender stops when told to or when PostMessage refuses the dead handle.
                while (!stop && PostMessage(hwnd, kTestMessage, 0, 0))
                    ++posted;
            });
        // More than 200 accepted posts ensures many are still queued when the window is destroyed.
        EXPECT_TRUE(PumpMessagesUntil([&] { return posted > 200; }, kBoundMs));
        EXPECT_TRUE(DestroyWindow(hwnd));
        // Set only after DestroyWindow, so posts keep racing with destruction until then.
        stop = true;
        for (auto& t : senders)
            t.join();
        // Delivers everything queued before; none of it may reach the procedure after
        // WM_NCDESTROY.
        EXPECT_TRUE(Drain());
        EXPECT_TRUE(dead);
        EXPECT_EQ(afterDeath, 0);
    }
}

TEST(WindowMessages, SendFromOtherThreadsReturnsTheProcedureResult)
{
    const auto uiThread = std::this_thread::get_id();
    HWND hwnd = CreateWindow([&](HWND, UINT, WPARAM wParam, LPARAM lParam) -> LRESULT {
        // Off the UI thread it answers -1, which never matches; e.g. sender 3 with i = 7 sends
        // lParam -7 and expects 3000 - 7 = 2993.
        return std::this_thread::get_id() == uiThread ? static_cast<LRESULT>(wParam) * 1000 + lParam : -1;
    }, 0, 0, 0, 1, 1);
    constexpr int kSenders = 4;
    std::atomic<int> wrong = 0, done = 0;
    std::vector<std::thread> senders;
    for (int s = 1; s <= kSenders; ++s)
        senders.emplace_back([&, s] {
            for (int i = 0; i < 200; ++i)
                wrong += SendMessage(hwnd, kTestMessage, static_cast<WPARAM>(s), -i) != s * 1000 - i;
            ++done;
            // The pump sleeps until an event, so without this wake it would not re-check done
            // after the last sender finishes.
            WakeMessagePump();
        });
    EXPECT_TRUE(PumpMessagesUntil([&] { return done == kSenders; }, kBoundMs));
    for (auto& t : senders)
        t.join();
    EXPECT_EQ(wrong, 0);
    // Sent from the UI thread itself, the procedure runs directly: 2 * 1000 + 5.
    EXPECT_EQ(SendMessage(hwnd, kTestMessage, 2, 5), 2005) << "same thread";
    DestroyWindow(hwnd);
}

// As a program that leaves its loop and destroys its window before joining a worker that
// has just sent to it: the UI thread takes no message in between, the sender still returns.
TEST(WindowMessages, SendToAWindowThatDiesBeforeDeliveryReturnsZero)
{
    MessageLog log;
    HWND target = CreateWindow(log.Procedure([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 42; }), 0, 0, 0, 1, 1);
    std::atomic<LRESULT> result = -1;
    std::thread sender([&] { result = SendMessage(target, kTestMessage, 0, 0); });
    // One deadline bounds both waits below.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoundMs);
    // This thread never pumps, so the send stays pending on the target until the window dies.
    while (PendingSends(target) == 0 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::yield();
    ASSERT_EQ(PendingSends(target), 1u);
    // Destroyed with the call still pending; the sender must get 0, not the 42 the procedure would
    // return.
    DestroyWindow(target);
    while (result == -1 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::yield();
    EXPECT_EQ(result, 0) << "the sender still waits";
    sender.join();
    EXPECT_TRUE(Drain());
    // The log would record the call had the procedure run for it after destruction.
    EXPECT_EQ(log.Count(target, kTestMessage, 0), 0u) << "the dead window's call ran late";
}

TEST(WindowTimers, TickUntilKilledAndEndWithTheirWindow)
{
    MessageLog log;
    HWND hwnd = CreateWindow(log.Procedure([&](HWND self, UINT message, WPARAM id, LPARAM) -> LRESULT {
        // The log appends an entry before calling the reaction, so a count of 3 means this is the
        // third tick of timer 7.
        if (message == WM_TIMER && id == 7 && log.Count(self, WM_TIMER, 7) == 3) {
            EXPECT_TRUE(KillTimer(self, 7));
        }
        return 0;
    }), 0, 0, 0, 1, 1);
    HWND other = CreateWindow(log.Procedure(), 0, 0, 0, 1, 1);
    // SetTimer answers with the id it was given.
    EXPECT_EQ(SetTimer(hwnd, 7, 10), 7u);
    EXPECT_EQ(SetTimer(hwnd, 0, 10), 0u) << "ids are nonzero";
    EXPECT_TRUE(PumpMessagesUntil([&] { return log.Count(hwnd, WM_TIMER, 7) == 3; }, kBoundMs));
    // Timer 7 was already killed inside its third tick, so a second kill fails.
    EXPECT_FALSE(KillTimer(hwnd, 7));
    EXPECT_EQ(SetTimer(hwnd, 9, 10), 9u);
    EXPECT_TRUE(PumpMessagesUntil([&] { return log.Count(hwnd, WM_TIMER, 9) == 2; }, kBoundMs));
    DestroyWindow(hwnd);  // ends timer 9

    // Timers of the same period on another window: had 7 or 9 survived, they would tick along.
    EXPECT_EQ(SetTimer(other, 8, 10), 8u);
    // Five ticks of timer 8 give any surviving timer 7 or 9 time to add ticks.
    EXPECT_TRUE(PumpMessagesUntil([&] { return log.Count(other, WM_TIMER, 8) == 5; }, kBoundMs));
    EXPECT_EQ(log.Count(hwnd, WM_TIMER, 7), 3u);
    EXPECT_EQ(log.Count(hwnd, WM_TIMER, 9), 2u);
    for (const auto& r : log.entries)
        EXPECT_TRUE(r.message != WM_TIMER || r.lParam == 0);
    DestroyWindow(other);
}

TEST(WindowProcedures, AFailingProcedureNeverEndsTheProcess)
{
    const std::pair<const char*, std::function<void()>> raisers[] = {
        {"std::exception", [] { throw std::runtime_error("broken"); }},
        {"int", [] { throw 3; }},
    };
    for (const auto& [what, raise] : raisers) {
        SCOPED_TRACE(what);
        int calls = 0;
        // The raiser is captured by reference under the name fail.
        HWND hwnd = CreateWindow([&, &fail = raise](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
            ++calls;
            fail();
            return 5;
        }, 0, 0, 0, 1, 1);
        // WM_CREATE also throws, and creation still succeeds because the failure answers 0, not
        // -1.
        ASSERT_TRUE(IsWindow(hwnd)) << "a failing WM_CREATE answers 0";
        EXPECT_EQ(SendMessage(hwnd, kTestMessage, 0, 0), 0);
        EXPECT_EQ(SendFromAnotherThread(hwnd, kTestMessage, 0, 0), 0);
        // Counts creation and the two sends so far.
        const int before = calls;
        PostMessage(hwnd, kTestMessage, 0, 0);
        PostMessage(hwnd, kTestMessage, 0, 0);
        SetTimer(hwnd, 1, 10);
        // Needs the two posts and at least two further calls, such as timer ticks, after the
        // procedure has thrown many times.
        EXPECT_TRUE(PumpMessagesUntil([&] { return calls >= before + 4; }, kBoundMs)) << "posts and ticks go on";
        EXPECT_TRUE(DestroyWindow(hwnd));
    }
}

}  // namespace
