/*
 * Hosts one foreign child window inside a frame element and keeps it placed in the element's inner
 * rectangle. Attach records the handle and flags and places the window at once, every WM_SIZE
 * places it again after the base procedure has run, and both the destructor and WM_NCDESTROY
 * destroy it. PlaceHostedWindow needs no window: it works on a rectangle in the element's client
 * coordinates, one direction at a time.
 */
#include "KelFrame/kelfe_wndcontainer.h"

#include "base/trace.h"
#include "ui/input.h"
#include "ui/window.h"

#include <utility>

namespace zem {

namespace {

// One direction: the flags for start, end, centre and fill, a later one overriding.
void PlaceAlong(int32_t& low, int32_t& high, int innerLow, int innerHigh, uint32_t flags, uint32_t start,
                uint32_t end, uint32_t centre, uint32_t fill)
{
    // The size is kept, so the start, end and centre flags move the window without resizing it;
    // only fill changes its extent. Example: current 10..60 (size 50) in inner 0..200 with
    // KFC_HCENTER gives low 0 + (200 - 50) / 2 = 75 and high 125; with KFC_RIGHT and KFC_HFILL
    // both set, fill wins because it is applied last.
    const int size = high - low;
    if (flags & start)
        low = innerLow, high = low + size;
    if (flags & end)
        low = innerHigh - size, high = innerHigh;
    if (flags & centre)
        low = innerLow + (innerHigh - innerLow - size) / 2, high = low + size;
    if (flags & fill)
        low = innerLow, high = innerHigh;
}

}  // namespace

RECT PlaceHostedWindow(const RECT& inner, const RECT& current, uint32_t flags)
{
    RECT t = current;
    PlaceAlong(t.left, t.right, inner.left, inner.right, flags, KFC_LEFT, KFC_RIGHT, KFC_HCENTER, KFC_HFILL);
    PlaceAlong(t.top, t.bottom, inner.top, inner.bottom, flags, KFC_TOP, KFC_BOTTOM, KFC_VCENTER, KFC_VFILL);
    return t;
}

CKelFE_WndContainer::CKelFE_WndContainer(CKelFrame* frame) : CKelFrameElement(frame, 0)
{
    SetType(KFE_TYPE_WNDCONTAINER);
}

CKelFE_WndContainer::~CKelFE_WndContainer()
{
    DestroyHosted();
}

void CKelFE_WndContainer::DestroyHosted()
{
    // The member is cleared before anything else, so a second call (the destructor after
    // OnNcDestroy) finds nothing to destroy, and a handle that has died meanwhile is skipped by
    // IsWindow.
    const HWND hosted = std::exchange(hosted_, nullptr);
    try {
        if (IsWindow(hosted))
            DestroyWindow(hosted);
    } catch (...) {
        Trace("kelframe: destroying a hosted window failed");
    }
}

void CKelFE_WndContainer::Attach(HWND hwnd, uint32_t flags)
{
    // Attaching the handle already hosted keeps that window and only updates the flags and
    // placement.
    if (hosted_ && hosted_ != hwnd)
        DestroyHosted();
    hosted_ = hwnd;
    flags_ = flags;
    PlaceHosted();
}

HWND CKelFE_WndContainer::GetWnd() const
{
    return IsWindow(hosted_) ? hosted_ : nullptr;
}

// Placed when it comes and whenever the container's size changes, never while painting: a
// window moved inside a paint asks for another one.
void CKelFE_WndContainer::PlaceHosted()
{
    // An element not yet sized, or a hosted window that has gone, is left as it is.
    const RECT r = InnerRectNow();
    if (r.right <= r.left || r.bottom <= r.top || !IsWindow(hosted_))
        return;
    RECT screen;
    if (!GetWindowRect(hosted_, &screen))
        return;
    // GetWindowRect gives screen coordinates; turning the top-left into element client coordinates
    // makes the current rectangle comparable with the inner one, so a direction with no flag keeps
    // its position.
    POINT topLeft{screen.left, screen.top};
    ScreenToClient(GetSafeHwnd(), &topLeft);
    const RECT current{topLeft.x, topLeft.y, topLeft.x + screen.right - screen.left,
                       topLeft.y + screen.bottom - screen.top};
    const RECT t = PlaceHostedWindow(r, current, flags_);
    MoveWindow(hosted_, t.left, t.top, t.right - t.left, t.bottom - t.top, true);
}

LRESULT CKelFE_WndContainer::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The base procedure runs first, so on WM_SIZE the element already has its new size when
    // PlaceHosted reads it.
    const LRESULT result = CKelFrameElement::WindowProc(message, wParam, lParam);
    if (message == WM_SIZE)
        PlaceHosted();
    return result;
}

void CKelFE_WndContainer::OnNcDestroy()
{
    DestroyHosted();
    CKelFrameElement::OnNcDestroy();
}

}  // namespace zem
