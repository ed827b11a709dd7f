// Internal to the window layer. The UI thread's receiver of everything handed to it: posted
// messages, messages sent from other threads, quit requests and window timer ticks. It also
// runs the nested event loops of RunMessageLoop, so that a quit request reaches the innermost.
#pragma once

#include "ui/wintypes.h"

#include <QEvent>
#include <QObject>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

class QAction;
class QDialog;
class QEventLoop;
class QMenu;
class QPoint;

namespace zem::ui {

// A SendMessage call from another thread: the sender waits until the UI thread completes it.
class SendCall {
public:
    // The first completion counts; later ones are ignored.
    void Complete(LRESULT result);
    // Before the procedure runs: false when the call is already over (its window died), so
    // it must not run. A started call is completed only by its procedure's result.
    bool Start();
    // Completes with 0 unless the procedure has started.
    void Abandon();
    LRESULT Wait();

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool started_ = false;
    bool completed_ = false;
    LRESULT result_ = 0;
};

class PostedMessage final : public QEvent {
public:
    static constexpr Type kType = Type(QEvent::User + 0x101);
    PostedMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
        : QEvent(kType), hwnd(hwnd), message(message), wParam(wParam), lParam(lParam) {}

    const HWND hwnd;
    const UINT message;
    const WPARAM wParam;
    const LPARAM lParam;
};

// Completes its call with 0 when it is dropped undelivered (window gone, application closed),
// so a waiting sender never waits for ever.
class SentMessage final : public QEvent {
public:
    static constexpr Type kType = Type(QEvent::User + 0x102);
    SentMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, std::shared_ptr<SendCall> call)
        : QEvent(kType), hwnd(hwnd), message(message), wParam(wParam), lParam(lParam), call(std::move(call)) {}
    ~SentMessage() override { call->Complete(0); }

    const HWND hwnd;
    const UINT message;
    const WPARAM wParam;
    const LPARAM lParam;
    const std::shared_ptr<SendCall> call;
};

// Posted by WakeMessagePump: nothing to do but end a sleeping wait.
constexpr QEvent::Type kWakeEvent = QEvent::Type(QEvent::User + 0x104);

class QuitRequest final : public QEvent {
public:
    static constexpr Type kType = Type(QEvent::User + 0x103);
    explicit QuitRequest(int exitCode) : QEvent(kType), exitCode(exitCode) {}

    const int exitCode;
};

// A loop that runs on the UI thread while it is registered (innermost last): the
// application's loop, a modal dialog, message box or popup menu, or a wait. A quit request
// ends the innermost one; a nested loop then posts the quit again for the loop outside it, so
// that one quit request ends them all. A quit that came while no loop ran ends the next
// nested loop before it starts.
class NestedLoop {
public:
    // end stops the loop; passesQuitOn is false only for the application's own loop.
    explicit NestedLoop(std::function<void()> end, bool passesQuitOn = true);
    ~NestedLoop();
    NestedLoop(const NestedLoop&) = delete;
    NestedLoop& operator=(const NestedLoop&) = delete;

    // A quit request ended it (or came before it started); the exit code.
    const std::optional<int>& Quit() const { return quit_; }

private:
    friend class MessageDispatcher;
    void End(int exitCode);

    std::function<void()> end_;
    bool passesQuitOn_;
    bool registered_ = false;
    std::optional<int> quit_;
};

// QDialog::exec and QMenu::exec as nested loops: nullopt, or no action, when a quit ended them.
std::optional<int> ExecModal(QDialog& dialog);
QAction* ExecPopup(QMenu& menu, const QPoint& at);

class MessageDispatcher final : public QObject {
public:
    // Toolkit timer id, 0 on failure.
    int StartTimer(HWND hwnd, uintptr_t id, int periodMs);
    void StopTimer(int timerId);

    // Runs an event loop until a quit request; returns its exit code.
    int RunLoop();

protected:
    bool event(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    friend class NestedLoop;
    bool Deliver(QEvent* event);
    void Quit(int exitCode);

    std::map<int, std::pair<HWND, uintptr_t>> timers_;  // toolkit timer id -> window, timer id
    std::vector<NestedLoop*> loops_;                    // running loops, innermost last
    std::optional<int> pendingQuit_;                    // a quit that came while no loop ran
    int delivering_ = 0;                                // posted events being handled now
};

// The dispatcher of the running application, nullptr otherwise. UI thread only.
MessageDispatcher* Dispatcher();

}  // namespace zem::ui
