// Top-level windows closed as a person closes them: the window manager's close and Alt+F4. Each
// program ends through it, with its own end steps.
#include "../QMFPlayer/qmfplay/qmftestfile.h"
#include "process/childprocess.h"
#include "support/runprogram.h"
#include "support/scratch.h"
#include "support/x11eventlog.h"
#include "support/x11session.h"

#include <chrono>
#include <csignal>
#include <functional>
#include <sstream>
#include <filesystem>
#include <thread>
#include <vector>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using zem::ChildProcess;

constexpr int kEndMs = 30000;
const std::string kBin = fs::path(QMXPLAY).parent_path();

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Closes the window one of the two ways a person does.
void CloseAsAPerson(const zemtest::X11Session& x, zemtest::X11Session::Window window, bool altF4)
{
    if (altF4) {
        ASSERT_TRUE(x.Activate(window)) << x.Describe(window);
        ASSERT_TRUE(x.Key("alt+F4")) << x.Describe(window);
    } else {
        ASSERT_TRUE(x.Close(window)) << x.Describe(window);
    }
}

// Waits for the program's end: 0 when it exited by itself with code 0. A failure says what
// the program wrote and, when it did not end, what became of its window and which key and
// focus events reached it since the log started.
void ExpectEndsWithZero(ChildProcess& program, const zemtest::X11Session& x, zemtest::X11Session::Window window,
                        zemtest::X11EventLog& events)
{
    // Looked at before the wait, which kills a program that does not end.
    const bool ended = zemtest::WaitUntil([&] {
        const std::string stat = zemtest::ReadFile("/proc/" + std::to_string(program.Pid()) + "/stat");
        const size_t end = stat.rfind(')');
        return end == std::string::npos || stat.compare(end, 4, ") Z ") == 0;
    }, kEndMs);
    const std::string seen = ended ? "" : "\nstill running after " + std::to_string(kEndMs) + " ms; " +
                                              x.Describe(window) + "events of the window:\n" + events.Text();
    std::string output;
    const ChildProcess::Outcome outcome = program.Wait(ended ? kEndMs : 0, zem::WakeEvent(), output);
    EXPECT_EQ(outcome, ChildProcess::Outcome::Exited) << "output:\n" << output << seen;
    EXPECT_EQ(program.ExitCode(), 0) << "output:\n" << output;
}

TEST(X11Closing, KelframedemoEndsWhenItsWindowIsClosed)
{
    zemtest::X11Session x;
    ZEM_REQUIRE_X11(x);
    for (const bool altF4 : {false, true}) {
        SCOPED_TRACE(altF4 ? "Alt+F4" : "the window manager's close");
        ChildProcess demo;
        const std::string picture = zemtest::NewFolder("demo") + "/demo.png";
        ASSERT_TRUE(demo.Start({Quoted(KELFRAMEDEMO) + " --stay " + Quoted(picture), "", true}));
        // Its own window: the last run's can still be on the server for a moment.
        const auto window = x.FindWindow("^kelframedemo$", 15000, demo.Pid());
        ASSERT_NE(window, 0u);
        // Painted through the window system, and placed with its title bar on the screen.
        EXPECT_TRUE(zemtest::WaitUntil([&] {
            const QImage image = x.Grab(window);
            return !image.isNull() && (image.pixel(5, 5) & 0xFFFFFF) == 0x000060u;
        })) << x.Describe(window);
        const QRect client = x.Geometry(window);
        EXPECT_GT(client.top(), 100) << "the frame, not the client area, at 100, 100; " << x.Describe(window);
        EXPECT_EQ(client.size(), QSize(400, 200));
        // Made bigger, the frame fills it: the title to its new right end, the border strip beside it.
        ASSERT_EQ(x.Run({"xdotool", "windowsize", std::to_string(window), "520", "260"}).exitCode, 0);
        EXPECT_TRUE(zemtest::WaitUntil([&] {
            const QImage image = x.Grab(window);
            return image.width() == 520 && image.height() == 260 && (image.pixel(510, 5) & 0xFFFFFF) == 0x000060u &&
                   (image.pixel(517, 130) & 0xFFFFFF) == 0xA0A0A0u;
        })) << x.Describe(window);
        zemtest::X11EventLog events(x.Display(), window);
        CloseAsAPerson(x, window, altF4);
        ExpectEndsWithZero(demo, x, window, events);
    }
}

// qmxplay shows the call in the browser (controlhost with the call viewer); closing the viewer
// ends qmxplay after its end steps: the registration undone, the temporary folder gone.
TEST(X11Closing, QmxplayEndsWithItsViewerAndCleansUp)
{
    zemtest::X11Session x;
    ZEM_REQUIRE_X11(x);
    const std::string tmp = zemtest::NewFolder("tmp");
    const std::string call = zemtest::NewFolder("calls") + "/Call 4711.qmf";
    const std::string reg = zemtest::NewFolder("reg") + "/browser.reg";
    ASSERT_EQ(zemtest::RunProgram(kBin + "/makecallfile", {call}).exitCode, 0);
    zemtest::WriteFile(reg, "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App "
                            "Paths\\iexplore.exe]\r\n@=\"" + kBin + "/controlhost\"\r\n");
    ASSERT_EQ(zemtest::RunProgram(kBin + "/regedit.exe", {"/s", reg}).exitCode, 0);
    setenv("TMP", tmp.c_str(), 1);
    setenv("ZEM_AUDIO", "null", 1);
    unsetenv("ZEM_CONTROLHOST_CLOSE_MS");

    for (const bool altF4 : {false, true}) {
        SCOPED_TRACE(altF4 ? "Alt+F4" : "the window manager's close");
        ChildProcess player;
        ASSERT_TRUE(player.Start({Quoted(QMXPLAY) + " " + Quoted(call), "", true}));
        const auto viewer = x.FindWindow("^Call Viewer$", kEndMs);
        ASSERT_NE(viewer, 0u);
        EXPECT_FALSE(fs::is_empty(tmp)) << "the call-viewer folder while it is shown";
        // A viewer that ends within a second of its start reads as a popup blocker, which
        // qmxplay reports in a box: a person looks at the call before closing it.
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        zemtest::X11EventLog events(x.Display(), viewer);
        CloseAsAPerson(x, viewer, altF4);
        ExpectEndsWithZero(player, x, viewer, events);
        EXPECT_TRUE(x.WaitNoWindow("^Call Viewer$")) << x.Describe(viewer);
        EXPECT_TRUE(fs::is_empty(tmp));
        EXPECT_EQ(zemtest::ReadFile(zemtest::RootFolder() + "/registry/HKCU.reg").find(tmp), std::string::npos);
    }
}

// Closed while a big call is being unpacked: the copying stops, the registration made for the
// viewer is undone and the temporary folder deleted.
TEST(X11Closing, QmxplayClosedWhileUnpackingCleansUp)
{
    zemtest::X11Session x;
    ZEM_REQUIRE_X11(x);
    const std::string tmp = zemtest::NewFolder("tmp");
    setenv("TMP", tmp.c_str(), 1);
    const std::string call = zemtest::NewFolder("call") + "/big.qmf";
    qmftest::WriteBigQmf(call, 1u << 30);

    ChildProcess player;
    ASSERT_TRUE(player.Start({Quoted(QMXPLAY) + " " + Quoted(call), "", true}));
    const auto window = x.FindWindow("^qmxPlayer$");
    ASSERT_NE(window, 0u);
    std::string folder;
    EXPECT_TRUE(zemtest::WaitUntil([&] {
        for (const auto& entry : fs::directory_iterator(tmp)) {
            if (fs::exists(entry.path() / "BIG1.dat"))
                folder = entry.path().string();
        }
        return !folder.empty();
    }, 60000));
    const std::string hive = zemtest::RootFolder() + "/registry/HKCU.reg";
    EXPECT_NE(zemtest::ReadFile(hive).find(folder), std::string::npos) << "registered for the viewer";
    zemtest::X11EventLog events(x.Display(), window);
    CloseAsAPerson(x, window, false);
    ExpectEndsWithZero(player, x, window, events);
    EXPECT_EQ(zemtest::ReadFile(hive).find(tmp), std::string::npos);
    EXPECT_TRUE(fs::is_empty(tmp));
}

// The process's visible windows whose title matches, in the order xdotool lists them.
std::vector<zemtest::X11Session::Window> Windows(const zemtest::X11Session& x, const std::string& title, pid_t pid)
{
    std::vector<zemtest::X11Session::Window> found;
    std::istringstream lines(
        x.Run({"xdotool", "search", "--all", "--onlyvisible", "--pid", std::to_string(pid), "--name", title}).output);
    for (std::string line; std::getline(lines, line);)
        found.push_back(std::strtoul(line.c_str(), nullptr, 10));
    return found;
}

// Ended in each step, by SIGTERM or by closing its window as a person does, qmxplay ends within
// 2 s, with its registration undone and its temporary folder deleted. With a message box up
// the box is the window a person can close (the status window under it takes no close); its
// worker stuck in the kernel (an archive that never answers) does not keep it.
TEST(X11Closing, QmxplayEndsSoonInEveryStep)
{
    zemtest::X11Session x;
    ZEM_REQUIRE_X11(x);
    const std::string tmp = zemtest::NewFolder("tmp");
    setenv("TMP", tmp.c_str(), 1);
    const std::string big = zemtest::NewFolder("call") + "/big.qmf";
    qmftest::WriteBigQmf(big, 1u << 30);
    const std::string bad = zemtest::NewFolder("call") + "/bad.qmf";
    zemtest::WriteFile(bad, "just a text file\n");
    const std::string stuck = qmftest::StuckQmxplay(QMXPLAY, zemtest::NewFolder("stuck"));
    ASSERT_FALSE(stuck.empty());
    const std::string hive = zemtest::RootFolder() + "/registry/HKCU.reg";

    using Window = zemtest::X11Session::Window;
    const struct {
        const char* step;
        std::string program, file;
        // Whether the step is reached; its window for a person to close.
        std::function<bool(pid_t, Window status, Window& close)> reached;
        int exitCode;
    } cases[] = {
        {"a message box up", QMXPLAY, bad, [&](pid_t pid, Window status, Window& close) {
             for (Window w : Windows(x, "^qmxPlayer$", pid))
                 close = w != status ? w : close;
             return close != status;
         }, 1},
        {"unpacking a big call", QMXPLAY, big, [&](pid_t, Window, Window&) {
             for (const auto& folder : fs::directory_iterator(tmp)) {
                 if (fs::exists(folder.path() / "BIG1.dat"))
                     return true;
             }
             return false;
         }, 0},
        {"the worker stuck in the kernel", stuck, big, [](pid_t pid, Window, Window&) {
             return qmftest::BlockedInFifoOpen(pid);
         }, 1},
    };
    for (const auto& c : cases) {
        for (const bool bySignal : {false, true}) {
            SCOPED_TRACE(std::string(c.step) + (bySignal ? ", SIGTERM" : ", closed"));
            ChildProcess player;
            ASSERT_TRUE(player.Start({Quoted(c.program) + " " + Quoted(c.file), "", true}));
            const Window status = x.FindWindow("^qmxPlayer$", 15000, player.Pid());
            ASSERT_NE(status, 0u);
            Window close = status;
            EXPECT_TRUE(zemtest::WaitUntil([&] { return c.reached(player.Pid(), status, close); }, 60000));
            if (bySignal)
                kill(player.Pid(), SIGTERM);
            else
                EXPECT_TRUE(x.Close(close));
            std::string output;
            ASSERT_EQ(player.Wait(2000, zem::WakeEvent(), output), ChildProcess::Outcome::Exited) << output;
            EXPECT_EQ(player.ExitCode(), c.exitCode) << output;
            EXPECT_EQ(zemtest::ReadFile(hive).find(tmp), std::string::npos) << "registration undone";
            EXPECT_TRUE(fs::is_empty(tmp)) << "temporary folder deleted";
        }
    }
}

// Closed, or told to end, while its page's script waits, controlhost ends within 2 s.
TEST(X11Closing, ControlhostEndsWhileItsScriptWaits)
{
    zemtest::X11Session x;
    ZEM_REQUIRE_X11(x);
    const std::string page = zemtest::NewFolder("page") + "/waits.html";
    unsetenv("ZEM_CONTROLHOST_CLOSE_MS");
    for (const char* wait : {"host.wait(1000)", "host.waitFor(function () { return false; }, 1000)"}) {
        zemtest::WriteFile(page, std::string("<title>Waits</title><script>\nwhile (true) ") + wait + ";\n</script>\n");
        for (const bool bySignal : {false, true}) {
            SCOPED_TRACE(std::string(wait) + (bySignal ? ", SIGTERM" : ", closed"));
            ChildProcess host;
            ASSERT_TRUE(host.Start({Quoted(CONTROLHOST) + " " + Quoted(page), "", true}));
            const auto window = x.FindWindow("^Waits$", 15000, host.Pid());
            ASSERT_NE(window, 0u);
            if (bySignal)
                kill(host.Pid(), SIGTERM);
            else
                EXPECT_TRUE(x.Close(window));
            std::string output;
            ASSERT_EQ(host.Wait(2000, zem::WakeEvent(), output), ChildProcess::Outcome::Exited) << output;
            EXPECT_EQ(host.ExitCode(), 0) << output;
        }
    }
}

// The settings dialog shows the program's icon; closing it is Cancel: nothing is saved.
TEST(X11Closing, SettingsDialogIsCancelledAndShowsTheIcon)
{
    zemtest::X11Session x;
    ZEM_REQUIRE_X11(x);
    const std::string hive = zemtest::RootFolder() + "/registry/HKCU.reg";
    const std::string before = zemtest::Exists(hive) ? zemtest::ReadFile(hive) : std::string();
    ChildProcess settings;
    ASSERT_TRUE(settings.Start({Quoted(kBin + "/qmxplaycfg"), "", true}));
    const auto dialog = x.FindWindow("^qmxPlayer Konfiguration$");
    ASSERT_NE(dialog, 0u);
    const auto icon = x.Run({"xprop", "-id", std::to_string(dialog), "_NET_WM_ICON"});
    EXPECT_NE(icon.output.find("Icon (32 x 32)"), std::string::npos) << icon.output;
    zemtest::X11EventLog events(x.Display(), dialog);
    ASSERT_TRUE(x.Close(dialog));
    ExpectEndsWithZero(settings, x, dialog, events);
    EXPECT_EQ(zemtest::Exists(hive) ? zemtest::ReadFile(hive) : std::string(), before);
}

}  // namespace
