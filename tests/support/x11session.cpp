/*
 * Runs a private X server and window manager for tests, and drives them through command-line tools
 * and direct xcb requests. Start launches Xvfb, learns its display number through a pipe, then
 * launches openbox and waits until openbox answers wmctrl and maps a probe window. After that the
 * constructor points this process's environment at the display, and the destructor restores it.
 * Tools run through Run, which spawns each in its own process group, captures its standard output
 * and kills the group on timeout. Geometry and Grab open a short-lived xcb connection per call.
 * Stop ends the manager's and then the server's process group.
 */
#include "support/x11session.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <xcb/xcb.h>

// The process environment, handed to every spawned program, so tools and the program under test
// see the DISPLAY that the session sets.
extern char** environ;

namespace zemtest {

namespace {

using Clock = std::chrono::steady_clock;
// Upper bound for one tool run; a tool still running after this has its whole group killed.
constexpr int kToolTimeoutMs = 15000;
// Upper bound for each wait during Start: for Xvfb's display number, and separately for each stage
// of the manager's startup.
constexpr int kStartTimeoutMs = 15000;

// The condition is tested before the deadline, so it runs at least once even with timeoutMs 0.
// Tries are 20 ms apart, plus whatever the condition itself takes, such as a tool run.
bool WaitFor(int timeoutMs, const std::function<bool()>& condition)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (condition())
            return true;
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Starts argv[0] from PATH in a process group of its own; stdoutFd (or -1) becomes its
// standard output; standard error is dropped. Descriptors without close-on-exec stay open in it. -1 on failure.
pid_t Spawn(const std::vector<std::string>& argv, int stdoutFd)
{
    // posix_spawn wants a null-terminated char* array; the strings stay owned by argv, which
    // outlives the call.
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    // Group 0 makes the child the leader of a new group whose id is its pid, so kill(-pid) reaches
    // it and everything it starts.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    if (stdoutFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // Searches PATH for args[0]. posix_spawnp returns an error number instead of setting errno;
    // any non-zero result becomes -1.
    const int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return rc == 0 ? pid : -1;
}

// Ends a process group politely, then for good, and reaps its leader.
void EndGroup(pid_t pid)
{
    // A pid of -1 (never started or already stopped) is skipped, which lets Stop run twice.
    if (pid <= 0)
        return;
    kill(-pid, SIGTERM);
    int status = 0;
    // Polls for 5 s with WNOHANG before the SIGKILL. Only the leader is reaped; other group
    // members just receive the signals.
    if (!WaitFor(5000, [&] { return waitpid(pid, &status, WNOHANG) == pid; })) {
        kill(-pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
}

// Reads what fd gives until its end or the deadline.
bool ReadAll(int fd, Clock::time_point deadline, std::string& out)
{
    char buffer[4096];
    for (;;) {
        // The time left is recomputed each round, so many small reads never stretch the total wait
        // past the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left));
        // A signal that interrupts poll or read only causes a retry, with the time that remains.
        if (ready < 0 && errno == EINTR)
            continue;
        // A timeout or a poll failure gives false; whatever was read so far stays in out.
        if (ready <= 0)
            return false;
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero bytes means end of file, once every writer has closed. A read error other than
        // EINTR also ends here and returns true.
        if (n <= 0)
            return true;
        out.append(buffer, static_cast<size_t>(n));
    }
}

// Lowercase hex with 0x, as wmctrl -i accepts, e.g. 4194310 gives "0x400006".
std::string Hex(X11Session::Window window)
{
    std::ostringstream text;
    text << "0x" << std::hex << window;
    return text.str();
}

struct XcbDeleter {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
using XcbConnection = std::unique_ptr<xcb_connection_t, XcbDeleter>;

XcbConnection Connect(const std::string& display)
{
    XcbConnection c(xcb_connect(display.c_str(), nullptr));
    // A failed xcb_connect still returns an object; it is disconnected here, and the caller gets
    // null instead.
    if (c && xcb_connection_has_error(c.get()))
        c.reset();
    return c;
}

// Whether the window manager shows a window that is mapped now: openbox answers wmctrl
// before it handles map requests, and a map it misses then leaves the window hidden for good.
bool ManagerShowsAWindow(const std::string& display, int timeoutMs)
{
    // A fresh connection for each probe; it closes at return, after the probe window is destroyed.
    const XcbConnection c = Connect(display);
    if (!c)
        return false;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c.get())).data;
    const xcb_window_t probe = xcb_generate_id(c.get());
    // A 16x16 top-level window on the first screen's root, with the root visual and no attributes.
    xcb_create_window(c.get(), XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 16, 16, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_map_window(c.get(), probe);
    xcb_flush(c.get());
    // Under a window manager, mapping a top-level window only sends a request; the window becomes
    // viewable once the manager handles it. A missed request leaves this probe hidden, so the
    // caller retries with a new window, 1 s per try.
    const bool shown = WaitFor(timeoutMs, [&] {
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
            xcb_get_window_attributes_reply(c.get(), xcb_get_window_attributes(c.get(), probe), nullptr), &std::free);
        return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    });
    // Destroyed even when it never became viewable, so failed probes do not pile up on the
    // display.
    xcb_destroy_window(c.get(), probe);
    xcb_flush(c.get());
    return shown;
}

}  // namespace

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    return WaitFor(timeoutMs, condition);
}

namespace {

using GeometryReply = std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)>;

GeometryReply GetGeometry(xcb_connection_t* c, xcb_window_t window)
{
    // Null when the request fails; the reply is freed with std::free.
    return GeometryReply(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr), &std::free);
}

// The variables the session overrides; the constructor saves all four, and the destructor puts
// each back.
const char* const kEnvNames[] = {"DISPLAY", "QT_QPA_PLATFORM", "ZEM_UI", "WAYLAND_DISPLAY"};
// Marks a variable that was not set at all, so restoring can tell it apart from one set to an
// empty string.
constexpr const char* kUnset = "\x01";

}  // namespace

X11Session::X11Session()
{
    // A failed Start has changed nothing in the environment yet, so savedEnv_ stays empty and the
    // destructor restores nothing.
    ready_ = Start();
    if (!ready_) {
        // Ends whichever of Xvfb and openbox did start; the destructor's second Stop then finds
        // both at -1.
        Stop();
        return;
    }
    for (const char* name : kEnvNames) {
        const char* value = std::getenv(name);
        savedEnv_.emplace_back(name, value ? value : kUnset);
    }
    // From here on every child of this process, the tools Run starts and the program under test
    // alike, connects to the session's display with Qt's xcb backend.
    setenv("DISPLAY", display_.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    unsetenv("ZEM_UI");
    unsetenv("WAYLAND_DISPLAY");
}

X11Session::~X11Session()
{
    // The environment first, then the processes. value is a std::string, so the comparison with
    // kUnset is by content.
    for (const auto& [name, value] : savedEnv_) {
        if (value == kUnset)
            unsetenv(name.c_str());
        else
            setenv(name.c_str(), value.c_str(), 1);
    }
    Stop();
}

bool X11Session::Start()
{
    int ends[2];
    // Both ends are close-on-exec, so no spawned program inherits them unless cleared below.
    if (pipe2(ends, O_CLOEXEC) != 0) {
        reason_ = "no pipe";
        return false;
    }
    // Only the write end goes to the server, which writes its display number there.
    fcntl(ends[1], F_SETFD, 0);
    // -displayfd makes Xvfb pick a free display and write its number and a newline to that
    // descriptor. -noreset keeps the server from resetting whenever its last client disconnects,
    // which each tool run does.
    server_ = Spawn({"Xvfb", "-displayfd", std::to_string(ends[1]), "-screen", "0", "1280x1024x24", "-nolisten",
                     "tcp", "-noreset"},
                    -1);
    // The parent's copy of the write end must close, or the read below would never see end of file
    // if Xvfb exits without writing.
    close(ends[1]);
    std::string number;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    // Reads in 200 ms slices until a newline arrives or 15 s pass; e.g. "1\n" becomes display
    // ":1".
    while (number.find('\n') == std::string::npos && Clock::now() < deadline) {
        std::string part;
        const bool ended = ReadAll(ends[0], Clock::now() + std::chrono::milliseconds(200), part);
        number += part;
        // End of file with no new data means the writer is gone (Xvfb failed or exited), so
        // waiting longer cannot help.
        if (ended && part.empty())
            break;
    }
    close(ends[0]);
    // A failed spawn also lands here: its pipe end was closed at once, so the read above ended
    // straight away.
    if (server_ < 0 || number.find('\n') == std::string::npos) {
        reason_ = server_ < 0 ? "Xvfb could not be started (package xvfb)" : "Xvfb gave no display number";
        return false;
    }
    display_ = ":" + number.substr(0, number.find('\n'));

    // The manager and the tools below run with this display.
    const char* old = std::getenv("DISPLAY");
    // DISPLAY is set only around the startup calls below. The constructor sets it for the whole
    // session only after Start succeeds.
    const std::string previous = old ? old : "";
    setenv("DISPLAY", display_.c_str(), 1);
    // Inherits DISPLAY through environ, as do the wmctrl and xdotool runs below.
    manager_ = Spawn({"openbox", "--sm-disable"}, -1);
    // xdotool's first key switches the server to the XTEST keyboard; told of the new keyboard,
    // openbox drops all its key grabs and takes them again one by one, and a key sent meanwhile
    // (Alt+F4 as a test's first key) goes to the focused window. This key makes the switch now;
    // openbox handles events in order, so once it shows a window it has its grabs back.
    const bool managed = manager_ > 0 &&
                         WaitFor(kStartTimeoutMs, [&] { return Run({"wmctrl", "-m"}).exitCode == 0; }) &&
                         Run({"xdotool", "key", "shift"}).exitCode == 0 &&
                         WaitFor(kStartTimeoutMs, [&] { return ManagerShowsAWindow(display_, 1000); });
    // The previous DISPLAY comes back whatever the outcome, or is unset again if there was none.
    if (old)
        setenv("DISPLAY", previous.c_str(), 1);
    else
        unsetenv("DISPLAY");
    // managed is false as soon as any stage fails: openbox started, it answers wmctrl -m, the
    // shift key is sent, and a probe window is shown. A manager that started is ended by the
    // constructor's Stop.
    if (!managed) {
        reason_ = manager_ < 0 ? "openbox could not be started (package openbox)"
                               : "the window manager did not come up on " + display_;
        return false;
    }
    return true;
}

void X11Session::Stop()
{
    // The manager goes first, while its server still runs. Both are process groups, so anything in
    // their groups is signalled with them.
    EndGroup(manager_);
    EndGroup(server_);
    // Marks both as gone, so a second Stop does nothing.
    manager_ = server_ = -1;
}

X11Session::ToolRun X11Session::Run(const std::vector<std::string>& argv) const
{
    ToolRun run;
    int ends[2];
    // On a pipe or spawn failure the result keeps exitCode -1 and empty output.
    if (pipe2(ends, O_CLOEXEC) != 0)
        return run;
    const pid_t pid = Spawn(argv, ends[1]);
    // Only the child keeps the write end, as its stdout; closing ours lets ReadAll see end of file
    // once the tool's side closes.
    close(ends[1]);
    if (pid < 0) {
        close(ends[0]);
        return run;
    }
    const bool ended = ReadAll(ends[0], Clock::now() + std::chrono::milliseconds(kToolTimeoutMs), run.output);
    close(ends[0]);
    // A tool that outlives kToolTimeoutMs has its whole group killed, so the waitpid below returns
    // promptly.
    if (!ended)
        kill(-pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    // An exit code is returned only for a normal exit with all output read; a timeout or a death
    // by signal gives -1.
    run.exitCode = ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

X11Session::Window X11Session::FindWindow(const std::string& titlePattern, int timeoutMs, pid_t pid) const
{
    // The pattern comes last: xdotool takes what follows it for a command of its own.
    std::vector<std::string> search{"xdotool", "search", "--all", "--onlyvisible"};
    // --all requires every criterion given to match, so with --pid only that process's windows
    // with a matching name count.
    if (pid > 0)
        search.insert(search.end(), {"--pid", std::to_string(pid)});
    search.insert(search.end(), {"--name", titlePattern});
    Window found = 0;
    WaitFor(timeoutMs, [&] {
        const ToolRun run = Run(search);
        // xdotool prints the matching ids in decimal, one per line; strtoul stops at the first
        // newline, so the first id is taken. A non-zero exit keeps the wait going.
        found = run.exitCode == 0 ? std::strtoul(run.output.c_str(), nullptr, 10) : 0;
        return found != 0;
    });
    return found;
}

bool X11Session::WaitNoWindow(const std::string& titlePattern, int timeoutMs) const
{
    return WaitFor(timeoutMs, [&] {
        const ToolRun run = Run({"xdotool", "search", "--onlyvisible", "--name", titlePattern});
        // xdotool search exits 1 when nothing matches. A timeout (-1) or any output counts as a
        // window still present.
        return run.exitCode == 1 && run.output.empty();
    });
}

QRect X11Session::Geometry(Window window) const
{
    const XcbConnection c = Connect(display_);
    if (!c)
        return {};
    const auto id = static_cast<xcb_window_t>(window);
    const GeometryReply geometry = GetGeometry(c.get(), id);
    if (!geometry)
        return {};
    // get_geometry's x and y are relative to the parent, which under openbox is its frame.
    // Translating the window's own (0,0) to the root gives its position on screen; width and
    // height exclude the border.
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> origin(
        xcb_translate_coordinates_reply(c.get(), xcb_translate_coordinates(c.get(), id, geometry->root, 0, 0), nullptr),
        &std::free);
    if (!origin)
        return {};
    return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
}

std::string X11Session::Title(Window window) const
{
    // The name xdotool prints ends with newlines, which are stripped below; a failed run gives an
    // empty title.
    std::string title = Run({"xdotool", "getwindowname", std::to_string(window)}).output;
    while (!title.empty() && title.back() == '\n')
        title.pop_back();
    return title;
}

std::string X11Session::Describe(Window window) const
{
    // xwininfo and xprop take the id in decimal; only the heading uses hex.
    const std::string id = std::to_string(window);
    std::string text = "window " + Hex(window) + ":\n";
    text += Run({"xwininfo", "-id", id}).output;
    text += Run({"xprop", "-id", id, "WM_STATE", "_NET_WM_STATE", "_NET_FRAME_EXTENTS", "WM_PROTOCOLS"}).output;
    text += "active: " + Run({"xdotool", "getactivewindow"}).output;
    text += "focus: " + Run({"xdotool", "getwindowfocus"}).output;
    // Not reaped here: Stop ends it.
    char state = 0;
    // The third field of /proc/<pid>/stat is the state letter; the format skips the pid and the
    // parenthesized command name. With manager_ at -1 the file does not exist, so state stays 0.
    if (FILE* stat = std::fopen(("/proc/" + std::to_string(manager_) + "/stat").c_str(), "r")) {
        std::fscanf(stat, "%*d (%*[^)]) %c", &state);
        std::fclose(stat);
    }
    // A zombie counts as gone: the process has ended but keeps a /proc entry until Stop reaps it.
    const bool managerRuns = state != 0 && state != 'Z';
    text += std::string("window manager: ") + (managerRuns ? "running" : "gone") + "\n" + Run({"wmctrl", "-m"}).output;
    text += "managed:\n" + Run({"wmctrl", "-l"}).output;
    return text;
}

bool X11Session::Activate(Window window) const
{
    // --sync makes xdotool wait until the window is active, so a key sent right after reaches it.
    return Run({"xdotool", "windowactivate", "--sync", std::to_string(window)}).exitCode == 0;
}

bool X11Session::Click(Window window, int x, int y, int button) const
{
    // The point is relative to the window's origin because of --window; --sync waits for the
    // pointer to arrive before the click.
    return Run({"xdotool", "mousemove", "--sync", "--window", std::to_string(window), std::to_string(x),
                std::to_string(y), "click", std::to_string(button)})
               .exitCode == 0;
}

bool X11Session::Wheel(Window window, int x, int y, int clicks, bool horizontal) const
{
    // X reports wheel turns as buttons: 4 up, 5 down, 6 left, 7 right. E.g. clicks -3 with
    // horizontal gives button 6 clicked three times.
    const int button = horizontal ? (clicks > 0 ? 7 : 6) : (clicks > 0 ? 5 : 4);
    return Run({"xdotool", "mousemove", "--sync", "--window", std::to_string(window), std::to_string(x),
                std::to_string(y), "click", "--repeat", std::to_string(std::abs(clicks)), std::to_string(button)})
               .exitCode == 0;
}

bool X11Session::Key(const std::string& keys) const
{
    // Each call is one xdotool run, so a chord such as "alt+F4" is pressed and released within it.
    return Run({"xdotool", "key", keys}).exitCode == 0;
}

bool X11Session::KeyDown(const std::string& key) const
{
    // The key stays held on the server until a KeyUp for it.
    return Run({"xdotool", "keydown", key}).exitCode == 0;
}

bool X11Session::KeyUp(const std::string& key) const
{
    return Run({"xdotool", "keyup", key}).exitCode == 0;
}

bool X11Session::Close(Window window) const
{
    // -i takes the window as a numeric id. The window goes away only once its program handles the
    // manager's request; WaitNoWindow can tell when.
    return Run({"wmctrl", "-i", "-c", Hex(window)}).exitCode == 0;
}

QImage X11Session::Grab(Window window) const
{
    const XcbConnection c = Connect(display_);
    if (!c)
        return {};
    const auto id = static_cast<xcb_window_t>(window);
    const GeometryReply geometry = GetGeometry(c.get(), id);
    // Only depths 24 and 32 are read; any other depth gives a null image.
    if (!geometry || (geometry->depth != 24 && geometry->depth != 32))
        return {};
    // Z-pixmap with every plane (~0u), over the whole window from its own origin, that is, its
    // client area.
    std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> image(
        xcb_get_image_reply(c.get(),
                            xcb_get_image(c.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, id, 0, 0, geometry->width,
                                          geometry->height, ~0u),
                            nullptr),
        &std::free);
    const int w = geometry->width, h = geometry->height;
    // A 300x40 window needs at least 300*40*4 = 48000 bytes; a shorter reply gives a null image.
    if (!image || xcb_get_image_data_length(image.get()) < w * h * 4)
        return {};
    // 24 and 32 bit visuals both come as 32 bits a pixel, blue first: Qt's RGB32 on this host.
    const QImage view(xcb_get_image_data(image.get()), w, h, w * 4, QImage::Format_RGB32);
    // The view only points into the reply; copy() takes owned pixels before the reply is freed at
    // return.
    return view.copy();
}

}  // namespace zemtest
