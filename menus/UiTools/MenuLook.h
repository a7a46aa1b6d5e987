#pragma once
// How the popup menus look: the appearance settings of a menu and the drawing resources made from
// them, and the measuring and painting of its owner-drawn entries.
//
// Colours are 32-bit colour values (0x00BBGGRR, or 0x80000000 + a system colour number); -1 is
// "unset" and reads as the colour's default. The symbol font is the Marlett of fonts-wine, loaded
// from its file; its "b" is the check mark and its "h" the radio bullet.
//
// Measuring and painting work on a menu's item list through MenuItemList (items 1..Count, the
// show-infrequent state) and draw through the scratch surface, copied out in one block.
#include "Gdi.h"
#include "Menus.h"
#include "pcDibSection.h"
#include "pcNCMetrics.h"
#include "tMenuItem.h"
#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <span>

namespace Quarnel_UITools {

enum ECNMHeaderStyle : int { ecnmHeaderCaptionBar = 0, ecnmHeaderSeparator = 1 };

// A menu's items as measuring and painting see them. Items are fetched afresh on every access: a
// client's handler may change the list while an entry is measured or painted.
struct MenuItemList {
    std::function<std::span<tMenuItem>()> items;   // item i is items()[i - 1]
    std::function<bool()> showInfrequent;          // infrequently used items are shown
    // The owner's look-up by native ID, when it keeps one; else the items are searched.
    std::function<int(qint32)> indexForNativeID = {};

    int Count() const { return int(items().size()); }
    tMenuItem& at(int index) const { return items()[size_t(index - 1)]; }
    // The first item whose lNativeID is id; 0 when none.
    int IndexForNativeID(qint32 id) const;
    // Visible, and not an infrequently used item while those are hidden.
    bool IsItemDisplayed(int index) const;
};

// The item rectangle and DC of an entry being painted (the draw record's fields that count).
struct MenuDrawRequest {
    qint32 itemID = 0;
    Win32::HDC hdc = 0;
    Win32::RECT rc;
};

using MeasureItemHandler = std::function<void(qint32 index, qint32& width, qint32& height)>;
using DrawItemHandler = std::function<void(Win32::HDC hdc, qint32 index, qint32& left, qint32& top, qint32& right,
                                           qint32& bottom, bool selected, bool checked, bool disabled,
                                           bool& doDefault)>;
// Told the DC and native menu of every entry painted (the menu-window tracking).
using PaintedEntryHandler = std::function<void(Win32::HDC hdc, Win32::HMENU menu)>;

class MenuLook {
public:
    MenuLook();
    ~MenuLook();
    MenuLook(const MenuLook&) = delete;
    MenuLook& operator=(const MenuLook&) = delete;

    // ---- colours: -1 unsets ----
    qint32 ActiveMenuForeColor() const;
    void setActiveMenuForeColor(qint32 c) { m_activeFore = c; }
    qint32 ActiveMenuBackgroundColor() const;
    void setActiveMenuBackgroundColor(qint32 c) { m_activeBack = c; }
    qint32 InActiveMenuForeColor() const;
    void setInActiveMenuForeColor(qint32 c) { m_inactiveFore = c; }
    qint32 MenuBackgroundColor() const;
    void setMenuBackgroundColor(qint32 c) { m_menuBack = c; }

    // ---- fonts ----
    // The font set, or the system menu font when none is.
    QFont Font() const;
    // Also sizes the symbol font (1.3 times) and measures the text height. The caller refreshes the
    // native entries.
    void setFont(const std::optional<QFont>& font);
    // One caption line plus 2, at least the icon height - 1 when the font was set after the image list.
    int TextHeight() const { return m_textHeight; }
    QFont SymbolFont() const { return m_symbolFont; }
    // The family of the symbol font ("Marlett" when its file loads).
    static QString SymbolFamily();

    // ---- background ----
    // The last picture set (also after ClearBackgroundPicture).
    const QImage& BackgroundPicture() const { return m_picture; }
    void setBackgroundPicture(const QImage& picture);
    void ClearBackgroundPicture();
    bool HasBackground() const { return m_back != nullptr; }
    bool HasProcessedCopies() const { return m_light != nullptr; }
    bool ImageProcessHighlights() const { return m_processHighlights; }
    void setImageProcessHighlights(bool on);

    // ---- image list ----
    // An image-list handle.
    void setImageList(Win32::HIMAGELIST handle);
    // An image-list control (MSComctlLib::ImageList), or another object (no image list).
    void setImageList(QObject* control);
    Win32::HIMAGELIST ImageListHandle() const { return m_iml; }
    // The control whose own drawing is used, or nothing.
    QObject* HeldImageListControl() const { return m_heldControl.data(); }
    int IconHeight() const { return m_iconHeight; }

    // ---- styles and options ----
    bool OfficeXpStyle = false;
    bool GradientHighlight = false;
    bool ButtonHighlight = false;
    bool HighlightCheckedItems = true;
    bool NoMenuAnimation = false;
    qint32 TickIconIndex = -1;
    qint32 OptionIconIndex = -1;
    QString Tag;
    ECNMHeaderStyle HeaderStyle() const { return m_headerSeparator ? ecnmHeaderSeparator : ecnmHeaderCaptionBar; }
    // Any non-zero value is the separator style.
    void setHeaderStyle(int style) { m_headerSeparator = style != 0; }

    // Reads the system metrics again (a settings change).
    void ReadMetrics();
    pcNCMetrics& Metrics() { return *m_metrics; }

    // ---- measuring ----
    // The size of an entry of the list, stored in its record. False (nothing changed) when the ID
    // is no item's.
    bool MeasureMenuItem(const MenuItemList& list, qint32 itemID, qint32& width, qint32& height,
                         const MeasureItemHandler& onMeasure = {});

    // ---- painting ----
    // Paints the entry; true when painted (or hidden, nothing to paint), false for an ID of no item
    // or when the DrawItem handler cleared doDefault.
    bool DrawMenuItem(const MenuItemList& list, const MenuDrawRequest& request, const DrawItemHandler& onDraw = {},
                      const PaintedEntryHandler& onPainted = {});

    // The scratch surface (text measuring and painting).
    pcMemDC& Scratch() { return *m_scratch; }
    // Text drawing: embossed in the classic style when disabled, flat button shadow in Office XP.
    void DrawItemText(Win32::HDC dc, const QString& text, const Win32::RECT& rect, quint32 format, bool disabled);

    // A brush that fills the menu window around its entries as FillMenuBackground fills them: the
    // picture tiled from the window's corner, or the menu background colour. The caller deletes it.
    Win32::HBRUSH MakeBackgroundBrush() const;
    // The fills of the painting, tiled from the background (offset: y of the rectangle in the menu).
    void FillMenuBackground(Win32::HDC dc, const Win32::RECT& r, int offset);
    void FillActiveBackground(Win32::HDC dc, const Win32::RECT& r, int offset);
    void FillInfrequentBackground(Win32::HDC dc, const Win32::RECT& r, int offset, bool subtle);
    void FillButtonFaceBlend(Win32::HDC dc, const Win32::RECT& r, int offset);
    void FillHighlightBlend(Win32::HDC dc, const Win32::RECT& r, int offset);

private:
    qint32 m_activeFore = -1, m_activeBack = -1, m_inactiveFore = -1, m_menuBack = -1;
    std::optional<QFont> m_font;
    QFont m_symbolFont;
    int m_textHeight = 0;
    QImage m_picture;
    std::unique_ptr<pcMemDC> m_back, m_light, m_faded;
    bool m_processHighlights = true;
    Win32::HIMAGELIST m_iml = 0;
    QPointer<QObject> m_heldControl;
    int m_iconHeight = 0;
    bool m_headerSeparator = false;
    std::unique_ptr<pcMemDC> m_scratch;
    std::unique_ptr<pcDottedBrush> m_dotted;
    std::unique_ptr<pcNCMetrics> m_metrics;
    Win32::HFONT m_hFont = 0, m_hBold = 0, m_hSymbol = 0;
    // Caption widths in the effective font and its bold copy, as text drawing shows them ("&"
    // marks taken out); kept until the font changes.
    std::optional<QFontMetrics> m_fontMetrics, m_boldMetrics;
    QHash<QString, int> m_textWidths[2];

    void makeProcessedCopies();
    void dropFontHandles();
    void tile(Win32::HDC dc, const Win32::RECT& r, int offset, const pcMemDC& from);
    void dotted(Win32::HDC dc, const Win32::RECT& r);
    // The lightened picture, or the system colour blended with the menu background.
    void blendFill(Win32::HDC dc, const Win32::RECT& r, int offset, qint32 systemColour);
    void solid(Win32::HDC dc, const Win32::RECT& r, qint32 color);
    void line(Win32::HDC dc, int x1, int y1, int x2, int y2, qint32 color);
    void drawIcon(Win32::HDC dc, int index, const Win32::RECT& m, bool disabled, bool selected);
    // ---- the steps of DrawMenuItem, on the scratch surface ----
    struct ItemPaint;
    void paintItemBackground(const ItemPaint& p, const MenuItemList& list, int index);
    void paintSeparatorLine(const ItemPaint& p);
    void paintChevron(const ItemPaint& p);
    void paintHeader(const ItemPaint& p);
    void paintMarksAndIcon(const ItemPaint& p);
    void paintCaption(const ItemPaint& p);
    qint32 menuWidthOf(const MenuItemList& list, const tMenuItem& entry);
    int textWidth(const QString& text, bool bold);
    // The size a header's caption takes in the header font.
    QSize headerTextSize(const QString& caption);
};

} // namespace Quarnel_UITools
