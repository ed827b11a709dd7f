/*
 * A frame window that lays out its elements on a grid of cells and relays their notifications.
 * Create makes the window and enters it in a handle-to-frame map that FromHandle reads and
 * OnNcDestroy clears. AddElement takes ownership of an element and creates its child window, and
 * RecalcLayout moves every element into its cell rectangle inside the borders, on each WM_SIZE and
 * after a split moves. Either the owner deletes the frame, which destroys the window first, or the
 * window is destroyed first and the frame deletes itself; deleting_ tells the two paths apart.
 */
#include "KelFrame/kelframe.h"

#include "KelFrame/kelframeelement.h"
#include "KelFrame/kelmessages.h"
#include "KelFrame/kelrightclick.h"
#include "base/trace.h"
#include "ui/input.h"
#include "ui/window.h"

#include <algorithm>
#include <map>

namespace zem {
namespace {

std::map<HWND, CKelFrame*>& Frames()
{
    static std::map<HWND, CKelFrame*> frames;  // UI thread only
    return frames;
}

}  // namespace

CKelFrame::CKelFrame() = default;

CKelFrame::~CKelFrame()
{
    // Set before DestroyWindow so the WM_NCDESTROY it sends does not delete this object a second
    // time.
    deleting_ = true;
    if (hwnd_)
        DestroyWindow(hwnd_);  // an owner that deletes a live frame: its window goes first
    // The elements' child windows were already destroyed by OnNcDestroy; here only the objects go.
    for (CKelFrameElement*& element : elements_) {
        delete element;
        element = nullptr;
    }
    elements_.clear();
}

bool CKelFrame::Create(HWND parent, const RECT& rect, uintptr_t id, uint32_t style)
{
    // A second Create on a frame that has a window fails and keeps the first one.
    if (hwnd_)
        return false;
    // The procedure captures this, so the frame must outlive its window; the destructor destroys
    // the window first for that reason.
    hwnd_ = CreateWindow([this](HWND, UINT message, WPARAM wParam, LPARAM lParam) {
        return WindowProc(message, wParam, lParam);
    }, style, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, parent, id);
    if (hwnd_)
        Frames()[hwnd_] = this;
    return hwnd_ != nullptr;
}

CKelFrame* CKelFrame::FromHandle(HWND hwnd)
{
    const auto found = Frames().find(hwnd);
    return found == Frames().end() ? nullptr : found->second;
}

void CKelFrame::SetGridSize(int columns, int rows)
{
    // A new size drops all earlier column widths and row heights; counts are clamped to
    // 0..kKelGridMax, so -3 gives 0.
    grid_ = GridSpec{};
    grid_.columns.count = std::clamp(columns, 0, kKelGridMax);
    grid_.rows.count = std::clamp(rows, 0, kKelGridMax);
}

bool CKelFrame::SetColumnWidth(int column, double value) { return grid_.columns.Set(column, value); }
bool CKelFrame::SetRowHeight(int row, double value) { return grid_.rows.Set(row, value); }

void CKelFrame::SetBorderInner(int l, int t, int r, int b, COLORREF color, UINT edge, UINT sides, int mode)
{
    inner_ = MakeBorder(l, t, r, b, color, edge, sides, mode);
}

void CKelFrame::SetBorderOuter(int l, int t, int r, int b, COLORREF color, UINT edge, UINT sides, int mode)
{
    outer_ = MakeBorder(l, t, r, b, color, edge, sides, mode);
}

bool CKelFrame::AddElement(CKelFrameElement* element)
{
    // A refused element is not stored, so the frame will not delete it.
    if (!element || elements_.size() >= kMaxElements)
        return false;
    elements_.push_back(element);
    // SetFrame creates the element's window as a child of this frame's window; before Create it
    // fails, and the element stays in the list without a window.
    element->SetFrame(this);
    return true;
}

CKelFrameElement* CKelFrame::FindElementByCell(const std::string& cell) const
{
    // The wanted cell is normalized and compared with each element's stored cell; the first
    // element in insertion order that matches is returned.
    const std::string wanted = NormalizeCell(cell);
    for (CKelFrameElement* element : elements_) {
        if (element->GetCell() == wanted)
            return element;
    }
    return nullptr;
}

CKelFrameElement* CKelFrame::FindElementByName(const std::string& name) const
{
    for (CKelFrameElement* element : elements_) {
        if (element->GetName() == name)
            return element;
    }
    return nullptr;
}

// Elements are tested in the order they were added and the first that contains the point wins; the
// right and bottom edges are outside, so x equal to the width misses.
CKelFrameElement* CKelFrame::ElementFromPoint(int screenX, int screenY) const
{
    for (CKelFrameElement* element : elements_) {
        // Where the element is now, painted or not.
        const RECT r = element->InnerRectNow();
        POINT topLeft{r.left, r.top};
        // An element without a window fails the conversion and is skipped.
        if (!ClientToScreen(element->GetSafeHwnd(), &topLeft))
            continue;
        const int x = screenX - topLeft.x, y = screenY - topLeft.y;
        if (x >= 0 && y >= 0 && x < r.right - r.left && y < r.bottom - r.top)
            return element;
    }
    return nullptr;
}

void CKelFrame::ShowLayout()
{
    RecalcLayout();
    for (CKelFrameElement* element : elements_) {
        // Only while edge dragging is on are the draggable edges recomputed from each element's
        // cell range; a cell that does not parse gets no edges.
        if (edgeDragging_) {
            CellRange range;
            element->SetEdgeFlags(zem::ParseCell(element->GetCell(), range) ? DraggableEdges(grid_, range) : 0);
        }
        if (IsWindow(element->GetSafeHwnd()))
            ShowWindow(element->GetSafeHwnd(), element->IsVisible() ? SW_SHOWNORMAL : SW_HIDE);
    }
}

void CKelFrame::RecalcLayout()
{
    RECT client;
    if (!GetClientRect(hwnd_, &client))
        return;
    // The outer border is taken off first, then the inner one, the same order the elements use.
    const RECT area = InsideBorder(InsideBorder(client, outer_), inner_);
    for (CKelFrameElement* element : elements_) {
        // An element whose cell has no place in the grid is left where it is.
        if (const auto r = PlaceCells(grid_, area, element->GetCell()))
            MoveWindow(element->GetSafeHwnd(), r->left, r->top, r->right - r->left, r->bottom - r->top, true);
    }
}

LRESULT CKelFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE:
        RecalcLayout();
        return 0;
    case KFE_NOTIFY:
        return OnKfeNotify(wParam, lParam);
    case KFE_MOVESPLIT:
        // wParam is the split index and lParam the edge bit sent by an element's mouse handling;
        // the layout is redone only when MoveSplit reports a change.
        if (MoveSplit(grid_, int(wParam), uint32_t(lParam)))
            RecalcLayout();
        return 0;
    case WM_ERASEBKGND:
        // Claims the background as erased; Paint fills the whole client area itself.
        return 1;
    case WM_PAINT:
        Paint();
        return 0;
    case WM_RBUTTONDOWN:
        OnRightClick(wParam, lParam);
        return 0;
    case WM_NCDESTROY:
        OnNcDestroy();
        return 0;
    default:
        return 0;
    }
}

void CKelFrame::Paint()
{
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(hwnd_, &paint);
    RECT client;
    GetClientRect(hwnd_, &client);
    const RECT inside = PaintBorders(dc, client, outer_, inner_);
    // One brush per paint, deleted as soon as the fill is done.
    const HBRUSH brush = CreateSolidBrush(bkColor_);
    FillRect(dc, inside, brush);
    DeleteObject(brush);
    EndPaint(hwnd_, &paint);
}

LRESULT CKelFrame::OnKfeNotify(WPARAM code, LPARAM element)
{
    // The element is looked up before it is touched: lParam may be anything.
    const auto found = std::find_if(elements_.begin(), elements_.end(),
                                    [&](CKelFrameElement* e) { return reinterpret_cast<LPARAM>(e) == element; });
    if (found == elements_.end())
        return 0;
    // Copied, so a receiver that changes the element's notify list does not disturb the loop.
    const std::vector<HWND> receivers = (*found)->GetNotifyWindows();
    for (HWND receiver : receivers) {
        try {
            SendMessage(receiver, KFE_NOTIFY, code, element);
        } catch (...) {
            Trace("kelframe: a notification receiver failed");
        }
    }
    return 0;
}

void CKelFrame::OnRightClick(WPARAM keys, LPARAM point)
{
    const HWND parent = GetParent(hwnd_);
    // A frame without a parent drops right clicks.
    if (!parent)
        return;
    ForwardRightClick(hwnd_, parent, keys, point);
}

void CKelFrame::OnNcDestroy()
{
    // Child windows are destroyed while the frame is still in the map and its element pointers are
    // valid.
    for (CKelFrameElement* element : elements_) {
        if (IsWindow(element->GetSafeHwnd()))
            DestroyWindow(element->GetSafeHwnd());
    }
    Frames().erase(hwnd_);
    hwnd_ = nullptr;
    // When the window went first, the frame deletes itself; nothing may touch this object
    // afterwards.
    if (!deleting_)
        delete this;
}

}  // namespace zem
