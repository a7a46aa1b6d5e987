// Device contexts, drawing objects, raster operations, icons and image lists (see Gdi.h).
#include "Gdi.h"
#include "OleColor.h"
#include "Text1252.h"
#include "VbError.h"
#include "WinRegistry.h"
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMutex>
#include <QPainter>
#include <QScreen>
#include <atomic>
#include <variant>

namespace Win32 {
namespace {

const QString kSource = QStringLiteral("Win32");

// `image` keeps its rows as stored: in a bottom-up bitmap 10 rows high, the top row of the picture
// is row 9. selectedIn is the DC that holds the bitmap, or 0; SelectObject and DeleteDC keep it in
// step with DCObj::bitmap.
struct BitmapObj {
    QImage image;
    bool bottomUp = false;     // rows stored last first (a DIB of positive height)
    bool mono = false;
    HDC selectedIn = 0;
};
struct BrushObj {
    COLORREF color = 0;
    QImage pattern;            // a monochrome pattern (drawn in the DC's colours) or a colour one
    bool monoPattern = false;
};
struct PenObj { int width = 1; COLORREF color = 0; };
struct FontObj { LOGFONT lf; QFont font; };

// Bitmaps sit behind a shared_ptr of their own, so code that draws can keep one alive apart from
// its handle. A stock object stays in the table even when DeleteObject is called on it.
struct GdiObject {
    std::variant<std::shared_ptr<BitmapObj>, BrushObj, PenObj, FontObj> v;
    bool stock = false;
};

// A DC is of one kind: `external` set, `memory` or `display`. A display DC has no surface, so
// drawing on it fails. `own` paints straight into the selected bitmap's image and must be ended
// before another bitmap takes its place.
struct DCObj {
    QPainter* external = nullptr;      // a painter DC
    bool memory = false, display = false;
    std::unique_ptr<QPainter> own;     // a memory DC's painter on its bitmap, opened on first use
    HBITMAP bitmap = 0;
    HBRUSH brush = 0;
    HPEN pen = 0;
    HFONT font = 0;
    COLORREF text = 0, back = 0xFFFFFF;
    int bkMode = OPAQUE;
    QPoint pos;
};

struct ImageListObj { int cx = 0, cy = 0; quint32 flags = 0; QList<QImage> images; };

// The mutex covers the hashes, not the fields of the objects in them. It is not recursive, and
// dcOf, objectOf, bitmapOf and addObject take it themselves, so none of them may be called while
// it is held.
struct Tables {
    QMutex mutex;
    QHash<HDC, std::shared_ptr<DCObj>> dcs;
    QHash<HGDIOBJ, std::shared_ptr<GdiObject>> objects;
    QHash<HIMAGELIST, std::shared_ptr<ImageListObj>> lists;
    QHash<HICON, QImage> icons;
    QHash<int, HBRUSH> sysBrushes;
    HBITMAP defaultBitmap = 0;
    HBRUSH defaultBrush = 0;
    HPEN defaultPen = 0;
    HFONT defaultFont = 0;
};
Tables& tables() {
    // Allocated once and not freed, so handles still resolve while other static objects are being
    // destroyed.
    static auto* t = new Tables;
    return *t;
}
// 0 means no override: GetDeviceCaps then reports the depth of the screen.
std::atomic<int> displayBits{0};

std::shared_ptr<DCObj> dcOf(HDC dc) {
    QMutexLocker lock(&tables().mutex);
    return tables().dcs.value(dc);
}
std::shared_ptr<GdiObject> objectOf(HGDIOBJ h) {
    QMutexLocker lock(&tables().mutex);
    return tables().objects.value(h);
}
// The result points into the object, so the caller must keep its shared_ptr in a local for as long
// as the pointer is used. A null object or one of another type gives nullptr.
template <class T> T* as(const std::shared_ptr<GdiObject>& o) { return o ? std::get_if<T>(&o->v) : nullptr; }
std::shared_ptr<BitmapObj> bitmapOf(HGDIOBJ h) {
    auto o = objectOf(h);
    auto* b = as<std::shared_ptr<BitmapObj>>(o);
    return b ? *b : nullptr;
}

HGDIOBJ addObject(GdiObject o) {
    const HGDIOBJ h = detail::newId();
    QMutexLocker lock(&tables().mutex);
    tables().objects.insert(h, std::make_shared<GdiObject>(std::move(o)));
    return h;
}

// Bit 0 is black and bit 1 white, and the image starts white. colouredMono replaces these two
// colours when the image is drawn.
QImage monoImage(int w, int h) {
    QImage img(w, h, QImage::Format_Mono);
    img.setColorCount(2);
    img.setColor(0, qRgb(0, 0, 0));
    img.setColor(1, qRgb(255, 255, 255));
    img.fill(1);
    return img;
}

// The defaults every new DC starts with: a 1 x 1 monochrome bitmap, a white brush, a black pen.
void makeDefaults() {
    Tables& t = tables();
    // defaultBitmap doubles as the mark that the defaults exist. This must run without the table
    // lock, as addObject takes it, and needs a running QGuiApplication for the font.
    if (t.defaultBitmap) return;
    auto bmp = std::make_shared<BitmapObj>();
    bmp->image = monoImage(1, 1);
    bmp->mono = true;
    t.defaultBitmap = addObject({bmp, true});
    t.defaultBrush = addObject({BrushObj{0xFFFFFF, {}, false}, true});
    t.defaultPen = addObject({PenObj{1, 0}, true});
    FontObj f;
    f.font = QGuiApplication::font();
    f.lf = LogFontFromFont(f.font);
    t.defaultFont = addObject({f, true});
}

QColor colorOf(COLORREF c) { return Ui::toQColor(c); }

// The painter of a DC; a memory DC opens its painter on its bitmap (flipped for a bottom-up DIB).
QPainter* painterOf(DCObj& dc, std::shared_ptr<BitmapObj>* target = nullptr) {
    // A painter DC works only while its painter is active; after the painter's end() the handle
    // still exists but draws nothing.
    if (dc.external) return dc.external->isActive() ? dc.external : nullptr;
    if (!dc.memory) return nullptr;
    auto bmp = bitmapOf(dc.bitmap);
    if (!bmp || bmp->image.isNull()) return nullptr;
    if (target) *target = bmp;
    if (!dc.own) dc.own = std::make_unique<QPainter>();
    if (!dc.own->isActive()) {
        // The default bitmap is monochrome too, so a new memory DC takes no drawing until a colour
        // bitmap is selected into it.
        if (bmp->mono) return nullptr;   // drawing on a monochrome bitmap is not offered
        if (!dc.own->begin(&bmp->image)) return nullptr;
        // Maps y to height - y. The painter stays open between calls, so the transform is set once
        // for each begin().
        if (bmp->bottomUp) dc.own->setWorldTransform(QTransform(1, 0, 0, -1, 0, bmp->image.height()));
    }
    return dc.own.get();
}

// Runs `draw` with a painter in pixel coordinates of the surface: a bottom-up bitmap is addressed
// through its flipped rows, so rectangles stay exact.
struct Surface {
    QPainter* p = nullptr;
    int flipHeight = 0;       // rows counted from the bottom
    // With 10 rows, a rectangle at y 2 and 3 high goes to 10 - 2 - 3 = 5: picture rows 2 to 4 are
    // stored in rows 7 to 5.
    QRect map(QRect r) const {
        return flipHeight ? QRect(r.x(), flipHeight - r.y() - r.height(), r.width(), r.height()) : r;
    }
};
template <class F> bool withSurface(DCObj& dc, F&& draw) {
    std::shared_ptr<BitmapObj> bmp;
    // Returns false without calling `draw` when the DC has no usable painter. For a bottom-up
    // bitmap the flip is taken off the painter while `draw` runs, so it must pass its coordinates
    // through map(); elsewhere map() changes nothing and the painter's own transform stays in
    // force.
    QPainter* p = painterOf(dc, &bmp);
    if (!p) return false;
    Surface s{p, bmp && bmp->bottomUp ? bmp->image.height() : 0};
    if (s.flipHeight) {
        const QTransform saved = p->worldTransform();
        p->setWorldTransform(QTransform());
        draw(s);
        p->setWorldTransform(saved);
    } else {
        draw(s);
    }
    return true;
}

void endPainter(DCObj& dc) {
    // The QPainter object is kept, and painterOf begins it again on whichever bitmap is selected
    // by then.
    if (dc.own && dc.own->isActive()) dc.own->end();
}

QImage colouredMono(const QImage& mono, COLORREF text, COLORREF back) {
    QImage img = mono.convertToFormat(QImage::Format_Mono);
    // As in GDI, a 0 bit takes the DC's text colour and a 1 bit its background colour.
    img.setColor(0, colorOf(text).rgb());
    img.setColor(1, colorOf(back).rgb());
    return img.convertToFormat(QImage::Format_RGB32);
}

QBrush qbrushOf(const DCObj& dc, const BrushObj* b) {
    // A handle that is not a brush gives an empty QBrush, which fills nothing. A monochrome
    // pattern is coloured here, at the time of the fill, so it follows later SetTextColor and
    // SetBkColor calls.
    if (!b) return QBrush();
    if (b->pattern.isNull()) return QBrush(colorOf(b->color));
    return QBrush(b->monoPattern ? colouredMono(b->pattern, dc.text, dc.back) : b->pattern);
}
QBrush qbrushOf(const DCObj& dc, HBRUSH h) {
    auto o = objectOf(h);
    return qbrushOf(dc, as<BrushObj>(o));
}

[[noreturn]] void unsupportedRop(const char* what, quint32 rop) {
    VBA::Raise(VBA::errInvalidProcedureCall, kSource,
               QStringLiteral("%1: raster operation 0x%2 is not supported").arg(QLatin1String(what), QStringLiteral("%1").arg(rop, 8, 16, QLatin1Char('0'))));
}

int gdiBytesPerLine(const BitmapObj& b) {
    // GDI pads monochrome rows to 16 bits and QImage to 32: a row 10 pixels wide takes 2 bytes
    // here but 4 in the image.
    if (b.mono) return (b.image.width() + 15) / 16 * 2;
    return int(b.image.bytesPerLine());
}

} // namespace

// ---- painter DCs (Win32.h) ----

namespace detail {
// The painter is borrowed, not owned, and has to outlive the handle. ScopedDC ties the handle to a
// scope by registering in its constructor and unregistering in its destructor.
HDC registerDC(QPainter* painter) {
    makeDefaults();
    auto dc = std::make_shared<DCObj>();
    dc->external = painter;
    Tables& t = tables();
    dc->brush = t.defaultBrush;
    dc->pen = t.defaultPen;
    dc->font = t.defaultFont;
    const HDC h = newId();
    QMutexLocker lock(&t.mutex);
    t.dcs.insert(h, dc);
    return h;
}
void unregisterDC(HDC dc) {
    QMutexLocker lock(&tables().mutex);
    tables().dcs.remove(dc);
}
} // namespace detail

QPainter* PainterOf(HDC h) {
    auto dc = dcOf(h);
    return dc ? painterOf(*dc) : nullptr;
}

ScopedDC::ScopedDC(QPainter& painter) : m_dc(detail::registerDC(&painter)) {}
ScopedDC::~ScopedDC() { detail::unregisterDC(m_dc); }

// ---- device contexts ----

HDC CreateCompatibleDC(HDC) {
    makeDefaults();
    Tables& t = tables();
    auto dc = std::make_shared<DCObj>();
    dc->memory = true;
    dc->bitmap = t.defaultBitmap;
    dc->brush = t.defaultBrush;
    dc->pen = t.defaultPen;
    dc->font = t.defaultFont;
    const HDC h = detail::newId();
    QMutexLocker lock(&t.mutex);
    t.dcs.insert(h, dc);
    return h;
}

HDC CreateDC(const QString& driver) {
    // Only the screen can be opened this way. The DC has no bitmap or painter and serves queries
    // such as GetDeviceCaps.
    if (driver.compare(QLatin1String("DISPLAY"), Qt::CaseInsensitive) != 0) return 0;
    makeDefaults();
    auto dc = std::make_shared<DCObj>();
    dc->display = true;
    const HDC h = detail::newId();
    QMutexLocker lock(&tables().mutex);
    tables().dcs.insert(h, dc);
    return h;
}

bool DeleteDC(HDC h) {
    std::shared_ptr<DCObj> dc;
    {
        QMutexLocker lock(&tables().mutex);
        dc = tables().dcs.value(h);
        // Painter DCs are refused, since their handle belongs to whoever registered it.
        if (!dc || dc->external) return false;
        tables().dcs.remove(h);
    }
    // The painter ends before the bitmap is released, so that another DC can select the bitmap and
    // open its own painter on the image.
    endPainter(*dc);
    if (auto bmp = bitmapOf(dc->bitmap); bmp && bmp->selectedIn == h) bmp->selectedIn = 0;
    return true;
}

int GetDeviceCaps(HDC h, int index) {
    if (!dcOf(h)) return 0;
    switch (index) {
    case BITSPIXEL: {
        if (const int bits = displayBits.load()) return bits;
        const QScreen* s = QGuiApplication::primaryScreen();
        return s ? s->depth() : 32;
    }
    case LOGPIXELSX:
    // Fixed at 96, the same figure LogFontFromFont uses to turn points into pixels.
    case LOGPIXELSY: return 96;
    default: return 0;
    }
}

void SetDisplayBitsPerPixelForTest(int bits) { displayBits = bits; }

// ---- objects ----

HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
    if (width < 0 || height < 0) return 0;
    auto bmp = std::make_shared<BitmapObj>();
    // As in GDI, a zero width or height gives a 1 x 1 monochrome bitmap instead of a failure; a
    // negative one fails.
    if (width == 0 || height == 0) {
        bmp->image = monoImage(1, 1);
        bmp->mono = true;
        return addObject({bmp});
    }
    bmp->image = QImage(width, height, QImage::Format_RGB32);
    if (bmp->image.isNull()) return 0;
    bmp->image.fill(Qt::black);
    return addObject({bmp});
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFOHEADER& hdr, int usage, void** bits) {
    // Cleared first, so the caller holds no stale pointer on the failure paths below.
    if (bits) *bits = nullptr;
    if (usage != DIB_RGB_COLORS || hdr.biBitCount != 24 || hdr.biCompression != BI_RGB || hdr.biPlanes != 1
        || hdr.biWidth <= 0 || hdr.biHeight == 0)
        return 0;
    auto bmp = std::make_shared<BitmapObj>();
    // BGR888 has the byte order of a 24-bit DIB, and both pad rows to 4 bytes (5 pixels take 16
    // bytes, not 15), so the caller can write to the memory directly.
    bmp->image = QImage(hdr.biWidth, std::abs(hdr.biHeight), QImage::Format_BGR888);
    if (bmp->image.isNull()) return 0;
    bmp->image.fill(Qt::black);
    bmp->bottomUp = hdr.biHeight > 0;
    // The caller keeps this pointer for the life of the bitmap, so the image must not be
    // reallocated. A QImage that shares its data moves to new memory on the next write, which is
    // why other functions take deep copies of it.
    if (bits) *bits = bmp->image.bits();
    return addObject({bmp});
}

HBITMAP CreateBitmapIndirect(const BITMAP& bm) {
    if (bm.bmPlanes != 1 || bm.bmBitsPixel != 1 || bm.bmWidth <= 0 || bm.bmHeight <= 0) return 0;
    auto bmp = std::make_shared<BitmapObj>();
    bmp->mono = true;
    bmp->image = monoImage(bm.bmWidth, bm.bmHeight);
    if (bm.bmBits) {
        // A row size of 0 stands for the usual 16-bit padding. Source and image rows can differ in
        // length, so each row is copied alone and only as far as both reach: 2 of the image's 4
        // bytes for a width of 10.
        const int rowBytes = bm.bmWidthBytes > 0 ? bm.bmWidthBytes : (bm.bmWidth + 15) / 16 * 2;
        const auto* src = static_cast<const uchar*>(bm.bmBits);
        const int copy = std::min<int>(rowBytes, int(bmp->image.bytesPerLine()));
        for (int y = 0; y < bm.bmHeight; ++y) memcpy(bmp->image.scanLine(y), src + y * rowBytes, size_t(copy));
    }
    return addObject({bmp});
}

HBITMAP CreateBitmapFromImage(const QImage& image) {
    if (image.isNull()) return 0;
    auto bmp = std::make_shared<BitmapObj>();
    // RGB32 has no alpha, so any transparency of the image is lost here.
    bmp->image = image.convertToFormat(QImage::Format_RGB32);
    return addObject({bmp});
}

QImage ImageOfBitmap(HBITMAP h) {
    auto bmp = bitmapOf(h);
    if (!bmp) return {};
    // Comes out with its top row first whatever the storage, and as a copy that later drawing on
    // the bitmap does not change.
    return bmp->bottomUp ? bmp->image.mirrored(false, true) : bmp->image.copy();
}

bool GetObject(HBITMAP h, BITMAP& out) {
    auto bmp = bitmapOf(h);
    if (!bmp) return false;
    out = BITMAP{};
    out.bmWidth = bmp->image.width();
    out.bmHeight = bmp->image.height();
    out.bmWidthBytes = gdiBytesPerLine(*bmp);
    out.bmBitsPixel = bmp->mono ? 1 : bmp->image.depth();
    // Only a DIB section exposes its pixels; other bitmaps report a null pointer, as in GDI.
    out.bmBits = bmp->image.format() == QImage::Format_BGR888 ? bmp->image.constBits() : nullptr;
    return true;
}

bool GetObject(HFONT h, LOGFONT& out) {
    auto o = objectOf(h);
    const FontObj* f = as<FontObj>(o);
    if (!f) return false;
    out = f->lf;
    return true;
}

HBRUSH CreateSolidBrush(COLORREF color) { return addObject({BrushObj{color, {}, false}}); }

HBRUSH GetSysColorBrush(int index) {
    Tables& t = tables();
    {
        // The lock is released before addObject, which takes it again.
        QMutexLocker lock(&t.mutex);
        if (HBRUSH b = t.sysBrushes.value(index)) return b;
    }
    // Keeps the system colour index rather than a colour (index 15 is 0x8000000F), so the colour
    // is looked up at each fill. The brush is stock because it is cached: deleting it would leave
    // a dead handle in sysBrushes.
    const HBRUSH b = addObject({BrushObj{0x80000000u | quint32(index), {}, false}, true});
    QMutexLocker lock(&t.mutex);
    t.sysBrushes.insert(index, b);
    return b;
}

COLORREF GetSysColor(int index) { return Ui::fromQColor(Ui::toQColor(0x80000000u | quint32(index))); }

HBRUSH CreatePatternBrush(HBITMAP h) {
    auto bmp = bitmapOf(h);
    if (!bmp) return 0;
    BrushObj b;
    // The pattern is a copy of the bitmap as it is now, top row first, so the bitmap may be
    // changed or deleted afterwards.
    b.monoPattern = bmp->mono;
    b.pattern = bmp->bottomUp ? bmp->image.mirrored(false, true) : bmp->image.copy();
    return addObject({b});
}

HPEN CreatePen(int style, int width, COLORREF color) {
    // Other styles fail instead of being drawn solid. A width of 0 becomes 1, the thinnest line.
    if (style != PS_SOLID) return 0;
    return addObject({PenObj{std::max(1, width), color}});
}

QFont FontFromLogFont(const LOGFONT& lf) {
    // The name may fill the whole array without a terminator, so its length is bounded by the
    // array size.
    QFont f(VBA::Cp1252::decode(QByteArray(lf.lfFaceName, int(qstrnlen(lf.lfFaceName, sizeof lf.lfFaceName)))));
    // The sign is dropped: -13 and 13 both give 13 pixels. A height of 0 keeps Qt's default size,
    // and a weight of 0 means normal.
    if (lf.lfHeight != 0) f.setPixelSize(std::abs(lf.lfHeight));
    f.setWeight(QFont::Weight(std::clamp(lf.lfWeight > 0 ? lf.lfWeight : FW_NORMAL, 1, 1000)));
    f.setItalic(lf.lfItalic);
    f.setUnderline(lf.lfUnderline);
    f.setStrikeOut(lf.lfStrikeOut);
    return f;
}

LOGFONT LogFontFromFont(const QFont& f) {
    LOGFONT lf;
    // pixelSize() is -1 for a font set in points, which is then converted at 96 dpi: 10 points
    // give 13.33, stored as -13. The minus sign marks a character height, without internal
    // leading.
    lf.lfHeight = f.pixelSize() > 0 ? -f.pixelSize() : -int(f.pointSizeF() * 96.0 / 72.0 + 0.5);
    lf.lfWeight = f.weight();
    lf.lfItalic = f.italic();
    lf.lfUnderline = f.underline();
    lf.lfStrikeOut = f.strikeOut();
    const QByteArray face = VBA::Cp1252::encode(f.family()).left(int(sizeof lf.lfFaceName) - 1);
    memcpy(lf.lfFaceName, face.constData(), size_t(face.size()));
    return lf;
}

HFONT CreateFontIndirect(const LOGFONT& lf) { return addObject({FontObj{lf, FontFromLogFont(lf)}}); }

QFont FontOf(HFONT h) {
    auto o = objectOf(h);
    const FontObj* f = as<FontObj>(o);
    return f ? f->font : QGuiApplication::font();
}

HGDIOBJ SelectObject(HDC h, HGDIOBJ object) {
    auto dc = dcOf(h);
    auto o = objectOf(object);
    if (!dc || !o) return 0;
    if (auto* b = as<std::shared_ptr<BitmapObj>>(o)) {
        // Only a memory DC takes a bitmap, and a bitmap can be in one DC at a time, so two
        // painters never work on the same image through different DCs.
        if (!dc->memory || ((*b)->selectedIn && (*b)->selectedIn != h)) return 0;
        // The order matters: the painter is still on the old image and must end before the handle
        // changes. The old bitmap is released before the new one is marked, so selecting the same
        // bitmap again leaves it marked.
        endPainter(*dc);
        const HBITMAP previous = dc->bitmap;
        if (auto old = bitmapOf(previous); old && old->selectedIn == h) old->selectedIn = 0;
        (*b)->selectedIn = h;
        dc->bitmap = object;
        return previous;
    }
    // Bitmaps are dealt with above, so what is neither a brush nor a pen is a font. The old handle
    // is returned so that the caller can put it back.
    HGDIOBJ* slot = as<BrushObj>(o) ? &dc->brush : as<PenObj>(o) ? &dc->pen : &dc->font;
    return std::exchange(*slot, object);
}

bool DeleteObject(HGDIOBJ h) {
    QMutexLocker lock(&tables().mutex);
    auto o = tables().objects.value(h);
    if (!o) return false;
    // Reported as success but kept, since new DCs and the system brush cache go on using these
    // handles.
    if (o->stock) return true;
    // An object still selected in a DC is refused. The search and the removal happen under one
    // lock, so the table cannot change between them.
    for (const auto& dc : std::as_const(tables().dcs)) {
        if (dc->bitmap == h || dc->brush == h || dc->pen == h || dc->font == h) return false;
    }
    tables().objects.remove(h);
    return true;
}

// ---- drawing ----

COLORREF SetBkColor(HDC h, COLORREF color) {
    auto dc = dcOf(h);
    return dc ? std::exchange(dc->back, color) : CLR_NONE;
}

COLORREF SetTextColor(HDC h, COLORREF color) {
    auto dc = dcOf(h);
    return dc ? std::exchange(dc->text, color) : CLR_NONE;
}

COLORREF GetTextColor(HDC h) {
    auto dc = dcOf(h);
    return dc ? dc->text : CLR_NONE;
}

int SetBkMode(HDC h, int mode) {
    auto dc = dcOf(h);
    // 0 reports a bad handle or mode; a valid call returns the mode that was set before.
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    return std::exchange(dc->bkMode, mode);
}

int FillRect(HDC h, const RECT& r, HBRUSH brush) {
    std::shared_ptr<DCObj> dc;
    std::shared_ptr<GdiObject> o;
    {
        // Both lookups are made under one lock instead of two through dcOf and objectOf.
        QMutexLocker lock(&tables().mutex);
        dc = tables().dcs.value(h);
        o = tables().objects.value(brush);
    }
    if (!dc || !o) return 0;
    // `right` and `bottom` are exclusive: left 2 and right 10 fill columns 2 to 9. An empty
    // rectangle counts as success.
    const QRect rect(r.left, r.top, r.right - r.left, r.bottom - r.top);
    if (rect.isEmpty()) return 1;
    const BrushObj* b = as<BrushObj>(o);
    if (b && b->pattern.isNull()) {   // a plain colour: no brush to make
        const QColor color = colorOf(b->color);
        return withSurface(*dc, [&](const Surface& s) { s.p->fillRect(s.map(rect), color); }) ? 1 : 0;
    }
    const QBrush qb = qbrushOf(*dc, b);
    return withSurface(*dc, [&](const Surface& s) { s.p->fillRect(s.map(rect), qb); }) ? 1 : 0;
}

bool MoveToEx(HDC h, int x, int y, POINT* previous) {
    auto dc = dcOf(h);
    if (!dc) return false;
    if (previous) *previous = {dc->pos.x(), dc->pos.y()};
    dc->pos = QPoint(x, y);
    return true;
}

bool LineTo(HDC h, int x, int y) {
    auto dc = dcOf(h);
    if (!dc) return false;
    auto o = objectOf(dc->pen);
    const PenObj pen = as<PenObj>(o) ? *as<PenObj>(o) : PenObj{};
    const QPoint from = dc->pos, to(x, y);
    // The position moves on even if nothing can be drawn, so a chain of LineTo calls keeps its
    // corners.
    dc->pos = to;
    const QColor color = colorOf(pen.color);
    return withSurface(*dc, [&](const Surface& s) {
        if (pen.width > 1) {
            s.p->save();
            s.p->setPen(QPen(color, pen.width));
            // Each end point is mapped as a 1 x 1 rectangle, which lands on the right row of a
            // flipped surface.
            const QRect a = s.map(QRect(from, QSize(1, 1))), b = s.map(QRect(to, QSize(1, 1)));
            s.p->drawLine(a.topLeft(), b.topLeft());
            s.p->restore();
            return;
        }
        // One pixel wide: every pixel from the start up to, not including, the end point.
        const int dx = std::abs(to.x() - from.x()), dy = -std::abs(to.y() - from.y());
        const int sx = from.x() < to.x() ? 1 : -1, sy = from.y() < to.y() ? 1 : -1;
        if (dy == 0 || dx == 0) {
            // Straight lines are one rectangle that leaves out the end point: x 2 to 6 fills 2 to
            // 5, and 6 to 2 fills 3 to 6, hence the + 1 when going left or up.
            const QRect line = dy == 0 ? QRect(sx > 0 ? from.x() : to.x() + 1, from.y(), dx, 1)
                                       : QRect(from.x(), sy > 0 ? from.y() : to.y() + 1, 1, -dy);
            if (!line.isEmpty()) s.p->fillRect(s.map(line), color);
            return;
        }
        // Bresenham's algorithm, which stops before painting `to`. From (0,0) to (3,1), err starts
        // at 3 - 1 = 2 and the pixels are (0,0), (1,0) and (2,1).
        int err = dx + dy;
        QPoint p = from;
        while (p != to) {
            s.p->fillRect(s.map(QRect(p, QSize(1, 1))), color);
            const int e2 = 2 * err;
            if (e2 >= dy) { err += dy; p.rx() += sx; }
            if (e2 <= dx) { err += dx; p.ry() += sy; }
        }
    });
}

bool DrawEdge(HDC h, RECT& r, quint32 edge, quint32 flags) {
    auto dc = dcOf(h);
    if (!dc) return false;
    // Top-left and bottom-right colours of the outer and the inner border.
    struct Border { Ui::OleColor topLeft, bottomRight; };
    // The outer border comes first, because the loop below draws each one around what the previous
    // one left.
    std::vector<Border> borders;
    if (edge & BDR_RAISEDOUTER) borders.push_back({Ui::vb3DLight, Ui::vb3DDKShadow});
    else if (edge & BDR_SUNKENOUTER) borders.push_back({Ui::vbButtonShadow, Ui::vb3DHighlight});
    if (edge & BDR_RAISEDINNER) borders.push_back({Ui::vb3DHighlight, Ui::vbButtonShadow});
    else if (edge & BDR_SUNKENINNER) borders.push_back({Ui::vb3DDKShadow, Ui::vb3DLight});
    QRect rect(r.left, r.top, r.right - r.left, r.bottom - r.top);
    const bool drawn = withSurface(*dc, [&](const Surface& s) {
        for (const Border& b : borders) {
            if (rect.width() <= 0 || rect.height() <= 0) break;
            const QColor tl = colorOf(b.topLeft), br = colorOf(b.bottomRight);
            // Bottom and right are painted after top and left, so they win the two corners that
            // they share with them.
            if (flags & BF_TOP) s.p->fillRect(s.map(QRect(rect.left(), rect.top(), rect.width(), 1)), tl);
            if (flags & BF_LEFT) s.p->fillRect(s.map(QRect(rect.left(), rect.top(), 1, rect.height())), tl);
            if (flags & BF_BOTTOM) s.p->fillRect(s.map(QRect(rect.left(), rect.bottom(), rect.width(), 1)), br);
            if (flags & BF_RIGHT) s.p->fillRect(s.map(QRect(rect.right(), rect.top(), 1, rect.height())), br);
            // Only sides that were drawn shrink the rectangle. With all four sides and both
            // borders, 10 x 10 becomes 6 x 6, which is what BF_MIDDLE fills and BF_ADJUST hands
            // back.
            rect.adjust(flags & BF_LEFT ? 1 : 0, flags & BF_TOP ? 1 : 0, flags & BF_RIGHT ? -1 : 0,
                        flags & BF_BOTTOM ? -1 : 0);
        }
        if ((flags & BF_MIDDLE) && rect.width() > 0 && rect.height() > 0)
            s.p->fillRect(s.map(rect), colorOf(Ui::vbButtonFace));
    });
    // Uses left + width because RECT excludes its right edge, while QRect::right() is the last
    // column inside.
    if (drawn && (flags & BF_ADJUST)) r = {rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()};
    return drawn;
}

bool BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, quint32 rop) {
    // An unsupported operation raises an error instead of returning false, so the caller cannot
    // take it for a bad handle.
    if (rop != SRCCOPY) unsupportedRop("BitBlt", rop);
    auto d = dcOf(dest), s = dcOf(src);
    if (!d || !s) return false;
    std::shared_ptr<BitmapObj> from;
    if (s->memory) {
        from = bitmapOf(s->bitmap);
    } else if (s->external && s->external->isActive() && s->external->device()
               && s->external->device()->devType() == QInternal::Image) {
        // A painter on an image: its pixels as they are now.
        from = std::make_shared<BitmapObj>();
        from->image = static_cast<QImage*>(s->external->device())->copy();
    }
    // With a readable source, a zero size succeeds without drawing. A negative size or a source
    // without pixels fails.
    if (!from || width <= 0 || height <= 0) return width >= 0 && height >= 0 && from;
    // The part of the source that exists, and the same part of the destination.
    QRect sr = QRect(srcX, srcY, width, height).intersected(from->image.rect());
    if (sr.isEmpty()) return true;
    // The destination moves with the clipped source: srcX -2, width 5 and x 20 leave source
    // columns 0 to 2, drawn at 20 + 0 + 2 = 22.
    const QRect dr(x + sr.x() - srcX, y + sr.y() - srcY, sr.width(), sr.height());
    return withSurface(*d, [&](const Surface& surface) {
        const bool destBottomUp = surface.flipHeight != 0;
        // The same rows as they are stored: in a bottom-up source the rectangle is counted from
        // the other end, as Surface::map does for the destination.
        const QRect stored = from->bottomUp ? QRect(sr.x(), from->image.height() - sr.y() - sr.height(), sr.width(), sr.height()) : sr;
        const QRect target = surface.map(dr);
        const QPainter::CompositionMode mode = surface.p->compositionMode();
        // Replaces the destination pixels, alpha included, instead of blending over them. The old
        // mode is put back below because the painter may belong to the caller.
        surface.p->setCompositionMode(QPainter::CompositionMode_Source);
        if (from->mono) {
            QImage part = colouredMono(from->image.copy(sr), d->text, d->back);
            if (destBottomUp) part = part.mirrored(false, true);
            surface.p->drawImage(target.topLeft(), part);
        } else if (from->bottomUp != destBottomUp || surface.p->device() == &from->image) {
            // A separate copy is needed when the row orders differ, so that it can be flipped, and
            // when source and destination are one image, where overlapping areas would otherwise
            // read pixels already overwritten.
            QImage part = from->image.copy(stored);
            if (from->bottomUp != destBottomUp) part = part.mirrored(false, true);
            surface.p->drawImage(target.topLeft(), part);
        } else {
            surface.p->drawImage(target.topLeft(), from->image, stored);
        }
        surface.p->setCompositionMode(mode);
    });
}

bool PatBlt(HDC h, int x, int y, int width, int height, quint32 rop) {
    if (rop != PATCOPY) unsupportedRop("PatBlt", rop);
    auto dc = dcOf(h);
    if (!dc) return false;
    QRect rect(x, y, width, height);
    // A negative width or height stands for a rectangle that extends to the left of or above the
    // given point.
    rect = rect.normalized();
    if (rect.isEmpty()) return true;
    const QBrush b = qbrushOf(*dc, dc->brush);
    return withSurface(*dc, [&](const Surface& s) { s.p->fillRect(s.map(rect), b); });
}

namespace {
// The icon's shape (its opaque pixels) in one colour.
QImage shapeOf(const QImage& icon, const QColor& color) {
    QImage shape = icon.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < shape.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(shape.scanLine(y));
        // Alpha is cut at one half: a pixel at 128 or more takes the colour, and a fainter one
        // becomes fully transparent, so soft edges turn hard.
        for (int x = 0; x < shape.width(); ++x) line[x] = qAlpha(line[x]) >= 128 ? color.rgba() : 0;
    }
    return shape;
}

void drawImageAt(const Surface& s, const QImage& img, QPoint at) {
    if (!s.flipHeight) {
        s.p->drawImage(at, img);
        return;
    }
    // Position and pixels are both flipped, which shows the image upright: 16 rows at y 4 on a
    // surface of 32 go to stored row 12.
    s.p->drawImage(s.map(QRect(at, img.size())).topLeft(), img.mirrored(false, true));
}
} // namespace

bool DrawState(HDC h, HBRUSH brush, HICON icon, int x, int y, int width, int height, quint32 flags) {
    auto dc = dcOf(h);
    QImage img = ImageOfIcon(icon);
    if (!dc || img.isNull() || (flags & 0x000F) != DST_ICON) return false;
    // Scales only when both sizes are given; otherwise the icon keeps its own size.
    if (width > 0 && height > 0 && img.size() != QSize(width, height))
        img = img.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return withSurface(*dc, [&](const Surface& s) {
        if (flags & DSS_MONO) {
            auto o = objectOf(brush);
            const BrushObj* b = as<BrushObj>(o);
            drawImageAt(s, shapeOf(img, colorOf(b ? b->color : Ui::vbWindowText)), QPoint(x, y));
        } else if (flags & DSS_DISABLED) {
            // The highlight goes down first, one pixel right and down, and the shadow shape then
            // covers all but its edge, which gives the engraved look. In the other order the
            // highlight would hide the shadow.
            drawImageAt(s, shapeOf(img, colorOf(Ui::vb3DHighlight)), QPoint(x + 1, y + 1));
            drawImageAt(s, shapeOf(img, colorOf(Ui::vbButtonShadow)), QPoint(x, y));
        } else {
            drawImageAt(s, img, QPoint(x, y));
        }
    });
}

// ---- text ----

QString TextWithoutPrefixes(const QString& text, int* markedAt) {
    // "&File" gives "File" with mark 0, and "A && B" gives "A & B" with mark -1. Only the first
    // marked character is reported, as an index into the returned text.
    QString shown;
    shown.reserve(text.size());
    int marked = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('&')) {
            shown += text[i];
            continue;
        }
        if (++i >= text.size()) break;   // a last "&" shows nothing
        if (text[i] != QLatin1Char('&') && marked < 0) marked = int(shown.size());
        shown += text[i];
    }
    if (markedAt) *markedAt = marked;
    return shown;
}

int DrawText(HDC h, const QString& text, int count, RECT& rect, quint32 format) {
    auto dc = dcOf(h);
    if (!dc) return 0;
    QString line = count < 0 ? text : text.left(count);
    // Text is laid out as a single line, so line breaks become spaces, whether or not
    // DT_SINGLELINE is set.
    line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    int marked = -1;
    if (!(format & DT_NOPREFIX)) line = TextWithoutPrefixes(line, &marked);
    QFont font = FontOf(dc->font);
    const QFontMetrics fm(font);
    const int width = fm.horizontalAdvance(line), height = fm.height();
    // Measures only: the rectangle gets the size of the text and nothing is drawn, so this works
    // on a DC without a painter.
    if (format & DT_CALCRECT) {
        rect.right = rect.left + width;
        rect.bottom = rect.top + height;
        return height;
    }
    int x = rect.left, y = rect.top;
    // A text of width 60 in a rectangle from 0 to 100 starts at 20. A text wider than the
    // rectangle starts left of it, and the clip below cuts both ends.
    if (format & DT_CENTER) x = rect.left + (rect.right - rect.left - width) / 2;
    else if (format & DT_RIGHT) x = rect.right - width;
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER) y = rect.top + (rect.bottom - rect.top - height) / 2;
        else if (format & DT_BOTTOM) y = rect.bottom - height;
    }
    // Uses painterOf and not withSurface: on a bottom-up bitmap the flipped transform has to stay
    // on, so that the glyphs themselves are turned as well.
    QPainter* p = painterOf(*dc);
    if (!p) return height;
    p->save();
    // Intersecting keeps any clip that the painter already has.
    p->setClipRect(QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top), Qt::IntersectClip);
    if (dc->bkMode == OPAQUE) p->fillRect(QRect(x, y, width, height), colorOf(dc->back));
    const QColor color = colorOf(dc->text);
    p->setFont(font);
    p->setPen(color);
    const int baseline = y + fm.ascent();
    p->drawText(QPoint(x, baseline), line);
    if (marked >= 0 && marked < line.size()) {
        // The underline starts after the width of the text before the marked character, and is at
        // least 1 pixel wide and thick.
        const int ux = x + fm.horizontalAdvance(line.left(marked));
        const int uw = std::max(1, fm.horizontalAdvance(line.mid(marked, 1)));
        p->fillRect(QRect(ux, baseline + std::max(1, fm.underlinePos()), uw, std::max(1, fm.lineWidth())), color);
    }
    p->restore();
    return height;
}

// ---- icons and image lists ----

HICON CreateIconFromImage(const QImage& image) {
    if (image.isNull()) return 0;
    const HICON h = detail::newId();
    QMutexLocker lock(&tables().mutex);
    // ARGB32 keeps the transparency. ImageOfIcon hands out QImage values, which stay usable after
    // DestroyIcon.
    tables().icons.insert(h, image.convertToFormat(QImage::Format_ARGB32));
    return h;
}

QImage ImageOfIcon(HICON h) {
    QMutexLocker lock(&tables().mutex);
    return tables().icons.value(h);
}

bool DestroyIcon(HICON h) {
    QMutexLocker lock(&tables().mutex);
    return tables().icons.remove(h) > 0;
}

namespace {
std::shared_ptr<ImageListObj> listOf(HIMAGELIST h) {
    QMutexLocker lock(&tables().mutex);
    return tables().lists.value(h);
}
} // namespace

HIMAGELIST ImageList_Create(int cx, int cy, quint32 flags, int, int) {
    if (cx <= 0 || cy <= 0) return 0;
    // The last two arguments are ignored, as the QList grows by itself.
    auto list = std::make_shared<ImageListObj>();
    list->cx = cx;
    list->cy = cy;
    list->flags = flags;
    const HIMAGELIST h = detail::newId();
    QMutexLocker lock(&tables().mutex);
    tables().lists.insert(h, list);
    return h;
}

int ImageList_AddMasked(HIMAGELIST h, HBITMAP bitmap, COLORREF mask) {
    auto list = listOf(h);
    const QImage img = ImageOfBitmap(bitmap).convertToFormat(QImage::Format_ARGB32);
    if (!list || img.isNull() || img.width() < list->cx) return -1;
    // CLR_DEFAULT takes the mask colour from the top left pixel of the whole bitmap, not of each
    // image.
    const QRgb transparent = mask == CLR_DEFAULT ? img.pixel(0, 0) : colorOf(mask).rgb();
    const int first = int(list->images.size());
    // Only whole cells are taken: 50 pixels at a cell width of 16 give 3 images, and the last 2
    // columns are dropped. The result is the index of the first one.
    for (int left = 0; left + list->cx <= img.width(); left += list->cx) {
        QImage part(list->cx, list->cy, QImage::Format_ARGB32);
        part.fill(Qt::transparent);
        // Rows missing from a short bitmap stay transparent, and rows beyond the cell height are
        // left out.
        for (int y = 0; y < std::min(list->cy, img.height()); ++y) {
            const auto* in = reinterpret_cast<const QRgb*>(img.constScanLine(y)) + left;
            auto* out = reinterpret_cast<QRgb*>(part.scanLine(y));
            for (int x = 0; x < list->cx; ++x) out[x] = (in[x] | 0xFF000000u) == (transparent | 0xFF000000u) ? 0 : (in[x] | 0xFF000000u);
        }
        list->images << part;
    }
    return first;
}

int ImageList_AddImage(HIMAGELIST h, const QImage& image) {
    auto list = listOf(h);
    if (!list || image.isNull()) return -1;
    QImage img = image.convertToFormat(QImage::Format_ARGB32);
    // An image of another size is stretched to the cell without keeping its proportions, so that
    // every stored image is exactly cx by cy.
    if (img.size() != QSize(list->cx, list->cy)) img = img.scaled(list->cx, list->cy, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    list->images << img;
    return int(list->images.size()) - 1;
}

bool ImageList_Draw(HIMAGELIST h, int index, HDC hdc, int x, int y, quint32 style) {
    auto list = listOf(h);
    auto dc = dcOf(hdc);
    if (!list || !dc || index < 0 || index >= list->images.size()) return false;
    // Shares its pixels with the list until scanLine() below separates it, so blending does not
    // touch the stored image.
    QImage img = list->images[int(index)];
    if (style & (ILD_BLEND25 | ILD_BLEND50)) {
        // The image's opaque pixels mixed with the highlight colour: a quarter, or a half when selected.
        const double amount = (style & ILD_BLEND50) ? 0.5 : 0.25;
        const QColor hi = colorOf(Ui::vbHighlight);
        for (int row = 0; row < img.height(); ++row) {
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(row));
            for (int col = 0; col < img.width(); ++col) {
                const QRgb p = line[col];
                if (!qAlpha(p)) continue;
                // Moves each channel part of the way to the highlight and rounds: red 0 towards
                // 200 at a quarter gives 50. Alpha stays as it was, and if both flags are set the
                // half wins.
                line[col] = qRgba(int(qRed(p) + (hi.red() - qRed(p)) * amount + 0.5),
                                  int(qGreen(p) + (hi.green() - qGreen(p)) * amount + 0.5),
                                  int(qBlue(p) + (hi.blue() - qBlue(p)) * amount + 0.5), qAlpha(p));
            }
        }
    }
    return withSurface(*dc, [&](const Surface& s) { drawImageAt(s, img, QPoint(x, y)); });
}

HICON ImageList_GetIcon(HIMAGELIST h, int index, quint32) {
    auto list = listOf(h);
    if (!list || index < 0 || index >= list->images.size()) return 0;
    // Each call makes a new icon, independent of the list, which the caller has to release with
    // DestroyIcon.
    return CreateIconFromImage(list->images[int(index)]);
}

int ImageList_GetImageCount(HIMAGELIST h) {
    auto list = listOf(h);
    return list ? int(list->images.size()) : 0;
}

bool ImageList_GetImageRect(HIMAGELIST h, int index, RECT& rect) {
    auto list = listOf(h);
    if (!list || index < 0 || index >= list->images.size()) return false;
    // Images are stored one by one, but the rectangle is given as if they stood in a row: index 2
    // at width 16 spans 32 to 48.
    rect = {index * list->cx, 0, (index + 1) * list->cx, list->cy};
    return true;
}

bool ImageList_Destroy(HIMAGELIST h) {
    QMutexLocker lock(&tables().mutex);
    return tables().lists.remove(h) > 0;
}

} // namespace Win32
