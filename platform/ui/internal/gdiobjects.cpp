/*
 * Keeps GDI objects and device contexts as shared records in two handle tables, turns table ids
 * into opaque handle values and back, and gives drawing calls a Qt painter on whatever surface a
 * DC draws into. A window DC paints through the painter of the paint in progress. A memory DC
 * paints into the image of its selected bitmap, and one painter stays open on it across calls
 * until EndBitmapPainter or a different bitmap closes it. The file also converts colours, builds a
 * QFont from a LOGFONT and measures text, with fixed metrics when a test hook asks for them.
 */
#include "ui/internal/gdiobjects.h"

#include "ui/internal/hooks.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace zem::ui {
namespace {

// A handle is the table id cast to a pointer, so its low 32 bits give the id back.
uint32_t Id(const void* handle) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle)); }

// Function-local statics are built on first use, so the tables exist before the first handle is
// made, whatever the order of static initialisation.
HandleTable<GdiObject, 24>& Objects()
{
    static HandleTable<GdiObject, 24> objects;
    return objects;
}

HandleTable<DeviceContext, 16>& DCs()
{
    static HandleTable<DeviceContext, 16> dcs;
    return dcs;
}

}  // namespace

std::shared_ptr<GdiObject> FindObject(HGDIOBJ handle) { return Objects().Find(Id(handle)); }

HGDIOBJ AddObject(std::shared_ptr<GdiObject> object)
{
    return reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(Objects().Add(std::move(object))));
}

// True only when the id named a live record, so removing the same handle a second time returns
// false.
bool RemoveObject(HGDIOBJ handle) { return Objects().Remove(Id(handle)) != nullptr; }

std::shared_ptr<DeviceContext> FindDC(HDC handle) { return DCs().Find(Id(handle)); }

HDC AddDC(std::shared_ptr<DeviceContext> dc)
{
    return reinterpret_cast<HDC>(static_cast<uintptr_t>(DCs().Add(std::move(dc))));
}

bool RemoveDC(HDC handle) { return DCs().Remove(Id(handle)) != nullptr; }

// Both tables get the same last id, so object and DC handles go round at the same point.
void SetGdiIdRange(uint32_t lastId)
{
    Objects().SetLastId(lastId);
    DCs().SetLastId(lastId);
}

QImage* SurfaceOf(DeviceContext& dc)
{
    // Window and measure DCs have no image of their own to return.
    if (dc.kind != DeviceContext::Kind::Memory)
        return nullptr;
    auto bitmap = FindObject(dc.bitmap);
    // No selected bitmap, a deleted bitmap handle or an empty image all give null, and PaintOn
    // then returns false.
    return bitmap && !bitmap->image.isNull() ? &bitmap->image : nullptr;
}

namespace {

// Saving and restoring around f keeps its pen, brush and transform changes from leaking into the
// next call on a painter that stays open.
void PaintWith(QPainter& painter, const std::function<void(QPainter&)>& f)
{
    painter.save();
    f(painter);
    painter.restore();
}

}  // namespace

bool PaintOn(DeviceContext& dc, const std::function<void(QPainter&)>& f)
{
    // A window DC without a painter falls through to SurfaceOf, which returns null for it, so the
    // call returns false.
    if (dc.kind == DeviceContext::Kind::Window && dc.painter) {
        PaintWith(*dc.painter, f);
        return true;
    }
    QImage* image = SurfaceOf(dc);
    if (!image)
        return false;
    const auto bitmap = FindObject(dc.bitmap);
    if (bitmap && bitmap->stock) {
        // Shared by every new memory DC: no painter stays open on it.
        QPainter painter(image);
        f(painter);
        return true;
    }
    // Opening a painter costs more than most single drawing calls.
    if (!dc.bitmapPainter || dc.paintedBitmap != bitmap) {
        EndBitmapPainter(dc);
        dc.paintedBitmap = bitmap;
        dc.bitmapPainter = std::make_unique<QPainter>(image);
    }
    PaintWith(*dc.bitmapPainter, f);
    return true;
}

void EndBitmapPainter(DeviceContext& dc)
{
    // The painter is reset before the bitmap reference so that it ends while its image still
    // exists.
    dc.bitmapPainter.reset();
    dc.paintedBitmap.reset();
}

QColor ToQColor(COLORREF color) { return QColor(GetRValue(color), GetGValue(color), GetBValue(color)); }
// Only the three COLORREF channels pass, so any alpha in the QColor is dropped.
COLORREF FromQColor(const QColor& color) { return RGB(color.red(), color.green(), color.blue()); }

namespace {

// How many pixels of cell (ascent plus descent) a family has per pixel of em.
double CellPerEm(QFont font)
{
    static std::map<QString, double> ratios;  // UI thread only
    // try_emplace inserts a placeholder of 1.0, so each family is measured only the first time it
    // is seen.
    auto [it, added] = ratios.try_emplace(font.family(), 1.0);
    if (added) {
        // A 1000-pixel em keeps the ratio precise. For example, ascent plus descent of 1150 gives
        // 1.15, and the 0.5 floor guards against degenerate metrics.
        font.setPixelSize(1000);
        const QFontMetricsF metrics(font);
        it->second = std::max(0.5, (metrics.ascent() + metrics.descent()) / 1000.0);
    }
    return it->second;
}

}  // namespace

QFont MakeFont(const LOGFONT& font, int dpiY)
{
    const std::string face(font.lfFaceName, strnlen(font.lfFaceName, LF_FACESIZE));
    // An empty face name falls back to "MS Sans Serif" before it is mapped.
    QFont qfont(QString::fromStdString(MappedFontFamily(face.empty() ? "MS Sans Serif" : face)));
    // Negative: the character height (the em) in pixels; positive: the cell height, ascent
    // plus descent; 0: the dialog font's 8 points.
    const int pixels = font.lfHeight < 0 ? -font.lfHeight
                     : font.lfHeight > 0 ? std::max(1, int(std::lround(font.lfHeight / CellPerEm(qfont))))
                                         : std::max(1, dpiY * 8 / 72);
    qfont.setPixelSize(pixels);
    // A weight of 0 means normal (400); the clamp keeps any other value within 1 to 1000.
    qfont.setWeight(QFont::Weight(std::clamp(font.lfWeight == 0 ? 400 : int(font.lfWeight), 1, 1000)));
    qfont.setItalic(font.lfItalic != 0);
    qfont.setUnderline(font.lfUnderline != 0);
    qfont.setStrikeOut(font.lfStrikeOut != 0);
    return qfont;
}

int TextWidth(const QFont& font, const std::string& latin1)
{
    // One byte is one Latin-1 character, so 5 bytes at a fixed width of 7 measure 35.
    if (TestHooks().fixedCharWidth > 0)
        return TestHooks().fixedCharWidth * int(latin1.size());
    return QFontMetrics(font).horizontalAdvance(QString::fromLatin1(latin1.data(), qsizetype(latin1.size())));
}

int LineHeight(const QFont& font)
{
    if (TestHooks().fixedLineHeight > 0)
        return TestHooks().fixedLineHeight;
    return QFontMetrics(font).height();
}

int Ascent(const QFont& font)
{
    // The fixed ascent is four fifths of the fixed line height, so a height of 20 gives 16.
    if (TestHooks().fixedLineHeight > 0)
        return TestHooks().fixedLineHeight * 4 / 5;
    return QFontMetrics(font).ascent();
}

}  // namespace zem::ui
