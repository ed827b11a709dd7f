#include "ui/internal/procedurecall.h"

#include "base/trace.h"

#include <QPointer>
#include <QThread>
#include <QWidget>

#include <exception>
#include <vector>

namespace zem::ui {
namespace {

// UI thread only.
int g_runningProcedures = 0;
std::vector<QPointer<QWidget>> g_waitingWidgets;  // handed to the event loop, not yet deleted

class RunningProcedure {
public:
    RunningProcedure() { ++g_runningProcedures; }
    ~RunningProcedure() { --g_runningProcedures; }
    RunningProcedure(const RunningProcedure&) = delete;
    RunningProcedure& operator=(const RunningProcedure&) = delete;
};

}  // namespace

void TraceFailure(const char* where)
{
    try {
        throw;
    } catch (const std::exception& e) {
        Trace("ui: %s failed: %s", where, e.what());
    } catch (...) {
        Trace("ui: %s failed with an unknown exception", where);
    }
}

LRESULT CallProcedure(std::shared_ptr<WindowRecord> record, UINT message, WPARAM wParam, LPARAM lParam)
{
    RunningProcedure running;
    try {
        return record->procedure(record->hwnd, message, wParam, lParam);
    } catch (...) {
        Trace("ui: window %p, message 0x%04x", static_cast<void*>(record->hwnd), message);
        TraceFailure("window procedure");
    }
    return 0;
}

void DeleteWidgetWhenIdle(QWidget* widget)
{
    if (!widget)
        return;
    // Inside a procedure or an event loop some caller up the stack may be the widget's own
    // event handler (its paint, its click): the event loop deletes it once that returned.
    if (g_runningProcedures == 0 && QThread::currentThread()->loopLevel() == 0) {
        delete widget;
        return;
    }
    std::erase_if(g_waitingWidgets, [](const QPointer<QWidget>& waiting) { return waiting.isNull(); });
    g_waitingWidgets.emplace_back(widget);
    widget->deleteLater();
}

void DeleteWaitingWidgets()
{
    std::vector<QPointer<QWidget>> waiting;
    waiting.swap(g_waitingWidgets);
    for (auto& widget : waiting)
        delete widget.data();
}

}  // namespace zem::ui
