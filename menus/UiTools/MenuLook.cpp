// The appearance settings of the popup menus and the resources made from them.
#include "MenuLook.h"
#include "ImageListControl.h"
#include "VbError.h"
#include "mDeclares.h"
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

namespace Quarnel_UITools {

using namespace Win32;

// The result counts from 1, so 0 is free to mean "no such item" and a found index goes straight to
// at(). When two items share an ID, the search returns the earlier one.
int MenuItemList::IndexForNativeID(qint32 id) const {
    if (indexForNativeID) return indexForNativeID(id);
    const std::span<tMenuItem> all = items();
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].lNativeID == id) return int(i) + 1;
    return 0;
}

// The index must lie in 1..Count, as at() does no check. showInfrequent is asked only for a
// visible item marked as infrequently used.
bool MenuItemList::IsItemDisplayed(int index) const {
    const tMenuItem& it = at(index);
    return it.bVisible && !(it.bInfrequentlyUsed && !showInfrequent());
}

// The static is initialised on the first call, so the font file is registered once and later calls
// reuse the name. If the file can't be loaded, the plain name is left to Qt's font matching.
QString MenuLook::SymbolFamily() {
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/wine/fonts/marlett.ttf"));
        const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        return families.isEmpty() ? QStringLiteral("Marlett") : families.first();
    }();
    return family;
}

MenuLook::MenuLook() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    m_scratch = std::make_unique<pcMemDC>();
    m_scratch->setWidth(screen ? screen->geometry().width() : 1024);
    m_scratch->setHeight(24);
    m_metrics = std::make_unique<pcNCMetrics>();
    m_metrics->GetMetrics();
    m_symbolFont = QFont(SymbolFamily());
    m_dotted = std::make_unique<pcDottedBrush>();
    m_dotted->Create();
    // Must come last: with no font set, Font() reads m_metrics through the scratch DC, and setFont
    // resizes m_symbolFont.
    setFont(std::nullopt);
}

MenuLook::~MenuLook() {
    dropFontHandles();
    m_back.reset();
    m_light.reset();
    m_faded.reset();
}

// ---- colours ----

qint32 MenuLook::ActiveMenuForeColor() const { return m_activeFore == -1 ? qint32(0x8000000E) : m_activeFore; }
qint32 MenuLook::ActiveMenuBackgroundColor() const { return m_activeBack == -1 ? qint32(0x8000000D) : m_activeBack; }
qint32 MenuLook::InActiveMenuForeColor() const { return m_inactiveFore == -1 ? qint32(0x80000007) : m_inactiveFore; }
// An unset background is resolved on every call, so changing OfficeXpStyle switches it between
// system colours 5 and 4 without a setter call.
qint32 MenuLook::MenuBackgroundColor() const {
    if (m_menuBack != -1) return m_menuBack;
    return OfficeXpStyle ? qint32(0x80000005) : qint32(0x80000004);
}

// ---- fonts ----

QFont MenuLook::Font() const {
    if (m_font) return *m_font;
    return m_metrics->Font(m_scratch->hdc(), MenuFont);
}

// Each handle is zeroed as it is deleted, so setFont and later the destructor can both call this
// without deleting a handle twice.
void MenuLook::dropFontHandles() {
    for (HFONT* h : {&m_hFont, &m_hBold, &m_hSymbol}) {
        if (*h) DeleteObject(std::exchange(*h, 0));
    }
}

// Everything derived from the font is rebuilt here: symbol font size, the three GDI handles,
// metrics, cached widths and text height.
void MenuLook::setFont(const std::optional<QFont>& font) {
    m_font = font;
    const QFont effective = Font();
    // A QFont sized in points reports a pixel size of -1, so the unit in use is scaled. 12 pixels
    // give 15.6, rounded to 16; 10 points give 13.
    if (effective.pixelSize() > 0) m_symbolFont.setPixelSize(qRound(effective.pixelSize() * 1.3));
    else m_symbolFont.setPointSizeF(effective.pointSizeF() * 1.3);

    const HDC dc = m_scratch->hdc();
    dropFontHandles();
    m_hFont = CreateFontIndirect(LogFontFromFont(effective));
    QFont bold = effective;
    bold.setBold(true);
    m_hBold = CreateFontIndirect(LogFontFromFont(bold));
    m_hSymbol = CreateFontIndirect(LogFontFromFont(m_symbolFont));

    m_fontMetrics.emplace(FontOf(m_hFont));
    m_boldMetrics.emplace(FontOf(m_hBold));
    // The cache is keyed by text alone, so widths from the previous font would otherwise be
    // returned for the new one.
    m_textWidths[0].clear();
    m_textWidths[1].clear();

    const HGDIOBJ old = SelectObject(dc, m_hFont);
    RECT r;
    // DT_CALCRECT draws nothing and only puts the size of the text into r.
    DrawText(dc, QStringLiteral("Xg"), -1, r, DT_CALCRECT | DT_SINGLELINE);
    if (old) SelectObject(dc, old);
    m_textHeight = r.bottom - r.top + 2;
    // With a measured line of 15 the height is 17; 32-pixel icons raise it to 31, while 16-pixel
    // icons leave it at 17.
    if (m_textHeight < m_iconHeight - 1) m_textHeight = m_iconHeight - 1;
}

// ---- background ----

void MenuLook::setBackgroundPicture(const QImage& picture) {
    // Kept beside the surfaces because tile() takes its tile size from it and MakeBackgroundBrush
    // its pixels. A null picture ends here with no surfaces, so the fills use colours.
    m_picture = picture;
    m_light.reset();
    m_faded.reset();
    m_back.reset();
    if (picture.isNull()) return;
    const HBITMAP bmp = CreateBitmapFromImage(picture);
    m_back = std::make_unique<pcMemDC>();
    m_back->CreateFromPicture(bmp);
    DeleteObject(bmp);
    makeProcessedCopies();
}

void MenuLook::ClearBackgroundPicture() {
    m_back.reset();
    m_light.reset();
    m_faded.reset();
}

// Without a background only the flag is stored; the next setBackgroundPicture acts on it.
void MenuLook::setImageProcessHighlights(bool on) {
    if (on == m_processHighlights) return;
    m_processHighlights = on;
    if (!m_back) return;
    if (on) {
        makeProcessedCopies();
    } else {
        m_light.reset();
        m_faded.reset();
    }
}

// Needs m_back and m_picture to be set already. If the DIB can't be created, no copies are made
// and the fills that want them fall back to colours.
void MenuLook::makeProcessedCopies() {
    if (!m_processHighlights || !m_back) return;
    const int w = m_picture.width(), h = m_picture.height();
    pcDibSection dib;
    if (!dib.Create(w, h)) return;
    const auto copy = [&](auto process) {
        // Reloaded for each copy, so that Fade starts from the original picture and not from the
        // lightened one.
        dib.LoadPictureBlt(m_back->hdc());
        process();
        auto out = std::make_unique<pcMemDC>();
        out->setWidth(w);
        out->setHeight(h);
        dib.PaintPicture(out->hdc());
        return out;
    };
    m_light = copy([&] { dib.Lighten(30); });
    m_faded = copy([&] { dib.Fade(120); });
}

// ---- image list ----

void MenuLook::setImageList(HIMAGELIST handle) {
    m_iml = handle;
    m_heldControl.clear();
    if (m_iml) {
        RECT r;
        // The first image stands for the whole list. The height takes effect on the text height at
        // the next setFont.
        m_iconHeight = ImageList_GetImageRect(m_iml, 0, r) ? r.bottom - r.top : 0;
    }
}

void MenuLook::setImageList(QObject* control) {
    m_iml = 0;
    m_heldControl.clear();
    auto* list = qobject_cast<MSComctlLib::ImageList*>(control);
    if (!list) return;   // not an image list: none
    try {
        // Drawing picture 1 has to succeed before the handle is taken; a VBA::Error from either
        // call leaves the menu without an image list.
        list->ListImages(1).Draw(0, 0, 0, MSComctlLib::imlTransparent);
        m_iml = list->hImageList();
    } catch (const VBA::Error&) {
        m_iml = 0;   // "Failed to Get Image list Handle"
        return;
    }
    // A list whose handle does not hold every picture is drawn through the control itself.
    if (ImageList_GetImageCount(m_iml) != list->Count()) m_heldControl = list;
    if (m_iml) {
        RECT r;
        m_iconHeight = m_heldControl ? list->ImageHeight()
                                     : (ImageList_GetImageRect(m_iml, 0, r) ? r.bottom - r.top : 0);
    }
}

// Text height and cached widths are not redone here; they follow a changed system menu font when
// setFont runs again.
void MenuLook::ReadMetrics() { m_metrics->GetMetrics(); }

// ---- fills ----

void MenuLook::tile(HDC dc, const RECT& r, int offset, const pcMemDC& from) {
    // The tiled area reaches one pixel past the right and bottom values: a rectangle from 0 to 20
    // is tiled 21 wide.
    mDeclares::TileArea(dc, r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1, from.hdc(),
                        m_picture.width(), m_picture.height(), offset);
}

void MenuLook::solid(HDC dc, const RECT& r, qint32 color) {
    const HBRUSH b = CreateSolidBrush(COLORREF(mDeclares::TranslateColor(color)));
    FillRect(dc, r, b);
    DeleteObject(b);
}

void MenuLook::dotted(HDC dc, const RECT& r) {
    m_dotted->Rectangle(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, 1, PATCOPY, true, MenuBackgroundColor(),
                        qint32(0x80000014));
}

void MenuLook::line(HDC dc, int x1, int y1, int x2, int y2, qint32 color) {
    const HPEN pen = CreatePen(PS_SOLID, 1, COLORREF(mDeclares::TranslateColor(color)));
    const HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x1, y1);
    LineTo(dc, x2, y2);
    // The pen must leave the DC before it is deleted, since GDI does not allow deleting a selected
    // pen.
    SelectObject(dc, old);
    DeleteObject(pen);
}

HBRUSH MenuLook::MakeBackgroundBrush() const {
    if (!m_back) return CreateSolidBrush(COLORREF(mDeclares::TranslateColor(MenuBackgroundColor())));
    const HBITMAP picture = CreateBitmapFromImage(m_picture);
    const HBRUSH brush = CreatePatternBrush(picture);
    // GDI keeps its own copy of the pattern, so the bitmap can go while the brush lives on.
    DeleteObject(picture);
    return brush;
}

void MenuLook::FillMenuBackground(HDC dc, const RECT& r, int offset) {
    if (m_back) tile(dc, r, offset, *m_back);
    else solid(dc, r, MenuBackgroundColor());
}

// The faded copy exists only with a background picture and highlight processing on; otherwise the
// entry gets the solid active colour, even over a picture.
void MenuLook::FillActiveBackground(HDC dc, const RECT& r, int offset) {
    if (m_faded) tile(dc, r, offset, *m_faded);
    else solid(dc, r, ActiveMenuBackgroundColor());
}

// Tries the lightened picture, then a tinted colour, then dots for displays with few colours.
// `subtle` matters only for the tint. The DC is left in TRANSPARENT mode whatever it had before.
void MenuLook::FillInfrequentBackground(HDC dc, const RECT& r, int offset, bool subtle) {
    SetBkMode(dc, OPAQUE);
    if (m_light) tile(dc, r, offset, *m_light);
    else if (mDeclares::IsHighColorDisplay())
        solid(dc, r, subtle ? mDeclares::TintColorSubtle(mDeclares::TranslateColor(MenuBackgroundColor()))
                            : mDeclares::TintColor(mDeclares::TranslateColor(MenuBackgroundColor())));
    else dotted(dc, r);
    SetBkMode(dc, TRANSPARENT);
}

// The system colour counts only in the high-colour branch; with a lightened picture or dots, the
// button-face and highlight blends look the same.
void MenuLook::blendFill(HDC dc, const RECT& r, int offset, qint32 systemColour) {
    SetBkMode(dc, OPAQUE);
    if (m_light) tile(dc, r, offset, *m_light);
    else if (mDeclares::IsHighColorDisplay())
        solid(dc, r, mDeclares::BlendColor(mDeclares::TranslateColor(systemColour),
                                           mDeclares::TranslateColor(MenuBackgroundColor())));
    else dotted(dc, r);
    SetBkMode(dc, TRANSPARENT);
}

void MenuLook::FillButtonFaceBlend(HDC dc, const RECT& r, int offset) { blendFill(dc, r, offset, qint32(0x8000000F)); }
void MenuLook::FillHighlightBlend(HDC dc, const RECT& r, int offset) { blendFill(dc, r, offset, qint32(0x8000000D)); }

// Enabled text uses the colour already set in the DC. Disabled text sets its own and leaves it
// there, so callers must set the colour again before drawing more.
void MenuLook::DrawItemText(HDC dc, const QString& text, const RECT& rect, quint32 format, bool disabled) {
    RECT r = rect;
    if (!disabled) {
        DrawText(dc, text, -1, r, format);
        return;
    }
    const COLORREF shadow = COLORREF(mDeclares::TranslateColor(qint32(0x80000010)));
    if (OfficeXpStyle) {
        SetTextColor(dc, shadow);
        DrawText(dc, text, -1, r, format);
        return;
    }
    SetTextColor(dc, COLORREF(mDeclares::TranslateColor(qint32(0x80000014))));
    // The light copy goes down first, one pixel right and lower (10, 4 becomes 11, 5), and the
    // shadow text over it. The DC must be in TRANSPARENT mode, or the second pass would paint its
    // background over the first.
    RECT moved{r.left + 1, r.top + 1, r.right + 1, r.bottom + 1};
    DrawText(dc, text, -1, moved, format);
    SetTextColor(dc, shadow);
    DrawText(dc, text, -1, r, format);
}

} // namespace Quarnel_UITools
