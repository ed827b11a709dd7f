/*
 * Hosts a child button control inside a frame element. On WM_CREATE the element makes the button
 * from the stored caption, style and bitmaps, and on WM_SIZE it moves the button over the inner
 * rectangle. A click arrives as command 1 and is passed on to the linked windows with the
 * element's command id. With the bitmap style, each check change made through SetCheck or Toggle
 * swaps the image for the checked or unchecked bitmap. A style change rebuilds the button and
 * carries its check state over.
 */
#include "KelFrame/kelfe_button.h"

#include "ui/bitmap.h"
#include "ui/controls.h"
#include "ui/input.h"
#include "ui/window.h"

namespace zem {
namespace {

constexpr uintptr_t kButtonControlId = 1;
// Toggle cycles through three states only when both bits of this mask are set in the style.
constexpr uint32_t kThreeStateBits = 0x5;

}  // namespace

CKelFE_Button::CKelFE_Button(CKelFrame* frame) : CKelFrameElement(frame, 0)
{
    SetType(KFE_TYPE_BUTTON);
}

CKelFE_Button::~CKelFE_Button() = default;

void CKelFE_Button::SetButtonStyle(uint32_t style)
{
    style_ = style;
    if (!button_)
        return;
    // The check state is read before the rebuild and written back after it, because MakeButton
    // replaces the control. Without a button, only the style is stored, and it is used when the
    // button is made.
    const int check = GetCheck();
    MakeButton();
    SetCheck(check);
}

void CKelFE_Button::SetBitmaps(uint32_t normal, uint32_t checked, uint32_t unchecked, uint32_t fourth)
{
    // Missing ids fall back to the normal bitmap: SetBitmaps(7, 0, 9, 0) stores {7, 7, 9, 7}.
    bitmaps_ = {normal, checked ? checked : normal, unchecked ? unchecked : normal, fourth ? fourth : normal};
    // Only a nonzero normal bitmap adds kBitmapStyle. Zero leaves the style as it is and does not
    // clear an earlier bitmap style.
    if (normal)
        style_ |= kBitmapStyle;
}

void CKelFE_Button::SetCheck(int state)
{
    if (!button_)
        return;
    // Any state other than 0 or 1 is sent as BST_INDETERMINATE, so SetCheck(5) sets the
    // indeterminate state.
    SendMessage(GetButtonHwnd(), BM_SETCHECK, state == 0 || state == 1 ? WPARAM(state) : BST_INDETERMINATE, 0);
    ShowCheckBitmap();
}

int CKelFE_Button::GetCheck() const
{
    if (!button_)
        return BST_INDETERMINATE;
    const LRESULT state = SendMessage(GetButtonHwnd(), BM_GETCHECK, 0, 0);
    return state == 0 || state == 1 ? int(state) : BST_INDETERMINATE;
}

void CKelFE_Button::Toggle()
{
    if (!button_)
        return;
    // With three states the check cycles 0, 1, 2, 0. With two it cycles 0, 1, 0, and an
    // indeterminate 2 becomes (2 + 1) % 2 = 1.
    const int states = (style_ & kThreeStateBits) == kThreeStateBits ? 3 : 2;
    SendMessage(GetButtonHwnd(), BM_SETCHECK, WPARAM((GetCheck() + 1) % states), 0);
    ShowCheckBitmap();
}

void CKelFE_Button::ShowBitmap(uint32_t id)
{
    const HBITMAP bitmap = LoadBitmap(id);
    // If the load fails, the button keeps its current image.
    if (!bitmap)
        return;
    SendMessage(GetButtonHwnd(), BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
    DeleteObject(bitmap);  // the button keeps its own copy
}

void CKelFE_Button::ShowCheckBitmap()
{
    // An indeterminate state keeps whatever image is showing.
    if (!(style_ & BS_BITMAP))
        return;
    const int state = GetCheck();
    if (state == 1)
        ShowBitmap(bitmaps_[1]);
    else if (state == 0)
        ShowBitmap(bitmaps_[2]);
}

bool CKelFE_Button::MakeButton()
{
    // Any earlier button is replaced. If Create fails, no button is left, so the check calls do
    // nothing and GetCheck reports indeterminate.
    button_ = std::make_unique<CMyButton>();
    if (!button_->Create(caption_, style_, GetInnerRect(), *this)) {
        button_.reset();
        return false;
    }
    if (bitmaps_[0])
        ShowBitmap(bitmaps_[0]);
    ShowWindow(GetButtonHwnd(), SW_SHOW);
    return true;
}

void CKelFE_Button::FillMemDC(HDC dc)
{
    CKelFrameElement::FillMemDC(dc);
    zem::SetBkColor(dc, bkColor_);
    SetTextColor(dc, foreColor_);
}

// The button fills the inner rectangle; placed when the element's size changes, never while
// it paints.
void CKelFE_Button::PlaceButton()
{
    const RECT in = InnerRectNow();
    RECT placed;
    if (in.right <= in.left || in.bottom <= in.top || !button_ || !GetWindowRect(GetButtonHwnd(), &placed))
        return;
    // The screen position is turned into element client coordinates. MoveWindow runs only when the
    // position or size differs, so a WM_SIZE that changes nothing causes no repaint.
    POINT topLeft{placed.left, placed.top};
    ScreenToClient(GetSafeHwnd(), &topLeft);
    if (topLeft.x != in.left || topLeft.y != in.top || placed.right - placed.left != in.right - in.left ||
        placed.bottom - placed.top != in.bottom - in.top)
        MoveWindow(GetButtonHwnd(), in.left, in.top, in.right - in.left, in.bottom - in.top, true);
}

bool CKelFE_Button::OnCommand(uintptr_t id)
{
    if (id != kButtonControlId)
        return CKelFrameElement::OnCommand(id);
    // The base has sent (1, 0) to the linked windows already.
    SendToLinked(WM_COMMAND, commandId_, 0);
    return true;
}

LRESULT CKelFE_Button::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_SIZE) {
        CKelFrameElement::WindowProc(message, wParam, lParam);
        PlaceButton();
        return 0;
    }
    if (message != WM_CREATE)
        return CKelFrameElement::WindowProc(message, wParam, lParam);
    // If the base fails creation (-1), no button is made and window creation is aborted.
    if (CKelFrameElement::WindowProc(message, wParam, lParam) == -1)
        return -1;
    // Creation overrides any earlier text colour with white.
    foreColor_ = RGB(255, 255, 255);
    MakeButton();
    return 0;
}

}  // namespace zem
