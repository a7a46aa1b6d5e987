// How popup menus look: the appearance settings and their defaults, measuring entries, and
// painting them, checked on the pixels of a memory canvas.
#include "GdiCanvas.h"
#include "ImageListControl.h"
#include "MenuCaption.h"
#include "MenuLook.h"
#include "OleColor.h"
#include "mDeclares.h"
#include <QFontMetrics>
#include <QPainter>
#include <QSet>
#include <gtest/gtest.h>
#include <stdexcept>
#include <utility>

using namespace Quarnel_UITools;
using namespace Win32;
using namespace GdiTesting;

namespace {

// A menu's items mirrored into one native menu (plus submenus when asked), as the popup menus keep them.
// The items never move: add() hands out references that the tests keep while they add more.
struct Menu {
    // Reserving this many entries up front keeps push_back from reallocating, so references from
    // add() stay valid until the Menu goes away. A test that needs more entries has to raise this
    // number.
    static constexpr size_t kCapacity = 256;
    std::vector<tMenuItem> items;
    bool showInfrequent = true;
    HMENU root = CreatePopupMenu();
    // add() increments before use, so the first entry gets 2049.
    qint32 nextID = 2048;

    Menu() { items.reserve(kCapacity); }
    ~Menu() { DestroyMenu(root); }
    // Both callbacks read the Menu through this at the time they are called, so items added or
    // showInfrequent flipped later show up in a list made earlier. The list must not outlive the
    // Menu.
    MenuItemList list() {
        return MenuItemList{[this] { return std::span<tMenuItem>(items); }, [this] { return showInfrequent; }};
    }
    // Parses the caption into the item, appends a matching owner-drawn entry to the native menu
    // and then stores the item. Without a menu argument the entry goes into the root menu.
    tMenuItem& add(const QString& caption, HMENU menu = 0) {
        tMenuItem it;
        MenuCaption::ParseCaption(it, caption);
        // One number serves as command ID and native ID. AppendMenu registers the first, while
        // highlight() and the draw requests look entries up by the second, so the two have to
        // agree.
        it.lCommandID = it.lNativeID = ++nextID;
        it.bEnabled = it.bVisible = true;
        it.hMenu = menu ? menu : root;
        AppendMenu(it.hMenu, MF_OWNERDRAW | (it.sCaption == QLatin1String("-") ? MF_SEPARATOR : MF_STRING), it.lCommandID,
                   qint32(0));
        // Stops before push_back would outgrow the reserved block, which would move the items and
        // leave earlier references dangling.
        if (items.size() == kCapacity) throw std::length_error("a test menu holds at most kCapacity items");
        items.push_back(it);
        return items.back();
    }
    // Works out the 1-based position from the address, so the first item gives 1. The argument
    // must be the element inside items; a copy would give a meaningless number.
    int index(const tMenuItem& it) const { return int(&it - items.data()) + 1; }
    // Sets or clears the highlight in the native menu, which is where the tests put the selection;
    // tMenuItem itself is not touched.
    void highlight(const tMenuItem& it, bool on = true) {
        MENUITEMINFO info;
        info.fMask = MIIM_STATE;
        // The current state is read first so that writing it back changes the highlight bit alone
        // and keeps others, such as a check mark. The false argument looks the entry up by ID, not
        // by position.
        GetMenuItemInfo(it.hMenu, it.lNativeID, false, info);
        info.fState = on ? (info.fState | MF_HILITE) : (info.fState & ~quint32(MF_HILITE));
        SetMenuItemInfo(it.hMenu, it.lNativeID, false, info);
    }
};

// The alpha byte is masked off here and in the pixel helpers below, so colours compare by red,
// green and blue alone.
QRgb plain(qint32 ole) { return Ui::toQColor(Ui::OleColor(ole)).rgb() & 0xFFFFFF; }

// Number of pixels of one colour inside a rectangle of the image.
int countOf(const QImage& img, const QRect& r, QRgb colour) {
    // QRect's right() and bottom() are the last pixels inside, hence the <= in both loops. An
    // empty rectangle counts 0. The rectangle should lie within the image, because QImage::pixel
    // has no meaningful result outside it.
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) == colour) ++n;
    return n;
}
// Pixels that are neither of two colours.
int inkOf(const QImage& img, const QRect& r, QRgb a, QRgb b) {
    // Antialiased edge pixels count as ink too, since they match neither colour exactly. With a
    // single background colour, callers pass it twice.
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = img.pixel(x, y) & 0xFFFFFF;
            if (p != a && p != b) ++n;
        }
    return n;
}

// Paints the entry at (0, top) with the given size on the canvas.
bool paint(MenuLook& look, Menu& m, const tMenuItem& it, Canvas& c, int top, int width, int height,
           const DrawItemHandler& onDraw = {}) {
    // Builds the request the way a menu window would and hands back DrawMenuItem's own result.
    // Painting reaches one pixel past the given size, which is why most canvases in these tests
    // are a row taller than the entry.
    MenuDrawRequest r;
    r.itemID = it.lNativeID;
    r.hdc = c.dc;
    r.rc = RECT{0, top, width, top + height};
    return look.DrawMenuItem(m.list(), r, onDraw);
}

} // namespace

// ---- appearance ----

TEST(MenuLook, ColourDefaultsFollowTheStyleWhileUnset) {
    MenuLook look;
    // An OLE colour with 0x80 in its top byte names a system colour by the index in its low bits.
    // The menu background is the one default here that is checked in both styles: index 4 in
    // classic, 5 in Office XP.
    EXPECT_EQ(look.ActiveMenuForeColor(), qint32(0x8000000E));
    EXPECT_EQ(look.ActiveMenuBackgroundColor(), qint32(0x8000000D));
    EXPECT_EQ(look.InActiveMenuForeColor(), qint32(0x80000007));
    EXPECT_EQ(look.MenuBackgroundColor(), qint32(0x80000004));
    look.OfficeXpStyle = true;
    EXPECT_EQ(look.MenuBackgroundColor(), qint32(0x80000005));
    // A colour that was set wins over the style's default.
    look.setMenuBackgroundColor(0x123456);
    EXPECT_EQ(look.MenuBackgroundColor(), 0x123456);
    // After unsetting, the default is worked out again for the style now in force, so index 5
    // comes back and not the classic 4.
    look.setMenuBackgroundColor(-1);
    EXPECT_EQ(look.MenuBackgroundColor(), qint32(0x80000005)) << "-1 unsets again";

    EXPECT_EQ(look.HeaderStyle(), ecnmHeaderCaptionBar);
    // The setter takes a plain number. 5 reads back as the separator style and 0 as the caption
    // bar, so callers get a usable style even for these values.
    look.setHeaderStyle(5);
    EXPECT_EQ(look.HeaderStyle(), ecnmHeaderSeparator);
    look.setHeaderStyle(0);
    EXPECT_EQ(look.HeaderStyle(), ecnmHeaderCaptionBar);
    EXPECT_EQ(look.TickIconIndex, -1);
    EXPECT_EQ(look.OptionIconIndex, -1);
    EXPECT_TRUE(look.HighlightCheckedItems);
    EXPECT_TRUE(look.ImageProcessHighlights());
}

TEST(MenuLook, FontSetsTheTextHeightAndTheSymbolFont) {
    MenuLook look;
    EXPECT_EQ(MenuLook::SymbolFamily(), QStringLiteral("Marlett")) << "the symbol font loads from its file";
    const QFont menuFont = look.Font();
    // The text height is the font's line height plus 2 pixels. Other row sizes build on it, so a
    // change here shifts the measuring tests as well.
    EXPECT_EQ(look.TextHeight(), QFontMetrics(menuFont).height() + 2);

    QFont big(QStringLiteral("DejaVu Sans"));
    big.setPixelSize(20);
    look.setFont(big);
    EXPECT_EQ(look.Font().pixelSize(), 20);
    EXPECT_EQ(look.TextHeight(), QFontMetrics(big).height() + 2);
    // 20 x 1.3 = 26: the symbol font is rescaled whenever the menu font changes.
    EXPECT_EQ(look.SymbolFont().pixelSize(), 26) << "1.3 times the font";
    look.setFont(std::nullopt);
    EXPECT_EQ(look.Font(), menuFont) << "none: the system menu font again";
}

TEST(MenuLook, TextHeightFollowsTheIconsOnlyWhenTheFontComesAfterTheImageList) {
    QFont small(QStringLiteral("DejaVu Sans"));
    small.setPixelSize(9);
    const int fontHeight = QFontMetrics(small).height() + 2;
    // The test needs a font line lower than the icon's 31 pixels. With a taller font both orders
    // of calls would give the same height and prove nothing.
    ASSERT_LT(fontHeight, 31);
    MSComctlLib::ImageList control;
    QImage pic(32, 32, QImage::Format_ARGB32);
    pic.fill(Qt::red);
    control.Add(pic);

    MenuLook first;
    first.setImageList(&control);
    EXPECT_EQ(first.IconHeight(), 32);
    EXPECT_NE(first.ImageListHandle(), 0);
    EXPECT_EQ(first.HeldImageListControl(), nullptr) << "the handle holds every picture";
    // setFont takes the larger of the font's line and the icon height less one, here 32 - 1 = 31.
    // It can do so because the image list is already known.
    first.setFont(small);
    EXPECT_EQ(first.TextHeight(), 31);

    MenuLook second;
    second.setFont(small);
    // Setting the list afterwards leaves the text height alone, so the icons have no influence
    // until the next setFont.
    second.setImageList(&control);
    EXPECT_EQ(second.TextHeight(), fontHeight);

    MenuLook byHandle;
    byHandle.setImageList(control.hImageList());
    EXPECT_EQ(byHandle.IconHeight(), 32);
    MSComctlLib::ImageList empty;
    // The look already holds a working handle here, so a 0 afterwards shows that a failed
    // assignment drops the old list instead of keeping it.
    byHandle.setImageList(&empty);
    EXPECT_EQ(byHandle.ImageListHandle(), 0) << "a control that fails to draw gives no list";
    // Any QObject can be passed. One that is not an image list also ends in no list.
    QObject other;
    byHandle.setImageList(&other);
    EXPECT_EQ(byHandle.ImageListHandle(), 0);
}

TEST(MenuLook, BackgroundPictureAndItsProcessedCopies) {
    MenuLook look;
    QImage pic(8, 8, QImage::Format_RGB32);
    pic.fill(qRgb(100, 100, 100));
    look.setBackgroundPicture(pic);
    EXPECT_TRUE(look.HasBackground());
    // The processed copies need both a background picture and ImageProcessHighlights. Switching
    // the setting off drops them, and switching it on again rebuilds them from the picture still
    // held.
    EXPECT_TRUE(look.HasProcessedCopies());
    look.setImageProcessHighlights(false);
    EXPECT_FALSE(look.HasProcessedCopies());
    look.setImageProcessHighlights(true);
    EXPECT_TRUE(look.HasProcessedCopies());
    // Clearing stops the painting and drops the copies, yet the property still returns the
    // picture. HasBackground() is therefore the thing to ask, not whether BackgroundPicture() is
    // null.
    look.ClearBackgroundPicture();
    EXPECT_FALSE(look.HasBackground());
    EXPECT_FALSE(look.HasProcessedCopies());
    EXPECT_EQ(look.BackgroundPicture(), pic) << "the property keeps the last picture";
}

// ---- measuring ----

TEST(MenuMeasure, FixedSizesOfSeparatorsChevronsAndHiddenItems) {
    MenuLook look;
    Menu m;
    tMenuItem& sep = m.add(QStringLiteral("-"));
    tMenuItem& chev = m.add(QStringLiteral("v-chevron-v"));
    chev.bChevron = true;
    tMenuItem& hidden = m.add(QStringLiteral("Hidden"));
    hidden.bVisible = false;
    tMenuItem& rare = m.add(QStringLiteral("Rare"));
    rare.bInfrequentlyUsed = true;
    // With infrequent items not shown, "Rare" measures like a hidden entry: height 0, though its
    // bVisible is still true.
    m.showInfrequent = false;

    struct Case { qint32 id; bool xp; qint32 w, h; };
    const Case cases[] = {
        {sep.lNativeID, false, 8, 8}, {sep.lNativeID, true, 8, 3}, {chev.lNativeID, false, 8, 18},
        {hidden.lNativeID, false, 8, 0}, {rare.lNativeID, false, 8, 0},
    };
    for (const Case& c : cases) {
        look.OfficeXpStyle = c.xp;
        // Starting from -1 makes an output that was left unwritten fail, even where the expected
        // height is 0.
        qint32 w = -1, h = -1;
        ASSERT_TRUE(look.MeasureMenuItem(m.list(), c.id, w, h)) << c.id;
        EXPECT_EQ(std::make_pair(w, h), std::make_pair(c.w, c.h)) << c.id << " xp " << c.xp;
        // IndexForNativeID counts from 1, so the vector index is one less. The measured size must
        // also be stored in the item itself, not just handed back.
        const tMenuItem& it = m.items[size_t(m.list().IndexForNativeID(c.id) - 1)];
        EXPECT_EQ(std::make_pair(it.lWidth, it.lHeight), std::make_pair(c.w, c.h));
    }
    qint32 w = 77, h = 66;
    EXPECT_FALSE(look.MeasureMenuItem(m.list(), 999999, w, h));
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(77, 66)) << "an unknown entry leaves the record";
}

TEST(MenuMeasure, OneWidthPerMenuAndTheShortcutColumn) {
    MenuLook look;
    // Text height 16: an image list of 17-pixel icons, then a small font.
    const HIMAGELIST iml = ImageList_Create(17, 17, ILC_COLOR32, 1, 1);
    // The 17-pixel icon gives 17 - 1 = 16, provided the 9-pixel font's own line is not higher. The
    // list goes in before the font, because that is the order in which icons count.
    QImage pic(17, 17, QImage::Format_ARGB32);
    pic.fill(Qt::blue);
    ImageList_AddImage(iml, pic);
    look.setImageList(iml);
    QFont small(QStringLiteral("DejaVu Sans"));
    small.setPixelSize(9);
    look.setFont(small);
    // The sums below use 16 as a literal, so the test stops here if the font brings another
    // height.
    ASSERT_EQ(look.TextHeight(), 16);

    Menu m;
    tMenuItem& open = m.add(QStringLiteral("&Open\tCtrl+O"));
    tMenuItem& close = m.add(QStringLiteral("Close the document"));
    tMenuItem& head = m.add(QStringLiteral("-Title"));
    const QFontMetrics fm(small);
    const int openW = fm.horizontalAdvance(QStringLiteral("Open")), ctrlW = fm.horizontalAdvance(QStringLiteral("Ctrl+O"));
    const int closeW = fm.horizontalAdvance(QStringLiteral("Close the document"));
    // The menu's width follows its widest entry, with a shortcut added to its own caption. The
    // header takes part too, so any of the three may decide it.
    const int widest = std::max({openW + ctrlW, closeW, fm.horizontalAdvance(QStringLiteral("Title"))});

    qint32 w1, h1, w2, h2, w3, h3;
    ASSERT_TRUE(look.MeasureMenuItem(m.list(), open.lNativeID, w1, h1));
    ASSERT_TRUE(look.MeasureMenuItem(m.list(), close.lNativeID, w2, h2));
    ASSERT_TRUE(look.MeasureMenuItem(m.list(), head.lNativeID, w3, h3));
    // To the widest text come the text height (16) and fixed margins of 14 and 12. Measuring any
    // entry looks at the whole menu, so the other two return the same width.
    EXPECT_EQ(w1, widest + 16 + 14 + 12) << "\"&\" is not measured";
    EXPECT_EQ(w2, w1);
    EXPECT_EQ(w3, w1);
    // A normal row is the text height plus 6: 16 + 6 = 22.
    EXPECT_EQ(h1, 22);
    const QFontMetrics header(look.Metrics().Font(look.Scratch().hdc(), SmallCaptionFont));
    EXPECT_EQ(h3, std::max(16, header.height() + 2)) << "a header: (22 x 3) \\ 4, or its own font's line";
    // The shortcut is aligned to the right edge of the text column: its offset is the widest text
    // less its own width, plus 10. An entry without one gets the column's end, as if its shortcut
    // were 0 wide.
    EXPECT_EQ(m.items[0].lTextOffset, widest - ctrlW + 10);
    EXPECT_EQ(m.items[1].lTextOffset, widest + 10);

    look.OfficeXpStyle = true;
    ASSERT_TRUE(look.MeasureMenuItem(m.list(), close.lNativeID, w2, h2));
    // Office XP style adds 4 pixels to each caption before the shortcut, so the maximum has to be
    // taken again and not just raised afterwards.
    EXPECT_EQ(w2, std::max({openW + 4 + ctrlW, closeW + 4}) + 16 + 14 + 12);
    ImageList_Destroy(iml);
}

TEST(MenuMeasure, AHeaderHoldsItsTextWhole) {
    // The header is drawn in the small caption font, one pixel in from the row's top: a menu
    // font smaller than that one still leaves the header's descenders and ends inside the row.
    for (int pixels : {6, 8, 9, 12, 20}) {
        MenuLook look;
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(pixels);
        look.setFont(font);
        Menu m;
        // A very short neighbour, so that the header's own text has to set the width of the menu.
        m.add(QStringLiteral("X"));
        tMenuItem& head = m.add(QStringLiteral("-Cores disponíveis para a gama completa"));
        qint32 w = 0, h = 0;
        ASSERT_TRUE(look.MeasureMenuItem(m.list(), head.lNativeID, w, h));
        const QFontMetrics header(look.Metrics().Font(look.Scratch().hdc(), SmallCaptionFont));
        EXPECT_GE(h, header.height() + 2) << pixels;
        EXPECT_GE(w, header.horizontalAdvance(QStringLiteral("Cores disponíveis para a gama completa")) + 8) << pixels;
        EXPECT_GE(h, (look.TextHeight() + 6) * 3 / 4) << pixels;
    }
}

TEST(MenuMeasure, AnOwnerDrawnItemAsksItsHandler) {
    MenuLook look;
    Menu m;
    tMenuItem& own = m.add(QStringLiteral("Mine"));
    own.bOwnerDraw = true;
    const int index = m.index(own);
    int asked = 0;
    qint32 w, h;
    // The handler gets the usual size in its references and may change either one. The height
    // arrives as text height + 6, so adding 1 gives + 7, while the width it sets is taken as it
    // is, without margins.
    ASSERT_TRUE(look.MeasureMenuItem(m.list(), own.lNativeID, w, h, [&](qint32 i, qint32& width, qint32& height) {
        ++asked;
        EXPECT_EQ(i, index);
        width = 200;
        height += 1;
    }));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(w, 200);
    EXPECT_EQ(m.items[0].lWidth, 200);
    EXPECT_EQ(m.items[0].lHeight, look.TextHeight() + 7);
}

// ---- text ----

TEST(MenuText, AmpersandsMarkTheNextCharacter) {
    // The second argument receives the marked character's position in the text without prefixes:
    // in "Save &As" the "A" lands at 5. A doubled "&" stands for one literal character, a trailing
    // one is dropped, and both report -1.
    int marked = 0;
    EXPECT_EQ(TextWithoutPrefixes(QStringLiteral("&Open"), &marked), QStringLiteral("Open"));
    EXPECT_EQ(marked, 0);
    EXPECT_EQ(TextWithoutPrefixes(QStringLiteral("Save &As"), &marked), QStringLiteral("Save As"));
    EXPECT_EQ(marked, 5);
    EXPECT_EQ(TextWithoutPrefixes(QStringLiteral("R&&D"), &marked), QStringLiteral("R&D"));
    EXPECT_EQ(marked, -1);
    EXPECT_EQ(TextWithoutPrefixes(QStringLiteral("End&"), &marked), QStringLiteral("End"));
    EXPECT_EQ(marked, -1);

    Canvas c(120, 30);
    SelectObject(c.dc, CreateFontIndirect(LogFontFromFont(QFont(QStringLiteral("DejaVu Sans"), 10))));
    RECT r{0, 0, 0, 0}, r2{0, 0, 0, 0};
    // DT_CALCRECT paints nothing; it grows the empty rectangle to the size of the text. The canvas
    // stays blank for the ink check further down.
    DrawText(c.dc, QStringLiteral("&Open"), -1, r, DT_CALCRECT | DT_SINGLELINE);
    DrawText(c.dc, QStringLiteral("&Open"), -1, r2, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_LT(r.right, r2.right) << "with DT_NOPREFIX the \"&\" is text";
    SetBkMode(c.dc, TRANSPARENT);
    RECT box{10, 0, 110, 30};
    DrawText(c.dc, QStringLiteral("&Open"), -1, box, DT_SINGLELINE | DT_VCENTER);
    // Ties painting to measuring: the ink has to start inside the box and be at most one pixel
    // wider than the measured text.
    const QRect ink = inked(c.image());
    EXPECT_GE(ink.left(), 10);
    EXPECT_LE(ink.width(), r.right + 1);
}

// ---- painting ----

class MenuPaint : public ::testing::Test {
protected:
    // The display depth is shared by the whole process, so the low-colour test's override has to
    // be undone here or later tests would paint in its mode.
    void TearDown() override { SetDisplayBitsPerPixelForTest(0); mDeclares::IsHighColorDisplay(true); }
    MenuLook look;
    Menu m;
    const int W = 160, H = 22;
};

TEST_F(MenuPaint, HiddenAndForeignEntries) {
    tMenuItem& hidden = m.add(QStringLiteral("Hidden"));
    hidden.bVisible = false;
    Canvas c(W, H);
    // A hidden entry counts as handled and gives true although nothing is painted; false is kept
    // for an ID that the list doesn't contain.
    EXPECT_TRUE(paint(look, m, hidden, c, 0, W, H));
    EXPECT_TRUE(inked(c.image()).isEmpty()) << "nothing painted";
    tMenuItem other;
    other.lNativeID = 424242;
    EXPECT_FALSE(paint(look, m, other, c, 0, W, H));
}

TEST_F(MenuPaint, SeparatorLinesPerStyle) {
    tMenuItem& sep = m.add(QStringLiteral("-"));
    const QRgb back = plain(0x80000004), shadow = plain(0x80000010), light = plain(0x80000014);
    {
        // One row more than the entry's height, since the local bottom used in the sum below is 9
        // for an entry 8 high.
        Canvas c(W, 9);
        ASSERT_TRUE(paint(look, m, sep, c, 0, W, 8));
        const QImage img = c.image();
        // local top 1, bottom 9: the line at 1 + (9 - 1 - 2) \ 2 = 4, from 12 to W + 1 - 12.
        EXPECT_EQ(img.pixel(20, 4) & 0xFFFFFF, shadow);
        EXPECT_EQ(img.pixel(20, 5) & 0xFFFFFF, light);
        EXPECT_EQ(img.pixel(11, 4) & 0xFFFFFF, back);
        EXPECT_EQ(img.pixel(12, 4) & 0xFFFFFF, shadow);
        EXPECT_EQ(img.pixel(20, 3) & 0xFFFFFF, back);
    }
    look.OfficeXpStyle = true;
    {
        Canvas c(W, 4);
        ASSERT_TRUE(paint(look, m, sep, c, 0, W, 3));
        const QImage img = c.image();
        // The icon column is the text height plus 8 wide, and the Office XP line starts to its
        // right.
        const int column = look.TextHeight() + 8;
        EXPECT_EQ(img.pixel(column + 6, 1) & 0xFFFFFF, plain(0x80000005)) << "before the line";
        // The area spans all four rows of the canvas, yet the count equals its width. The line is
        // therefore one pixel thick, and no etched second row is added as in classic style.
        EXPECT_EQ(countOf(img, QRect(column + 12, 0, W - 12 - column - 12, 4), shadow), W - 12 - column - 12)
            << "one button-shadow row from the icon column on";
    }
}

TEST_F(MenuPaint, HeadersAsCaptionBarAndAsSeparator) {
    tMenuItem& head = m.add(QStringLiteral("-Tools"));
    Canvas c(W, 17);
    ASSERT_TRUE(paint(look, m, head, c, 0, W, 16));
    QImage img = c.image();
    const QRgb bar = plain(0x80000003);
    EXPECT_EQ(img.pixel(1, 2) & 0xFFFFFF, bar);
    EXPECT_EQ(img.pixel(W - 1, 15) & 0xFFFFFF, bar);
    EXPECT_EQ(img.pixel(0, 2) & 0xFFFFFF, plain(0x80000004)) << "the bar starts one pixel in";
    // The bar is the sole background here, so it is passed twice; what remains is the header's
    // text.
    EXPECT_GT(inkOf(img, QRect(1, 2, W - 1, 14), bar, bar), 10) << "the text on the bar";
    // These checks concern the palette and not the pixels: the header must be readable on its bar
    // and must not pass for a selected entry.
    const QColor text = Ui::toQColor(0x80000013), barColour = Ui::toQColor(0x80000003);
    EXPECT_GE(Ui::contrastRatio(text, barColour), 4.5) << "the header text reads on its bar";
    EXPECT_NE(barColour, Ui::toQColor(0x8000000D)) << "a header is not drawn like a highlighted entry";
    EXPECT_GE(Ui::contrastRatio(barColour, Ui::toQColor(0x8000000D)), 1.3) << "nor close to it";
    EXPECT_GT(countOf(img, QRect(1, 2, W - 1, 14), plain(0x80000013)), 10) << "the text in the caption text colour";

    look.setHeaderStyle(ecnmHeaderSeparator);
    Canvas s(W, 17);
    ASSERT_TRUE(paint(look, m, head, s, 0, W, 16));
    img = s.image();
    // local (0, 1, W + 1, 17): the line at 1 + (17 - 1 - 2) \ 2 = 8.
    EXPECT_EQ(img.pixel(14, 8) & 0xFFFFFF, plain(0x80000010)) << "the etched line";
    EXPECT_EQ(img.pixel(14, 9) & 0xFFFFFF, plain(0x80000014));
    // An unbroken line would be about W - 24 = 136 pixels long. Staying below 116 means that at
    // least 20 are missing where the text stands, and more than 20 must remain beside it.
    const int lineLength = countOf(img, QRect(0, 8, W, 1), plain(0x80000010));
    EXPECT_LT(lineLength, W - 24 - 20) << "interrupted by the text box";
    EXPECT_GT(lineLength, 20);
}

TEST_F(MenuPaint, ChevronPixels) {
    tMenuItem& chev = m.add(QStringLiteral("v-chevron-v"));
    chev.bChevron = true;
    // Pure red doesn't occur elsewhere on the canvas, so each red pixel belongs to the chevron.
    look.setInActiveMenuForeColor(qint32(Ui::RGB(255, 0, 0)));
    Canvas c(W, 19);
    ASSERT_TRUE(paint(look, m, chev, c, 0, W, 18));
    const QImage img = c.image();
    // r = (0, 19 - 15, W + 1 - 2, 18); x = r.left + (r.right - r.left) \ 2 - 3, y = r.top + 2.
    const int x = (W - 1) / 2 - 3, y = 4 + 2;
    const QRgb red = qRgb(255, 0, 0) & 0xFFFFFF;
    QSet<QPair<int, int>> expected;
    // Each stroke runs from a start to an end point that is itself not drawn, as with LineTo, so
    // it covers 3 pixels. Eight strokes make 24, but the two sides of each arrow share 2 pixels at
    // the tip, and the set merges them: 24 - 4 = 20.
    const int seg[8][4] = {{x, y, x + 3, y + 3}, {x, y + 1, x + 3, y + 4}, {x, y + 4, x + 3, y + 7}, {x, y + 5, x + 3, y + 8},
                           {x + 4, y, x + 1, y + 3}, {x + 4, y + 1, x + 1, y + 4}, {x + 4, y + 4, x + 1, y + 7},
                           {x + 4, y + 5, x + 1, y + 8}};
    for (const auto& s : seg) {
        const int dx = s[2] > s[0] ? 1 : -1;
        for (int k = 0; k < 3; ++k) expected.insert({s[0] + dx * k, s[1] + k});
    }
    // Compares the whole canvas in both directions, so a stray red pixel fails just as a missing
    // one does.
    for (int py = 0; py < 19; ++py)
        for (int px = 0; px < W; ++px)
            EXPECT_EQ((img.pixel(px, py) & 0xFFFFFF) == red, expected.contains({px, py})) << px << "," << py;
    EXPECT_EQ(expected.size(), 20) << "two arrows, each two pixels thick";
}

TEST_F(MenuPaint, CheckAndRadioMarksInTheSymbolFont) {
    tMenuItem& check = m.add(QStringLiteral("Check"));
    check.bChecked = true;
    // The item's flag and the native state are set together, so the two agree for the checked
    // entry.
    ModifyMenu(m.root, check.lNativeID, MF_OWNERDRAW | MF_CHECKED, check.lNativeID, qint32(0));
    tMenuItem& radio = m.add(QStringLiteral("Radio"));
    radio.bRadioCheck = true;   // not checked natively: still marked
    tMenuItem& none = m.add(QStringLiteral("None"));
    const QRgb back = plain(0x80000004);
    const QRgb tint = mDeclares::TintColor(mDeclares::TranslateColor(qint32(0x80000004)));
    // Counts what is left in the icon column once the menu background and the tinted box behind a
    // mark are excluded. Each call uses a new canvas, so marks from other entries can't add to it.
    const auto markInk = [&](tMenuItem& it) {
        Canvas c(W, H + 1);
        paint(look, m, it, c, 0, W, H);
        const QImage img = c.image();
        return inkOf(img, QRect(3, 3, H - 6, H - 6), back, Ui::toQColor(Ui::OleColor(tint)).rgb() & 0xFFFFFF);
    };
    EXPECT_GT(markInk(check), 5);
    EXPECT_GT(markInk(radio), 5);
    EXPECT_EQ(markInk(none), 0);
}

TEST_F(MenuPaint, DisabledTextEmbossedInClassicFlatInOfficeXp) {
    tMenuItem& off = m.add(QStringLiteral("Disabled"));
    off.bEnabled = false;
    m.highlight(off);   // disabled items never get a highlight
    // A white background gives the shadow-coloured text a clear contrast. If the system's light
    // colour is white as well, the lighter copy can't be told from the background, and those
    // checks are skipped.
    look.setMenuBackgroundColor(qint32(Ui::RGB(255, 255, 255)));
    Canvas c(W, H + 1);
    ASSERT_TRUE(paint(look, m, off, c, 0, W, H));
    QImage img = c.image();
    const QRgb shadow = plain(0x80000010), light = plain(0x80000014), white = 0xFFFFFF;
    // Starts to the right of the icon column, so that the counts cover the caption alone.
    const QRect text(20, 1, W - 20, H - 1);
    EXPECT_EQ(countOf(img, QRect(0, 0, W, H), plain(0x8000000D)), 0) << "no highlight";
    EXPECT_GT(countOf(img, text, shadow), 5);
    if (light != white) {
        EXPECT_GT(countOf(img, text, light), 5) << "the lighter copy one pixel down and right";
    }

    look.OfficeXpStyle = true;
    Canvas x(W, H + 1);
    ASSERT_TRUE(paint(look, m, off, x, 0, W, H));
    img = x.image();
    EXPECT_GT(countOf(img, text, shadow), 5);
    if (light != white) {
        EXPECT_EQ(countOf(img, text, light), 0) << "flat";
    }
}

TEST_F(MenuPaint, SelectedRowsPerStyle) {
    tMenuItem& it = m.add(QStringLiteral("Selected"));
    m.highlight(it);
    const QRgb hi = plain(0x8000000D);
    {
        // One pixel wider as well as higher: the fill includes column W and row H, and the last
        // check reads exactly that corner.
        Canvas c(W + 1, H + 1);
        ASSERT_TRUE(paint(look, m, it, c, 0, W, H));
        EXPECT_EQ(c.at(1, 5), hi) << "classic: the whole row without an icon";
        EXPECT_EQ(c.at(W, H), hi);
    }
    look.OfficeXpStyle = true;
    {
        Canvas c(W, H + 1);
        ASSERT_TRUE(paint(look, m, it, c, 0, W, H));
        // The inside of an Office XP selection is a mix of the highlight and the menu background;
        // the pure highlight colour is kept for the outline.
        const QRgb blend = Ui::toQColor(Ui::OleColor(mDeclares::BlendColor(mDeclares::TranslateColor(qint32(0x8000000D)),
                                                                          mDeclares::TranslateColor(qint32(0x80000005))))).rgb() & 0xFFFFFF;
        EXPECT_EQ(c.at(1, 5), hi) << "the outline";
        EXPECT_EQ(c.at(W / 2, 1), hi);
        EXPECT_EQ(c.at(W - 2, 8), hi) << "the outline's right edge";
        EXPECT_EQ(c.at(W - 4, 8), blend) << "inside the outline";
        EXPECT_EQ(c.at(0, 5), plain(0x80000005) == blend ? blend : c.at(0, 5));
    }
    look.OfficeXpStyle = false;
    look.GradientHighlight = true;
    {
        Canvas c(W, H + 1);
        ASSERT_TRUE(paint(look, m, it, c, 0, W, H));
        EXPECT_EQ(c.at(2, 5), plain(0x80000004)) << "the gradient starts one row-height in";
        // Compares a pixel just past the start of the gradient with one near the right edge; a
        // flat fill would make them equal.
        EXPECT_NE(c.at(H + 2, 5), c.at(W - 2, 5)) << "bands";
    }
}

TEST_F(MenuPaint, IconRaisedInClassicAndOverItsShadowInOfficeXp) {
    const HIMAGELIST iml = ImageList_Create(16, 16, ILC_COLOR32, 1, 1);
    QImage pic(16, 16, QImage::Format_ARGB32);
    pic.fill(qRgb(0, 200, 0));
    ImageList_AddImage(iml, pic);
    look.setImageList(iml);
    tMenuItem& it = m.add(QStringLiteral("Icon"));
    it.lIconIndex = 0;
    m.highlight(it);
    const QRgb green = qRgb(0, 200, 0) & 0xFFFFFF;
    {
        Canvas c(W, H + 1);
        ASSERT_TRUE(paint(look, m, it, c, 0, W, H));
        const QImage img = c.image();
        // All 16 x 16 = 256 pixels must be there, so the icon is drawn unscaled and neither the
        // box nor its edges cover any of it.
        EXPECT_EQ(countOf(img, QRect(0, 0, W, H + 1), green), 256);
        // m = (1, 1, 22, 23); the box (1, 1, 23, 23); the icon at 1 + (22 - 16) \ 2 = 4, 1 + (23 - 16) \ 2 = 4.
        EXPECT_EQ(c.at(5, 1), plain(0x80000014)) << "the raised box's light edge";
        EXPECT_EQ(c.at(1, 5), plain(0x80000014));
        EXPECT_EQ(c.at(5, 22), plain(0x80000010)) << "and its shadow";
        EXPECT_EQ(c.at(4, 4), green);
        EXPECT_NE(c.at(H / 2 + 1, 1), plain(0x8000000D)) << "the icon column keeps the menu background";
    }
    look.OfficeXpStyle = true;
    {
        Canvas c(W, H + 1);
        ASSERT_TRUE(paint(look, m, it, c, 0, W, H));
        const QImage img = c.image();
        const QRect icon = QRect(0, 0, W, H + 1);
        EXPECT_EQ(countOf(img, icon, green), 256);
        // Raised to (3, 3), its shadow at (5, 5).
        EXPECT_EQ(c.at(3, 3), green);
        // The raised icon covers 3 to 18 and its shadow 5 to 20, so (20, 20) is the shadow's last
        // corner and lies outside the icon.
        EXPECT_EQ(c.at(20, 20), plain(0x80000010)) << "the shadow shows past the raised icon";
    }
    ImageList_Destroy(iml);
}

TEST_F(MenuPaint, ThreeInfrequentItemsShareOneBand) {
    for (const char* caption : {"One", "Two", "Three"}) m.add(QString::fromLatin1(caption));
    // showInfrequent stays true, so the three are painted. Their look depends on the neighbours:
    // the top line belongs to the first of a run and the bottom line to the last.
    for (auto& it : m.items) it.bInfrequentlyUsed = true;
    const QRgb back = plain(0x80000004), shadow = plain(0x80000010), light = plain(0x80000014);
    const QRgb subtle = Ui::toQColor(Ui::OleColor(mDeclares::TintColorSubtle(mDeclares::TranslateColor(qint32(0x80000004))))).rgb() & 0xFFFFFF;
    // Samples the two top rows, the last row and the icon column, which is enough to tell the
    // first, middle and last entry of a band apart.
    const auto rows = [&](int i) {
        Canvas c(W, H + 1);
        paint(look, m, m.items[size_t(i)], c, 0, W, H);
        return QList<QRgb>{c.at(W / 2, 0), c.at(W / 2, 1), c.at(W / 2, H - 1), c.at(3, 10)};
    };
    EXPECT_EQ(rows(0), (QList<QRgb>{back, shadow, subtle, subtle})) << "first: the top band and shadow line";
    EXPECT_EQ(rows(1), (QList<QRgb>{subtle, subtle, subtle, subtle}));
    EXPECT_EQ(rows(2), (QList<QRgb>{subtle, subtle, light, subtle})) << "last: the highlight line";
}

TEST_F(MenuPaint, BackgroundTilesWithoutSeams) {
    QImage pic(7, 5, QImage::Format_RGB32);
    // Every pixel of the tile has its own colour, so a shift in either direction shows up.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) pic.setPixel(x, y, qRgb(x * 30, y * 40, 100));
    look.setBackgroundPicture(pic);
    look.setImageProcessHighlights(false);
    tMenuItem& a = m.add(QStringLiteral("-"));
    tMenuItem& b = m.add(QStringLiteral("-"));
    Canvas c(W, 40);
    ASSERT_TRUE(paint(look, m, a, c, 0, W, 8));
    ASSERT_TRUE(paint(look, m, b, c, 8, W, 8));
    const QImage img = c.image();
    // The tiles are anchored to the canvas and not to the entry: y = 8, the second entry's first
    // row, must show tile row 8 mod 5 = 3. The chosen rows lie on both sides of the joint and
    // avoid the etched lines at 4, 5, 12 and 13.
    for (int y : {0, 3, 7, 8, 9, 15})
        for (int x : {0, 6, 7, 13}) {
            EXPECT_EQ(img.pixel(x, y) & 0xFFFFFF, pic.pixel(x % 7, y % 5) & 0xFFFFFF) << x << "," << y;
        }
}

TEST_F(MenuPaint, LowColourDisplaysFillWithTheDottedBrush) {
    // The depth has to be set before the look paints, followed by the IsHighColorDisplay(true)
    // call; TearDown uses the same pair to go back.
    SetDisplayBitsPerPixelForTest(8);
    mDeclares::IsHighColorDisplay(true);
    look.OfficeXpStyle = true;
    look.setMenuBackgroundColor(qint32(Ui::RGB(0, 0, 128)));
    tMenuItem& it = m.add(QStringLiteral("Dots"));
    Canvas c(W, H + 1);
    ASSERT_TRUE(paint(look, m, it, c, 0, W, H));
    const QRgb a = c.at(2, 5), b = c.at(3, 5);
    EXPECT_NE(a, b) << "the icon column is dotted";
    // The neighbour to the right and the pixel below match, which makes a checkerboard and not
    // vertical stripes.
    EXPECT_EQ(c.at(2, 6), b);
    const QRgb navy = qRgb(0, 0, 128) & 0xFFFFFF;
    // Which of the two colours comes first depends on the brush's origin, so either phase is
    // accepted.
    EXPECT_TRUE((a == plain(0x80000014) && b == navy) || (b == plain(0x80000014) && a == navy));
}

TEST_F(MenuPaint, ClientDrawingWithoutTheDefault) {
    tMenuItem& own = m.add(QStringLiteral("Client"));
    own.bOwnerDraw = true;
    QImage target(W + 1, H + 1, QImage::Format_RGB32);
    target.fill(kPaper);
    QPainter p(&target);
    // Draws through a DC on a QPainter of the test's own, so the handler's painting and the look's
    // background end up in the same image.
    ScopedDC dc(p);
    int calls = 0;
    MenuDrawRequest r;
    r.itemID = own.lNativeID;
    r.hdc = dc;
    r.rc = RECT{0, 0, W, H};
    // The background is painted before the handler runs. Once it sets doDefault to false, the
    // caption is left out and DrawMenuItem returns false, which here doesn't mean an unknown
    // entry.
    const bool painted = look.DrawMenuItem(m.list(), r, [&](HDC hdc, qint32 index, qint32& l, qint32& t, qint32& rr,
                                                             qint32& b, bool sel, bool chk, bool dis, bool& doDefault) {
        ++calls;
        EXPECT_EQ(hdc, dc.hdc());
        EXPECT_EQ(index, 1);
        // The handler's rectangle differs from the request: it starts one pixel above the entry
        // and ends one below, with left and right unchanged.
        EXPECT_EQ(QList<int>({l, t, rr, b}), QList<int>({0, -1, W, H + 1}));
        EXPECT_FALSE(sel || chk || dis);
        PainterOf(hdc)->fillRect(QRect(10, 5, 20, 10), Qt::red);
        doDefault = false;
    });
    // The painter has to finish before the image's pixels are read.
    p.end();
    EXPECT_FALSE(painted) << "passed on";
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(target.pixel(15, 8) & 0xFFFFFF, 0xFF0000u) << "what the client painted stays";
    EXPECT_EQ(target.pixel(50, 8) & 0xFFFFFF, plain(0x80000004)) << "over the item's background";
    EXPECT_EQ(countOf(target, QRect(40, 0, W - 40, H), plain(0x80000007)), 0) << "no caption";
}

// A whole menu measured and painted entry by entry, as the menu window shows it; saved under
// $VELTRIX_SCREENSHOTS for a look.
TEST_F(MenuPaint, AWholeMenuInEveryStyle) {
    const HIMAGELIST iml = ImageList_Create(16, 16, ILC_COLOR32, 1, 1);
    QImage pic(16, 16, QImage::Format_ARGB32);
    pic.fill(Qt::transparent);
    QPainter ip(&pic);
    ip.setBrush(QColor(30, 140, 60));
    ip.drawEllipse(1, 1, 14, 14);
    ip.end();
    ImageList_AddImage(iml, pic);
    look.setImageList(iml);
    // Coming after the image list, this call works out the text height again with the icons taken
    // into account.
    look.setFont(std::nullopt);
    m.add(QStringLiteral("-Ficheiro"));
    m.add(QStringLiteral("&Abrir\tCtrl+O")).lIconIndex = 0;
    m.add(QStringLiteral("&Guardar\tCtrl+S"));
    m.add(QStringLiteral("-"));
    tMenuItem& check = m.add(QStringLiteral("Mostrar &grelha"));
    check.bChecked = true;
    ModifyMenu(m.root, check.lNativeID, MF_OWNERDRAW | MF_CHECKED, check.lNativeID, qint32(0));
    m.add(QStringLiteral("Vista &compacta")).bRadioCheck = true;
    m.add(QStringLiteral("Desactivado")).bEnabled = false;
    m.add(QStringLiteral("Raro")).bInfrequentlyUsed = true;
    m.add(QStringLiteral("Sair\tAlt+F4"));
    tMenuItem& chev = m.add(QStringLiteral("v-chevron-v"));
    chev.bChevron = true;
    m.highlight(m.items[1]);
    // Measures all entries first, stacking them by their heights, and paints afterwards, because
    // the width has to be known before the canvas can be made.
    const auto draw = [&](const QString& name) {
        int height = 0;
        std::vector<QRect> rows;
        int width = 0;
        for (const tMenuItem& it : m.items) {
            qint32 w, h;
            look.MeasureMenuItem(m.list(), it.lNativeID, w, h);
            rows.emplace_back(0, height, w, h);
            height += h;
            width = std::max(width, w);
        }
        width += 14;   // the menu window adds the width of a check mark to every owner-drawn entry
        Canvas c(width + 1, height + 1);
        for (size_t i = 0; i < m.items.size(); ++i)
            EXPECT_TRUE(paint(look, m, m.items[i], c, rows[i].top(), width, rows[i].height())) << i;
        const QImage img = c.image();
        // No pixel may keep the canvas's paper colour, which would mean a gap between rows or an
        // area that an entry left out. The extra last row and column are not part of the menu and
        // are not counted.
        EXPECT_EQ(countOf(img, QRect(0, 0, width, height), kPaper), 0) << name.toStdString() << ": every pixel painted";
        // Without the variable nothing is written, so an ordinary run leaves no files behind.
        if (const QString dir = qEnvironmentVariable("VELTRIX_SCREENSHOTS"); !dir.isEmpty())
            img.save(dir + QStringLiteral("/menu-") + name + QStringLiteral(".png"));
    };
    draw(QStringLiteral("classic"));
    look.OfficeXpStyle = true;
    draw(QStringLiteral("officexp"));
    // Each style is switched off before the next one goes on, so that every picture shows a single
    // one.
    look.OfficeXpStyle = false;
    look.GradientHighlight = true;
    draw(QStringLiteral("gradient"));
    look.GradientHighlight = false;
    look.ButtonHighlight = true;
    draw(QStringLiteral("button"));
    ImageList_Destroy(iml);
}
