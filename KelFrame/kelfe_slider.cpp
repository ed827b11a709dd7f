/*
 * Implements a slider element that keeps a value in min_..max_ and a thumb position in element
 * client pixels, converting between the two over the inner rectangle's width. WindowProc routes
 * mouse messages to direct placement. Arrow keys press, step and release the thumb, and Ctrl+arrow
 * sends the mark-jump commands that OnCommand handles. Every move goes through SetPosition, which
 * repaints the overlay when the pixel changes and otherwise notifies with the action code.
 * FillMemDC draws the marks into the kept picture, and DrawOverlay draws the thumb on top. A
 * position of -1 means the thumb is not yet placed.
 */
#include "KelFrame/kelfe_slider.h"

#include "KelFrame/kelgdicache.h"
#include "KelFrame/setmarkdlg.h"
#include "ZemBaseLib/muldiv.h"
#include "ui/bitmap.h"
#include "ui/input.h"
#include "ui/messagebox.h"
#include "ui/window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace zem {
namespace {

constexpr UINT WM_GETDLGCODE = 0x0087;
constexpr LRESULT kWantArrowsAndKeys = 0x85;
constexpr COLORREF kMarkColor = RGB(255, 0, 0);
constexpr int32_t kFirstMarkValue = 12;  // what the set-mark dialog offers

// Fills and outlines a triangle, then restores the previous brush and pen so the caller's
// selections survive.
void Triangle(HDC dc, KelGdiCache& tools, POINT a, POINT b, POINT c, COLORREF fill, COLORREF outline)
{
    const HGDIOBJ oldBrush = SelectObject(dc, tools.Brush(fill));
    const HGDIOBJ oldPen = SelectObject(dc, tools.Pen(PS_SOLID, outline));
    const POINT points[] = {a, b, c};
    Polygon(dc, points, 3);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
}

}  // namespace

// The thumb colour starts as the base element's text colour, which the base constructor has
// already set.
CKelFE_Slider::CKelFE_Slider(CKelFrame* frame, uint32_t thumbStyle)
    : CKelFrameElement(frame, 0), tools_(std::make_unique<KelGdiCache>()), style_(thumbStyle), thumbColor_(foreColor_)
{
    SetType(KFE_TYPE_SLIDER);
}

CKelFE_Slider::~CKelFE_Slider() = default;

int32_t CKelFE_Slider::InnerWidth() const
{
    const RECT inner = GetInnerRect();
    return inner.right - inner.left;
}

void CKelFE_Slider::Invalidate()
{
    if (IsWindow(GetSafeHwnd()))
        InvalidateRect(GetSafeHwnd(), nullptr, true);
}

void CKelFE_Slider::SetRange(int32_t minimum, int32_t maximum)
{
    min_ = minimum;
    max_ = maximum;
    Invalidate();
}

void CKelFE_Slider::SetStep(int32_t step)
{
    // The step is computed from the current maximum, so it must be set after SetRange. SetStep(80)
    // with maximum 100 gives 50. With maximum 1, any step gives 0, and PixelToValue then returns 0
    // for every pixel.
    step_ = std::max(0, std::min(std::max(step, 1), max_ / 2));
}

void CKelFE_Slider::SetValue(int32_t value, uint32_t code)
{
    // The upper bound is max(min_, max_) so a reversed range cannot give std::clamp a high below
    // its low. The thumb is placed from the raw argument, and ValueToPixel clamps it.
    value_ = std::clamp(value, min_, std::max(min_, max_));
    SetPosition(ValueToPixel(value), int(code & 0xFFFF));
}

int32_t CKelFE_Slider::GetValue() const
{
    // A thumb not yet placed since the slider got its width stands for the stored value.
    if (InnerWidth() == 0 || position_ == -1)
        return value_;
    // Once placed, the value is read back from the pixel, so it is snapped to steps. With range
    // 0..100 on 100 pixels and step 10, SetValue(33) reads back as 40.
    return PixelToValue(position_);
}

double CKelFE_Slider::PercentOf(int32_t value) const
{
    if (max_ == min_)
        return 0.0;  // an empty range has no percent
    // The value is not offset by the minimum: PercentOf(50) is 25 over 0..200 and 50 over
    // 100..200.
    return value * (100.0 / (double(max_) - min_));
}

int32_t CKelFE_Slider::ValueOfPercent(double percent) const
{
    // Truncates toward zero and adds no minimum: 25 percent of 0..200 is 50.
    return int32_t(std::trunc(percent * ((double(max_) - min_) / 100.0)));
}

int32_t CKelFE_Slider::PercentToPixel(double percent) const
{
    // The clamp keeps the pixel inside the inner rectangle. 50 percent of a 201-pixel width lands
    // 100 pixels in (100.5 truncated).
    percent = std::clamp(percent, 0.0, 100.0);
    return GetInnerRect().left + int32_t(std::trunc(percent * (InnerWidth() / 100.0)));
}

int32_t CKelFE_Slider::ValueToPixel(int32_t value) const
{
    const RECT inner = GetInnerRect();
    const int32_t width = inner.right - inner.left;
    if (max_ <= min_)
        return inner.left;  // an empty range would divide by zero
    value = std::clamp(value, min_, max_);
    // A zero width uses a scale of 1, mapping values one to one from the left edge. With range
    // 0..1000 over 200 pixels the scale is 5, and value 333 lands 66 pixels in.
    const double scale = width == 0 ? 1.0 : (double(max_) - min_) / width;
    return inner.left + int32_t(std::trunc((double(value) - min_) / scale));
}

int32_t CKelFE_Slider::PixelToValue(int32_t pixel) const
{
    const RECT inner = GetInnerRect();
    const int64_t width = inner.right - inner.left;
    // With no width or no step the result is 0, not min_.
    if (width <= 0 || step_ <= 0)
        return 0;
    // Within half a thumb of either end, the pixel snaps to that end. With a 10-pixel thumb on a
    // 200-pixel width, x of 4 becomes 0 and x of 196 becomes 200. Pixels left of the edge also
    // give 0.
    const int64_t half = thumbSize_.cx / 2;
    int64_t x = pixel - int64_t(inner.left);
    x = x > half ? x : 0;
    if (x >= width - half)
        x = width;
    x = std::min(x, width);
    if (max_ <= min_)
        return min_;
    int64_t value = int64_t(MulDivRound(uint32_t(x), uint32_t(int64_t(max_) - min_), uint32_t(width))) + min_;
    // Steps count from zero, not from min_, and a remainder rounds up: 333 with step 10 becomes
    // 340. The clamp brings a value rounded past max_ back to max_.
    const int64_t remainder = value % step_;
    if (remainder > 0)
        value = value - remainder + step_;
    return int32_t(std::clamp<int64_t>(value, min_, max_));
}

void CKelFE_Slider::SetPosition(int32_t pixel, int code)
{
    const RECT inner = GetInnerRect();
    if (inner.right - inner.left == 0) {
        // A zero width marks the thumb unplaced and sends no notification. DrawOverlay places it
        // later.
        position_ = -1;
        return;
    }
    pixel = std::clamp(pixel, inner.left, std::max(inner.left, inner.right));
    if (pixel != position_) {
        position_ = pixel;
        if (inner.right > inner.left)
            RepaintOverlay();
    }
    // Notify runs even when the pixel is unchanged, so a press or release on the thumb's current
    // spot is still reported.
    Notify(code);
}

void CKelFE_Slider::ResolveSize(SIZE& size, int32_t width, int32_t height) const
{
    const RECT inner = GetInnerRect();
    // Example: with a stored width of 8, ResolveSize(size, -1, 30) keeps 8 and sets 30. A value
    // still negative is taken from the current inner height, so call this once the element has its
    // size.
    size.cx = width < 0 ? size.cx : width;
    size.cy = height < 0 ? size.cy : height;
    if (size.cx < 0)
        size.cx = inner.bottom - inner.top;
    if (size.cy < 0)
        size.cy = (inner.bottom - inner.top) / 2;
}

void CKelFE_Slider::SetThumbSize(int32_t width, int32_t height) { ResolveSize(thumbSize_, width, height); }
void CKelFE_Slider::SetMarkSize(int32_t halfWidth, int32_t height) { ResolveSize(markSize_, halfWidth, height); }

void CKelFE_Slider::SetMarks(const CMarkArray* marks)
{
    marks_.Copy(marks);
    Invalidate();
}

void CKelFE_Slider::AddMark(int32_t value)
{
    marks_.Add(uint32_t(value));
    Invalidate();
}

void CKelFE_Slider::StepUp()
{
    // Moves by the step times the repeat count, so the stride grows while a key repeats: the third
    // repeat with step 10 moves 30. The 64-bit sum and clamp avoid overflow before ValueToPixel
    // limits the value to the range.
    const int64_t value = int64_t(GetValue()) + int64_t(step_) * repeatCount_;
    SetPosition(ValueToPixel(int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX))), KFE_DRAG);
}

void CKelFE_Slider::StepDown()
{
    int64_t value = GetValue();
    // A value off the step grid first rounds up to the next step, then steps down: 47 with step 10
    // and one repeat becomes 50, then 40.
    if (step_ > 0 && value % step_ > 0)
        value += step_ - value % step_;
    value -= int64_t(step_) * repeatCount_;
    SetPosition(ValueToPixel(int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX))), KFE_DRAG);
}

void CKelFE_Slider::FillMemDC(HDC dc)
{
    CKelFrameElement::FillMemDC(dc);
    if (markStyle_ == 0)
        return;
    const RECT in = GetInnerRect();
    for (const uint32_t mark : marks_.Values()) {
        const int32_t x = ValueToPixel(int32_t(mark));
        // Each triangle's base is clipped to the inner rectangle, while its tip stays on the mark.
        const int32_t left = std::max(in.left, x - markSize_.cx), right = std::min(in.right, x + markSize_.cx);
        if (markStyle_ & KFS_MARKS_TOP)
            Triangle(dc, *tools_, {x, in.top}, {left, in.top + markSize_.cy}, {right, in.top + markSize_.cy}, kMarkColor, bkColor_);
        if (markStyle_ & KFS_MARKS_BOTTOM) {
            // The bottom row is bottom - 1 because a GDI RECT's bottom edge is exclusive.
            const int32_t base = in.bottom - 1 - markSize_.cy;
            Triangle(dc, *tools_, {x, in.bottom - 1}, {left, base}, {right, base}, kMarkColor, bkColor_);
        }
    }
}

void CKelFE_Slider::DrawOverlay(HDC dc)
{
    // An unplaced thumb is placed from the stored value with KFE_NONE. If there is still no width,
    // the thumb stays at -1 and nothing is drawn.
    if (position_ == -1)
        SetPosition(ValueToPixel(value_), KFE_NONE);
    if (style_ == 0 || position_ == -1)
        return;
    // The value text appears only while the last action is a drag, so it vanishes at release.
    if (lastAction_ == kDrag)
        DrawDragText(dc);
    // If a bitmap thumb fails to draw, the paint stops: no triangles, rectangle or inversion
    // follow.
    if ((style_ & KFS_THUMB_BITMAP) && !DrawThumbBitmap(dc))
        return;
    DrawTriangles(dc);
    DrawThumbRect(dc);
    if (style_ & KFS_THUMB_INVERT) {
        const RECT in = GetInnerRect();
        const int32_t thumbLeft = std::max(in.left, position_ - thumbSize_.cx / 2);
        // Inverts the track from the inner left edge to the thumb's left edge. DSTINVERT needs no
        // source DC.
        BitBlt(dc, in.left, in.top, thumbLeft - in.left, in.bottom - in.top, nullptr, 0, 0, DSTINVERT);
    }
}

std::string CKelFE_Slider::ValueText(int32_t value) const
{
    char text[32];
    // A nonzero minimum shows the value itself. A zero minimum shows PercentOf, so 50 over 0..200
    // shows as "25%".
    if (min_ != 0)
        std::snprintf(text, sizeof text, "%ld", long(value));
    else
        std::snprintf(text, sizeof text, "%2.0lf%%", PercentOf(value));
    return text;
}

void CKelFE_Slider::DrawDragText(HDC dc) const
{
    const int32_t value = GetValue();
    const std::string text = ValueText(value);
    RECT r;
    GetClientRect(GetSafeHwnd(), &r);
    // The text stands on the side away from the thumb.
    UINT format = DT_VCENTER | DT_SINGLELINE;
    // At or below the midpoint (integer division, so 50 for 0..101), the text is right-aligned 4
    // pixels from the client edge. Above it, the text is left-aligned 4 pixels in.
    if (value <= (max_ + min_) / 2) {
        r.right -= 4;
        format |= DT_RIGHT;
    } else {
        r.left += 4;
    }
    const KelSelectedFont font(dc, tools_->Font("Small Fonts", 8, 0, false));
    zem::SetBkColor(dc, bkColor_);
    SetTextColor(dc, foreColor_);
    DrawText(dc, text, &r, format);
}

bool CKelFE_Slider::DrawThumbBitmap(HDC dc) const
{
    const RECT in = GetInnerRect();
    RECT r;
    // The rectangle centres on the thumb, is pushed back when it would pass the right edge, and
    // sits on the inner bottom. A 10-pixel thumb at 198 in an inner span of 0..200 starts at 190.
    r.left = std::max(in.left, position_ - thumbSize_.cx / 2);
    if (r.left + thumbSize_.cx >= in.right)
        r.left = in.right - thumbSize_.cx;
    r.top = std::max(in.top, in.bottom - thumbSize_.cy);
    r.right = std::min(in.right, r.left + thumbSize_.cx);
    r.bottom = std::min(in.bottom, r.top + thumbSize_.cy);
    // The bitmap is loaded and freed on every paint and stretched to fill the thumb rectangle.
    const HBITMAP bitmap = LoadBitmap(thumbBitmap_);
    SIZE size;
    if (!bitmap || !GetBitmapSize(bitmap, &size))
        return false;
    const HDC source = CreateCompatibleDC(dc);
    const HGDIOBJ old = SelectObject(source, bitmap);
    // A failed selection counts as not drawn, so DrawOverlay skips the rest.
    const bool drawn = old != nullptr;
    if (drawn)
        StretchBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, source, 0, 0, size.cx, size.cy, SRCCOPY);
    SelectObject(source, old);
    DeleteDC(source);
    DeleteObject(bitmap);
    return drawn;
}

void CKelFE_Slider::DrawTriangles(HDC dc) const
{
    const RECT in = GetInnerRect();
    // Each triangle's base spans a full thumb width on each side of the position, twice the width
    // of the rectangle thumb, and is clipped to the inner rectangle.
    const int32_t left = std::max(in.left, position_ - thumbSize_.cx);
    const int32_t right = std::min(in.right, position_ + thumbSize_.cx);
    if (style_ & KFS_THUMB_TRIANGLE_BOTTOM) {
        const int32_t base = in.bottom - thumbSize_.cy;
        Triangle(dc, *tools_, {position_, in.bottom}, {left, base}, {right, base}, foreColor_, bkColor_);
    }
    if (style_ & KFS_THUMB_TRIANGLE_TOP) {
        const int32_t base = in.top + thumbSize_.cy;
        Triangle(dc, *tools_, {position_, in.top}, {left, base}, {right, base}, foreColor_, bkColor_);
    }
}

void CKelFE_Slider::DrawThumbRect(HDC dc) const
{
    const uint32_t rectBits = style_ & (KFS_THUMB_RECT_SOLID | KFS_THUMB_RECT_DOT | KFS_THUMB_RECT_DASH);
    if (rectBits == 0)
        return;
    // When several rectangle bits are set, dash wins over dot, and dot wins over solid.
    const int penStyle = (rectBits & KFS_THUMB_RECT_DASH) ? PS_DASH : (rectBits & KFS_THUMB_RECT_DOT) ? PS_DOT : PS_SOLID;
    const RECT in = GetInnerRect();
    // Near the left end the rectangle keeps its full width from the edge. Near the right end it is
    // cut off by the edge.
    const int32_t left = std::max(in.left, position_ - thumbSize_.cx / 2);
    const int32_t right = std::min(in.right, left + thumbSize_.cx);
    const HGDIOBJ oldBrush = SelectObject(dc, tools_->Brush(thumbColor_));
    const HGDIOBJ oldPen = SelectObject(dc, tools_->Pen(penStyle, thumbColor_));
    Rectangle(dc, left, in.top, right, in.bottom);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
}

void CKelFE_Slider::OnMouse(UINT message, WPARAM keys, LPARAM point)
{
    const int x = GET_X_LPARAM(point);
    const HWND self = GetSafeHwnd();
    switch (message) {
    case WM_LBUTTONDOWN:
        // Focus is taken on press so the move and release checks see this window. The previous
        // focus is kept to hand back on release.
        previousFocus_ = SetFocus(self);
        CKelFrameElement::WindowProc(message, keys, point);
        if (GetActiveEdge() == 0 && mouseInput_) {
            lastAction_ = kPress;
            jumpedWhileHeld_ = false;
            SetPosition(x, KFE_PRESS);
        }
        return;
    case WM_MOUSEMOVE:
        CKelFrameElement::WindowProc(message, keys, point);
        // The keys must equal MK_LBUTTON exactly: moving with another button or modifier held does
        // not drag.
        if (GetActiveEdge() == 0 && mouseInput_ && GetFocus() == self && keys == MK_LBUTTON) {
            lastAction_ = kDrag;
            jumpedWhileHeld_ = false;
            SetPosition(x, KFE_DRAG);
        }
        return;
    case WM_LBUTTONUP:
        CKelFrameElement::WindowProc(message, keys, point);
        // The toolkit delivers a release outside the slider too: it ends at the clamped position.
        if (mouseInput_ && GetFocus() == self && (lastAction_ == kPress || lastAction_ == kDrag)) {
            lastAction_ = kRelease;
            SetPosition(jumpedWhileHeld_ ? position_ : x, KFE_RELEASE);
            jumpedWhileHeld_ = false;
        }
        // Focus is handed back on every release, held or not.
        if (previousFocus_ && IsWindow(previousFocus_))
            SetFocus(previousFocus_);
        return;
    default:  // WM_LBUTTONDBLCLK
        lastAction_ = kDoubleClick;
        // The double click is reported before the base handles it.
        Notify(KFE_DBLCLICK);
        CKelFrameElement::WindowProc(message, keys, point);
        return;
    }
}

void CKelFE_Slider::OnKey(UINT message, WPARAM key, LPARAM flags)
{
    // Other keys are neither handled nor passed to the base.
    if (key != WPARAM(VK_LEFT) && key != WPARAM(VK_RIGHT))
        return;
    const bool right = key == WPARAM(VK_RIGHT);
    // Ctrl+arrow works on key-down only, even with keyboard input off.
    if (message == WM_KEYDOWN && GetKeyState(VK_CONTROL) < 0) {
        SendMessage(GetSafeHwnd(), WM_COMMAND, right ? ID_KFE_NEXTMARK : ID_KFE_PREVMARK, 0);
        return;
    }
    if (!keyboardInput_)
        return;
    if (message == WM_KEYUP) {
        repeatCount_ = 0;
        // Only the keys' own press or step ends with a release: the key-up after a Ctrl jump
        // would end a hold of the mouse while its button is still down.
        if (std::exchange(keyHeld_, false))
            SetPosition(position_, KFE_RELEASE);
        return;
    }
    keyHeld_ = true;
    // A first key-down (previous-state bit clear) presses at the current position without moving.
    // Auto-repeats count up and step.
    if (!(flags & kKeyWasDown)) {
        SetPosition(position_, KFE_PRESS);
        return;
    }
    ++repeatCount_;
    right ? StepUp() : StepDown();
}

void CKelFE_Slider::JumpToNextMark()
{
    // Marks are walked in stored order, and the first one whose pixel lies right of the thumb is
    // taken.
    for (const uint32_t mark : marks_.Values()) {
        const int32_t pixel = ValueToPixel(int32_t(mark));
        if (pixel > position_) {
            JumpTo(pixel);
            return;
        }
    }
}

void CKelFE_Slider::JumpToPreviousMark()
{
    const auto& marks = marks_.Values();
    // Finds the first mark from the second one on that is at or right of the thumb, and jumps to
    // the mark before it. With marks at pixels 20, 50 and 80 and the thumb at 50, it jumps to 20.
    for (size_t i = 1; i < marks.size(); ++i) {
        if (ValueToPixel(int32_t(marks[i])) >= position_) {
            JumpTo(ValueToPixel(int32_t(marks[i - 1])));
            return;
        }
    }
    // Right of the last mark, or with a single mark: the nearest mark left of the thumb.
    for (auto mark = marks.rbegin(); mark != marks.rend(); ++mark) {
        const int32_t pixel = ValueToPixel(int32_t(*mark));
        if (pixel < position_) {
            JumpTo(pixel);
            return;
        }
    }
}

// Held by the mouse, the slider stays held: the jump moves the thumb as a drag does, and the
// release, unless the mouse moves the thumb again, ends there.
void CKelFE_Slider::JumpTo(int32_t pixel)
{
    // While held, the jump is reported as KFE_DRAG. Otherwise it is reported as KFE_RELEASE, a
    // completed move.
    if (lastAction_ == kPress || lastAction_ == kDrag) {
        jumpedWhileHeld_ = true;
        SetPosition(pixel, KFE_DRAG);
    } else {
        SetPosition(pixel, KFE_RELEASE);
    }
}

bool CKelFE_Slider::OnCommand(uintptr_t id)
{
    switch (id) {
    case ID_KFE_REDRAW:
    case ID_KFE_REDRAW2:
        break;
    case ID_KFE_FONT:  // the slider's command notification
        Notify(KFE_COMMAND);
        break;
    case ID_KFE_SETMARK: {
        const HWND hwnd = GetSafeHwnd();
        CSetMarkDlg dialog(hwnd);
        // The dialog opens with kFirstMarkValue, and the entered value becomes a mark only on OK.
        dialog.value = kFirstMarkValue;
        const bool entered = dialog.DoModal() == IDOK;
        // The dialog's loop may have closed the control: its frame deletes this element only
        // after destroying the element's window.
        if (!IsWindow(hwnd))
            return true;
        if (entered)
            AddMark(dialog.value);
        break;
    }
    case ID_KFE_NEXTMARK:
        JumpToNextMark();
        break;
    case ID_KFE_PREVMARK:
        JumpToPreviousMark();
        break;
    default:
        return CKelFrameElement::OnCommand(id);
    }
    // Every command handled here, including the redraw ids, ends with a repaint.
    Invalidate();
    return true;
}

LRESULT CKelFE_Slider::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Mouse and key messages are consumed and return 0; the base sees mouse messages only through
    // OnMouse. Answering WM_GETDLGCODE with kWantArrowsAndKeys lets the dialog manager pass the
    // arrow keys to the slider.
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
        OnMouse(message, wParam, lParam);
        return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
        OnKey(message, wParam, lParam);
        return 0;
    case WM_GETDLGCODE:
        return kWantArrowsAndKeys;
    default:
        return CKelFrameElement::WindowProc(message, wParam, lParam);
    }
}

}  // namespace zem
