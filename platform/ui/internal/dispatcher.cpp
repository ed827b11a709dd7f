/*
 * Runs the UI thread's side of window messaging. Custom events posted to the dispatcher are routed
 * by type: posted and sent messages go to window procedures found in the window table, and toolkit
 * timer ticks become WM_TIMER. A SendCall carries a sent message's result back to the thread that
 * waits on it. Each running loop registers a NestedLoop on the dispatcher's stack. Quit ends the
 * innermost loop, whose destructor posts the quit again outward, and a quit that comes while no
 * loop runs is held until the next loop takes it.
 */
#include "ui/internal/dispatcher.h"

#include "ui/internal/procedurecall.h"
#include "ui/internal/windowtable.h"

#include "ui/application.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QMenu>
#include <QTimerEvent>

#include <algorithm>

namespace zem::ui {

void SendCall::Complete(LRESULT result)
{
    std::lock_guard lock(mutex_);
    if (completed_)
        return;
    completed_ = true;
    result_ = result;
    done_.notify_all();
}

bool SendCall::Start()
{
    std::lock_guard lock(mutex_);
    // started_ is set only if no completion got there first, such as the SentMessage destructor or
    // Abandon; once it is true, Abandon does nothing.
    started_ = !completed_;
    return started_;
}

void SendCall::Abandon()
{
    std::lock_guard lock(mutex_);
    if (started_ || completed_)
        return;
    completed_ = true;
    result_ = 0;
    done_.notify_all();
}

LRESULT SendCall::Wait()
{
    std::unique_lock lock(mutex_);
    // The predicate guards against spurious wakeups; completed_ is set only by Complete and
    // Abandon.
    done_.wait(lock, [this] { return completed_; });
    return result_;
}

int MessageDispatcher::StartTimer(HWND hwnd, uintptr_t id, int periodMs)
{
    const int timerId = startTimer(periodMs);
    // Only successful starts are recorded, so timerEvent ignores ticks from any timer not started
    // here.
    if (timerId != 0)
        timers_[timerId] = {hwnd, id};
    return timerId;
}

void MessageDispatcher::StopTimer(int timerId)
{
    // killTimer runs only for ids recorded here, so stopping an unknown or already stopped id does
    // nothing.
    if (timers_.erase(timerId) > 0)
        killTimer(timerId);
}

NestedLoop::NestedLoop(std::function<void()> end, bool passesQuitOn)
    : end_(std::move(end)), passesQuitOn_(passesQuitOn)
{
    MessageDispatcher* dispatcher = Dispatcher();
    if (!dispatcher)
        return;
    // The held quit is taken by this loop, which is never registered: Quit() is set before the
    // caller runs anything, and the destructor passes the quit on.
    if (dispatcher->pendingQuit_) {
        quit_ = dispatcher->pendingQuit_;
        dispatcher->pendingQuit_.reset();
        return;
    }
    dispatcher->loops_.push_back(this);
    registered_ = true;
    // A loop started inside the handler of a posted message would not see what was posted
    // before it started, a quit included, until that handler returned: delivered now, in order.
    if (dispatcher->delivering_ > 0)
        QCoreApplication::sendPostedEvents(dispatcher, 0);
}

NestedLoop::~NestedLoop()
{
    if (registered_) {
        if (MessageDispatcher* dispatcher = Dispatcher()) {
            auto& loops = dispatcher->loops_;
            loops.erase(std::remove(loops.begin(), loops.end(), this), loops.end());
        }
    }
    // The loop has already left loops_ here, so the quit posted again reaches the loop outside it.
    if (quit_ && passesQuitOn_)
        PostQuitMessage(*quit_);
}

void NestedLoop::End(int exitCode)
{
    quit_ = exitCode;
    // A throwing end_ is only traced; quit_ is already set, so the loop's owner still sees the
    // quit.
    try {
        end_();
    } catch (...) {
        TraceFailure("ending a loop");
    }
}

std::optional<int> ExecModal(QDialog& dialog)
{
    NestedLoop loop([&dialog] { dialog.done(QDialog::Rejected); });
    // A quit taken by the constructor means the dialog is never shown.
    if (loop.Quit())
        return std::nullopt;
    const int result = dialog.exec();
    // A quit that closed the dialog through done(Rejected) is reported as nullopt, not as
    // Rejected.
    if (loop.Quit())
        return std::nullopt;
    return result;
}

QAction* ExecPopup(QMenu& menu, const QPoint& at)
{
    NestedLoop loop([&menu] { menu.close(); });
    if (loop.Quit())
        return nullptr;
    QAction* chosen = menu.exec(at);
    return loop.Quit() ? nullptr : chosen;
}

int MessageDispatcher::RunLoop()
{
    QEventLoop loop;
    // passesQuitOn is false, so the exit code is returned rather than posted again.
    NestedLoop running([&loop] { loop.exit(); }, false);
    if (running.Quit())
        return *running.Quit();
    int exitCode = 0;
    try {
        loop.exec();
    } catch (...) {
        TraceFailure("event loop");
    }
    // If exec threw, the exit code stays 0 unless a quit was recorded.
    if (running.Quit())
        exitCode = *running.Quit();
    return exitCode;
}

void MessageDispatcher::Quit(int exitCode)
{
    if (loops_.empty()) {
        pendingQuit_ = exitCode;
        return;
    }
    // One quit at a time, as the window system keeps one: a later one, before the loop it
    // ends has returned, only changes the exit code.
    NestedLoop* innermost = loops_.back();
    // For example, Quit(1) and then Quit(2) before the dialog returns: the first calls End, and
    // the second only rewrites quit_ to 2, which ExecModal and the destructor then read.
    if (innermost->quit_)
        innermost->quit_ = exitCode;
    else
        innermost->End(exitCode);
}

bool MessageDispatcher::event(QEvent* event)
{
    // A count rather than a flag, because handlers nest: a dialog opened inside a handler sees a
    // value above zero and flushes the earlier posts.
    ++delivering_;
    const bool handled = Deliver(event);
    --delivering_;
    return handled;
}

bool MessageDispatcher::Deliver(QEvent* event)
{
    switch (static_cast<int>(event->type())) {
    case PostedMessage::kType: {
        const auto* posted = static_cast<PostedMessage*>(event);
        // A window destroyed after the post is gone from the table: the message is dropped.
        if (auto record = Windows().Find(posted->hwnd))
            CallProcedure(record, posted->message, posted->wParam, posted->lParam);
        return true;
    }
    case SentMessage::kType: {
        const auto* sent = static_cast<SentMessage*>(event);
        LRESULT result = 0;
        auto record = Windows().Find(sent->hwnd);
        // Start fails when the call was already abandoned, so the procedure is skipped and the
        // Complete below does nothing.
        if (record && sent->call->Start())
            result = CallProcedure(record, sent->message, sent->wParam, sent->lParam);
        // Completing here releases the sender, with 0 when the window is gone; the destructor's
        // later Complete(0) is ignored.
        sent->call->Complete(result);
        return true;
    }
    case QuitRequest::kType:
        Quit(static_cast<QuitRequest*>(event)->exitCode);
        return true;
    case kWakeEvent:
        return true;
    default:
        return QObject::event(event);
    }
}

void MessageDispatcher::timerEvent(QTimerEvent* event)
{
    auto it = timers_.find(event->timerId());
    if (it == timers_.end())
        return;
    // The values are copied out because the procedure could call StopTimer and erase this entry.
    const auto [hwnd, id] = it->second;
    if (auto record = Windows().Find(hwnd))
        CallProcedure(record, WM_TIMER, id, 0);
}

}  // namespace zem::ui
