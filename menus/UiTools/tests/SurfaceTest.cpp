// Off-screen surfaces (the DIB's rows, fading and lightening, the growing memory DC, the dotted
// brush), the mouse's event coordinates and clicks, and the non-client fonts.
#include "OleColor.h"
#include "TestSupport.h"
#include "mDeclares.h"
#include "pcDibSection.h"
#include "pcMouse.h"
#include "pcNCMetrics.h"
#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <gtest/gtest.h>

using namespace Quarnel_UITools;
using namespace Win32;

// Each row holds three bytes per pixel, rounded up to a multiple of four. A width of 3 needs 9
// bytes and gets 12, while a width of 4 needs exactly 12 and gets no filler.
TEST(DibSection, RowsAndTheirLength) {
    for (const auto& [width, bytes] : {std::pair{1, 4}, std::pair{2, 8}, std::pair{3, 12}, std::pair{4, 12}, std::pair{5, 16}}) {
        pcDibSection dib;
        ASSERT_TRUE(dib.Create(width, 2));
        EXPECT_EQ(dib.BytesPerScanLine(), bytes) << width;
        BITMAP bm;
        GetObject(dib.hDib(), bm);
        EXPECT_EQ(bm.bmWidthBytes, bytes) << width;
    }
    pcDibSection dib;
    // A zero width is refused, and the refused section has neither a DC nor a bits pointer, so
    // callers can test either one.
    EXPECT_FALSE(dib.Create(0, 3));
    EXPECT_EQ(dib.hdc(), 0);
    EXPECT_EQ(dib.DIBSectionBitsPtr(), nullptr);
}

TEST(DibSection, FadeAndLightenWorkOnEveryPixelAndLeaveTheFiller) {
    pcDibSection dib;
    ASSERT_TRUE(dib.Create(3, 2));
    uchar* bits = dib.DIBSectionBitsPtr();
    const int stride = dib.BytesPerScanLine();
    const auto fill = [&](QRgb c) {
        // Every byte starts as 0xEE and only the pixels are then written. With a stride of 12 and
        // 9 pixel bytes, bytes 9 to 11 of each row keep the marker and show whether an operation
        // strays into the filler.
        memset(bits, 0xEE, size_t(stride * 2));
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                bits[y * stride + x * 3] = uchar(qBlue(c));
                bits[y * stride + x * 3 + 1] = uchar(qGreen(c));
                bits[y * stride + x * 3 + 2] = uchar(qRed(c));
            }
    };
    // The index counts three-byte steps from the start of the buffer and takes no account of the
    // filler. With this stride 0 to 2 are the first row, 3 is its filler and 4 is the first pixel
    // of the second row.
    const auto pixel = [&](int i) { return qRgb(bits[i * 3 + 2], bits[i * 3 + 1], bits[i * 3]); };

    fill(qRgb(200, 100, 50));
    dib.Fade(0);
    EXPECT_EQ(pixel(0) & 0xFFFFFF, 0u);
    EXPECT_EQ(bits[9], 0xEE) << "the row's filler is left alone";
    fill(qRgb(200, 100, 50));
    dib.Fade(255);
    EXPECT_EQ(pixel(2) & 0xFFFFFF, 0xC86432u);
    // Fade(255) left the colours unchanged, so this works on 200, 100, 50. Each channel becomes
    // value * 120 / 255 with the fraction dropped: 94.1, 47.06 and 23.5 give 94, 47 and 23.
    dib.Fade(120);
    EXPECT_EQ(pixel(1) & 0xFFFFFF, quint32(qRgb(94, 47, 23)) & 0xFFFFFF);
    fill(qRgb(250, 100, 50));
    // Channels are written in memory order, blue, green, red. Blue becomes 58 and green 117, but
    // red would be 250 * 300 / 255 = 294, which does not fit a byte, so the error leaves red at
    // 250.
    EXPECT_VB_ERROR(dib.Fade(300), VBA::errOverflow);
    EXPECT_EQ(QList<int>({bits[0], bits[1], bits[2]}), QList<int>({58, 117, 250})) << "changed up to the red that overflows";

    fill(qRgb(204, 204, 204));
    dib.Lighten(30);
    EXPECT_EQ(pixel(0) & 0xFFFFFF, 0xFFFFFFu) << "luminance 0.8 x 1.3 caps at white";
    fill(qRgb(255, 0, 0));
    dib.Lighten(30);
    float h, s, l;
    mDeclares::RGBToHLS(qRed(pixel(4)), qGreen(pixel(4)), qBlue(pixel(4)), h, s, l);
    // Pure red has luminance 0.5, and 0.5 x 1.3 is 0.65. The tolerance covers the rounding of the
    // channels to whole bytes. Pixel 4 lies in the second row, so this also shows that the work
    // goes past the first row.
    EXPECT_NEAR(l, 0.65, 0.003);
    EXPECT_EQ(bits[stride - 1], 0xEE);
}

TEST(DibSection, PicturesGoInAndOutTheRightWayUp) {
    pcMemDC src;
    src.setWidth(4);
    src.setHeight(3);
    // These are COLORREF values, with red in the lowest byte, whereas the QImage pixels checked at
    // the end have red in the highest of the three.
    const HBRUSH green = CreateSolidBrush(0x00FF00), red = CreateSolidBrush(0x0000FF);
    FillRect(src.hdc(), {0, 0, 4, 3}, green);
    FillRect(src.hdc(), {0, 0, 4, 1}, red);   // top row red
    pcDibSection dib;
    ASSERT_TRUE(dib.Create(4, 3));
    dib.LoadPictureBlt(src.hdc());
    // The DIB's first row in memory is the picture's bottom row: green.
    EXPECT_EQ(dib.DIBSectionBitsPtr()[1], 255);
    // Two strides lead to the third row in memory, and offset 2 is the red byte of its first
    // pixel.
    EXPECT_EQ(dib.DIBSectionBitsPtr()[2 * dib.BytesPerScanLine() + 2], 255) << "the last row is the red top";
    dib.Fade(255);
    pcMemDC back;
    back.setWidth(6);
    back.setHeight(6);
    dib.PaintPicture(back.hdc(), 1, 2);
    // SelectObject hands back the bitmap it replaces, so selecting a 1 x 1 bitmap is the way to
    // get at the surface that was painted on.
    const QImage out = ImageOfBitmap(SelectObject(back.hdc(), CreateCompatibleBitmap(0, 1, 1)));
    // Painted at (1, 2), the picture has its red top row at y = 2 and green from y = 3. An
    // upside-down copy would swap them.
    EXPECT_EQ(out.pixel(1, 2) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(out.pixel(1, 3) & 0xFFFFFF, 0x00FF00u);
    DeleteObject(green);
    DeleteObject(red);
}

TEST(MemDC, OnlyGrows) {
    pcMemDC m;
    m.setWidth(100);
    m.setWidth(50);
    EXPECT_EQ(m.Width(), 100);
    // Setting only a width leaves the height at 0. The two dimensions grow independently.
    EXPECT_EQ(m.Height(), 0);
    m.setHeight(24);
    EXPECT_EQ(m.Width(), 100);
    EXPECT_EQ(m.Height(), 24);
    QImage pic(120, 10, QImage::Format_RGB32);
    pic.fill(Qt::yellow);
    const HBITMAP bmp = CreateBitmapFromImage(pic);
    // The 120 x 10 picture widens the surface from 100 to 120, but its height of 10 is below the
    // present 24 and so does not shrink it.
    m.CreateFromPicture(bmp);
    EXPECT_EQ(m.Width(), 120);
    EXPECT_EQ(m.Height(), 24);
    DeleteObject(bmp);
}

TEST(DottedBrush, FillsExactlyTheRectangleInTwoColours) {
    pcMemDC m;
    m.setWidth(50);
    m.setHeight(40);
    // As a COLORREF this is red 0x12, green 0x34, blue 0x56, which reads back as 0x123456 in the
    // image.
    const HBRUSH paper = CreateSolidBrush(0x563412);
    FillRect(m.hdc(), {0, 0, 50, 40}, paper);
    DeleteObject(paper);
    pcDottedBrush brush;
    ASSERT_TRUE(brush.Create());
    // Position and size are given, not corners: 30 wide from 10 covers columns 10 to 39, and 5
    // high from 20 covers rows 20 to 24.
    brush.Rectangle(m.hdc(), 10, 20, 30, 5, 1, PATCOPY, true, qint32(Ui::RGB(255, 0, 0)), qint32(Ui::RGB(0, 0, 255)));
    const QImage img = ImageOfBitmap(SelectObject(m.hdc(), CreateCompatibleBitmap(0, 1, 1)));
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50; ++x) {
            const bool inside = x >= 10 && x <= 39 && y >= 20 && y <= 24;
            // The dots alternate by the parity of x + y in surface coordinates. Even sums take the
            // second colour, blue, and odd sums the first, red; (10, 20) is therefore blue.
            const QRgb expected = !inside ? 0x123456 : (x + y) % 2 == 0 ? 0x0000FF : 0xFF0000;
            ASSERT_EQ(img.pixel(x, y) & 0xFFFFFF, expected) << x << "," << y;
        }
}

TEST(DottedBrush, OutlinePutsTheColoursAndBrushBack) {
    pcMemDC m;
    m.setWidth(20);
    m.setHeight(20);
    pcDottedBrush brush;
    brush.Create();
    SetTextColor(m.hdc(), 0x111111);
    SetBkColor(m.hdc(), 0x222222);
    brush.Rectangle(m.hdc(), 2, 2, 10, 10, 1, PATCOPY, false, qint32(Ui::RGB(255, 255, 255)), qint32(Ui::RGB(0, 0, 0)));
    // The setters return the colour they replace, so setting a new one reads what Rectangle left
    // behind.
    EXPECT_EQ(SetTextColor(m.hdc(), 0), 0x111111u);
    EXPECT_EQ(SetBkColor(m.hdc(), 0), 0x222222u);
    const HBRUSH mine = CreateSolidBrush(0);
    EXPECT_NE(SelectObject(m.hdc(), mine), brush.hBrush()) << "the DC's brush was put back";
    // Unlike PATCOPY above, this raster operation is refused with error 5.
    EXPECT_EQ(TestSupport::raised([&] { brush.Rectangle(m.hdc(), 0, 0, 4, 4, 1, 0x005A0049); }).number, 5);
}

TEST(Mouse, EventCoordinatesAndButtons) {
    // A coordinate is scaled as x * 65535 / width and rounded: 512 * 65535 / 1024 = 32767.5 gives
    // 32768.
    EXPECT_EQ(pcMouse::EventCoordinates(512, 384, 1024, 768), QPoint(32768, 32768));
    EXPECT_EQ(pcMouse::EventCoordinates(0, 767, 1024, 768), QPoint(0, 65450));
    // The limit lies in the product, not the result. 32768 * 65535 = 2147450880 still fits a
    // signed 32-bit number, and 32769 * 65535 = 2147516415 does not.
    EXPECT_EQ(pcMouse::EventCoordinates(32768, 0, 1024, 768).x(), 2097120);
    EXPECT_VB_ERROR(pcMouse::EventCoordinates(32769, 0, 1024, 768), VBA::errOverflow);

    QWidget w;
    // The window sits at the screen's origin so that the points used below fall inside it.
    w.setGeometry(0, 0, 200, 100);
    w.show();
    w.activateWindow();
    QList<Qt::MouseButton> pressed;
    struct Spy : QObject {
        QList<Qt::MouseButton>& log;
        explicit Spy(QList<Qt::MouseButton>& l) : log(l) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::MouseButtonPress) log << static_cast<QMouseEvent*>(e)->button();
            // Returning false lets the event go on to the widget; the filter only records it.
            return false;
        }
    } spy(pressed);
    w.installEventFilter(&spy);
    pcMouse mouse;
    mouse.MoveTo(50, 40);
    EXPECT_EQ(QPoint(mouse.x(), mouse.y()), QPoint(50, 40));
    mouse.setX(60);
    EXPECT_EQ(mouse.x(), 60);
    // 1, 2 and 4 select the left, right and middle buttons. 3 is none of these and falls back to
    // the left.
    for (int b : {1, 2, 4, 3}) mouse.Click(b);
    QApplication::processEvents();
    EXPECT_EQ(pressed, (QList<Qt::MouseButton>{Qt::LeftButton, Qt::RightButton, Qt::MiddleButton, Qt::LeftButton}));
}

TEST(NCMetrics, FontsHandlesAndSizes) {
    pcNCMetrics m;
    ASSERT_TRUE(m.GetMetrics());
    EXPECT_GT(m.MenuHeight(), 0);
    EXPECT_GT(m.CaptionHeight(), 0);
    EXPECT_GE(m.BorderWidth(), 1);
    EXPECT_EQ(m.Font(0, MenuFont).family(), QApplication::font("QMenu").family());

    const HFONT first = m.FontHandle(SmallCaptionFont);
    EXPECT_EQ(m.FontHandle(SmallCaptionFont), first) << "cached";
    // Reading the metrics again drops the cached handles, so a caller must not keep a handle
    // across GetMetrics.
    ASSERT_TRUE(m.GetMetrics());
    LOGFONT lf;
    EXPECT_FALSE(GetObject(first, lf)) << "released by GetMetrics";
    EXPECT_NE(m.FontHandle(SmallCaptionFont), first);
    EXPECT_VB_ERROR(m.FontHandle(7), VBA::errSubscriptOutOfRange);

    // Bolding gives 700 for normal and unspecified (0) weights, and takes 700 up to 900, where it
    // stays.
    for (const auto& [weight, expected] : {std::pair{400, 700}, std::pair{700, 900}, std::pair{900, 900}, std::pair{0, 700}}) {
        pcNCMetrics one;
        one.GetMetrics();
        // Description returns a reference into the object's own data, so writing through it sets
        // the weight that BoldenedFontHandle starts from.
        const_cast<LOGFONT&>(one.Description(MenuFont)).lfWeight = weight;
        const HFONT h = one.BoldenedFontHandle(MenuFont);
        ASSERT_TRUE(GetObject(h, lf));
        EXPECT_EQ(lf.lfWeight, expected) << weight;
        DeleteObject(h);
    }
    // An index that names no font still yields a handle, made from a blank description: height 0
    // and weight 700. Like the other boldened handles, it is the caller's to delete.
    const HFONT outside = m.BoldenedFontHandle(0);
    ASSERT_TRUE(GetObject(outside, lf));
    EXPECT_EQ(lf.lfWeight, 700);
    EXPECT_EQ(lf.lfHeight, 0);
    DeleteObject(outside);

    LOGFONT d;
    // A negative height is in pixels: 16 * 72 / 96 = 12 points, which relies on the display
    // reporting 96 dots per inch.
    d.lfHeight = -16;
    d.lfWeight = 700;
    d.lfItalic = 1;
    const HDC display = CreateDC("DISPLAY");
    const QFont f = pcNCMetrics::FontOfDescription(d, GetDeviceCaps(display, LOGPIXELSY));
    DeleteDC(display);
    EXPECT_DOUBLE_EQ(f.pointSizeF(), 12.0);
    EXPECT_TRUE(f.bold());
    EXPECT_TRUE(f.italic());
    d.lfHeight = 9;
    EXPECT_DOUBLE_EQ(pcNCMetrics::FontOfDescription(d, 96).pointSizeF(), 9.0) << "a positive height is taken as it is";
}
