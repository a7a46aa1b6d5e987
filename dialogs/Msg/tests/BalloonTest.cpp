// The timed balloon: its geometry functions as tables, then balloons shown offscreen (screen
// 800 x 600 unless the platform says otherwise): pointer, icons, growth, closing, two at once,
// and the errors raised before anything shows.
#include "BalloonGeometry.h"
#include "IconStrip.h"
#include "ScriptedServices.h"
#include "TestSupport.h"
#include "Win32.h"
#include "WindowScript.h"
#include "cl_msg.h"
#include "msgFrm.h"
#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

using namespace vex_msg;
using TestSupport::visibleWindows;

namespace {

// The cast is unchecked, so it relies on the name given to visibleWindows matching msgFrm objects
// alone. The list is a snapshot of raw pointers: a balloon that closes may be deleted, so call
// this again after closing one.
QList<msgFrm*> balloons() {
    QList<msgFrm*> out;
    for (QWidget* w : visibleWindows("msgFrm")) out << static_cast<msgFrm*>(w);
    return out;
}

// Works on the snapshot from balloons(), so windows leaving the screen do not disturb the loop.
// The wait runs the event loop until none is visible; without it a later balloons().last() could
// pick up a leftover.
void closeAll() {
    for (msgFrm* b : balloons()) b->close();
    QTRY_VERIFY(balloons().isEmpty());
}

// Both sides are brought to RGB32 first, so a difference in pixel format or alpha alone does not
// make equal pictures compare unequal.
bool sameImage(const QPixmap& a, const QPixmap& b) {
    return a.toImage().convertToFormat(QImage::Format_RGB32) == b.toImage().convertToFormat(QImage::Format_RGB32);
}

// A window without a parent, shown at once, so that it has a real handle and screen rectangle to
// point at. It goes away at the end of the test's scope.
struct Target : QWidget {
    Target(QPoint at, QSize size) {
        setGeometry(QRect(at, size));
        show();
    }
};

} // namespace

TEST(BalloonGeometry, PointerStylePerQuadrant) {
    const QSize screen(800, 600), client(359, 200);
    // The pointer tip sits 42 pixels in from one side of the balloon. In the left half the left
    // edge is x - 42, as 100 - 42 = 58; in the right half the right edge is x + 42, so the left
    // one is 700 + 42 - 359 = 383. In the lower half the balloon ends at y: 500 - 200 = 300.
    struct Case { double x, y; int style; QPoint topLeft; } cases[] = {
        {100, 100, 4, {58, 100}},           // top left
        {700, 100, 2, {700 + 42 - 359, 100}},
        {700, 500, 1, {700 + 42 - 359, 300}},
        {100, 500, 3, {58, 300}},
        {400, 300, 4, {358, 300}},          // the exact centre counts as top left
        {401, 300, 2, {401 + 42 - 359, 300}},
        {400, 301, 3, {358, 101}},
    };
    for (const Case& c : cases) {
        const auto p = Balloon::placeFor(c.x, c.y, screen, client);
        EXPECT_EQ(p.style, c.style) << c.x << "," << c.y;
        EXPECT_EQ(p.topLeft, c.topLeft) << c.x << "," << c.y;
    }
}

TEST(BalloonGeometry, RegionsAndPointers) {
    const QSize c(359, 200);
    // The body is 14 pixels narrower and 52 lower than the window. It covers rows 20 to 167, which
    // leaves room for a pointer above or below it and for the shadow at the right.
    EXPECT_EQ(Balloon::bodyRegion(c).boundingRect(), QRect(0, 20, 345, 148));
    EXPECT_FALSE(Balloon::bodyRegion(c).contains(QPoint(0, 20)));   // rounded corner
    EXPECT_TRUE(Balloon::bodyRegion(c).contains(QPoint(10, 30)));
    EXPECT_EQ(Balloon::shadowRegion(c).boundingRect(), QRect(11, 29, 343, 148));
    EXPECT_EQ(Balloon::pointerOuter(4, c), QPolygon({QPoint(40, 20), QPoint(60, 20), QPoint(40, 0)}));
    // The base lies on row 166, inside the body's last row 167, so a lower pointer joins the body
    // without a gap.
    EXPECT_EQ(Balloon::pointerOuter(1, c), QPolygon({QPoint(298, 166), QPoint(323, 166), QPoint(323, 191)}));
    EXPECT_EQ(Balloon::pointerInner(3, c), QPolygon({QPoint(42, 165), QPoint(66, 165), QPoint(42, 189)}));
    // Styles run from 1 to 4; the values on either side give an empty polygon, not an error.
    EXPECT_TRUE(Balloon::pointerOuter(0, c).isEmpty());
    EXPECT_TRUE(Balloon::pointerOuter(5, c).isEmpty());
}

TEST(BalloonGeometry, ShadeColorMixesAndOverflows) {
    // The results fit a weight of (level + extra) / 256 for the first colour, cut to a whole
    // number: 200 * 30 / 256 = 23.4 gives 23. The second colour takes the rest: 100 * 100 / 256 +
    // 200 * 156 / 256 = 160.9 gives 160.
    struct Case { Ui::OleColor c1, c2; int level, extra; Ui::OleColor out; } cases[] = {
        {0xFFFFFF, 0, 128, 0, 0x7F7F7F},
        {Ui::RGB(200, 100, 50), 0, 20, 10, Ui::RGB(23, 11, 5)},
        {Ui::RGB(100, 100, 100), Ui::RGB(200, 0, 0), 100, 0, Ui::RGB(160, 39, 39)},
        {Ui::RGB(255, 255, 255), 0, 180, 75, Ui::RGB(254, 254, 254)},
        {Ui::RGB(255, 255, 255), 0, 20, -20, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Balloon::ShadeColor(c.c1, c.c2, c.level, c.extra), c.out) << c.level << "+" << c.extra;
    // Level plus extra has to stay within 0 to 255. 180 + 76 = 256 and 20 - 21 = -1 raise error 6
    // (overflow), while 180 + 75 and 20 - 20 in the table above are the last sums that pass.
    EXPECT_VB_ERROR(Balloon::ShadeColor(0, 0, 180, 76), 6);
    EXPECT_VB_ERROR(Balloon::ShadeColor(0, 0, 20, -21), 6);
    EXPECT_VB_ERROR(Balloon::ShadeColor(0, 0, 257, 0), 6);
    // Levels go from 180 down to 20 and are held at both ends. These two limits are what restrict
    // the extra intensity to -20 up to 75.
    EXPECT_EQ(Balloon::shadowLevel(17), 20);
    EXPECT_EQ(Balloon::shadowLevel(16), 20);
    EXPECT_EQ(Balloon::shadowLevel(1), 180);
    EXPECT_EQ(Balloon::shadowLevel(0), 180);
}

TEST(BalloonGeometry, IconsAndTiles) {
    for (int icon : {0, 8, -1, 100}) EXPECT_EQ(Balloon::styleForIcon(icon), 0) << icon;
    for (int icon = 1; icon <= 7; ++icon) EXPECT_EQ(Balloon::styleForIcon(icon), 16 * icon);
    const int tiles[8] = {0, 1, 4, 2, 3, 5, 6, 7};
    // The low bits, here 3, must not affect the choice. Icons 2, 3 and 4 are stored in another
    // order in the strip: 16 * 4 | 3 = 67 gives tile 3.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Balloon::tileForFlags(16 * i | 3), tiles[i]) << i;
    EXPECT_EQ(iconStrip().size(), QSize(192, 16));
    // The key colour shows the back colour.
    const QImage t = stripTile(3, Ui::RGB(1, 2, 3)).toImage();
    EXPECT_EQ(t.size(), QSize(16, 16));
    EXPECT_EQ(t.pixel(0, 15) & 0xFFFFFF, 0x010203u);
}

TEST(Balloon, PointsAtTheControlAndShowsItsTexts) {
    Ui::ScriptedServices services;
    Target target(QPoint(100, 80), QSize(120, 24));
    cl_msg m;
    m.vex_balao("Atenção", "Preencha o campo.", &target, 4);
    const auto shown = balloons();
    ASSERT_EQ(shown.size(), 1);
    msgFrm* b = shown[0];
    EXPECT_EQ(b->aTitle->text(), "Atenção");
    EXPECT_EQ(b->aMsg->text(), "Preencha o campo.");
    EXPECT_EQ(b->pointerStyle(), 4);
    const QRect r = Win32::GetWindowRect(Win32::HandleOf(&target));
    // The tip points at the middle of the control, 120 / 2 = 60 pixels in. QRect::bottom() is the
    // last row inside the rectangle, so + 1 is the first row below the control.
    EXPECT_EQ(b->pos(), QPoint(r.left() + 60 - 42, r.bottom() + 1));
    EXPECT_EQ(b->tileOf(b->aPic), 3);
    EXPECT_TRUE(sameImage(b->aPic->pixmap(), stripTile(3, Balloon::DefaultColor)));
    EXPECT_EQ(b->tileOf(b->command1), 9);
    EXPECT_EQ(b->BalloonColor, Balloon::DefaultColor);
    EXPECT_TRUE(b->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(b->Timer1->interval(), 10000);
    EXPECT_TRUE(b->Timer1->isActive());
    // The outline: body, shadow and the pointer at the top left.
    EXPECT_TRUE(b->mask().contains(QPoint(42, 18)));
    // Row 5 is above the body, which starts at row 20, and x = 200 is well to the right of the
    // pointer, which spans 40 to 60.
    EXPECT_FALSE(b->mask().contains(QPoint(200, 5)));
    EXPECT_EQ(b->surface().pixelColor(100, 100), Ui::toQColor(Balloon::DefaultColor));
    closeAll();
}

TEST(Balloon, IconChoices) {
    Ui::ScriptedServices services;
    Target target(QPoint(500, 400), QSize(90, 20));
    struct Case { int icon, tile; } cases[] = {{2, 4}, {4, 3}, {1, 1}, {7, 7}, {0, 0}, {8, 0}, {-1, 0}};
    for (const Case& c : cases) {
        // The cl_msg is a temporary, gone at the end of this statement; the balloon has to outlive
        // it.
        cl_msg().vex_balao("T", "M", &target, c.icon);
        msgFrm* b = balloons().last();
        EXPECT_EQ(b->tileOf(b->aPic), c.tile) << c.icon;
        EXPECT_EQ(b->pointerStyle(), 1) << c.icon;   // bottom right of the screen
        if (c.tile == 0) {
            EXPECT_TRUE(b->aPic->isHidden());
            EXPECT_EQ(b->aTitle->x(), b->aMsg->x()) << c.icon;
        }
        closeAll();
    }
}

TEST(Balloon, LongTextGrowsTallerNeverWider) {
    Ui::ScriptedServices services;
    Target target(QPoint(100, 80), QSize(120, 24));
    cl_msg().vex_balao("T", "Curto.", &target, 0);
    cl_msg().vex_balao("T", QString("Uma mensagem bastante comprida que ocupa várias linhas. ").repeated(8), &target, 0);
    auto shown = balloons();
    ASSERT_EQ(shown.size(), 2);   // two at once, each with its timer
    // The order of the visible windows is not relied on: the short balloon is put first by its
    // text.
    if (shown[0]->aMsg->text() != "Curto.") std::swap(shown[0], shown[1]);
    EXPECT_EQ(shown[0]->width(), shown[1]->width());
    EXPECT_EQ(shown[0]->width(), 359);
    EXPECT_GT(shown[1]->height(), shown[0]->height() + 50);
    // The message's bottom edge is mapped to window coordinates before the two are compared.
    EXPECT_GE(shown[1]->F1[2]->geometry().bottom(), shown[1]->aMsg->mapTo(shown[1], QPoint(0, shown[1]->aMsg->height())).y());
    EXPECT_TRUE(shown[0]->Timer1->isActive());
    EXPECT_TRUE(shown[1]->Timer1->isActive());
    closeAll();
}

TEST(Balloon, ClosesByItsTimerOrItsButton) {
    Ui::ScriptedServices services;
    Target target(QPoint(100, 80), QSize(120, 24));
    cl_msg().vex_balao("T", "M", &target, 1);
    // QPointer turns null when the object is deleted, so the waits below prove that closing also
    // frees the balloon, not just hides it.
    QPointer<msgFrm> b = balloons().last();
    b->Timer1->start(1);   // the 10 seconds, shortened
    QTRY_VERIFY(b.isNull());

    cl_msg().vex_balao("T", "M", &target, 1);
    b = balloons().last();
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(b->command1, &enter);
    EXPECT_EQ(b->tileOf(b->command1), 10);
    QTest::mouseMove(b->F1[2], QPoint(5, 5));
    // Sent directly as well, so that the return from the hover tile 10 to the resting tile 9 does
    // not depend on the platform delivering the simulated move.
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(b->F1[2], &move);
    EXPECT_EQ(b->tileOf(b->command1), 9);
    QTest::mousePress(b->command1, Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
    // Pressing only changes the picture to tile 11; the balloon is still there and goes after the
    // release.
    EXPECT_EQ(b->tileOf(b->command1), 11);
    QTest::mouseRelease(b->command1, Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
    QTRY_VERIFY(b.isNull());
}

TEST(Balloon, PointAtZeroUsesTheCursor) {
    Ui::ScriptedServices services;
    QCursor::setPos(700, 100);
    if (QCursor::pos() != QPoint(700, 100)) GTEST_SKIP() << "the platform does not move the cursor";
    msgFrm* b = new msgFrm;
    // With no window to point at, the tip goes to the cursor itself: the 500 does not shift it
    // from x = 700.
    b->MsgAuto_box("M", 0, "T", 10, false, Balloon::DefaultColor, 0, 500);
    EXPECT_EQ(b->pointerStyle(), 2);
    EXPECT_EQ(b->pos(), QPoint(700 + 42 - b->width(), 100));
    closeAll();
}

TEST(Balloon, BadArgumentsShowNothing) {
    Ui::ScriptedServices services;
    QObject plain;
    EXPECT_VB_ERROR(cl_msg().vex_balao("T", "M", &plain, 1), 438);
    EXPECT_VB_ERROR(cl_msg().vex_balao("T", "M", nullptr, 1), 438);
    plain.setProperty("HWND", 0);
    EXPECT_VB_ERROR(cl_msg().vex_balao("T", "M", &plain, 1), 438);   // no Width
    EXPECT_TRUE(balloons().isEmpty());

    // 33 seconds are 33000 milliseconds, beyond the 16-bit limit of 32767, hence error 6; 32
    // seconds still fit. A negative time gives 380 instead. The intensities 76 and -21 are one
    // step past the limits of ShadeColor.
    struct Case { int nTime, intensity; long error; } cases[] = {{33, 0, 6}, {10, 76, 6}, {10, -21, 6}, {-1, 0, 380}};
    for (const Case& c : cases) {
        auto* b = new msgFrm;
        EXPECT_VB_ERROR(b->MsgAuto_box("M", 0, "T", c.nTime, true, Balloon::DefaultColor, 0, 0, c.intensity), c.error);
        EXPECT_FALSE(b->isVisible());
        // A balloon that failed before showing never gets to close itself, so the test deletes it.
        delete b;
    }
    auto* ok = new msgFrm;
    ok->MsgAuto_box("M", 0, "T", 32, true, Balloon::DefaultColor, 0, 0, 75);
    EXPECT_TRUE(ok->isVisible());
    EXPECT_EQ(ok->tagText, "75");
    closeAll();
}

TEST(Balloon, ObjectWithHandleAndWidthProperties) {
    Ui::ScriptedServices services;
    Target target(QPoint(100, 80), QSize(200, 24));
    QObject control;
    control.setProperty("HWND", Win32::HandleOf(&target));
    control.setProperty("Width", 1500);   // twips: 100 pixels, so the middle is 50 pixels in
    cl_msg().vex_balao("T", "M", &control, 0);
    msgFrm* b = balloons().last();
    const QRect r = Win32::GetWindowRect(Win32::HandleOf(&target));
    // The Width property decides the middle, not the real window: half of the 200-pixel target
    // would have put the tip 100 pixels in.
    EXPECT_EQ(b->pos(), QPoint(r.left() + 50 - 42, r.bottom() + 1));
    closeAll();
}
