/*
 * Provides GDI-style drawing on top of the toolkit. Pens, brushes, fonts and bitmaps are GdiObject
 * records kept behind handles by ui::AddObject, and device contexts are DeviceContext records kept
 * by ui::AddDC. A DC starts with stock objects selected, and each object counts how many DCs hold
 * it, so it cannot be deleted while selected. One-pixel lines are gathered as pixel runs and
 * written straight into 32-bit bitmaps; other drawing goes through ui::PaintOn. DC lookups go
 * through Find, which yields nothing off the UI thread.
 */
#include "ui/gdi.h"

#include "ui/application.h"
#include "ui/internal/gdiobjects.h"
#include "ui/internal/textlayout.h"
#include "ui/internal/windowwidget.h"
#include "ui/window.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace zem {
namespace {

using ui::DeviceContext;
using ui::GdiObject;

std::shared_ptr<GdiObject> MakeObject(GdiObject::Kind kind)
{
    auto object = std::make_shared<GdiObject>();
    object->kind = kind;
    return object;
}

// What a new DC has selected: a black pen, a white brush, the default font.
struct StockObjects {
    HGDIOBJ pen, brush, font;
};
// Built once, on first use. The stock flag makes DeleteObject refuse these objects, so a DC can
// always fall back to them.
const StockObjects& Stock()
{
    static const StockObjects stock = [] {
        auto pen = MakeObject(GdiObject::Kind::Pen);
        auto brush = MakeObject(GdiObject::Kind::Brush);
        brush->color = RGB(255, 255, 255);
        auto font = MakeObject(GdiObject::Kind::Font);
        for (auto* o : {&pen, &brush, &font})
            (*o)->stock = true;
        return StockObjects{ui::AddObject(pen), ui::AddObject(brush), ui::AddObject(font)};
    }();
    return stock;
}

// An unknown or null handle gives a ratio of 1.0, so a DC without a window draws one device pixel
// per logical pixel.
qreal WindowPixelRatio(HWND hwnd)
{
    const QWidget* widget = ui::WidgetOf(hwnd);
    return widget ? widget->devicePixelRatioF() : 1.0;
}

// The objects are only placed here; Register counts their selections, so a DC from NewDC must go
// through Register before use.
std::shared_ptr<DeviceContext> NewDC(DeviceContext::Kind kind, HWND hwnd)
{
    auto dc = std::make_shared<DeviceContext>();
    dc->kind = kind;
    dc->hwnd = hwnd;
    dc->pen = Stock().pen;
    dc->brush = Stock().brush;
    dc->font = Stock().font;
    dc->dpiY = ui::WindowDpiY(hwnd);
    dc->pixelRatio = WindowPixelRatio(hwnd);
    return dc;
}

// Counts one selection for each object the DC holds, the bitmap included; handles that FindObject
// does not know are skipped. Unselect undoes exactly these counts.
HDC Register(std::shared_ptr<DeviceContext> dc)
{
    for (HGDIOBJ o : {dc->pen, dc->brush, dc->font, dc->bitmap}) {
        if (auto object = ui::FindObject(o))
            ++object->selections;
    }
    return ui::AddDC(std::move(dc));
}

// Ends the DC's bitmap painter, then gives back the counts added by Register and SelectObject, so
// that objects no DC holds any more can be deleted.
void Unselect(DeviceContext& dc)
{
    ui::EndBitmapPainter(dc);
    for (HGDIOBJ o : {dc.pen, dc.brush, dc.font, dc.bitmap}) {
        if (auto object = ui::FindObject(o))
            --object->selections;
    }
}

// Off the UI thread this yields null, so every call that finds its DC through it fails there.
std::shared_ptr<DeviceContext> Find(HDC hdc) { return IsUiThread() ? ui::FindDC(hdc) : nullptr; }

// Every pen draws one pixel wide, since CreatePen ignores the width. Styles other than PS_NULL,
// PS_DASH and PS_DOT draw solid. Setting a dash pattern turns the style into Qt::CustomDashLine,
// which is what Line looks for. With width 1 the pattern's units are pixels.
QPen PenOf(HGDIOBJ handle)
{
    auto pen = ui::FindObject(handle);
    if (!pen || pen->penStyle == PS_NULL)
        return Qt::NoPen;
    QPen qpen(ui::ToQColor(pen->color));
    qpen.setWidth(1);
    qpen.setCapStyle(Qt::FlatCap);
    // The window system's patterns for one-pixel pens, in pixels on and off.
    if (pen->penStyle == PS_DASH)
        qpen.setDashPattern({18, 6});
    else if (pen->penStyle == PS_DOT)
        qpen.setDashPattern({3, 3});
    return qpen;
}

// An unknown handle gives Qt::NoBrush, so an interior filled with it stays as it was.
QBrush BrushOf(HGDIOBJ handle)
{
    auto brush = ui::FindObject(handle);
    return brush ? QBrush(ui::ToQColor(brush->color)) : QBrush(Qt::NoBrush);
}

// The QFont is cached on the object for one DPI and rebuilt whenever a DC of another DPI asks for
// it. A DC with no known font gets the default of an empty LOGFONT.
QFont FontOf(const DeviceContext& dc)
{
    auto font = ui::FindObject(dc.font);
    if (!font)
        return ui::MakeFont(LOGFONT{}, dc.dpiY);
    if (font->qfontDpi != dc.dpiY) {
        font->qfont = ui::MakeFont(font->font, dc.dpiY);
        font->qfontDpi = dc.dpiY;
    }
    return font->qfont;
}

// RECT's right and bottom are exclusive: {10, 20, 30, 25} becomes a 20 by 5 rectangle at (10, 20).
QRect ToQRect(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

// The pixels of a one-pixel pen, gathered as runs: a paint draws thousands of short
// segments, and one fill per pixel costs more than all the rest of it.
class PixelRuns {
public:
    // A pixel joins only the last run: it extends a one-row run sideways or a one-column run up or
    // down. A lone pixel fits both, so it can grow either way. For example, (5,3), (6,3) and (7,3)
    // become one rectangle spanning x 5 to 7 on row 3.
    void Add(int x, int y)
    {
        if (!runs_.empty()) {
            QRect& last = runs_.back();
            if (last.height() == 1 && y == last.top() && (x == last.right() + 1 || x == last.left() - 1)) {
                last.setLeft(std::min(last.left(), x));
                last.setRight(std::max(last.right(), x));
                return;
            }
            if (last.width() == 1 && x == last.left() && (y == last.bottom() + 1 || y == last.top() - 1)) {
                last.setTop(std::min(last.top(), y));
                last.setBottom(std::max(last.bottom(), y));
                return;
            }
        }
        runs_.emplace_back(x, y, 1, 1);
    }
    void Draw(QPainter& p, const QColor& colour) const
    {
        if (runs_.empty())
            return;
        // No pen, so each run fills exactly its own pixels with no outline around them.
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawRects(runs_.data(), int(runs_.size()));
    }
    // Straight into a bitmap's pixels: a paint of many recordings has tens of thousands of
    // runs, and the toolkit's rectangle fill costs far more per run than the pixels do.
    void Fill(QImage& image, const QColor& colour) const
    {
        // Runs are in logical pixels and are scaled to device pixels: at ratio 2, run (3,4,1,1)
        // covers (6,8,2,2). Intersecting with the image rectangle drops anything outside it, and
        // an empty intersection skips the loop.
        const qreal ratio = image.devicePixelRatio();
        // rgb() is fully opaque, and it is written as is into both 32-bit formats that DrawRuns
        // lets through.
        const QRgb value = colour.rgb();
        for (const QRect& run : runs_) {
            const QRect device =
                QRectF(run.x() * ratio, run.y() * ratio, run.width() * ratio, run.height() * ratio).toAlignedRect() &
                image.rect();
            for (int y = device.top(); y <= device.bottom(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
                std::fill(line + device.left(), line + device.right() + 1, value);
            }
        }
    }

private:
    std::vector<QRect> runs_;
};

// A one-pixel line from (x1, y1) up to but not including (x2, y2), in the pen's pattern
// counted from the start, pixel by pixel as the window system steps it.
void Line(PixelRuns& pixels, const QPen& pen, int x1, int y1, int x2, int y2)
{
    // Bresenham's stepping, with dy kept negative so that a single error term decides both steps.
    // The loop stops on reaching (x2, y2) without drawing that pixel, and equal end points draw
    // nothing.
    const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
    const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    const QVector<qreal> dashes = pen.style() == Qt::CustomDashLine ? pen.dashPattern() : QVector<qreal>{};
    qreal period = 0;
    for (qreal d : dashes)
        period += d;
    // step counts the pixels from this line's start, so the dash pattern restarts on every call.
    // PS_DOT's {3, 3} draws steps 0 to 2, skips 3 to 5, and so on.
    int error = dx + dy, step = 0;
    for (int x = x1, y = y1; x != x2 || y != y2; ++step) {
        bool on = true;
        if (period > 0) {
            qreal at = std::fmod(qreal(step), period);
            // Walks the pattern, taking off each entry's length until the position falls inside
            // one; even entries are on, odd entries are off.
            for (int i = 0; i < dashes.size(); at -= dashes[i], ++i) {
                if (at < dashes[i]) {
                    on = i % 2 == 0;
                    break;
                }
            }
        }
        if (on)
            pixels.Add(x, y);
        // On a diagonal both tests can hold, and x and y step together.
        const int twice = 2 * error;
        if (twice >= dy)
            error += dy, x += sx;
        if (twice <= dx)
            error += dx, y += sy;
    }
}

// The runs onto the DC: a 32-bit bitmap takes them directly, anything else through its painter.
bool DrawRuns(DeviceContext& dc, const PixelRuns& pixels, const QColor& colour)
{
    // RGB32 and ARGB32 keep each pixel as one QRgb, which is what makes Fill's direct writes
    // valid; other surfaces, and DCs without one, go through the painter.
    QImage* image = ui::SurfaceOf(dc);
    if (image && (image->format() == QImage::Format_RGB32 || image->format() == QImage::Format_ARGB32)) {
        pixels.Fill(*image, colour);
        return true;
    }
    return ui::PaintOn(dc, [&](QPainter& p) { pixels.Draw(p, colour); });
}

}  // namespace

// The unnamed width is ignored; see PenOf.
HPEN CreatePen(int style, int, COLORREF color)
{
    if (!IsUiThread())
        return nullptr;
    auto pen = MakeObject(GdiObject::Kind::Pen);
    pen->penStyle = style;
    pen->color = color;
    return ui::AddObject(pen);
}

HBRUSH CreateSolidBrush(COLORREF color)
{
    if (!IsUiThread())
        return nullptr;
    auto brush = MakeObject(GdiObject::Kind::Brush);
    brush->color = color;
    return ui::AddObject(brush);
}

HFONT CreateFontIndirect(const LOGFONT& font)
{
    if (!IsUiThread())
        return nullptr;
    auto object = MakeObject(GdiObject::Kind::Font);
    object->font = font;
    // Forces a terminator into the last byte, so a face name without one is cut to LF_FACESIZE - 1
    // characters.
    object->font.lfFaceName[LF_FACESIZE - 1] = 0;
    return ui::AddObject(object);
}

bool DeleteObject(HGDIOBJ handle)
{
    auto object = IsUiThread() ? ui::FindObject(handle) : nullptr;
    // Stock objects, and objects still selected into any DC, are refused; select them out or
    // delete their DCs first.
    if (!object || object->stock || object->selections > 0)
        return false;
    return ui::RemoveObject(handle);
}

bool GetObject(HFONT font, LOGFONT* out)
{
    auto object = IsUiThread() ? ui::FindObject(font) : nullptr;
    if (!object || object->kind != GdiObject::Kind::Font || !out)
        return false;
    *out = object->font;
    return true;
}

HDC CreateCompatibleDC(HDC reference)
{
    if (!IsUiThread())
        return nullptr;
    // A memory DC always has a bitmap: this shared, stock 1 by 1 black one, until SelectObject
    // replaces it.
    static HBITMAP empty = [] {
        auto bitmap = MakeObject(GdiObject::Kind::Bitmap);
        bitmap->image = QImage(1, 1, QImage::Format_RGB32);
        bitmap->image.fill(Qt::black);
        bitmap->stock = true;
        return ui::AddObject(bitmap);
    }();
    auto dc = NewDC(DeviceContext::Kind::Memory, nullptr);
    dc->bitmap = empty;
    // The reference's pixel ratio carries over, so bitmaps made from this DC match that window's
    // device resolution.
    if (auto other = Find(reference))
        dc->pixelRatio = other->pixelRatio;
    return Register(dc);
}

bool DeleteDC(HDC hdc)
{
    auto dc = Find(hdc);
    // Window DCs, made by BeginPaint during a paint, are freed only by EndPaint. Memory DCs and
    // measure DCs are freed here.
    if (!dc || dc->kind == DeviceContext::Kind::Window)
        return false;
    Unselect(*dc);
    return ui::RemoveDC(hdc);
}

HDC GetDC(HWND hwnd)
{
    // A null window is allowed and gives a measure DC not tied to any window.
    if (!IsUiThread() || (hwnd && !IsWindow(hwnd)))
        return nullptr;
    return Register(NewDC(DeviceContext::Kind::Measure, hwnd));
}

bool ReleaseDC(HWND, HDC hdc)
{
    auto dc = Find(hdc);
    // Only measure DCs are accepted, and the window argument is ignored; BeginPaint outside a
    // paint also makes one of these.
    if (!dc || dc->kind != DeviceContext::Kind::Measure)
        return false;
    Unselect(*dc);
    return ui::RemoveDC(hdc);
}

HBITMAP CreateCompatibleBitmap(HDC reference, int width, int height)
{
    if (!IsUiThread() || width <= 0 || height <= 0)
        return nullptr;
    auto dc = Find(reference);
    const qreal ratio = dc ? dc->pixelRatio : 1.0;
    auto bitmap = MakeObject(GdiObject::Kind::Bitmap);
    // Sized in logical pixels; drawn into at the reference's device resolution.
    bitmap->image = QImage(int(std::ceil(width * ratio)), int(std::ceil(height * ratio)), QImage::Format_RGB32);
    if (bitmap->image.isNull())
        return nullptr;
    bitmap->image.setDevicePixelRatio(ratio);
    bitmap->image.fill(Qt::white);
    return ui::AddObject(bitmap);
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ handle)
{
    auto dc = Find(hdc);
    auto object = ui::FindObject(handle);
    if (!dc || !object)
        return nullptr;
    HGDIOBJ* slot = nullptr;
    switch (object->kind) {
    case GdiObject::Kind::Pen: slot = &dc->pen; break;
    case GdiObject::Kind::Brush: slot = &dc->brush; break;
    case GdiObject::Kind::Font: slot = &dc->font; break;
    case GdiObject::Kind::Bitmap:
        // A bitmap belongs to one memory DC at a time.
        if (dc->kind != DeviceContext::Kind::Memory || (object->selections > 0 && dc->bitmap != handle))
            return nullptr;
        slot = &dc->bitmap;
        // Ends painting on the old bitmap before the slot changes.
        ui::EndBitmapPainter(*dc);
        break;
    }
    const HGDIOBJ previous = *slot;
    // Reselecting the same handle takes one count off and adds it back, a net change of zero. The
    // previous handle is returned, or null on failure.
    if (auto old = ui::FindObject(previous))
        --old->selections;
    ++object->selections;
    *slot = handle;
    return previous;
}

int GetDeviceCaps(HDC hdc, int index)
{
    auto dc = Find(hdc);
    if (!dc)
        return 0;
    // Both LOGPIXELSX and LOGPIXELSY report the DC's vertical DPI; any other index gives 0.
    return index == LOGPIXELSY || index == LOGPIXELSX ? dc->dpiY : 0;
}

COLORREF SetBkColor(HDC hdc, COLORREF color)
{
    auto dc = Find(hdc);
    // 0xFFFFFFFF marks failure; an RGB value always has a zero top byte, so it can never be this.
    if (!dc)
        return 0xFFFFFFFF;
    return std::exchange(dc->bkColor, color);
}

COLORREF SetTextColor(HDC hdc, COLORREF color)
{
    auto dc = Find(hdc);
    if (!dc)
        return 0xFFFFFFFF;
    return std::exchange(dc->textColor, color);
}

int SetBkMode(HDC hdc, int mode)
{
    auto dc = Find(hdc);
    // Any mode other than OPAQUE or TRANSPARENT returns 0 and leaves the mode as it was.
    if (!dc || (mode != OPAQUE && mode != TRANSPARENT))
        return 0;
    return std::exchange(dc->bkMode, mode);
}

bool FillRect(HDC hdc, const RECT& rect, HBRUSH brush)
{
    auto dc = Find(hdc);
    auto object = ui::FindObject(brush);
    if (!dc || !object || object->kind != GdiObject::Kind::Brush)
        return false;
    // An empty or inverted rectangle still counts as success, with nothing drawn.
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        return true;
    ui::PaintOn(*dc, [&](QPainter& p) { p.fillRect(ToQRect(rect), ui::ToQColor(object->color)); });
    return true;
}

bool Rectangle(HDC hdc, int left, int top, int right, int bottom)
{
    auto dc = Find(hdc);
    if (!dc)
        return false;
    // The interior, one pixel in from every side, is filled only when both sides are longer than
    // 2. It is filled even with a null pen.
    if (right - left > 2 && bottom - top > 2) {
        ui::PaintOn(*dc, [&](QPainter& p) {
            p.fillRect(QRect(left + 1, top + 1, right - left - 2, bottom - top - 2), BrushOf(dc->brush));
        });
    }
    const QPen pen = PenOf(dc->pen);
    if (pen.style() == Qt::NoPen || right <= left || bottom <= top)
        return true;
    PixelRuns pixels;
    // Each side stops short of its end point, so every border pixel is drawn once. For (0,0)-(4,3)
    // the four sides give 3, 2, 3 and 2 pixels, which are the 10 border pixels of a 4 by 3 box.
    Line(pixels, pen, left, top, right - 1, top);
    Line(pixels, pen, right - 1, top, right - 1, bottom - 1);
    Line(pixels, pen, right - 1, bottom - 1, left, bottom - 1);
    Line(pixels, pen, left, bottom - 1, left, top);
    DrawRuns(*dc, pixels, pen.color());
    return true;
}

bool Polygon(HDC hdc, const POINT* points, int count)
{
    auto dc = Find(hdc);
    if (!dc || !points || count < 2)
        return false;
    // Unlike the other line drawing, the outline goes through the painter with the one-pixel pen,
    // antialiasing off.
    ui::PaintOn(*dc, [&](QPainter& p) {
        QPolygon polygon;
        for (int i = 0; i < count; ++i)
            polygon << QPoint(points[i].x, points[i].y);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(PenOf(dc->pen));
        p.setBrush(BrushOf(dc->brush));
        p.drawPolygon(polygon);
    });
    return true;
}

bool MoveToEx(HDC hdc, int x, int y, POINT* previous)
{
    auto dc = Find(hdc);
    if (!dc)
        return false;
    // previous receives the position as it was before the move.
    if (previous)
        *previous = dc->position;
    dc->position = POINT{x, y};
    return true;
}

bool LineTo(HDC hdc, int x, int y)
{
    auto dc = Find(hdc);
    if (!dc)
        return false;
    const POINT from = dc->position;
    const QPen pen = PenOf(dc->pen);
    if (pen.style() != Qt::NoPen) {
        PixelRuns pixels;
        Line(pixels, pen, from.x, from.y, x, y);
        DrawRuns(*dc, pixels, pen.color());
    }
    // The position moves even when a null pen draws nothing; the end pixel itself is never drawn.
    dc->position = POINT{x, y};
    return true;
}

bool Polyline(HDC hdc, const POINT* points, int count)
{
    auto dc = Find(hdc);
    if (!dc || !points || count < 2)
        return false;
    const QPen pen = PenOf(dc->pen);
    if (pen.style() == Qt::NoPen)
        return true;
    PixelRuns pixels;
    // Each segment leaves out its end, so shared vertices are drawn once and the last point not at
    // all. The DC's position is left as it was.
    for (int i = 1; i < count; ++i)
        Line(pixels, pen, points[i - 1].x, points[i - 1].y, points[i].x, points[i].y);
    DrawRuns(*dc, pixels, pen.color());
    return true;
}

COLORREF GetPixel(HDC hdc, int x, int y)
{
    auto dc = Find(hdc);
    QImage* image = dc ? ui::SurfaceOf(*dc) : nullptr;
    if (!image)
        return 0xFFFFFFFF;
    // Logical to device pixels, rounded to the nearest. A point outside the image, or a DC with no
    // image, gives 0xFFFFFFFF.
    const QPoint device = (QPointF(x, y) * image->devicePixelRatio()).toPoint();
    if (!image->valid(device))
        return 0xFFFFFFFF;
    return ui::FromQColor(image->pixelColor(device));
}

bool SetPixel(HDC hdc, int x, int y, COLORREF color)
{
    auto dc = Find(hdc);
    return dc && ui::PaintOn(*dc, [&](QPainter& p) { p.fillRect(QRect(x, y, 1, 1), ui::ToQColor(color)); });
}

int DrawText(HDC hdc, const std::string& text, RECT* rect, UINT format)
{
    auto dc = Find(hdc);
    if (!dc || !rect)
        return 0;
    const QFont font = FontOf(*dc);
    const int lineHeight = ui::LineHeight(font);
    const auto lines = ui::LayoutText(text, format, rect->right - rect->left,
                                      [&](const std::string& s) { return ui::TextWidth(font, s); });
    const int height = lineHeight * int(lines.size());
    // Measures only, without drawing. The width is set to the widest line unless word breaking
    // fits inside the given width; the height becomes lines times line height.
    if (format & DT_CALCRECT) {
        int widest = 0;
        for (const auto& line : lines)
            widest = std::max(widest, line.width);
        if (!(format & DT_WORDBREAK) || widest > rect->right - rect->left)
            rect->right = rect->left + widest;
        rect->bottom = rect->top + height;
        return height;
    }
    int y = rect->top;
    // Vertical placement applies only to single-line text: a 20-pixel rectangle with 13-pixel
    // lines starts at top + 3 for DT_VCENTER.
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            y = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
        else if (format & DT_BOTTOM)
            y = rect->bottom - lineHeight;
    }
    ui::PaintOn(*dc, [&](QPainter& p) {
        if (!(format & DT_NOCLIP))
            p.setClipRect(ToQRect(*rect), Qt::IntersectClip);
        p.setFont(font);
        p.setPen(ui::ToQColor(dc->textColor));
        for (const auto& line : lines) {
            int x = rect->left;
            if (format & DT_CENTER)
                x = rect->left + (rect->right - rect->left - line.width) / 2;
            else if (format & DT_RIGHT)
                x = rect->right - line.width;
            // The opaque background covers only each line's own width and height, not the whole
            // rectangle.
            if (dc->bkMode == OPAQUE)
                p.fillRect(QRect(x, y, line.width, lineHeight), ui::ToQColor(dc->bkColor));
            // QPainter places text by its baseline, one ascent below the line's top; the bytes are
            // read as Latin-1.
            p.drawText(QPoint(x, y + ui::Ascent(font)),
                       QString::fromLatin1(line.text.data(), qsizetype(line.text.size())));
            y += lineHeight;
        }
    });
    return height;
}

bool GetTextExtentPoint(HDC hdc, const std::string& text, SIZE* size)
{
    auto dc = Find(hdc);
    if (!dc || !size)
        return false;
    const QFont font = FontOf(*dc);
    *size = SIZE{ui::TextWidth(font, text), ui::LineHeight(font)};
    return true;
}

bool DrawEdge(HDC hdc, RECT* rect, UINT edge, UINT flags)
{
    auto dc = Find(hdc);
    if (!dc || !rect)
        return false;
    // Outer ring first, then the inner one inside it; top and left before bottom and right.
    struct Ring {
        UINT raised, sunken;
        COLORREF raisedTopLeft, raisedBottomRight, sunkenTopLeft, sunkenBottomRight;
    };
    // The raised colours win when a ring has both its raised and sunken bits set.
    const Ring rings[] = {
        {BDR_RAISEDOUTER, BDR_SUNKENOUTER, kColor3DLight, kColor3DDarkShadow, kColor3DShadow, kColor3DHighlight},
        {BDR_RAISEDINNER, BDR_SUNKENINNER, kColor3DHighlight, kColor3DShadow, kColor3DDarkShadow, kColor3DLight},
    };
    RECT r = *rect;
    ui::PaintOn(*dc, [&](QPainter& p) {
        for (const Ring& ring : rings) {
            if (!(edge & (ring.raised | ring.sunken)))
                continue;
            const bool raised = edge & ring.raised;
            const QColor topLeft = ui::ToQColor(raised ? ring.raisedTopLeft : ring.sunkenTopLeft);
            const QColor bottomRight = ui::ToQColor(raised ? ring.raisedBottomRight : ring.sunkenBottomRight);
            const int w = r.right - r.left, h = r.bottom - r.top;
            if (w <= 0 || h <= 0)
                break;
            // The bottom and right lines are drawn last, so the corners they share with the top
            // and left take the bottom-right colour.
            if (flags & BF_TOP)
                p.fillRect(QRect(r.left, r.top, w, 1), topLeft);
            if (flags & BF_LEFT)
                p.fillRect(QRect(r.left, r.top, 1, h), topLeft);
            if (flags & BF_BOTTOM)
                p.fillRect(QRect(r.left, r.bottom - 1, w, 1), bottomRight);
            if (flags & BF_RIGHT)
                p.fillRect(QRect(r.right - 1, r.top, 1, h), bottomRight);
            // Each ring moves the flagged sides in by one pixel. EDGE_RAISED with BF_RECT on
            // {0,0,10,10} leaves {2,2,8,8}, which BF_ADJUST passes back.
            r.left += (flags & BF_LEFT) ? 1 : 0;
            r.top += (flags & BF_TOP) ? 1 : 0;
            r.right -= (flags & BF_RIGHT) ? 1 : 0;
            r.bottom -= (flags & BF_BOTTOM) ? 1 : 0;
        }
    });
    if (flags & BF_ADJUST)
        *rect = r;
    return true;
}

bool DrawFrameControl(HDC dc, RECT* rect, UINT kind, UINT state)
{
    if (kind != DFC_BUTTON || !rect)
        return false;
    const bool pushed = state & DFCS_PUSHED;
    const bool push = state & DFCS_BUTTONPUSH;
    RECT inside = *rect;
    // An unpushed push button gets a raised edge; a pushed button, or any other kind, gets a
    // sunken one.
    if (!DrawEdge(dc, &inside, push && !pushed ? EDGE_RAISED : EDGE_SUNKEN, BF_RECT | BF_ADJUST))
        return false;
    const HBRUSH face = CreateSolidBrush(push || pushed ? kColor3DLight : kColor3DHighlight);
    const bool filled = FillRect(dc, inside, face);
    // The temporary brush was never selected into a DC, so it can be deleted right away.
    DeleteObject(face);
    return filled;
}

bool StretchBlt(HDC destHdc, int x, int y, int width, int height, HDC sourceHdc, int sourceX, int sourceY,
                int sourceWidth, int sourceHeight, uint32_t rop)
{
    auto dest = Find(destHdc);
    if (!dest)
        return false;
    const QRect target(x, y, width, height);
    // DSTINVERT inverts the target area and needs no source. Every other operation except SRCCOPY
    // fails.
    if (rop == DSTINVERT) {
        return ui::PaintOn(*dest, [&](QPainter& p) {
            p.setCompositionMode(QPainter::RasterOp_NotDestination);
            p.fillRect(target, Qt::black);
        });
    }
    auto source = Find(sourceHdc);
    QImage* image = source ? ui::SurfaceOf(*source) : nullptr;
    if (rop != SRCCOPY || !image)
        return false;
    // The source part in the image's own pixels, which may be finer than logical ones.
    const qreal ratio = image->devicePixelRatio();
    // With a source ratio of 2, part (1,1,3,3) is read from (2,2,6,6) of the image.
    const QRect from = QRectF(sourceX * ratio, sourceY * ratio, sourceWidth * ratio, sourceHeight * ratio).toRect();
    // A copy only when the source is the destination or the part reaches past its edge.
    const bool direct = ui::SurfaceOf(*dest) != image && image->rect().contains(from);
    const QImage part = direct ? QImage() : image->copy(from);
    return ui::PaintOn(*dest, [&](QPainter& p) {
        // Source mode replaces the destination pixels outright instead of blending them.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        if (part.isNull())
            p.drawImage(target, *image, from);
        else
            p.drawImage(target, part);
    });
}

bool BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, uint32_t rop)
{
    return StretchBlt(dest, x, y, width, height, source, sourceX, sourceY, width, height, rop);
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint)
{
    if (!paint || !IsUiThread() || !IsWindow(hwnd))
        return nullptr;
    const ui::ActivePaint* active = ui::FindActivePaint(hwnd);
    // During a paint of this window the DC shares the paint's painter and reports its rectangle
    // and erase flag; outside one it is a measure DC with an empty rectangle.
    auto dc = NewDC(active ? DeviceContext::Kind::Window : DeviceContext::Kind::Measure, hwnd);
    if (active) {
        dc->painter = active->painter;
        paint->rcPaint = active->rect;
        paint->fErase = active->erase;
    } else {
        paint->rcPaint = RECT{};
        paint->fErase = false;
    }
    paint->hdc = Register(dc);
    return paint->hdc;
}

bool EndPaint(HWND, const PAINTSTRUCT* paint)
{
    auto dc = paint ? Find(paint->hdc) : nullptr;
    // Window and measure DCs are accepted; memory DCs must go to DeleteDC.
    if (!dc || dc->kind == DeviceContext::Kind::Memory)
        return false;
    Unselect(*dc);
    return ui::RemoveDC(paint->hdc);
}

int MulDiv(int number, int numerator, int denominator)
{
    if (denominator == 0)
        return -1;
    // Rounded half away from zero, as the window system does.
    const int64_t product = int64_t(number) * numerator;
    // Half away from zero, done on magnitudes in 64 bits: MulDiv(10, 3, 4) = 30/4 = 7.5, which
    // gives 8, and MulDiv(-10, 3, 4) gives -8.
    const int64_t magnitude = (std::abs(product) + std::abs(int64_t(denominator)) / 2) / std::abs(int64_t(denominator));
    const int64_t rounded = (product < 0) != (denominator < 0) ? -magnitude : magnitude;
    return int(rounded);
}

}  // namespace zem
