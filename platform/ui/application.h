// The application's event loop. The thread that calls InitApplication becomes the UI thread:
// every window lives there and every window procedure runs there.
#pragma once

#include <functional>

namespace zem {

// Starts the toolkit once per process. Without a display (ZEM_UI=headless, or neither
// DISPLAY nor WAYLAND_DISPLAY set) and with no QT_QPA_PLATFORM chosen, the offscreen platform
// is used. A second call on the UI thread returns true and does nothing; a call from another
// thread, or after ExitApplication, returns false.
bool InitApplication();

// Destroys every window left, ends waiting SendMessage calls with 0 and closes the toolkit.
// UI thread only, outside any window procedure. Afterwards nothing can be posted.
void ExitApplication();

bool IsUiThread();

// Runs the event loop until PostQuitMessage; returns its exit code (-1 off the UI thread).
int RunMessageLoop();

// Any thread. Once the messages posted before it were delivered, ends the innermost loop:
// RunMessageLoop, a modal dialog, message box or popup menu, or PumpMessagesUntil. A nested one
// passes the quit on to the loop outside it, so one quit ends them all. With no loop running,
// the next loop ends at once.
void PostQuitMessage(int exitCode);

// Delivers messages, timers and toolkit events on the UI thread until the condition holds
// or boundMs have passed; returns whether the condition holds. It sleeps between events and
// looks at the condition after each. A quit request ends the wait (false) and is posted again
// for the loop outside it. For tests and hosts that wait
// for the effect of a message without running the loop for good.
bool PumpMessagesUntil(const std::function<bool()>& condition, int boundMs);

// Any thread. Makes a wait of PumpMessagesUntil look at its condition again: for a condition
// that another thread changed without posting a message (the wait sleeps until an event).
void WakeMessagePump();

// The same, saying why the wait ended.
enum class PumpEnd { Met, Expired, Quit };
PumpEnd PumpMessages(const std::function<bool()>& condition, int boundMs);

}  // namespace zem
