// Colour and drawing helpers: HLS conversions, tints and blends, colour translation, the
// high-colour test, flat edges, gradient bands, tiles and icons, checked on pixels.
#include "ImageListControl.h"
#include "OleColor.h"
#include "mDeclares.h"
#include "GdiCanvas.h"
#include <gtest/gtest.h>

using namespace Quarnel_UITools;
using namespace Quarnel_UITools::mDeclares;
using namespace Win32;

namespace {

using namespace GdiTesting;
// The helpers take and return colours as qint32, so expected values are cast here once and compare
// as the same signed type.
qint32 rgb(int r, int g, int b) { return qint32(Ui::RGB(r, g, b)); }

} // namespace

// Hue counts in sixths of a turn from red: green is 2, blue is 4, and hues just short of red come
// out negative instead of wrapping. For (255, 0, 128) red is the largest channel, so the hue is (0
// - 128) / 255, about -0.502, and the lightness is (255 + 0) / 2 / 255 = 0.5.
TEST(Colours, HlsBothWays) {
    struct Case { int r, g, b; float h, s, l; };
    const Case cases[] = {
        {255, 0, 0, 0, 1, 0.5f},
        {128, 128, 128, 0, 0, 128 / 255.0f},
        {0, 255, 0, 2, 1, 0.5f},
        {0, 0, 255, 4, 1, 0.5f},
        {255, 0, 128, -128 / 255.0f, 1, 0.5f},
    };
    for (const Case& c : cases) {
        float h, s, l;
        RGBToHLS(c.r, c.g, c.b, h, s, l);
        // The float results are compared with a tolerance, but the way back below must give the
        // exact integers again.
        EXPECT_NEAR(h, c.h, 1e-5) << c.r << "," << c.g << "," << c.b;
        EXPECT_NEAR(s, c.s, 1e-5);
        EXPECT_NEAR(l, c.l, 1e-5);
        qint32 r, g, b;
        HLSToRGB(h, s, l, r, g, b);
        EXPECT_EQ(QList<int>({r, g, b}), QList<int>({c.r, c.g, c.b}));
    }
    qint32 r, g, b;
    // With saturation 0 each channel is the lightness times 255, here 0.4 * 255 = 102, and the hue
    // of 2.7 must not tint it.
    HLSToRGB(2.7f, 0, 0.4f, r, g, b);
    EXPECT_EQ(QList<int>({r, g, b}), QList<int>({102, 102, 102})) << "no saturation: grey whatever the hue";
    HLSToRGB(0, 0, 0.5f, r, g, b);
    EXPECT_EQ(r, 128) << "127.5 to the even 128";
}

TEST(Colours, TintsBlendsAndTranslation) {
    EXPECT_EQ(TintColor(rgb(255, 255, 255)), rgb(204, 204, 204));
    EXPECT_EQ(TintColor(rgb(128, 128, 128)), rgb(141, 141, 141));
    // The same colour is asked for twice in a row, so an answer kept from the first call must
    // equal the computed one.
    EXPECT_EQ(TintColor(rgb(128, 128, 128)), rgb(141, 141, 141)) << "cached";
    EXPECT_EQ(TintColor(0), 0);
    EXPECT_EQ(TintColorSubtle(rgb(255, 255, 255)), rgb(242, 242, 242));
    EXPECT_EQ(TintColorSubtle(rgb(100, 100, 100)), rgb(105, 105, 105));
    // Blending is not symmetric in its arguments. The values fit the first colour plus half the
    // difference, cut toward zero: 0 + 255 / 2 = 127, but 255 - 255 / 2 = 128. In the mixed case
    // below, red is 10 + 1 / 2 = 10 and green is 200 - 200 / 2 = 100.
    EXPECT_EQ(BlendColor(rgb(0, 0, 0), rgb(255, 255, 255)), rgb(127, 127, 127));
    EXPECT_EQ(BlendColor(rgb(255, 255, 255), rgb(0, 0, 0)), rgb(128, 128, 128));
    EXPECT_EQ(BlendColor(rgb(10, 200, 0), rgb(11, 0, 255)), rgb(10, 100, 127));

    EXPECT_EQ(TranslateColor(rgb(1, 2, 3)), rgb(1, 2, 3));
    EXPECT_EQ(TranslateColor(qint32(Ui::vbHighlight)), qint32(Ui::fromQColor(Ui::toQColor(Ui::vbHighlight))));
    EXPECT_NE(TranslateColor(qint32(Ui::vbMenuHighlight)), -1);
    // These values have a non-zero high byte, so none is a plain RGB value, and a failure is
    // reported as -1. With its bits all set, -1 cannot be mistaken for a plain colour, whose high
    // byte is 0.
    for (quint32 bad : {0x80000019u, 0x8000001Fu, 0x80001000u, 0x01000005u, 0xFF000000u})
        EXPECT_EQ(TranslateColor(qint32(bad)), -1) << std::hex << bad;
}

TEST(Colours, HighColourDisplayIsAskedOnceUntilRefreshed) {
    SetDisplayBitsPerPixelForTest(8);
    EXPECT_FALSE(IsHighColorDisplay(true));
    // The depth changes behind the cache: passing false must still give the answer for 8 bits, and
    // passing true must ask again.
    SetDisplayBitsPerPixelForTest(32);
    EXPECT_FALSE(IsHighColorDisplay(false)) << "cached";
    EXPECT_TRUE(IsHighColorDisplay(true));
    // The depth set here outlives the test, so it is put to 0 last; neither 8 nor 32 stays set for
    // later tests.
    SetDisplayBitsPerPixelForTest(0);
}

TEST(Drawing, FlatItemEdges) {
    Canvas cv(30, 20);
    // Top and bottom are equal, so the rectangle has no height and must still give a line. The
    // right edge 20 is exclusive and the line's end point at 19 is not drawn, which leaves x = 3
    // to 18, 16 pixels.
    RECT line{3, 5, 20, 5};
    DrawItemEdge(cv.dc, line, BDR_SUNKENOUTER, BF_TOP | BF_BOTTOM, true);
    EXPECT_EQ(inked(cv.image()), QRect(3, 5, 16, 1)) << "a separator: one line, its end point left out";
    EXPECT_EQ(cv.at(3, 5), sys(Ui::vbButtonShadow));

    Canvas box(30, 20);
    RECT r{2, 3, 12, 9};
    DrawItemEdge(box.dc, r, 0, 0, true);
    EXPECT_EQ(inked(box.image()), QRect(2, 3, 10, 6));
    // The four corners and a point on the top and left sides. As right and bottom are exclusive,
    // the last column is 11 and the last row is 8.
    for (QPoint p : {QPoint(2, 3), QPoint(11, 3), QPoint(11, 8), QPoint(2, 8), QPoint(6, 3), QPoint(2, 6)})
        EXPECT_EQ(box.at(p.x(), p.y()), sys(Ui::vbHighlight)) << p.x() << "," << p.y();
    EXPECT_EQ(box.at(6, 6), kPaper);

    Canvas etched(30, 20);
    RECT e{2, 3, 12, 9};
    // With the last argument false the edge has two tones: at x = 5 the top side is shadow on row
    // 3 and highlight on row 4.
    DrawItemEdge(etched.dc, e, EDGE_ETCHED, BF_RECT, false);
    EXPECT_EQ(etched.at(5, 3), sys(Ui::vbButtonShadow));
    EXPECT_EQ(etched.at(5, 4), sys(Ui::vb3DHighlight));
}

TEST(Drawing, GradientBandsFromColourTwoAtTheRight) {
    for (const auto& [length, band] : {std::pair{300, 3}, std::pair{1000, 3}, std::pair{2000, 7}, std::pair{10, 3}}) {
        // The band is 3 pixels wide from length 10 to length 1000 and 7 at 2000, so a short length
        // does not shrink it below 3.
        EXPECT_EQ(GradientBandSize(length), band);
        Canvas cv(length, 2);
        RECT r{0, 0, length, 2};
        GradientFillRect(cv.dc, r, rgb(255, 255, 255), rgb(0, 0, 0), false);
        const QImage img = cv.image();
        int black = 0;
        while (black < length && (img.pixel(length - 1 - black, 0) & 0xFFFFFF) == 0) ++black;
        EXPECT_EQ(black, 2 * band) << length << ": colour 2 in the first two bands";
        EXPECT_NE(img.pixel(0, 0) & 0xFFFFFF, kPaper) << length << ": filled to the left edge";
        // Length 10 is left out: with bands of 3 pixels it has room for about four steps, too
        // coarse to promise a first band close to colour 1.
        if (length >= 300) {
            EXPECT_GE(qRed(img.pixel(0, 0)), 250) << length << ": near colour 1 at the left";
        }
    }
    // Vertical, colour 2 at the bottom.
    Canvas v(4, 30);
    RECT r{0, 0, 4, 30};
    GradientFillRect(v.dc, r, rgb(255, 0, 0), rgb(0, 0, 255), true);
    EXPECT_EQ(v.at(0, 29), 0x0000FFu);
    EXPECT_GT(qRed(v.at(0, 0)), 200);
    // Nothing to fill: nothing drawn, nothing divided by zero.
    Canvas empty(10, 10);
    // One rectangle has zero width and the other has its right edge left of its left edge; both
    // must leave the paper untouched.
    for (RECT none : {RECT{2, 2, 2, 8}, RECT{5, 2, 3, 8}}) {
        GradientFillRect(empty.dc, none, rgb(255, 0, 0), rgb(0, 0, 255), false);
        EXPECT_EQ(inked(empty.image()), QRect());
    }
}

TEST(Drawing, TilesAnchoredToTheDestinationsOrigin) {
    // A 16 x 16 source whose every pixel tells its own position.
    QImage src(16, 16, QImage::Format_RGB32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) src.setPixel(x, y, qRgb(x * 10, y * 10, 77));
    const HDC srcDC = CreateCompatibleDC(0);
    const HBITMAP srcBmp = CreateBitmapFromImage(src);
    const HGDIOBJ old = SelectObject(srcDC, srcBmp);
    Canvas cv(60, 40);
    // The pattern's phase comes from the canvas origin, not from the filled rectangle, so
    // neighbouring fills join without a seam. The last argument shifts it vertically: pixel (5,
    // 20) reads source x = 5 % 16 = 5 and y = (20 + 4) % 16 = 8.
    TileArea(cv.dc, 5, 20, 40, 10, srcDC, 16, 16, 4);
    EXPECT_EQ(cv.at(5, 20), src.pixel(5, 8) & 0xFFFFFF) << "the first blit starts at source (5, 8)";
    const QImage out = cv.image();
    // The area crosses tile joins at x = 16 and 32 and at y = 28, so wrapping is checked both
    // ways. ASSERT stops at the first wrong pixel instead of reporting up to 400.
    for (int y = 20; y < 30; ++y)
        for (int x = 5; x < 45; ++x)
            ASSERT_EQ(out.pixel(x, y), src.pixel(x % 16, (y + 4) % 16)) << x << "," << y;
    EXPECT_EQ(inked(out), QRect(5, 20, 40, 10));
    // A zero width and a negative height must draw nothing, so the inked area stays that of the
    // first call.
    TileArea(cv.dc, 0, 0, 0, 5, srcDC, 16, 16, 0);
    TileArea(cv.dc, 0, 0, 5, -1, srcDC, 16, 16, 0);
    EXPECT_EQ(inked(cv.image()), QRect(5, 20, 40, 10));
    // The old bitmap goes back first, because GDI does not delete a bitmap that is still selected
    // into a DC.
    SelectObject(srcDC, old);
    DeleteObject(srcBmp);
    DeleteDC(srcDC);
}

TEST(Drawing, IconsFromHandlesAndFromTheControl) {
    // Only the inner 4 x 4 pixels are opaque. Drawn at (3, 4), the ink must therefore start at (4,
    // 5), one pixel in from the icon's corner.
    QImage pic(6, 6, QImage::Format_ARGB32);
    pic.fill(Qt::transparent);
    for (int y = 1; y < 5; ++y)
        for (int x = 1; x < 5; ++x) pic.setPixel(x, y, qRgb(200, 30, 30));
    MSComctlLib::ImageList control;
    control.setBackColor(Ui::RGB(255, 0, 255));
    control.Add(pic);
    const ObjectId id = IdOf(&control);

    struct Case { const char* what; ObjectId control; HIMAGELIST handle; };
    // The same picture is reached in two ways, by image list handle with no control and by control
    // identity with no handle, and both must draw alike.
    for (const Case& c : {Case{"handle", 0, control.hImageList()}, Case{"control", id, 0}}) {
        Canvas normal(20, 20);
        ImageListDrawIcon(c.control, normal.dc, c.handle, 0, 3, 4);
        EXPECT_EQ(inked(normal.image()), QRect(4, 5, 4, 4)) << c.what;
        EXPECT_EQ(normal.at(4, 5), 0xC81E1Eu) << c.what;

        Canvas shadow(20, 20);
        ImageListDrawIconDisabled(c.control, shadow.dc, c.handle, 0, 3, 4, 6, true);
        EXPECT_EQ(inked(shadow.image()), QRect(4, 5, 4, 4)) << c.what;
        EXPECT_EQ(shadow.at(5, 6), sys(Ui::vbButtonShadow)) << c.what;

        Canvas disabled(20, 20);
        // The emboss is a shadow copy at (4, 5) with a highlight copy one pixel further, so the
        // ink grows from 4 x 4 to 5 x 5. Pixel (4, 5) belongs to the shadow alone and (8, 9) to
        // the highlight alone.
        ImageListDrawIconDisabled(c.control, disabled.dc, c.handle, 0, 3, 4, 6, false);
        EXPECT_EQ(inked(disabled.image()), QRect(4, 5, 5, 5)) << c.what << ": embossed one pixel down and right";
        EXPECT_EQ(disabled.at(4, 5), sys(Ui::vbButtonShadow)) << c.what;
        EXPECT_EQ(disabled.at(8, 9), sys(Ui::vb3DHighlight)) << c.what;

        Canvas missing(20, 20);
        // The list holds one picture, index 0, so index 5 is out of range for both drawing calls.
        ImageListDrawIcon(c.control, missing.dc, c.handle, 5, 0, 0);
        ImageListDrawIconDisabled(c.control, missing.dc, c.handle, 5, 0, 0, 6, false);
        EXPECT_EQ(inked(missing.image()), QRect()) << c.what << ": no such picture, nothing drawn";
    }
}
