/*
 * Extends the slider with a ruler under a top line, and with a position text that reads as a
 * number, a percent of the range, a clock time or an elapsed time. SetTimeRange stores a span and
 * derives how many slider units pass per second. It uses the slider's range at that moment, so the
 * range must be set first. FormatPosition and the ruler painting both use that rate. A double
 * click cycles through the scale modes, and every mode change repaints.
 */
#include "KelFrame/kelfe_scaleslider.h"

#include "KelFrame/kelgdicache.h"

#include "ui/input.h"
#include "ui/window.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace zem {
namespace {

// "HH:MM:SS.t" of s seconds after base: clock time (local) or, without a base, elapsed time.
std::string ClockWithTenths(double s, const SysTime* base)
{
    // For s = 75.36, whole is 75 and tenths is 3. Without a base the text is "00:01:15.3".
    const int64_t whole = int64_t(std::trunc(s));
    const int64_t tenths = int64_t(std::trunc(s * 10)) % 10;
    // With a base, the seconds are added to its calendar time and shown in local time. Without
    // one, they are read in UTC from the epoch, which gives elapsed hours, minutes and seconds
    // that wrap after a day.
    const std::time_t t = static_cast<std::time_t>(base ? base->ToCTime() + whole : whole);
    std::tm fields{};
    // If the conversion fails, the text is empty.
    if (!(base ? localtime_r(&t, &fields) : gmtime_r(&t, &fields)))
        return {};
    char clock[32];
    std::strftime(clock, sizeof clock, "%H:%M:%S", &fields);
    char text[48];
    std::snprintf(text, sizeof text, "%s.%1.1d", clock, int(tenths));
    return text;
}

}  // namespace

CKelFE_ScaleSlider::CKelFE_ScaleSlider(CKelFrame* frame) : CKelFE_Slider(frame, 0)
{
    SetType(KFE_TYPE_SCALESLIDER);
}

CKelFE_ScaleSlider::~CKelFE_ScaleSlider() = default;

void CKelFE_ScaleSlider::SetScaleMode(int32_t mode)
{
    if (mode == scaleMode_)
        return;
    scaleMode_ = mode;
    Refresh();
}

void CKelFE_ScaleSlider::SetTimeRange(const SysTime& start, const SysTime& end)
{
    // An empty or reversed span clears both times. The rate and the mode keep their previous
    // values.
    if (start.Compare(end) >= 0) {
        startTime_.SetNull();
        endTime_.SetNull();
        return;
    }
    startTime_ = start;
    endTime_ = end;
    // Example: a range of 0..1000 over 200 seconds gives 5 units per second.
    const double seconds = double(end.DiffSeconds(start));
    // Under a second there is no rate: time texts and time rulers stay empty.
    unitsPerSecond_ = seconds > 0 ? (double(GetMax()) - GetMin()) / seconds : 0.0;
    // Any mode other than the two time modes and percent switches to absolute time, so number mode
    // is left once a span is given.
    if (scaleMode_ != CKelRuler::kAbsoluteTime && scaleMode_ != CKelRuler::kRelativeTime &&
        scaleMode_ != CKelRuler::kPercent)
        SetScaleMode(CKelRuler::kAbsoluteTime);
}

void CKelFE_ScaleSlider::GetTimeRange(SysTime& start, SysTime& end) const
{
    start = startTime_;
    end = endTime_;
}

std::string CKelFE_ScaleSlider::FormatPosition() const
{
    const int32_t value = GetValue();
    if (scaleMode_ == CKelRuler::kPercent) {
        char text[32];
        // Measured from the minimum, as the percent ruler places its ticks; no range, no percent.
        const double range = double(GetMax()) - GetMin();
        // Example: with range 0..200, value 50 shows "25.0%".
        std::snprintf(text, sizeof text, "%2.1lf%%", range > 0 ? (double(value) - GetMin()) * 100.0 / range : 0.0);
        return text;
    }
    const bool time = scaleMode_ == CKelRuler::kAbsoluteTime || scaleMode_ == CKelRuler::kRelativeTime;
    if (!time || unitsPerSecond_ <= 0 || startTime_.IsNull())
        return {};
    // Measured from the minimum, as the ruler places its ticks.
    const double seconds = (double(value) - GetMin()) / unitsPerSecond_;
    // Example: with minimum 0 and 5 units per second, value 375 is 75 seconds. Relative mode shows
    // "00:01:15.0", while absolute mode adds the 75 seconds to the start time.
    return ClockWithTenths(seconds, scaleMode_ == CKelRuler::kAbsoluteTime ? &startTime_ : nullptr);
}

void CKelFE_ScaleSlider::Refresh()
{
    if (IsWindow(GetSafeHwnd()))
        InvalidateRect(GetSafeHwnd(), nullptr, true);
}

void CKelFE_ScaleSlider::FillMemDC(HDC dc)
{
    CKelFE_Slider::FillMemDC(dc);
    const RECT inner = GetInnerRect();
    if (inner.right <= inner.left)
        return;
    zem::SetBkColor(dc, bkColor_);
    SetTextColor(dc, foreColor_);
    // Draws a line in the text colour along the inner top edge, then restores the previous pen.
    const HGDIOBJ old = SelectObject(dc, tools_->Pen(PS_SOLID, foreColor_));
    MoveToEx(dc, inner.left, inner.top);
    LineTo(dc, inner.right, inner.top);
    SelectObject(dc, old);
    // The ruler gets the times only when both are set; otherwise it gets zeros.
    const bool timed = !startTime_.IsNull() && !endTime_.IsNull();
    ruler_.Paint(dc, *this, inner, scaleMode_, timed ? startTime_.ToCTime() : 0,
                 timed ? endTime_.ToCTime() : 0, unitsPerSecond_);
}

LRESULT CKelFE_ScaleSlider::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Double clicks are taken here and never reach the slider's handler, so no KFE_DBLCLICK is
    // sent and the last action is unchanged.
    if (message == WM_LBUTTONDBLCLK) {
        OnLButtonDblClk(wParam, lParam);
        return 0;
    }
    return CKelFE_Slider::WindowProc(message, wParam, lParam);
}

void CKelFE_ScaleSlider::OnLButtonDblClk(WPARAM, LPARAM)
{
    if (startTime_.IsNull() && endTime_.IsNull()) {
        // Without a time span, a double click toggles between percent and number.
        SetScaleMode(scaleMode_ == CKelRuler::kPercent ? CKelRuler::kNumber : CKelRuler::kPercent);
        return;
    }
    // With a span, modes cycle absolute, relative, percent, absolute. Number or any other mode
    // goes to absolute.
    switch (scaleMode_) {
    case CKelRuler::kAbsoluteTime:
        SetScaleMode(CKelRuler::kRelativeTime);
        break;
    case CKelRuler::kRelativeTime:
        SetScaleMode(CKelRuler::kPercent);
        break;
    default:
        SetScaleMode(CKelRuler::kAbsoluteTime);
        break;
    }
}

}  // namespace zem
