// The session itself: a key the window manager binds is the manager's from the session's first
// key on.
#include "support/x11eventlog.h"
#include "support/x11session.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <xcb/xcb.h>
#include <gtest/gtest.h>

namespace {

// A plain top-level window of the test's own, which asks to be told of a close instead of
// being killed.
class OwnWindow {
public:
    explicit OwnWindow(const std::string& display, const std::string& title)
        : c_(xcb_connect(display.c_str(), nullptr))
    {
        if (xcb_connection_has_error(c_))
            return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        id_ = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, id_, screen->root, 50, 50, 200, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        const xcb_atom_t protocols = Atom("WM_PROTOCOLS");
        deleteWindow_ = Atom("WM_DELETE_WINDOW");
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, id_, protocols, XCB_ATOM_ATOM, 32, 1, &deleteWindow_);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, id_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            static_cast<uint32_t>(title.size()), title.data());
        xcb_map_window(c_, id_);
        xcb_flush(c_);
    }
    ~OwnWindow() { xcb_disconnect(c_); }
    OwnWindow(const OwnWindow&) = delete;
    OwnWindow& operator=(const OwnWindow&) = delete;

    // Whether the window manager asked the window to close.
    bool CloseAsked()
    {
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
        while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
                closeAsked_ = closeAsked_ || (message->window == id_ && message->data.data32[0] == deleteWindow_);
            }
            std::free(event);
        }
        return closeAsked_;
    }

private:
    xcb_atom_t Atom(const char* name)
    {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }

    xcb_connection_t* c_;
    xcb_window_t id_ = 0;
    xcb_atom_t deleteWindow_ = XCB_ATOM_NONE;
    bool closeAsked_ = false;
};

// A session with one window of the test's own, focused, its key and focus events logged.
class X11SessionKeys : public testing::Test {
protected:
    void SetUp() override { ZEM_REQUIRE_X11(x); }

    void ShowFocused(const std::string& title)
    {
        own.emplace(x.Display(), title);
        window = x.FindWindow("^" + title + "$");
        ASSERT_NE(window, 0u);
        ASSERT_TRUE(x.Activate(window)) << x.Describe(window);
        events.emplace(x.Display(), window);
    }

    zemtest::X11Session x;
    std::optional<OwnWindow> own;
    zemtest::X11Session::Window window = 0;
    std::optional<zemtest::X11EventLog> events;
};

// xdotool's first key makes the server switch to its keyboard device: clients are told of a
// new keyboard (a MappingNotify to this log) and the window manager takes all its key grabs
// again; a bound key right after it went to the window while the grabs were being taken.
TEST_F(X11SessionKeys, AltF4AsTheFirstKeyIsTheWindowManagers)
{
    ASSERT_NO_FATAL_FAILURE(ShowFocused("first key"));
    ASSERT_TRUE(x.Key("alt+F4"));
    EXPECT_TRUE(zemtest::WaitUntil([&] { return own->CloseAsked(); })) << x.Describe(window) << events->Text();
    EXPECT_EQ(events->Text().find("MappingNotify"), std::string::npos) << "the keyboard changed under the key\n"
                                                                     << events->Text();
    EXPECT_EQ(events->Text().find("KeyPress F4"), std::string::npos) << events->Text();
    EXPECT_NE(events->Text().find("FocusOut mode Grab"), std::string::npos) << events->Text();
}

}  // namespace
