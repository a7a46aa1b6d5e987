// The drawing stand-in, pixel by pixel: memory DCs and what is selected into them, fills, lines
// without their end point, edges, block copies in and out of bottom-up DIBs, pattern brushes in
// the DC's colours, disabled and shadow icons, image lists; other raster operations refuse.
#include "Gdi.h"
#include "ImageListControl.h"
#include "OleColor.h"
#include "TestSupport.h"
#include <QGuiApplication>
#include <QPalette>
#include "GdiCanvas.h"
#include <gtest/gtest.h>

using namespace Win32;

namespace {

using namespace GdiTesting;

} // namespace

// SelectObject returns the handle it displaces, and that handle is needed later to free the object
// in use: a bitmap can be deleted only once another has taken its place. A new DC already holds a
// bitmap, so original is a real handle to put back.
TEST(Gdi, SelectObjectHandsBackWhatItReplacedAndDeleteRefusesWhatIsSelected) {
    const HDC dc = CreateCompatibleDC(0);
    const HBITMAP a = CreateCompatibleBitmap(dc, 4, 4), b = CreateCompatibleBitmap(dc, 8, 2);
    const HGDIOBJ original = SelectObject(dc, a);
    EXPECT_NE(original, 0);
    EXPECT_EQ(SelectObject(dc, b), a);
    // The refusal leaves b intact. The same call succeeds below once original has displaced b, and
    // then fails again because the handle no longer names anything.
    EXPECT_FALSE(DeleteObject(b)) << "selected";
    const HDC other = CreateCompatibleDC(0);
    EXPECT_EQ(SelectObject(other, b), 0) << "a bitmap lives in one DC at a time";
    EXPECT_EQ(SelectObject(dc, original), b);
    EXPECT_TRUE(DeleteObject(b));
    EXPECT_FALSE(DeleteObject(b));

    // Pens and bitmaps are held separately in a DC, so selecting a pen returns the previous pen
    // and leaves the bitmap alone.
    const HPEN pen = CreatePen(PS_SOLID, 1, 0xFF);
    const HGDIOBJ oldPen = SelectObject(dc, pen);
    EXPECT_EQ(SelectObject(dc, oldPen), pen);
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_TRUE(DeleteObject(a));

    BITMAP bm;
    // The DC is back on its original bitmap here, yet a bitmap made to match it is still a 32-bit
    // colour one. Canvas relies on this, since it creates its bitmap from a fresh memory DC.
    const HBITMAP c = CreateCompatibleBitmap(dc, 5, 3);
    ASSERT_TRUE(GetObject(c, bm));
    EXPECT_EQ(bm.bmWidth, 5);
    EXPECT_EQ(bm.bmHeight, 3);
    EXPECT_EQ(bm.bmBitsPixel, 32);
    DeleteObject(c);
    DeleteDC(dc);
    DeleteDC(other);

    const HDC display = CreateDC("DISPLAY");
    // The depth override takes no DC, so it is not tied to this handle. It goes back to 0 before
    // the test ends, or later tests would see a display of 8 bits per pixel.
    SetDisplayBitsPerPixelForTest(8);
    EXPECT_EQ(GetDeviceCaps(display, BITSPIXEL), 8);
    SetDisplayBitsPerPixelForTest(0);
    EXPECT_EQ(GetDeviceCaps(display, LOGPIXELSY), 96);
    EXPECT_EQ(CreateDC("PRINTER"), 0);
    DeleteDC(display);
}

// The start point is drawn and the end point is not, so the same two points give different pixels
// in each direction: from y 1 to 8 the line covers 1 to 7, and back again it covers 8 to 2.
TEST(Gdi, LinesLeaveOutTheirEndPoint) {
    struct Case { QPoint from, to; QRect box; int pixels; };
    const Case cases[] = {
        {{2, 3}, {9, 3}, QRect(2, 3, 7, 1), 7},     // rightwards: 2..8
        {{9, 3}, {2, 3}, QRect(3, 3, 7, 1), 7},     // leftwards: 9..3
        {{4, 1}, {4, 8}, QRect(4, 1, 1, 7), 7},
        {{4, 8}, {4, 1}, QRect(4, 2, 1, 7), 7},
        {{0, 0}, {5, 5}, QRect(0, 0, 5, 5), 5},     // diagonal: (0,0)..(4,4)
        {{3, 3}, {3, 3}, QRect(), 0},
    };
    for (const Case& c : cases) {
        Canvas cv(12, 12);
        const HPEN pen = CreatePen(PS_SOLID, 1, 0x0000FF);
        const HGDIOBJ old = SelectObject(cv.dc, pen);
        MoveToEx(cv.dc, c.from.x(), c.from.y());
        LineTo(cv.dc, c.to.x(), c.to.y());
        // The pen has to leave the DC before it can be deleted.
        SelectObject(cv.dc, old);
        DeleteObject(pen);
        const QImage img = cv.image();
        // The box alone cannot tell a diagonal from a filled square: both would give 5 x 5, but
        // the line has 5 pixels and the square 25.
        int count = 0;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x) count += (img.pixel(x, y) & 0xFFFFFF) == 0xFF0000;   // red is 0x0000FF
        EXPECT_EQ(inked(img), c.box) << c.from.x() << "," << c.from.y() << " -> " << c.to.x() << "," << c.to.y();
        EXPECT_EQ(count, c.pixels);
    }
}

// An edge is one or two nested rings, each one pixel wide. The first list colours the top and left
// sides and the second the bottom and right, both from the outside in, and the length of the list
// is the number of rings expected.
TEST(Gdi, EdgesInTheSystemColours) {
    struct Case { const char* what; quint32 edge; QList<Ui::OleColor> topOuterInner, bottomOuterInner; };
    const Case cases[] = {
        {"raised", EDGE_RAISED, {Ui::vb3DLight, Ui::vb3DHighlight}, {Ui::vb3DDKShadow, Ui::vbButtonShadow}},
        {"sunken", EDGE_SUNKEN, {Ui::vbButtonShadow, Ui::vb3DDKShadow}, {Ui::vb3DHighlight, Ui::vb3DLight}},
        {"etched", EDGE_ETCHED, {Ui::vbButtonShadow, Ui::vb3DHighlight}, {Ui::vb3DHighlight, Ui::vbButtonShadow}},
        {"raised inner", BDR_RAISEDINNER, {Ui::vb3DHighlight}, {Ui::vbButtonShadow}},
        {"sunken outer", BDR_SUNKENOUTER, {Ui::vbButtonShadow}, {Ui::vb3DHighlight}},
    };
    for (const Case& c : cases) {
        Canvas cv(20, 20);
        RECT r{2, 2, 18, 18};
        DrawEdge(cv.dc, r, c.edge, BF_RECT | BF_ADJUST);
        const int layers = int(c.topOuterInner.size());
        // BF_ADJUST shrinks the caller's rectangle to what is left inside the rings: 2..18 becomes
        // 4..16 after two rings and 3..17 after one.
        EXPECT_EQ(r, (RECT{2 + layers, 2 + layers, 18 - layers, 18 - layers})) << c.what;
        for (int i = 0; i < layers; ++i) {
            EXPECT_EQ(cv.at(10, 2 + i), sys(c.topOuterInner[i])) << c.what << " top " << i;
            EXPECT_EQ(cv.at(2 + i, 10), sys(c.topOuterInner[i])) << c.what << " left " << i;
            // The right and bottom of a RECT are exclusive, so the outer ring lies at 17 and the
            // inner one at 16. Sampling at 10, halfway along each side, keeps clear of the corners
            // where the two colours meet.
            EXPECT_EQ(cv.at(10, 17 - i), sys(c.bottomOuterInner[i])) << c.what << " bottom " << i;
            EXPECT_EQ(cv.at(17 - i, 10), sys(c.bottomOuterInner[i])) << c.what << " right " << i;
        }
        // Without a flag to fill the middle, the inside keeps the paper.
        EXPECT_EQ(cv.at(10, 10), kPaper) << c.what;
        EXPECT_EQ(inked(cv.image()), QRect(2, 2, 16, 16)) << c.what;
    }
    // Top and bottom only.
    Canvas cv(20, 20);
    RECT r{2, 5, 18, 9};
    // Only rows 5 and 8 are drawn. The box still spans all four rows, so the paper pixel at (2, 6)
    // is what proves that the left side is missing.
    DrawEdge(cv.dc, r, BDR_SUNKENOUTER, BF_TOP | BF_BOTTOM);
    EXPECT_EQ(inked(cv.image()), QRect(2, 5, 16, 4));
    EXPECT_EQ(cv.at(2, 6), kPaper);
}

// A monochrome brush has no colours of its own: it takes the text and back colours of the DC it
// paints on. The COLORREF 0x0000FF is red and reads back from the image as 0xFF0000, so the text
// colour is expected wherever x + y is even.
TEST(Gdi, PatternBrushPaintsInTheTextAndBackColours) {
    const uint32_t pattern[4] = {0xAAAA5555, 0xAAAA5555, 0xAAAA5555, 0xAAAA5555};
    BITMAP bm;
    bm.bmWidth = 16;
    bm.bmHeight = 8;
    // Sixteen pixels at one bit each take two bytes a row, so the four 32-bit words hold exactly
    // the eight rows.
    bm.bmWidthBytes = 2;
    bm.bmBitsPixel = 1;
    bm.bmBits = pattern;
    const HBITMAP mono = CreateBitmapIndirect(bm);
    const HBRUSH brush = CreatePatternBrush(mono);
    // The brush must keep its own copy of the pattern, because the bitmap is gone before the first
    // fill.
    DeleteObject(mono);
    Canvas cv(50, 40);
    SetTextColor(cv.dc, 0x0000FF);
    SetBkColor(cv.dc, 0xFF0000);
    FillRect(cv.dc, {10, 20, 40, 25}, brush);
    EXPECT_EQ(inked(cv.image()), QRect(10, 20, 30, 5));
    for (int y = 20; y < 25; ++y)
        for (int x = 10; x < 40; ++x)
            ASSERT_EQ(cv.at(x, y), (x + y) % 2 == 0 ? 0xFF0000u : 0x0000FFu) << x << "," << y;

    const HGDIOBJ old = SelectObject(cv.dc, brush);
    // PatBlt paints with the brush selected into the DC, whereas FillRect is handed one. PATCOPY
    // is accepted; the other operation tried here raises error 5 instead of painting something
    // wrong.
    PatBlt(cv.dc, 0, 0, 4, 1, PATCOPY);
    EXPECT_EQ(cv.at(0, 0), 0xFF0000u);
    EXPECT_EQ(cv.at(1, 0), 0x0000FFu);
    EXPECT_EQ(TestSupport::raised([&] { PatBlt(cv.dc, 0, 0, 4, 1, 0x005A0049); }).number, 5) << "PATINVERT";
    SelectObject(cv.dc, old);
    DeleteObject(brush);
}

TEST(Gdi, BlockCopiesKeepPicturesUprightThroughBottomUpDibs) {
    Canvas src(6, 4);
    const HBRUSH red = CreateSolidBrush(0x0000FF);
    FillRect(src.dc, {0, 0, 6, 1}, red);   // the top row red
    DeleteObject(red);

    const HDC dibDC = CreateCompatibleDC(0);
    BITMAPINFOHEADER h;
    h.biWidth = 6;
    // A positive height makes the DIB bottom-up, so its rows in memory run opposite to the rows of
    // the picture.
    h.biHeight = 4;
    h.biBitCount = 24;
    void* bits = nullptr;
    const HBITMAP dib = CreateDIBSection(dibDC, h, DIB_RGB_COLORS, &bits);
    ASSERT_NE(dib, 0);
    const HGDIOBJ old = SelectObject(dibDC, dib);
    BITMAP bm;
    GetObject(dib, bm);
    // Rows are padded to a multiple of four bytes: 6 pixels x 3 bytes = 18, rounded up to 20.
    EXPECT_EQ(bm.bmWidthBytes, 20);
    // The bitmap and the pointer share one block of memory, so what BitBlt draws can be read
    // through bits for as long as the DIB exists.
    EXPECT_EQ(bm.bmBits, bits);
    ASSERT_TRUE(BitBlt(dibDC, 0, 0, 6, 4, src.dc, 0, 0, SRCCOPY));
    // Stored bottom row first: the picture's top row is the last row in memory, blue green red.
    const auto* bytes = static_cast<const uchar*>(bits);
    EXPECT_EQ(bytes[3 * 20 + 0], 0);
    EXPECT_EQ(bytes[3 * 20 + 2], 255);
    // Blue comes first in memory, and 0x56 is the blue part of the paper 0x123456.
    EXPECT_EQ(bytes[0], 0x56) << "the bottom row is paper";
    EXPECT_EQ(ImageOfBitmap(dib).pixel(0, 0) & 0xFFFFFF, 0xFF0000u);

    // And back out, the right way up, at an offset.
    Canvas dest(10, 10);
    // The copy covers x 2 to 7 and y 3 to 6, so (7, 6) is its last pixel. A copy that forgot to
    // flip the rows would put the red at y 6 instead of 3.
    BitBlt(dest.dc, 2, 3, 6, 4, dibDC, 0, 0, SRCCOPY);
    EXPECT_EQ(dest.at(2, 3), 0xFF0000u);
    EXPECT_EQ(dest.at(7, 3), 0xFF0000u);
    EXPECT_EQ(dest.at(2, 4), kPaper);
    EXPECT_EQ(dest.at(2, 7), kPaper) << "below the copy";
    EXPECT_EQ(dest.at(7, 6), kPaper);
    EXPECT_EQ(TestSupport::raised([&] { BitBlt(dest.dc, 0, 0, 1, 1, dibDC, 0, 0, 0x00EE0086); }).number, 5) << "SRCPAINT";
    SelectObject(dibDC, old);
    DeleteObject(dib);
    DeleteDC(dibDC);
}

TEST(Gdi, IconsDisabledEmbossedOrAsAShadowAndImageLists) {
    // A 4 x 4 blue square on a magenta background that the mask takes out.
    QImage strip(8, 6, QImage::Format_RGB32);
    strip.fill(QColor(255, 0, 255));
    for (int y = 1; y < 5; ++y)
        for (int x = 1; x < 5; ++x) strip.setPixel(x, y, qRgb(0, 0, 255));
    const HBITMAP bmp = CreateBitmapFromImage(strip);
    const HIMAGELIST list = ImageList_Create(4, 6, ILC_COLOR32 | ILC_MASK, 1, 1);
    // The strip is 8 wide and the images 4, so one call adds two images and returns the index of
    // the first. The cut runs through the square: columns 1 to 3 go to image 0 and column 4 to
    // image 1.
    EXPECT_EQ(ImageList_AddMasked(list, bmp, 0xFF00FF), 0);
    EXPECT_EQ(ImageList_GetImageCount(list), 2);
    RECT r;
    ASSERT_TRUE(ImageList_GetImageRect(list, 1, r));
    EXPECT_EQ(r, (RECT{4, 0, 8, 6}));

    Canvas cv(20, 20);
    ImageList_Draw(list, 0, cv.dc, 10, 10, ILD_TRANSPARENT);
    EXPECT_EQ(inked(cv.image()), QRect(11, 11, 3, 4)) << "the first image holds columns 1-3 of the square";
    EXPECT_EQ(cv.at(11, 11), 0x0000FFu);

    const HICON icon = ImageList_GetIcon(list, 0, 0);
    Canvas shadow(20, 20);
    // DSS_MONO paints the icon's opaque pixels in the brush colour and ignores their own. Drawn at
    // (2, 2), the icon has its first opaque pixel at (3, 3).
    DrawState(shadow.dc, GetSysColorBrush(COLOR_BTNSHADOW), icon, 2, 2, 4, 6, DST_ICON | DSS_MONO);
    EXPECT_EQ(inked(shadow.image()), QRect(3, 3, 3, 4));
    EXPECT_EQ(shadow.at(3, 3), sys(Ui::vbButtonShadow));

    Canvas disabled(20, 20);
    DrawState(disabled.dc, 0, icon, 2, 2, 4, 6, DST_ICON | DSS_DISABLED);
    // The shadow covers x 3 to 5 and y 3 to 6, and the highlight the same shape moved by one.
    // These two corners are each covered by one of them only, so the drawing order does not affect
    // them.
    EXPECT_EQ(disabled.at(3, 3), sys(Ui::vbButtonShadow));
    EXPECT_EQ(disabled.at(6, 7), sys(Ui::vb3DHighlight)) << "the highlight one pixel right and down";
    EXPECT_TRUE(DestroyIcon(icon));
    EXPECT_TRUE(ImageList_Destroy(list));
    DeleteObject(bmp);
}

TEST(Gdi, ImageListControlDrawsInTwipsOverItsBackColour) {
    MSComctlLib::ImageList images;
    QImage pic(4, 4, QImage::Format_ARGB32);
    pic.fill(Qt::transparent);
    pic.setPixel(1, 1, qRgb(0, 255, 0));
    images.Add(pic, "one");
    images.setBackColor(Ui::RGB(0, 0, 255));
    EXPECT_EQ(images.ImageWidth(), 4);
    EXPECT_EQ(images.ListImages("one").Index(), 1);
    // Pictures are numbered from 1 and also found by key. Only one was added, so 2 is out of range
    // and raises an error.
    EXPECT_EQ(TestSupport::raised([&] { images.ListImages(2); }).number, 35600);

    Canvas cv(20, 20);
    // Draw takes twips, 15 to a pixel at 96 dpi, so 75 and 90 land on pixel (5, 6). imlNormal
    // fills the whole 4 x 4 cell with BackColor first, while imlTransparent below leaves just the
    // one opaque pixel.
    images.ListImages(1).Draw(cv.dc, 5 * 15, 6 * 15, MSComctlLib::imlNormal);
    EXPECT_EQ(inked(cv.image()), QRect(5, 6, 4, 4));
    EXPECT_EQ(cv.at(5, 6), 0x0000FFu) << "BackColor (blue) behind";
    EXPECT_EQ(cv.at(6, 7), 0x00FF00u);
    Canvas clear(20, 20);
    images.ListImages(1).Draw(clear.dc, 0, 0, MSComctlLib::imlTransparent);
    EXPECT_EQ(inked(clear.image()), QRect(1, 1, 1, 1));
    EXPECT_EQ(ImageList_GetImageCount(images.hImageList()), 1);
}
