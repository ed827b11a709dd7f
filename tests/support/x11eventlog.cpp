/*
 * Records the key, focus and keyboard-mapping events that one X window receives, as readable text,
 * over an xcb connection opened just for this purpose. The constructor connects and adds key
 * presses, key releases and focus changes to this client's event mask on the window; from then on
 * the server queues those events for this connection. Text() drains that queue after a round trip,
 * formats each event with the helpers in the anonymous namespace and appends it to lines_. A
 * failure to connect or to watch the window is written into lines_ as a single parenthesized line.
 */
#include "support/x11eventlog.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

namespace zemtest {

namespace {

// Formats as 0x plus lowercase hex digits, e.g. 70 gives "0x46"; 16 bytes hold any 32-bit value
// with its prefix and terminator.
std::string Hex(unsigned value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

std::string Modifiers(uint16_t state)
{
    // Bits 0 to 7 of the state are Shift, Lock, Control and Mod1 to Mod5 in X's order. Each set
    // bit adds its name, joined by '+', so state 0x9 gives "Shift+Mod1" and 0 gives "none". Higher
    // bits, the mouse buttons, are ignored.
    static const char* const names[] = {"Shift", "Lock", "Control", "Mod1", "Mod2", "Mod3", "Mod4", "Mod5"};
    std::string text;
    for (int bit = 0; bit < 8; ++bit) {
        if (state & (1u << bit))
            text += (text.empty() ? "" : "+") + std::string(names[bit]);
    }
    return text.empty() ? "none" : text;
}

const char* FocusMode(uint8_t mode)
{
    // Indexed by the X focus-event mode value 0 to 3; any other byte prints as "?".
    static const char* const names[] = {"Normal", "Grab", "Ungrab", "WhileGrabbed"};
    return mode < 4 ? names[mode] : "?";
}

const char* FocusDetail(uint8_t detail)
{
    // Indexed by the X focus-event detail value 0 to 7; any larger byte prints as "?".
    static const char* const names[] = {"Ancestor", "Virtual",  "Inferior", "Nonlinear",
                                        "NonlinearVirtual", "Pointer", "PointerRoot", "None"};
    return detail < 8 ? names[detail] : "?";
}

// The keys tests send, by name; others by their keysym's number.
std::string KeysymName(uint32_t keysym)
{
    // Printable ASCII other than space is its own character, e.g. 0x61 gives "a".
    if (keysym > 0x20 && keysym < 0x7f)
        return std::string(1, static_cast<char>(keysym));
    // A contiguous run of function keys: 0xffbe is F1, so 0xffc1 gives "F4" and 0xffe0 gives
    // "F35".
    if (keysym >= 0xffbe && keysym <= 0xffe0)
        return "F" + std::to_string(keysym - 0xffbe + 1);
    static const struct {
        uint32_t keysym;
        const char* name;
    } named[] = {{0x20, "space"},     {0xff09, "Tab"},       {0xff0d, "Return"},    {0xff1b, "Escape"},
                 {0xff50, "Home"},    {0xff51, "Left"},      {0xff52, "Up"},        {0xff53, "Right"},
                 {0xff54, "Down"},    {0xff57, "End"},       {0xffe1, "Shift_L"},   {0xffe2, "Shift_R"},
                 {0xffe3, "Control_L"}, {0xffe4, "Control_R"}, {0xffe9, "Alt_L"},   {0xffea, "Alt_R"},
                 {0xffeb, "Super_L"}, {0xffff, "Delete"}};
    for (const auto& n : named) {
        if (n.keysym == keysym)
            return n.name;
    }
    // Keysyms that match nothing above print their number, as in "keysym 0x...".
    return "keysym " + Hex(keysym);
}

}  // namespace

X11EventLog::X11EventLog(const std::string& display, unsigned long window)
{
    connection_ = xcb_connect(display.c_str(), nullptr);
    // xcb_connect returns a connection object even when it fails, so the error is read from it;
    // this note is then all that Text() returns.
    if (xcb_connection_has_error(connection_)) {
        lines_ = "(no connection to " + display + ")\n";
        return;
    }
    // Each client has its own event mask on a window: this one adds to the program's.
    const uint32_t mask = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_FOCUS_CHANGE;
    // The checked request plus xcb_request_check waits for the server's answer, so a bad window id
    // is reported here rather than as a later asynchronous error.
    xcb_generic_error_t* error = xcb_request_check(
        connection_, xcb_change_window_attributes_checked(connection_, static_cast<xcb_window_t>(window),
                                                          XCB_CW_EVENT_MASK, &mask));
    if (error) {
        lines_ = "(window " + Hex(static_cast<unsigned>(window)) + " cannot be watched: error " +
                 std::to_string(error->error_code) + ")\n";
        // xcb error replies are allocated with malloc and belong to the caller.
        std::free(error);
    }
}

X11EventLog::~X11EventLog()
{
    // Runs after a failed connect too; disconnecting also frees a connection that is in error.
    xcb_disconnect(connection_);
}

std::string X11EventLog::KeyName(uint8_t keycode)
{
    // One GetKeyboardMapping round trip per key event, for that single keycode; the reply is freed
    // with std::free at scope exit.
    std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> mapping(
        xcb_get_keyboard_mapping_reply(connection_, xcb_get_keyboard_mapping(connection_, keycode, 1), nullptr),
        &std::free);
    // The keycode's first keysym is its unshifted one. A failed request or an empty list gives
    // "?", as in "? (keycode 70)".
    const bool known = mapping && xcb_get_keyboard_mapping_keysyms_length(mapping.get()) > 0;
    return (known ? KeysymName(xcb_get_keyboard_mapping_keysyms(mapping.get())[0]) : "?") + " (keycode " +
           std::to_string(keycode) + ")";
}

std::string X11EventLog::Text()
{
    // Without a connection there is nothing to read, only the constructor's note.
    if (xcb_connection_has_error(connection_))
        return lines_;
    // A round trip first: every event the server sent before it is then read.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        // The top bit marks events sent with SendEvent; clearing it treats them like ones the
        // server generated.
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
            const auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
            lines_ += std::string(type == XCB_KEY_PRESS ? "KeyPress " : "KeyRelease ") + KeyName(key->detail) +
                      " state " + Modifiers(key->state) + " time " + std::to_string(key->time) + "\n";
        } else if (type == XCB_FOCUS_IN || type == XCB_FOCUS_OUT) {
            const auto* focus = reinterpret_cast<xcb_focus_in_event_t*>(event);
            lines_ += std::string(type == XCB_FOCUS_IN ? "FocusIn" : "FocusOut") + " mode " + FocusMode(focus->mode) +
                      " detail " + FocusDetail(focus->detail) + "\n";
        } else if (type == XCB_MAPPING_NOTIFY) {
            // The server sends MappingNotify to every client without any selection, so it shows up
            // here whenever the keyboard mapping changes.
            lines_ += "MappingNotify\n";
        }
        // Every event from xcb_poll_for_event is the caller's to free, including the types that
        // are skipped.
        std::free(event);
    }
    // lines_ only grows, so a second call returns the first call's text followed by any newer
    // events.
    return lines_;
}

}  // namespace zemtest
