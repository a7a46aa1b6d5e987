// Placing top-level windows: the frame (title bar and borders, as the window system draws them or
// as the style estimates them before) lies inside the screen's available area wherever the window
// is asked to stand; centring centres the frame; a frameless window has no frame to allow for.
#include "Placement.h"
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

QRect area() { return QGuiApplication::primaryScreen()->availableGeometry(); }

// The window's frame as placed: the real one once framed, else the client area with the margins
// the placement allowed for.
QRect frameOf(const QWidget& w) { return w.geometry().marginsAdded(Ui::FrameMargins(w)); }

} // namespace

TEST(Placement, TheFrameStaysInsideTheAvailableArea) {
    const QRect a = area();
    struct Case { QPoint asked; QSize size; QPoint frameAt; } cases[] = {
        {a.topLeft(), {300, 200}, a.topLeft()},                                  // the help window's corner
        {a.topLeft() + QPoint(40, 30), {300, 200}, a.topLeft() + QPoint(40, 30)},
        {QPoint(a.right() - 100, a.top() - 50), {300, 200}, {}},                // past the top right
        {QPoint(a.left() - 500, a.bottom() - 10), {300, 200}, {}},              // past the bottom left
        {a.topLeft() + QPoint(10, 10), a.size() + QSize(200, 200), a.topLeft()}, // larger than the area
    };
    for (const Case& c : cases) {
        QWidget w;
        w.resize(c.size);
        Ui::PlaceOnScreen(w, c.asked);
        const QRect frame = frameOf(w);
        const QMargins m = Ui::FrameMargins(w);
        EXPECT_GT(m.top(), m.left()) << "a title bar is allowed for";
        EXPECT_EQ(w.size(), c.size) << "placing never resizes";
        if (c.size.width() <= a.width()) EXPECT_TRUE(a.contains(frame)) << c.asked.x() << "," << c.asked.y();
        else EXPECT_EQ(frame.topLeft(), a.topLeft());
        if (!c.frameAt.isNull()) EXPECT_EQ(frame.topLeft(), c.frameAt) << c.asked.x() << "," << c.asked.y();
        // Shown, it stays where it was put.
        w.show();
        QCoreApplication::processEvents();
        if (c.size.width() <= a.width()) EXPECT_TRUE(a.contains(frameOf(w)));
    }
}

TEST(Placement, CentringCentresTheFrameAndAFramelessWindowHasNone) {
    const QRect a = area();
    QWidget w;
    w.resize(320, 180);
    Ui::CentreOnScreen(w);
    const QRect frame = frameOf(w);
    EXPECT_LE(std::abs(frame.center().x() - a.center().x()), 1);
    EXPECT_LE(std::abs(frame.center().y() - a.center().y()), 1);

    QWidget bare(nullptr, Qt::Window | Qt::FramelessWindowHint);
    bare.resize(320, 180);
    EXPECT_EQ(Ui::FrameMargins(bare), QMargins());
    Ui::PlaceOnScreen(bare, a.topLeft() - QPoint(20, 20));
    EXPECT_EQ(bare.geometry().topLeft(), a.topLeft());
}
