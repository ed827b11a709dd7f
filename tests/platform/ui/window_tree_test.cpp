// Creation, parent and child windows, destruction order, placement and thread rules.
#include "uitest.h"
#include "ui/testhooks.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

using namespace uitest;

namespace {

// Logs "<name>:<message>", with "!" when the window was no window while handling it.
struct TreeLog {
    std::vector<std::string> lines;

    // onCreate is the answer to WM_CREATE; -1 refuses the creation.
    WindowProcedure Procedure(std::string name, LRESULT onCreate = 0)
    {
        return [this, name, onCreate](HWND self, UINT message, WPARAM, LPARAM) -> LRESULT {
            const char* what = message == WM_CREATE ? "create" : message == WM_DESTROY ? "destroy"
                             : message == WM_NCDESTROY ? "ncdestroy" : nullptr;
            // The expected logs carry no "!", so a window is still a window while it handles
            // WM_DESTROY and WM_NCDESTROY.
            if (what)
                lines.push_back(name + ":" + what + (IsWindow(self) ? "" : "!"));
            return message == WM_CREATE ? onCreate : 0;
        };
    }
};

TEST(WindowTree, DestroyTellsParentsFirstAndFreesChildrenFirst)
{
    TreeLog log;
    HWND top = CreateWindow(log.Procedure("top"), 0, 0, 0, 100, 100);
    HWND a = CreateWindow(log.Procedure("a"), WS_CHILD, 0, 0, 10, 10, top, 1);
    HWND a1 = CreateWindow(log.Procedure("a1"), WS_CHILD, 0, 0, 5, 5, a, 2);
    HWND b = CreateWindow(log.Procedure("b"), WS_CHILD, 10, 0, 10, 10, top, 3);
    // A window made without parent has GetParent nullptr.
    EXPECT_EQ((std::vector<HWND>{GetParent(top), GetParent(a1), GetParent(b)}), (std::vector<HWND>{nullptr, a, top}));
    EXPECT_EQ(GetDlgCtrlID(b), 3u);

    // Drops the creation lines so only destruction order is compared.
    log.lines.clear();
    EXPECT_TRUE(DestroyWindow(top));
    // WM_DESTROY goes down from top depth first, WM_NCDESTROY comes up, and each child's subtree
    // is finished (a1 then a) before the next sibling b starts; top ends last.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"top:destroy", "a:destroy", "a1:destroy", "a1:ncdestroy",
                                                   "a:ncdestroy", "b:destroy", "b:ncdestroy", "top:ncdestroy"}));
    for (HWND hwnd : {top, a, a1, b})
        EXPECT_FALSE(IsWindow(hwnd));
}

TEST(WindowTree, CreateSeesItsParametersAndCanRefuse)
{
    HWND parent = CreateWindow(Quiet, 0, 0, 0, 50, 50);
    CREATESTRUCT seen;
    int token = 0;
    HWND child = CreateWindow([&](HWND, UINT message, WPARAM, LPARAM lParam) -> LRESULT {
        if (message == WM_CREATE)
            seen = *reinterpret_cast<CREATESTRUCT*>(lParam);
        return 0;
    }, WS_CHILD | WS_TABSTOP, 3, 4, 20, 10, parent, 17, &token);
    ASSERT_TRUE(child);
    EXPECT_EQ(seen.lpCreateParams, &token);
    EXPECT_EQ(seen.hwndParent, parent);
    EXPECT_EQ((std::vector<uintptr_t>{seen.id, seen.style}), (std::vector<uintptr_t>{17, WS_CHILD | WS_TABSTOP}));
    EXPECT_EQ((std::vector<int>{seen.x, seen.y, seen.cx, seen.cy}), (std::vector<int>{3, 4, 20, 10}));

    TreeLog log;
    // Refusing with -1 makes CreateWindow return null, yet the log shows the refused window still
    // gets WM_DESTROY and WM_NCDESTROY.
    EXPECT_FALSE(CreateWindow(log.Procedure("refused", -1), WS_CHILD | WS_VISIBLE, 0, 0, 5, 5, parent));
    auto logged = log.Procedure("self");
    EXPECT_FALSE(CreateWindow([&](HWND self, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        logged(self, message, wParam, lParam);
        // Destroying itself inside WM_CREATE also makes CreateWindow return null.
        if (message == WM_CREATE)
            DestroyWindow(self);
        return 0;
    }, 0, 0, 0, 5, 5));
    EXPECT_EQ(log.lines, (std::vector<std::string>{"refused:create", "refused:destroy", "refused:ncdestroy",
                                                   "self:create", "self:destroy", "self:ncdestroy"}));
    DestroyWindow(parent);
}

TEST(WindowTree, ShowHideAndMove)
{
    // Created without WS_VISIBLE, so its children cannot show yet.
    HWND top = CreateWindow(Quiet, 0, 100, 50, 200, 100);
    HWND shown = CreateWindow(Quiet, WS_CHILD | WS_VISIBLE, 10, 20, 30, 40, top);
    HWND hidden = CreateWindow(Quiet, WS_CHILD, 0, 0, 30, 40, top);
    EXPECT_FALSE(IsWindowVisible(shown)) << "its parent is not shown yet";
    // ShowWindow answers whether the window was visible before: top was hidden, hidden was hidden,
    // then shown.
    EXPECT_FALSE(ShowWindow(top, SW_SHOWNORMAL));
    EXPECT_TRUE(IsWindowVisible(shown));
    EXPECT_FALSE(IsWindowVisible(hidden)) << "a child without WS_VISIBLE stays hidden";
    EXPECT_FALSE(ShowWindow(hidden, SW_SHOW));
    EXPECT_TRUE(ShowWindow(hidden, SW_HIDE));
    EXPECT_FALSE(IsWindowVisible(hidden));

    // Returns the offset from top's window rect, the window size and the client size; equal sizes
    // mean the child has no frame.
    auto placed = [&](HWND hwnd) {
        RECT outer, inner, client;
        GetWindowRect(top, &outer);
        GetWindowRect(hwnd, &inner);
        GetClientRect(hwnd, &client);
        return std::vector<int>{inner.left - outer.left, inner.top - outer.top, inner.right - inner.left,
                                inner.bottom - inner.top, client.right, client.bottom};
    };
    EXPECT_EQ(placed(shown), (std::vector<int>{10, 20, 30, 40, 30, 40}));
    ASSERT_TRUE(MoveWindow(shown, 5, 6, 70, 8));
    EXPECT_EQ(placed(shown), (std::vector<int>{5, 6, 70, 8, 70, 8}));
    // Negative sizes are clamped to 0.
    ASSERT_TRUE(MoveWindow(shown, 1, 2, -5, -1));
    EXPECT_EQ(placed(shown), (std::vector<int>{1, 2, 0, 0, 0, 0}));
    DestroyWindow(top);
}

// A window without parent keeps its client area within the sizes its procedure gives when it
// is created and at each move, also as it gives them then; a child is not asked.
TEST(WindowTree, AWindowWithoutParentStaysWithinTheSizesItsProcedureAllows)
{
    // Captured by reference, so the procedure hands out the current values whenever it is asked.
    POINT least{120, 80}, most{300, 200};
    int childAsked = 0;
    HWND top = CreateWindow([&](HWND, UINT message, WPARAM, LPARAM lParam) -> LRESULT {
        if (message == WM_GETMINMAXINFO) {
            auto* sizes = reinterpret_cast<MINMAXINFO*>(lParam);
            sizes->ptMinTrackSize = least;
            sizes->ptMaxTrackSize = most;
        }
        return 0;
    }, WS_VISIBLE, 0, 0, 50, 50);
    HWND child = CreateWindow([&](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
        childAsked += message == WM_GETMINMAXINFO;
        return 0;
    }, WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, top);
    const auto size = [](HWND hwnd) {
        RECT client{};
        GetClientRect(hwnd, &client);
        return std::pair(client.right, client.bottom);
    };
    // The 50x50 asked at creation is raised to the minimum 120x80.
    EXPECT_EQ(size(top), std::pair(120, 80)) << "created smaller";
    const struct {
        int width, height;
        std::pair<int, int> client;
    } moves[] = {{500, 500, {300, 200}}, {200, 100, {200, 100}}, {10, 150, {120, 150}}};
    for (const auto& m : moves) {
        ASSERT_TRUE(MoveWindow(top, 0, 0, m.width, m.height));
        EXPECT_EQ(size(top), m.client) << m.width << " x " << m.height;
    }
    least = {250, 160};
    most = {1000, 1000};
    // With the limits now 250x160 to 1000x1000, the same 200x100 is raised to 250x160.
    ASSERT_TRUE(MoveWindow(top, 0, 0, 200, 100));
    EXPECT_EQ(size(top), std::pair(250, 160)) << "the sizes as the procedure gives them now";
    ASSERT_TRUE(MoveWindow(child, 0, 0, 1, 1));
    EXPECT_EQ(size(child), std::pair(1, 1));
    // The child was created and moved without being asked for sizes.
    EXPECT_EQ(childAsked, 0);
    DestroyWindow(top);
}

// The window whose procedure runs, or its parent, dies inside that procedure (sanitizer build).
TEST(WindowTree, AProcedureMayDestroyItsOwnWindowOrItsParent)
{
    for (const bool parentToo : {false, true}) {
        HWND top = CreateWindow(Quiet, WS_VISIBLE, 0, 0, 50, 50);
        HWND child = CreateWindow([parentToo](HWND self, UINT message, WPARAM, LPARAM) -> LRESULT {
            // DestroyWindow's true becomes the answer 1.
            return message == kTestMessage && DestroyWindow(parentToo ? GetParent(self) : self);
        }, WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, top);
        // The send returns the procedure's 1 even though the procedure's window died during the
        // call.
        EXPECT_EQ(SendMessage(child, kTestMessage, 0, 0), 1);
        EXPECT_FALSE(IsWindow(child));
        // Destroying the parent also destroys the child.
        EXPECT_EQ(IsWindow(top), !parentToo);
        DestroyWindow(top);
    }
}

// Destroyed inside its own paint, timer, click or key: the widget still runs its event
// handler when the procedure returns, so it is deleted only after that (AddressSanitizer
// sees any use of it freed), and nothing more reaches the procedure.
TEST(WindowTree, AWindowDestroyedInItsOwnEventHandlerOutlivesTheHandler)
{
    const struct {
        UINT message;
        std::function<void(HWND)> deliver;
    } cases[] = {
        {WM_PAINT, [](HWND hwnd) { InvalidateRect(hwnd, nullptr, true); }},
        {WM_TIMER, [](HWND hwnd) { SetTimer(hwnd, 1, 1); }},
        {WM_LBUTTONUP, [](HWND hwnd) {
             // A button-up alone would not be a click, so the press comes first.
             SimulateMouse(hwnd, WM_LBUTTONDOWN, 5, 5, MK_LBUTTON);
             SimulateMouse(hwnd, WM_LBUTTONUP, 5, 5, 0);
         }},
        {WM_KEYDOWN, [](HWND hwnd) { SimulateKey(hwnd, VK_RETURN, true); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        int after = 0;
        bool destroyed = false;
        HWND top = CreateWindow([&](HWND self, UINT message, WPARAM, LPARAM) -> LRESULT {
            // Counts every call that arrives after the window destroyed itself.
            after += destroyed;
            if (message == WM_PAINT) {
                // Painting validates the window, so WM_PAINT is not repeated.
                PAINTSTRUCT paint;
                BeginPaint(self, &paint);
                EndPaint(self, &paint);
            }
            if (message == c.message && !destroyed) {
                DestroyWindow(self);
                destroyed = true;
            }
            return 0;
        }, WS_VISIBLE, 0, 0, 50, 50);
        ASSERT_TRUE(top);
        // Lets the first show and paint run; in the paint case the window is destroyed here and
        // deliver acts on a dead handle.
        PumpMessagesUntil([&] { return destroyed; }, 50);  // shown (the paint case ends here)
        c.deliver(top);
        EXPECT_TRUE(PumpMessagesUntil([&] { return destroyed; }, kBoundMs));
        EXPECT_FALSE(IsWindow(top));
        // Anything still queued for the window is delivered or dropped before after is checked.
        EXPECT_TRUE(Drain());
        EXPECT_EQ(after, 0) << "messages after the window was destroyed";
    }
}

TEST(WindowTree, OtherThreadsMayOnlyAskAndPost)
{
    HWND top = CreateWindow(Quiet, 0, 0, 0, 10, 10);
    HWND child = CreateWindow(Quiet, WS_CHILD, 0, 0, 5, 5, top, 4);
    const std::pair<const char*, std::function<bool()>> cases[] = {
        {"CreateWindow fails", [&] { return !CreateWindow(Quiet, 0, 0, 0, 1, 1); }},
        {"DestroyWindow fails", [&] { return !DestroyWindow(child); }},
        {"SetTimer fails", [&] { return SetTimer(child, 1, 10) == 0; }},
        {"MoveWindow fails", [&] { return !MoveWindow(child, 0, 0, 1, 1); }},
        {"asking works", [&] { return IsWindow(child) && GetParent(child) == top && GetDlgCtrlID(child) == 4; }},
        {"posting works", [&] { return PostMessage(child, kTestMessage, 0, 0); }},
    };
    for (const auto& [what, holds] : cases) {
        bool held = false;
        // Each check runs on a fresh thread, joined before the result is read.
        std::thread other([&, &ask = holds] { held = ask(); });
        other.join();
        EXPECT_TRUE(held) << what;
    }
    // The refused DestroyWindow from the other thread left the child alive.
    EXPECT_TRUE(IsWindow(child));
    DestroyWindow(top);
}

}  // namespace

TEST(WindowTree, APersonClosingAWindowAsksItsProcedure)
{
    // The default answer destroys the window; a procedure that answers itself keeps it; a child
    // window cannot be closed by the window manager.
    HWND byDefault = CreateWindow(DefWindowProc, WS_VISIBLE, 0, 0, 50, 50);
    // Answering 0 to every message, including the close request, keeps the window.
    HWND keeps = CreateWindow([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; }, WS_VISIBLE, 0, 0, 50, 50);
    HWND child = CreateWindow(DefWindowProc, WS_CHILD | WS_VISIBLE, 0, 0, 5, 5, keeps, 1);
    // SimulateClose answers true for both top-level windows, whether or not they end, and false
    // for the child.
    EXPECT_TRUE(SimulateClose(byDefault));
    EXPECT_TRUE(SimulateClose(keeps));
    EXPECT_FALSE(SimulateClose(child));
    EXPECT_EQ((std::vector<bool>{IsWindow(byDefault), IsWindow(keeps), IsWindow(child)}),
              (std::vector<bool>{false, true, true}));
    // Destroying keeps also destroys its child.
    DestroyWindow(keeps);
}
