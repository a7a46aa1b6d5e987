/*
 * Checks a control that takes windows over and replaces their button-face pixels with a solid
 * colour, a gradient or picture tiles. A global environment fixes the style and palette before the
 * first test, so face pixels have one exact colour that the helpers can look for. Most tests build
 * a Host, grab a widget before and after the control takes it over, and compare the two images
 * pixel by pixel. The others read window properties, count paints or drive the record table
 * directly. The plain grab has to come first, because it is the reference for which pixels may
 * change.
 */
#include "CSubclass.h"
#include "TestSupport.h"
#include <QApplication>
#include <QCursor>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTabBar>
#include "Variant.h"
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace Win32;
using vex_sstab::CSubclass;
using vex_sstab::SubclassRecords;

namespace {

const QColor kFace(212, 208, 200);

// A flat style: bevels and panels filled with exactly the button-face colour.
class FlatStyle : public ::testing::Environment {
public:
    // The style goes in first because the palette is derived from its standard palette. Only the
    // Button and Window roles are then set to the face colour, so text and bevel shades stay
    // different from it.
    void SetUp() override {
        QApplication::setStyle(QStyleFactory::create("Windows"));
        QPalette pal = QApplication::style()->standardPalette();
        pal.setColor(QPalette::Button, kFace);
        pal.setColor(QPalette::Window, kFace);
        QApplication::setPalette(pal);
    }
};
// Registered during static initialisation, but googletest calls SetUp only from RUN_ALL_TESTS,
// before the first test. It also takes ownership of the object, so nothing here deletes it.
const auto* const flatStyle = ::testing::AddGlobalTestEnvironment(new FlatStyle);

// The fixed 32-bit format lets two shots be compared with == and lets their pixels be compared
// with qRgb values, which have a full alpha byte too.
QImage shot(QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); }

// The top byte is masked off, so only red, green and blue decide.
bool isFace(QRgb px) { return (px & 0xFFFFFF) == (kFace.rgb() & 0xFFFFFF); }

// Every pixel of `plain` in the button-face colour became `background(x, y)`; all others stayed.
void expectFaceReplaced(const QImage& plain, const QImage& painted, const std::function<QRgb(int, int)>& background) {
    // Both images are read at the same coordinates, so a size mismatch has to stop the check here.
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(plain.size(), painted.size());
    int face = 0, other = 0;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x) {
            if (isFace(plain.pixel(x, y))) {
                ++face;
                ASSERT_EQ(painted.pixel(x, y) & 0xFFFFFF, background(x, y) & 0xFFFFFF) << x << "," << y;
            } else {
                ++other;
                ASSERT_EQ(painted.pixel(x, y), plain.pixel(x, y)) << x << "," << y;
            }
        }
    // Without these two counts, an image with no face pixels, or with nothing else, would pass
    // half of the check without testing anything.
    EXPECT_GT(face, 0);
    EXPECT_GT(other, 0);
}

// Counts the paint events a widget gets.
struct PaintCounter : QObject {
    int paints = 0;
    // Returning false lets the event go on to the widget, so counting does not change what is
    // painted.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// The button, the tab widget and the control are children of `window`, which deletes them when the
// Host is destroyed. `window` must stay the first member, because the other initialisers use its
// address.
struct Host {
    QWidget window;
    QPushButton* button = new QPushButton("Confirmar", &window);
    QTabWidget* tabs = new QTabWidget(&window);
    CSubclass* control = new CSubclass(&window);

    Host() {
        window.resize(320, 220);
        button->setGeometry(10, 10, 100, 30);
        tabs->setGeometry(10, 50, 300, 160);
        auto* page = new QWidget;
        new QPushButton("Na página", page);
        tabs->addTab(page, "Geral");
        tabs->addTab(new QWidget, "Outros");
        window.show();
        // EXPECT is used because googletest's ASSERT macros return from the function and so cannot
        // be used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
};

} // namespace

TEST(SubclassRecords, FirstRecordReusedThenGrown) {
    QWidget a, b, c, d;
    const HWND ha = HandleOf(&a), hb = HandleOf(&b), hc = HandleOf(&c), hd = HandleOf(&d);
    int calls = 0;
    // The callback ignores its arguments and counts every call, so `calls` shows how often a
    // message was handed over.
    SubclassRecords recs([&](bool, bool&, LRESULT&, HWND&, UINT&, WPARAM&, LPARAM&) { ++calls; });

    EXPECT_EQ(recs.subclass(ha), 0);
    // The release leaves record 0 free, so the next window reuses it and the vector does not grow.
    // The two windows after that find no free record and are added as 1 and 2, which makes three
    // in all.
    recs.release(ha);
    EXPECT_EQ(recs.find(ha), -1);
    EXPECT_EQ(recs.subclass(hb), 0);
    EXPECT_EQ(recs.subclass(hc), 1);
    EXPECT_EQ(recs.subclass(hd), 2);
    EXPECT_EQ(recs.records().size(), 3u);
    // Record 1 is now free between the used records 0 and 2, so the next window must land in the
    // gap and not at index 3.
    recs.release(hc);
    EXPECT_EQ(recs.subclass(ha), 1);   // the highest free record

    recs.addMessage(hb, 100, MSG_BEFORE);
    // Entering the same message again in the same table must change nothing: the table keeps one
    // entry and one sent message gives one call.
    recs.addMessage(hb, 100, MSG_BEFORE);
    EXPECT_EQ(recs.records()[0].before.size(), 1u);
    SendMessage(hb, 100, 0, 0);
    EXPECT_EQ(calls, 1);
    // With the message in both tables, one send gives two calls, so the count goes from 1 to 3.
    recs.addMessage(hb, 100, MSG_AFTER);
    SendMessage(hb, 100, 0, 0);
    EXPECT_EQ(calls, 3);   // before and after the previous procedure
    // `hc` was released above and its record now belongs to `ha`, so the lookup fails.
    EXPECT_VB_ERROR(recs.addMessage(hc, 100, MSG_BEFORE), 9);

    recs.release(hb);
    EXPECT_TRUE(WindowSubclasses(hb).isEmpty());   // the previous procedure is back
    SendMessage(hb, 100, 0, 0);
    EXPECT_EQ(calls, 3);
}

TEST(CSubclass, WindowPropertiesOfSubClassMe) {
    Host host;
    const HWND h = HandleOf(host.tabs);
    // At 96 dots per inch and 2540 HIMETRIC units per inch, 48 pixels give 48 * 2540 / 96 = 1270
    // and 24 pixels give 635, the sizes expected below.
    auto picture = std::make_shared<const QImage>(QImage(48, 24, QImage::Format_RGB32));
    host.control->SubClassMe(host.tabs, CSubclass::Gradient, picture, Ui::vbHighlight, 1, Ui::RGB(255, 0, 0),
                             Ui::RGB(0, 0, 255));
    struct Expect { const char* name; qint32 value; };
    // Colours are stored with red in the lowest byte, so RGB(255, 0, 0) reads back as 0x0000FF and
    // RGB(0, 0, 255) as 0xFF0000.
    const Expect expected[] = {
        {"ImSubClassed", 1},
        {"MyStyle", 2},
        {"MyGradientDir", 1},
        {"MySolidColor", qint32(Ui::fromQColor(QApplication::palette().color(QPalette::Highlight)))},
        {"MyGradientColor1", 0x0000FF},
        {"MyGradientColor2", 0xFF0000},
        {"MyPicture", IdOf(picture)},
        {"MyPictureWidth", 1270},   // HIMETRIC
        {"MyPictureHeight", 635},
    };
    for (const Expect& e : expected) EXPECT_EQ(GetProp(h, e.name), e.value) << e.name;

    // Colours of 0 are not stored: the earlier ones stay.
    host.control->SubClassMe(h, CSubclass::Solid);
    // Style and direction are written even when they are 0, unlike the colours, so both drop back
    // from the values of the first call.
    EXPECT_EQ(GetProp(h, "MyStyle"), 0);
    EXPECT_EQ(GetProp(h, "MyGradientDir"), 0);
    EXPECT_EQ(GetProp(h, "MyGradientColor1"), 0x0000FF);
    EXPECT_EQ(host.control->records().records().size(), 1u);   // the second call replaced the first

    host.control->Subclass_StopAll();
    // Stopping clears the mark that the window is taken over, but the colour and picture-size
    // properties stay on the window.
    EXPECT_EQ(GetProp(h, "ImSubClassed"), 0);
    EXPECT_EQ(GetProp(h, "MyGradientColor1"), 0x0000FF);
    EXPECT_EQ(GetProp(h, "MyPictureWidth"), 1270);
    EXPECT_TRUE(WindowSubclasses(h).isEmpty());
}

TEST(CSubclass, OnlyButtonFacePixelsAreReplaced) {
    Host host;
    // Both reference shots are taken before the control touches either window.
    const QImage plainButton = shot(host.button);
    const QImage plainTabs = shot(host.tabs);
    host.control->SubClassMe(host.button, CSubclass::Solid, nullptr, Ui::RGB(0, 128, 0));
    host.control->SubClassMe(host.tabs, CSubclass::Solid, nullptr, Ui::RGB(200, 0, 0));
    expectFaceReplaced(plainButton, shot(host.button), [](int, int) { return qRgb(0, 128, 0); });

    // The tab widget: its panel and its tab bar; the host's button on the page keeps its face.
    const QImage tabs = shot(host.tabs);
    // The button on the page is a window of its own and was not taken over. Its rectangle is
    // mapped into the tab widget's coordinates, because those are the coordinates of the shot.
    QPushButton* onPage = host.tabs->widget(0)->findChild<QPushButton*>();
    const QRect pageButton(onPage->mapTo(host.tabs, QPoint()), onPage->size());
    const QRect bar(host.tabs->tabBar()->geometry());
    int barReplaced = 0;
    for (int y = 0; y < tabs.height(); ++y)
        for (int x = 0; x < tabs.width(); ++x) {
            if (pageButton.contains(x, y)) {
                ASSERT_EQ(tabs.pixel(x, y), plainTabs.pixel(x, y));
            } else if (isFace(plainTabs.pixel(x, y))) {
                ASSERT_EQ(tabs.pixel(x, y), qRgb(200, 0, 0)) << x << "," << y;
                // Tab-bar pixels are counted apart from the rest, since a repainted panel alone
                // would otherwise be enough to pass. The bar is a child widget, yet only the tab
                // widget was given to the control.
                if (bar.contains(x, y)) ++barReplaced;
            } else {
                ASSERT_EQ(tabs.pixel(x, y), plainTabs.pixel(x, y)) << x << "," << y;
            }
        }
    EXPECT_GT(barReplaced, 0);

    // After Subclass_StopAll both paint as before.
    host.control->Subclass_StopAll();
    EXPECT_EQ(shot(host.button), plainButton);
    EXPECT_EQ(shot(host.tabs), plainTabs);
}

TEST(CSubclass, GradientFirstAndLastLinesExact) {
    // A bare widget that fills its own background shows nothing but face colour, so every pixel of
    // the shot belongs to the gradient.
    QWidget panel;   // all button face
    panel.setAutoFillBackground(true);
    panel.resize(200, 40);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    CSubclass control;
    const Ui::OleColor c1 = Ui::RGB(10, 200, 30), c2 = Ui::RGB(250, 0, 131);
    const auto expectedLine = [&](int i, int n) {
        const float r = float(double(250 - 10) / n), g = float(double(0 - 200) / n), b = float(double(131 - 30) / n);
        return qRgb(int(VBA::RoundHalfEven(double(r) * i + 10)), int(VBA::RoundHalfEven(double(g) * i + 200)),
                    int(VBA::RoundHalfEven(double(b) * i + 30)));
    };

    control.SubClassMe(&panel, CSubclass::Gradient, nullptr, 0, 1, c1, c2);   // horizontal
    QImage img = shot(&panel);
    // In this direction the lines are columns: the colour depends on x alone, so every row must
    // show the same three values.
    for (int y = 0; y < 40; ++y) {
        ASSERT_EQ(img.pixel(0, y), qRgb(10, 200, 30));
        ASSERT_EQ(img.pixel(199, y), expectedLine(199, 200));
        ASSERT_EQ(img.pixel(100, y), expectedLine(100, 200));
    }
    EXPECT_NE(expectedLine(199, 200), qRgb(250, 0, 131));   // one step short of the second colour

    // The same window is taken over again with the other direction. The lines are now rows and n
    // is the height: red has a step of 240 / 40 = 6, so row 39 is 244.
    control.SubClassMe(&panel, CSubclass::Gradient, nullptr, 0, 0, c1, c2);   // vertical
    img = shot(&panel);
    for (int x = 0; x < 200; ++x) {
        ASSERT_EQ(img.pixel(x, 0), qRgb(10, 200, 30));
        ASSERT_EQ(img.pixel(x, 39), expectedLine(39, 40));
    }
}

TEST(CSubclass, DrawGradientOnADc) {
    CSubclass control;
    QImage img(200, 3, QImage::Format_RGB32);
    img.fill(Qt::white);
    // The first colour passed is the one drawn at x = 0, so `end` shows at the left edge and the
    // steps run towards `start`.
    Ui::OleColor end = Ui::vbButtonFace, start = Ui::RGB(0, 0, 0);
    {
        // The painter and the device context live in this inner block, so that painting has
        // finished before the pixels are read.
        QPainter p(&img);
        ScopedDC dc(p);
        control.DrawGradient(end, start, 0, 0, 200, 3, dc, true);
    }
    EXPECT_EQ(end, Ui::RGB(212, 208, 200));   // converted and written back
    EXPECT_EQ(img.pixel(0, 0), kFace.rgb());
    EXPECT_EQ(img.pixel(0, 2), kFace.rgb());
    // Red falls from 212 to 0 over 200 columns, a step of -1.06. Column 199 is 212 - 210.94 =
    // 1.06, rounded to 1, one step short of black.
    const float step = float(-212.0 / 200);
    EXPECT_EQ(qRed(img.pixel(199, 1)), int(VBA::RoundHalfEven(double(step) * 199 + 212)));

    // The colours have to be variables, since DrawGradient writes the converted values back into
    // them.
    Ui::OleColor a = 1, b = 2;
    QPainter p(&img);
    // The extent along the gradient is the divisor of the step, so a width of 0 fails in the
    // horizontal direction and a height of 0 in the vertical one.
    EXPECT_VB_ERROR(control.DrawGradient(a, b, 0, 0, 0, 10, p, true), VBA::errDivisionByZero);
    EXPECT_VB_ERROR(control.DrawGradient(a, b, 0, 0, 10, 0, p, false), VBA::errDivisionByZero);
}

TEST(CSubclass, PictureTilesAndColourZero) {
    Host host;
    // Four different colours make a shifted, mirrored or transposed tile show up as a wrong pixel.
    QImage tile(2, 2, QImage::Format_RGB32);
    tile.setPixel(0, 0, qRgb(255, 0, 0));
    tile.setPixel(1, 0, qRgb(0, 255, 0));
    tile.setPixel(0, 1, qRgb(0, 0, 255));
    tile.setPixel(1, 1, qRgb(255, 255, 0));
    auto picture = std::make_shared<const QImage>(tile);
    const QImage plain = shot(host.button);
    host.control->SubClassMe(host.button, CSubclass::PictureTiles, picture);
    // Tiling starts at the widget's top left corner and repeats by remainder: pixel (5, 2) takes
    // tile pixel (1, 0), which is green.
    expectFaceReplaced(plain, shot(host.button), [&](int x, int y) { return tile.pixel(x % 2, y % 2); });

    // A window never given a solid colour paints black in the solid style.
    host.control->SubClassMe(host.button, CSubclass::Solid);
    expectFaceReplaced(plain, shot(host.button), [](int, int) { return qRgb(0, 0, 0); });
}

TEST(CSubclass, HoverRepaintsAButtonOnEnterAndLeave) {
    Host host;
    const HWND h = HandleOf(host.button);
    host.control->SubClassMe(h, CSubclass::Solid, nullptr, Ui::RGB(0, 0, 255));
    // Paints still waiting from the takeover are handled before the counter goes in, so they are
    // not taken for hover paints.
    QApplication::processEvents();
    PaintCounter counter;
    host.button->installEventFilter(&counter);

    const QPoint inside = host.button->mapToGlobal(QPoint(20, 10));
    // The cursor is placed as well as the event sent, so a handler of the move and code that asks
    // for the cursor position both see it over the button.
    QCursor::setPos(inside);
    QTest::mouseMove(host.button, QPoint(20, 10));
    // QTRY_VERIFY keeps the event loop running while it waits, which lets timers fire and queued
    // paints arrive.
    QTRY_VERIFY(counter.paints >= 1);
    EXPECT_TRUE(KillTimer(h, 1));          // the hover timer runs while the cursor is over it
    // The check above proved that the timer existed by killing it, so it is started again with the
    // same id for the leave half of the test.
    SetTimer(h, 1, 1);

    const int before = counter.paints;
    QCursor::setPos(host.window.mapToGlobal(QPoint(300, 5)));
    QTest::mouseMove(&host.window, QPoint(300, 5));
    QTRY_VERIFY(counter.paints > before);  // the timer saw it leave and asked for a repaint
    EXPECT_FALSE(KillTimer(h, 1));         // and stopped itself
}

TEST(CSubclass, KeysAndClicksPaintButtonsOnly) {
    Host host;
    // This button is never taken over. It goes through the same events and shows how many paints a
    // button causes by itself.
    auto* plain = new QPushButton("Plain", &host.window);
    plain->setGeometry(120, 10, 100, 30);
    plain->show();
    host.control->SubClassMe(host.button, CSubclass::Solid, nullptr, Ui::RGB(0, 0, 255));
    host.control->SubClassMe(host.tabs, CSubclass::Solid, nullptr, Ui::RGB(0, 0, 255));
    QApplication::processEvents();

    // Paint messages that reach each window synchronously during one event.
    auto paintsDuring = [](QWidget* w, const std::function<void()>& f) {
        int paints = 0;
        // A second procedure is put on the window just for the length of `f`. It holds a reference
        // to the local `paints`, so it must be removed before the function returns.
        const SubclassId id = SetWindowSubclass(HandleOf(w), [&](bool, bool&, LRESULT&, HWND&, UINT&, WPARAM&, LPARAM&) {
            ++paints;
        });
        AddSubclassMessage(id, WM_PAINT, MSG_BEFORE);
        f();
        RemoveWindowSubclass(id);
        return paints;
    };
    struct Case { const char* what; std::function<void(QWidget*)> act; int extra; };
    // `extra` is the number of paints beyond those of the untouched button. A key press adds them
    // for the space bar only, while the release of any tried key adds them.
    const Case cases[] = {
        {"space down", [](QWidget* w) { QTest::keyPress(w, Qt::Key_Space); }, 2},
        {"space up", [](QWidget* w) { QTest::keyRelease(w, Qt::Key_Space); }, 2},
        {"other key down", [](QWidget* w) { QTest::keyPress(w, Qt::Key_A); }, 0},
        {"other key up", [](QWidget* w) { QTest::keyRelease(w, Qt::Key_A); }, 2},
        {"left button down", [](QWidget* w) { QTest::mousePress(w, Qt::LeftButton, {}, QPoint(5, 5)); }, 2},
        {"left button up", [](QWidget* w) { QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(5, 5)); }, 2},
    };
    // Each button goes through the whole sequence; the taken-over one gets the extra paints.
    auto run = [&](QWidget* w) {
        std::vector<int> counts;
        for (const Case& c : cases) {
            // Only paints that arrive while the action runs are counted. The processEvents call
            // after it drains queued ones, so they cannot leak into the next case.
            counts.push_back(paintsDuring(w, [&] { c.act(w); }));
            QApplication::processEvents();
        }
        return counts;
    };
    // Subtracting the plain button's counts removes what Qt paints by itself: with 1 own paint, 3
    // on the taken-over button give the expected 2.
    const std::vector<int> own = run(plain), taken = run(host.button);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(taken[i] - own[i], cases[i].extra) << cases[i].what << " own " << own[i] << " taken " << taken[i];
    // The tab widget is painted only on its paint messages.
    QTabBar* bar = host.tabs->tabBar();
    // The events go to the tab bar while the count is kept on the tab widget. Even the click,
    // which selects the second tab, must cause no synchronous paint there.
    EXPECT_EQ(paintsDuring(host.tabs, [&] {
        QTest::keyPress(bar, Qt::Key_Space);
        QTest::keyRelease(bar, Qt::Key_Space);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    }), 0);
}

TEST(CSubclass, RefreshAllAndDesignMode) {
    Host host;
    const QImage plain = shot(host.button);
    host.control->SubClassMe(host.button, CSubclass::Solid, nullptr, Ui::RGB(0, 0, 255));
    QApplication::processEvents();
    PaintCounter counter;
    host.button->installEventFilter(&counter);
    host.control->Refresh_All();
    QTRY_VERIFY(counter.paints > 0);

    host.control->move(250, 10);         // clear of the button once it shows
    host.control->setUserMode(false);   // in a designer: nothing repainted, nothing refreshed
    EXPECT_TRUE(host.control->isVisible());
    EXPECT_EQ(shot(host.button), plain);
    QApplication::processEvents();
    // Switching the mode can leave paints waiting. They are drained first and the counter is
    // reset, so that only Refresh_All could raise it.
    counter.paints = 0;
    host.control->Refresh_All();
    QApplication::processEvents();
    EXPECT_EQ(counter.paints, 0);

    host.control->setUserMode(true);
    EXPECT_FALSE(host.control->isVisible());
    EXPECT_NE(shot(host.button), plain);
}

TEST(CSubclass, WindowGoneBeforeTheControl) {
    // Neither object has a parent, so the test itself decides that the button goes first and the
    // control last.
    auto* control = new CSubclass;
    auto* button = new QPushButton("x");
    button->show();
    const HWND h = HandleOf(button);
    control->SubClassMe(h, CSubclass::Solid, nullptr, Ui::RGB(1, 2, 3));
    // The hover timer is left running on purpose, so that the window disappears with a timer still
    // set.
    SetTimer(h, 1, 1);
    delete button;
    EXPECT_FALSE(IsWindow(h));
    // Refresh, stop and the control's destructor all run after the window is gone, so they have to
    // cope with a handle for which IsWindow is already false.
    control->Refresh_All();
    control->Subclass_StopAll();
    delete control;
}
