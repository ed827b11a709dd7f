/*
 * Draws the overview waveforms of several recordings on one shared millisecond timeline, on top of
 * a slider whose range is that timeline's length. It also draws tone strips, clickable text flags
 * and a label. AddItem records each start and widens the earliest start and latest end, and
 * SetStartTime and SetEndTime can override either end; both paths reset the range to 0..span.
 * Painting waits until every recording's header is valid or failed. It then picks one or two
 * lanes, draws tone strips from cached metadata, the waveforms, and finally the flags and label.
 * Each recording is read only under its own lock.
 */
#include "KelFrame/kelfe_waveprompt.h"

#include "KelFrame/kelgdicache.h"

#include "ZemBaseLib/xmlelement.h"
#include "base/littleendian.h"
#include "codec/g711.h"
#include "codec/waveformat.h"
#include "ui/input.h"
#include "ui/window.h"
#include "zemWaveLib/wave.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace zem {
namespace {

// Each tone frequency has a strip colour and three labels of falling length. Only these
// frequencies get strips.
constexpr std::array<KelToneKind, 4> kToneKinds{{
    {2280, RGB(0, 192, 0), "Freizeichen", "Frei", "F"},
    {1520, RGB(255, 0, 0), "Notruf", "Not", "N"},
    {1960, RGB(192, 0, 192), "Sammelruf", "Sammel", "S"},
    {2800, RGB(0, 0, 255), "Pilotton", "Pilot", "P"},
}};

// A recording without a valid start is not on the timeline, as the engine has it.
bool HasPlace(const SysTime& start)
{
    return !start.IsNull() && start.IsValid();
}

// A pixel column far off the row is clamped: a recording hours away from a zoomed-in span
// lies millions of pixels out, past what an int holds.
int Column(const RECT& inner, double x)
{
    // The limit of 2^24 pixels fits an int with room to spare.
    constexpr double kFar = 1 << 24;
    return inner.left + int(std::clamp(std::trunc(x), -kFar, kFar));
}

int32_t TextWidth(HDC dc, const std::string& text)
{
    SIZE size;
    // A failed measurement counts as zero width, so the longest label is then chosen.
    return GetTextExtentPoint(dc, text, &size) ? size.cx : 0;
}

// Points drawn in 9-point fonts: the height for the DC's vertical resolution.
int NinePoints(HDC dc)
{
    // A negative height asks GDI for character height. At 96 dpi this gives -12.
    return -MulDiv(9, GetDeviceCaps(dc, LOGPIXELSY), 72);
}

}  // namespace

// Geometry of one paint: pixels per millisecond from the inner left edge, lane centres.
struct CKelFE_WavePrompt::Frame {
    RECT inner;
    // Converts a millisecond offset from the earliest start to a column.
    double pixelsPerMs;
    int lanes;
    // Converts a sample to pixels within a lane. With one lane only centres[0] is used.
    double scale;
    std::array<double, 2> centres;
};

CKelFE_WavePrompt::CKelFE_WavePrompt(CKelFrame* frame)
    : CKelFE_Slider(frame, 0)
{
    // The thumb is drawn as top and bottom triangles over a solid rectangle.
    SetStyle(KFS_THUMB_TRIANGLE_TOP | KFS_THUMB_TRIANGLE_BOTTOM | KFS_THUMB_RECT_SOLID);
    SetType(KFE_TYPE_WAVEPROMPT);
}

CKelFE_WavePrompt::~CKelFE_WavePrompt() = default;

const KelToneKind* CKelFE_WavePrompt::ToneKind(int32_t frequency)
{
    // Frequencies are matched exactly. Any other frequency gives null, and Detections then skips
    // that tone.
    for (const KelToneKind& kind : kToneKinds)
        if (kind.frequency == frequency)
            return &kind;
    return nullptr;
}

int32_t CKelFE_WavePrompt::OverviewSample(uint16_t value, uint16_t formatTag, uint16_t bitsPerSample)
{
    if (bitsPerSample == 8) {
        // 8-bit overviews hold the stored byte times 257.
        const uint8_t code = uint8_t(value & 0xFF);
        // Unsigned 8-bit PCM is centred by subtracting 128 × 257. The byte 0x80, stored as 32896,
        // becomes 0, and 0xFF, stored as 65535, becomes 32639. A-law and mu-law decode the low
        // byte.
        if (formatTag == WAVE_FORMAT_PCM)
            return int32_t(value) - 32896;
        if (formatTag == WAVE_FORMAT_ALAW)
            return codec::ALawToLinear(code);
        if (formatTag == WAVE_FORMAT_MULAW)
            return codec::MuLawToLinear(code);
    }
    // All other cases read the stored value as a signed 16-bit sample.
    return int16_t(value);
}

// Only the new item can move the ends: the others are in them already, so adding n items
// costs n steps, not n squared.
void CKelFE_WavePrompt::AddItem(_Wave* item, const SysTime& start)
{
    // A null item or one already added is ignored.
    if (!item || !starts_.emplace(item, start).second)
        return;
    items_.push_back(item);
    // A new item takes the current text colour.
    colours_[item] = foreColor_;
    const bool placed = HasPlace(start);
    // Only a recording with a valid start can become the earliest start. A still-null latest end
    // is seeded from the earliest start.
    if (placed && (earliestStart_.IsNull() || start.Compare(earliestStart_) < 0))
        earliestStart_ = start;
    if (latestEnd_.IsNull())
        latestEnd_ = earliestStart_;
    if (placed) {
        uint32_t length = 0;
        {
            std::lock_guard guard(item->GetLock());
            length = item->GetDurationMs();
        }
        const SysTime end = start.AddMs(length);
        if (end.Compare(latestEnd_) > 0)
            latestEnd_ = end;
    }
    // The range is 0..span in milliseconds, capped at INT32_MAX, about 24.8 days.
    SetRange(0, int32_t(std::min<uint64_t>(latestEnd_.DiffMs(earliestStart_), INT32_MAX)));
}

void CKelFE_WavePrompt::SetItemColour(COLORREF colour, _Wave* item, bool redraw)
{
    // A null item recolours every recording without a repaint, even when redraw is set.
    if (!item) {
        for (auto& entry : colours_)
            entry.second = colour;
        return;
    }
    // Unknown items are ignored, so colours exist only for added recordings.
    if (colours_.find(item) == colours_.end())
        return;
    colours_[item] = colour;
    if (redraw)
        Invalidate();
}

void CKelFE_WavePrompt::SetItemText(int32_t key, const std::string& text, COLORREF colour)
{
    // A known key updates its flag in place and keeps its spot in the row; a new key appends a
    // flag at the right. Nothing is repainted here.
    auto found = std::find_if(flags_.begin(), flags_.end(), [key](const auto& flag) { return flag->key == key; });
    KelTextFlag* flag = found != flags_.end() ? found->get() : flags_.emplace_back(std::make_unique<KelTextFlag>()).get();
    flag->key = key;
    flag->owner = this;
    flag->text = text;
    flag->colour = colour;
}

void CKelFE_WavePrompt::SetStartTime(const SysTime& time)
{
    // Overrides the earliest start. The range changes only when both ends are set, and a later
    // AddItem with an earlier start moves this end again.
    earliestStart_ = time;
    ApplyTimeSpan();
}

void CKelFE_WavePrompt::SetEndTime(const SysTime& time)
{
    latestEnd_ = time;
    ApplyTimeSpan();
}

void CKelFE_WavePrompt::ApplyTimeSpan()
{
    if (!earliestStart_.IsNull() && !latestEnd_.IsNull())
        SetRange(0, int32_t(std::min<uint64_t>(latestEnd_.DiffMs(earliestStart_), INT32_MAX)));
}

bool CKelFE_WavePrompt::NoHeaderPending() const
{
    // A failed recording (not deciphered, unreadable) has nothing to draw; it must not hide
    // the recordings beside it.
    return std::all_of(items_.begin(), items_.end(), [](const _Wave* item) {
        const uint32_t state = item->GetState();
        // A recording is ready when its state has the valid bit or equals the failed state
        // exactly.
        return (state & _Wave::kStateValidBit) != 0 || state == _Wave::kStateFailed;
    });
}

int CKelFE_WavePrompt::CountLanes() const
{
    int lanes = 0;
    for (_Wave* item : items_) {
        std::lock_guard guard(item->GetLock());
        const uint8_t* prompt = item->GetPrompt();
        if (!prompt)
            continue;
        // The first overview with two channels settles on two lanes. Otherwise any overview gives
        // one lane, and none gives zero.
        if (ReadLe16(prompt) == 2)
            return 2;
        lanes = 1;
    }
    return lanes;
}

std::optional<double> CKelFE_WavePrompt::OffsetOf(_Wave* item) const
{
    const auto found = starts_.find(item);
    if (found == starts_.end() || !HasPlace(found->second))
        return std::nullopt;
    const SysTime& start = found->second;
    const double span = double(start.DiffMs(earliestStart_));
    // The sign comes from Compare: a start before earliestStart_, possible after SetStartTime,
    // gives a negative offset.
    return start.Compare(earliestStart_) < 0 ? -span : span;
}

void CKelFE_WavePrompt::FillMemDC(HDC dc)
{
    if (!NoHeaderPending()) {
        CKelFrameElement::FillMemDC(dc);  // a clean face until every header is known
        return;
    }
    CKelFE_Slider::FillMemDC(dc);
    zem::SetBkColor(dc, bkColor_);
    SetTextColor(dc, foreColor_);
    const RECT inner = GetInnerRect();
    const int width = inner.right - inner.left, height = inner.bottom - inner.top;
    const double range = double(GetMax()) - GetMin();
    // Example: 800 pixels over a 60000 ms range gives about 0.0133 pixels per ms. With no range
    // the rate is 0.
    Frame frame{inner, range > 0 ? width / range : 0.0, CountLanes(), 0.0, {0.0, 0.0}};
    if (frame.lanes == 0) {
        // With no overview data, only the centred text is drawn; the flags and label are skipped.
        DrawCentredText(dc, inner);
        return;
    }
    if (frame.lanes == 2) {
        // Each lane's full sample span of 65535 covers half the height with two lanes, or the
        // whole height with one. With one lane 100 pixels high, a sample of 32767 lies about 50
        // pixels above the centre.
        frame.scale = (height / 2.0) / 65535.0;
        frame.centres = {inner.top + height / 4.0, inner.top + (height / 4.0) * 3.0};
        const HGDIOBJ old = SelectObject(dc, tools_->Pen(PS_SOLID, kLaneLineColour));
        MoveToEx(dc, inner.left, inner.top + height / 2);
        LineTo(dc, inner.right, inner.top + height / 2);
        SelectObject(dc, old);
    } else {
        frame.scale = height / 65535.0;
        frame.centres = {inner.top + height / 2.0, 0.0};
    }
    // Without a span nothing has a place on the axis.
    if (range > 0) {
        DrawToneStrips(dc, frame);
        for (_Wave* item : items_)
            DrawWaveform(dc, frame, item);
    }
    DrawTextFlags(dc, inner);
    DrawLabel(dc, inner);
}

const std::vector<CKelFE_WavePrompt::Detection>* CKelFE_WavePrompt::Detections(_Wave* item)
{
    std::string metadata;
    {
        std::lock_guard guard(item->GetLock());
        const char* text = item->GetMetadata();
        if (!text)
            return nullptr;
        // The metadata is copied under the lock, bounded by its stated size, so parsing runs
        // without holding the item.
        metadata.assign(text, strnlen(text, item->GetMetadataSize()));
    }
    ToneCache& cache = tones_[item];
    // Detections are reused while the metadata text is unchanged. An empty text is parsed again on
    // every call.
    if (cache.metadata == metadata && !metadata.empty())
        return &cache.detections;
    cache.metadata.clear();
    cache.detections.clear();
    XmlElement root;
    // Unparsable metadata leaves the cache empty and returns null, so it is parsed again on the
    // next paint.
    if (!root.Parse(metadata))
        return nullptr;
    const XmlElement* uicf = root.FindChild("uicf");
    const XmlElement* detector = uicf ? uicf->FindChild("tonedetector") : nullptr;
    // Children are read by index until GetChild returns null. Tones with an unknown frequency, and
    // detections lacking begin or end, are skipped. Bounds are milliseconds from the recording's
    // start, since the offset is added to them.
    for (uint16_t t = 0; detector && detector->GetChild(t); ++t) {
        const XmlElement* tone = detector->GetChild(t);
        int32_t frequency = 0;
        const KelToneKind* kind = tone->GetAttributeInt("f", frequency) ? ToneKind(frequency) : nullptr;
        for (uint16_t d = 0; kind && tone->GetChild(d); ++d) {
            int32_t begin = 0, end = 0;
            const XmlElement* detection = tone->GetChild(d);
            if (detection->GetAttributeInt("begin", begin) && detection->GetAttributeInt("end", end))
                cache.detections.push_back({kind, begin, end});
        }
    }
    cache.metadata = std::move(metadata);
    return &cache.detections;
}

void CKelFE_WavePrompt::DrawToneStrips(HDC dc, const Frame& frame)
{
    for (_Wave* item : items_) {
        const std::optional<double> offset = OffsetOf(item);
        if (!offset)
            continue;
        if (const std::vector<Detection>* detections = Detections(item))
            for (const Detection& d : *detections)
                DrawToneStrip(dc, frame, d.kind, d.begin + *offset, d.end + *offset);
    }
}

void CKelFE_WavePrompt::DrawToneStrip(HDC dc, const Frame& frame, const KelToneKind* kind, double begin, double end)
{
    const int left = Column(frame.inner, begin * frame.pixelsPerMs);
    const int right = Column(frame.inner, end * frame.pixelsPerMs);
    // The strip sits on the row just above the inner bottom edge and is kToneStripHeight tall.
    RECT strip{left, frame.inner.bottom - 1 - kToneStripHeight, right, frame.inner.bottom - 1};
    FillRect(dc, strip, tools_->Brush(kind->colour));

    const KelSelectedFont font(dc, tools_->Font("MS Sans Serif", 10, 0, false));
    const int stripWidth = right - left;
    const char* label = kind->shortLabel;
    // Uses the longest label narrower than the strip. The short label is the fallback even when it
    // does not fit.
    if (TextWidth(dc, kind->longLabel) < stripWidth)
        label = kind->longLabel;
    else if (TextWidth(dc, kind->middleLabel) < stripWidth)
        label = kind->middleLabel;
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColour = SetTextColor(dc, RGB(255, 255, 255));
    DrawText(dc, label, &strip, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SetTextColor(dc, oldColour);
    SetBkMode(dc, oldMode);
}

void CKelFE_WavePrompt::DrawWaveform(HDC dc, const Frame& frame, _Wave* item)
{
    const std::optional<double> offset = OffsetOf(item);
    if (!offset)
        return;
    std::lock_guard guard(item->GetLock());
    const uint8_t* prompt = item->GetPrompt();
    const WAVEFORMATEX* format = item->GetFormat();
    if (!prompt || !format)
        return;
    // The overview holds a channel count and a point count n, then n 16-bit values per channel,
    // one channel after another.
    const uint16_t channels = ReadLe16(prompt), n = ReadLe16(prompt + 2);
    if (channels > 2 || n == 0)
        return;
    const double length = item->GetDurationMs();
    // Example: 1000 ms at 0.1 pixels per ms from offset 0 gives x0 = 0 and x1 = 100, and with n =
    // 50 a step of 2.
    const double x0 = std::trunc(frame.pixelsPerMs * *offset);
    const double x1 = std::trunc(x0 + frame.pixelsPerMs * length);
    const double step = (x1 - x0) / n;

    const auto colour = colours_.find(item);
    const HGDIOBJ old = SelectObject(dc, tools_->Pen(PS_SOLID, colour != colours_.end() ? colour->second : foreColor_));
    // points[0] anchors each line at the lane centre at x0, so n + 1 points are drawn. The last
    // sample lies one step short of x1.
    std::vector<POINT> points(size_t(n) + 1);
    // A mono overview in a two-lane frame draws in the top lane only.
    for (uint16_t lane = 0; lane < std::min<int>(channels, frame.lanes); ++lane) {
        const double centre = frame.centres[lane];
        const uint8_t* values = prompt + 4 + size_t(2) * n * lane;
        points[0] = POINT{Column(frame.inner, x0), int(std::trunc(centre))};
        for (uint16_t i = 0; i < n; ++i) {
            const int32_t s = OverviewSample(ReadLe16(values + size_t(2) * i), format->wFormatTag,
                                             format->wBitsPerSample);
            // Samples rise from the centre as centre - s × scale.
            points[i + 1] = POINT{Column(frame.inner, x0 + i * step),
                                  int(std::trunc(centre - s * frame.scale))};
        }
        Polyline(dc, points.data(), int(points.size()));
    }
    SelectObject(dc, old);
}

void CKelFE_WavePrompt::DrawTextFlags(HDC dc, const RECT& inner)
{
    const KelSelectedFont font(dc, tools_->Font("Arial", NinePoints(dc), FW_BOLD, true));
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    int x = inner.left + 2;
    // Flags are laid out from the inner top-left, 4 pixels apart. Each measured rectangle is
    // stored for OnTextFlagClick hit tests.
    for (const auto& flag : flags_) {
        RECT r{x, inner.top, x, inner.top};
        DrawText(dc, flag->text, &r, DT_CALCRECT | DT_LEFT | DT_SINGLELINE);
        const COLORREF oldColour = SetTextColor(dc, flag->colour);
        RECT drawn = r;
        DrawText(dc, flag->text, &drawn, DT_LEFT | DT_SINGLELINE);
        SetTextColor(dc, oldColour);
        flag->rect = r;
        x = r.right + 4;
    }
    SetBkMode(dc, oldMode);
}

void CKelFE_WavePrompt::DrawCentredText(HDC dc, const RECT& inner)
{
    const KelSelectedFont font(dc, tools_->Font("MS Sans Serif", 10, 0, false));
    const COLORREF oldColour = SetTextColor(dc, textColour_);
    RECT r = inner;
    DrawText(dc, text_, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SetTextColor(dc, oldColour);
}

void CKelFE_WavePrompt::DrawLabel(HDC dc, const RECT& inner)
{
    if (text_.empty())
        return;
    const KelSelectedFont font(dc, tools_->Font("Arial", NinePoints(dc), 500, true));
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColour = SetTextColor(dc, kLabelColour);
    RECT r = inner;
    r.top += 1;
    // The label is right-aligned one pixel below the inner top, in kLabelColour over a transparent
    // background.
    DrawText(dc, text_, &r, DT_RIGHT | DT_SINGLELINE);
    SetTextColor(dc, oldColour);
    SetBkMode(dc, oldMode);
}

bool CKelFE_WavePrompt::OnTextFlagClick(LPARAM point)
{
    const int x = GET_X_LPARAM(point), y = GET_Y_LPARAM(point);
    for (const auto& flag : flags_) {
        const RECT& r = flag->rect;
        // Uses the rectangles stored by the last paint, as half-open ranges; the first flag
        // containing the point wins.
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
            // Straight to the linked windows only: the frame is not told, the thumb stays.
            SendToLinked(KFE_NOTIFY, WPARAM(KFE_TEXTFLAG), LPARAM(flag.get()));
            return true;
        }
    }
    return false;
}

LRESULT CKelFE_WavePrompt::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A click on a flag is consumed, so the slider neither takes focus nor moves the thumb.
    if (message == WM_LBUTTONDOWN && OnTextFlagClick(lParam))
        return 0;
    return CKelFE_Slider::WindowProc(message, wParam, lParam);
}

}  // namespace zem
