// The key and focus events one window gets, for a failing test to print: whether a key reached
// the window itself or was taken by the window manager's grab (a FocusOut in mode Grab), and
// whether the keyboard mapping changed on the way.
//
//   zemtest::X11EventLog log(x.Display(), window);   // recording starts here
//   x.Key("alt+F4");
//   ... << log.Text();       // "KeyPress F4 (keycode 70) state Mod1 time 5120" ... (server ms)
#pragma once

#include <cstdint>
#include <string>

struct xcb_connection_t;

namespace zemtest {

class X11EventLog {
public:
    // Starts recording on a connection of its own; Text() says so when that fails.
    X11EventLog(const std::string& display, unsigned long window);
    ~X11EventLog();
    X11EventLog(const X11EventLog&) = delete;
    X11EventLog& operator=(const X11EventLog&) = delete;

    // Every event recorded up to now, one a line, in the order the server sent them.
    std::string Text();

private:
    std::string KeyName(uint8_t keycode);

    xcb_connection_t* connection_ = nullptr;
    std::string lines_;
};

}  // namespace zemtest
