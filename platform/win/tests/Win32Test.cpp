/*
 * Checks the Win32 layer over Qt widgets: handles and object ids, window properties, subclass
 * procedures, messages, painting, timers and window facts. Most procedure tests use Chain, whose
 * bottom procedure logs each message and answers 42, so the order of calls and the final result
 * can be compared with a list. A message goes down from the procedure attached last to the first,
 * then back up through the after pass. The message and painting tests use real widgets on screen
 * and compare what Qt did with what the procedures saw. Callbacks capture locals by reference, so
 * those must outlive the messages sent.
 */
#include "Win32.h"
#include <QApplication>
#include <QPainter>
#include <QPushButton>
#include <QStyleFactory>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace Win32;

namespace {

// A flat style: button bevels filled with exactly the button-face colour.
class FlatStyle : public ::testing::Environment {
public:
    // The painting tests look for pixels equal to the palette's button colour, which a style with
    // gradients would not give. The application takes ownership of the style.
    void SetUp() override { QApplication::setStyle(QStyleFactory::create("Windows")); }
};
// Registered during static initialisation, before the tests start; GoogleTest owns the object and
// calls SetUp ahead of the first test.
const auto* const flatStyle = ::testing::AddGlobalTestEnvironment(new FlatStyle);

// A window whose bottom procedure logs and answers 42, standing for the window's own handling.
struct Chain {
    QStringList log;   // before the widget: the procedures see WM_DESTROY
    QWidget w;
    // Needs `w` to be constructed already, so it stays declared after it.
    HWND h = HandleOf(&w);

    // Attached before anything a test adds, so it is the last to run in the before pass. The
    // callback holds `this`, so a Chain has to stay where it was built.
    Chain() {
        const SubclassId own = SetWindowSubclass(h, [this](bool before, bool& handled, LRESULT& r, HWND&, UINT& m,
                                                            WPARAM& wp, LPARAM&) {
            if (!before) return;
            log << QString("own %1 %2").arg(m).arg(wp);
            // Answering here keeps the message from the widget itself. Procedures attached above
            // still get their after pass, with 42 as the result so far.
            handled = true;
            r = 42;
        });
        SetSubclassAllMessages(own, MSG_BEFORE);
    }

    // Attaches a procedure that logs its name and pass for one message. With `handles` it answers
    // 7 in the before pass, which skips the procedures below it and its own after pass.
    SubclassId add(const QString& name, UINT msg, int phases, bool handles = false) {
        const SubclassId id = SetWindowSubclass(h, [this, name, handles](bool before, bool& handled, LRESULT& r, HWND&,
                                                                          UINT&, WPARAM&, LPARAM&) {
            log << name + (before ? " before" : " after");
            if (before && handles) { handled = true; r = 7; }
        });
        AddSubclassMessage(id, msg, phases);
        return id;
    }
};

struct Attach { const char* name; UINT msg; int phases; bool handles; };
struct ChainCase {
    const char* what;
    std::vector<Attach> attach;
    std::vector<int> remove;   // indexes into attach
    UINT send;
    QStringList expected;
    // 42 when the message gets down to the bottom procedure, 7 when an entry with `handles`
    // answers first.
    LRESULT result;
};

} // namespace

TEST(Win32Handles, IssuedOnceResolvedBackAndGoneWithTheWidget) {
    auto* a = new QWidget;
    auto* b = new QWidget;
    const HWND ha = HandleOf(a);
    EXPECT_NE(ha, 0);
    EXPECT_EQ(HandleOf(a), ha);
    EXPECT_NE(HandleOf(b), ha);
    EXPECT_EQ(WidgetOf(ha), a);
    EXPECT_TRUE(IsWindow(ha));
    EXPECT_EQ(HandleOf(nullptr), 0);
    EXPECT_EQ(WidgetOf(0), nullptr);
    EXPECT_EQ(WidgetOf(ha + 1), nullptr);   // never issued
    // Issuing a handle must not make Qt create a native window for the widget.
    EXPECT_FALSE(a->testAttribute(Qt::WA_NativeWindow));

    WindowRef byWidget(a), byHandle(ha);
    EXPECT_EQ(byWidget.hwnd(), ha);
    EXPECT_EQ(byHandle.widget(), a);

    // Set just before the deletion, to show below that a property goes with its window.
    EXPECT_TRUE(SetProp(ha, "MyStyle", 2));
    delete a;
    // From here `ha` is stale: each call on it gives its empty answer, such as null, false, 0 or
    // an empty string.
    EXPECT_EQ(WidgetOf(ha), nullptr);
    EXPECT_FALSE(IsWindow(ha));
    EXPECT_EQ(GetProp(ha, "MyStyle"), 0);
    EXPECT_FALSE(SetProp(ha, "MyStyle", 1));
    EXPECT_EQ(SendMessage(ha, WM_PAINT, 0, 0), 0);
    EXPECT_EQ(GetClassName(ha), QString());

    auto* c = new QWidget;   // may sit at a's old address: still a new handle
    EXPECT_NE(HandleOf(c), ha);
    // Properties belong to the handle and not to the address, so a new widget starts without them.
    EXPECT_EQ(GetProp(HandleOf(c), "MyStyle"), 0);
    delete b;
    delete c;
}

TEST(Win32Handles, ObjectIdsAreWeakAndTyped) {
    auto* o = new QObject;
    const ObjectId id = IdOf(o);
    EXPECT_NE(id, 0);
    EXPECT_EQ(IdOf(o), id);
    EXPECT_EQ(QObjectFromId(id), o);
    delete o;
    EXPECT_EQ(QObjectFromId(id), nullptr);

    auto img = std::make_shared<QImage>(4, 4, QImage::Format_RGB32);
    const ObjectId iid = IdOf(img);
    // A pointer to const made from the same image has to give the same id; the temporary is gone
    // after this line.
    EXPECT_EQ(IdOf(std::shared_ptr<const QImage>(img)), iid);
    EXPECT_EQ(ObjectFromId<QImage>(iid), img);
    // The id remembers the type it was issued for: asking for another gives null, not a wrongly
    // cast pointer.
    EXPECT_EQ(ObjectFromId<QString>(iid), nullptr);
    EXPECT_EQ(QObjectFromId(iid), nullptr);
    // This is the last owner, as the other shared pointers were temporaries. The image is freed
    // only if the id holds no reference of its own.
    img.reset();
    EXPECT_EQ(ObjectFromId<QImage>(iid), nullptr);
}

TEST(Win32Properties, Table) {
    QWidget w;
    const HWND h = HandleOf(&w);
    // `value` is used by "set" alone. `expected` is what the call returns, with the success of a
    // "set" written as 1.
    struct Step { const char* op; const char* name; qint32 value; qint32 expected; };
    // The steps share one window and build on each other, so their order matters. The last one
    // shows that removing MyStyle left the other property alone.
    const Step steps[] = {
        {"get", "MyStyle", 0, 0},            // absent reads 0
        {"set", "MyStyle", 2, 1},
        {"get", "MyStyle", 0, 2},
        {"get", "mystyle", 0, 2},            // any letter case
        {"set", "MYSTYLE", 5, 1},            // same property
        {"get", "MyStyle", 0, 5},
        {"set", "1234#43C", -7, 1},
        {"get", "1234#43C", 0, -7},
        {"remove", "MyStyle", 0, 5},         // gives the value removed
        {"get", "MyStyle", 0, 0},
        {"remove", "MyStyle", 0, 0},
        {"get", "1234#43C", 0, -7},
    };
    for (const Step& s : steps) {
        qint32 got = 0;
        if (QByteArray(s.op) == "get") got = GetProp(h, s.name);
        else if (QByteArray(s.op) == "set") got = SetProp(h, s.name, s.value) ? 1 : 0;
        else got = RemoveProp(h, s.name);
        EXPECT_EQ(got, s.expected) << s.op << " " << s.name;
    }
}

TEST(Win32Procedures, ChainTable) {
    // In the cases a phases value of 3 asks for both passes. With A and then B attached, B runs
    // first on the way down and last on the way back, around the bottom procedure.
    const std::vector<ChainCase> cases = {
        {"one entry, both passes", {{"A", 100, MSG_BEFORE_AND_AFTER, false}}, {}, 100,
         {"A before", "own 100 0", "A after"}, 42},
        {"later entry runs first and last", {{"A", 100, 3, false}, {"B", 100, 3, false}}, {}, 100,
         {"B before", "A before", "own 100 0", "A after", "B after"}, 42},
        {"tables per phase", {{"A", 100, MSG_AFTER, false}, {"B", 100, MSG_BEFORE, false}}, {}, 100,
         {"B before", "own 100 0", "A after"}, 42},
        {"message in no table", {{"A", 100, 3, false}}, {}, 101, {"own 101 0"}, 42},
        {"answered before: previous and after skipped", {{"A", 100, 3, false}, {"B", 100, 3, true}}, {}, 100,
         {"B before"}, 7},
        {"removal in the middle", {{"A", 100, 3, false}, {"B", 100, 3, false}, {"C", 100, 3, false}}, {1}, 100,
         {"C before", "A before", "own 100 0", "A after", "C after"}, 42},
        {"removal of the top", {{"A", 100, 3, false}, {"B", 100, 3, false}}, {1}, 100,
         {"A before", "own 100 0", "A after"}, 42},
        {"removal of all", {{"A", 100, 3, false}, {"B", 100, 3, false}}, {0, 1}, 100, {"own 100 0"}, 42},
    };
    for (const ChainCase& c : cases) {
        // A new window and log for each case, so no entry is carried over to the next.
        Chain ch;
        std::vector<SubclassId> ids;
        for (const Attach& a : c.attach) ids.push_back(ch.add(a.name, a.msg, a.phases, a.handles));
        // Removal goes by id, so taking out B from A, B, C must leave C linked to A.
        for (int r : c.remove) EXPECT_TRUE(RemoveWindowSubclass(ids[r])) << c.what;
        EXPECT_EQ(SendMessage(ch.h, c.send, 0, 0), c.result) << c.what;
        EXPECT_EQ(ch.log, c.expected) << c.what;
    }
}

TEST(Win32Procedures, SameMessageTwiceInATableIsOneEntry) {
    Chain ch;
    const SubclassId a = ch.add("A", 100, MSG_BEFORE);
    // Adding the message again reports success but must not make the callback run twice.
    EXPECT_TRUE(AddSubclassMessage(a, 100, MSG_BEFORE));
    SendMessage(ch.h, 100, 0, 0);
    EXPECT_EQ(ch.log, QStringList({"A before", "own 100 0"}));
}

TEST(Win32Procedures, CallbackChangesArgumentsAndAnswer) {
    Chain ch;
    // The arguments are references, so changes reach the procedures below: 100 with 0 goes in, the
    // bottom logs 200 with 5 and answers 42, and the after pass makes it 43.
    const SubclassId id = SetWindowSubclass(ch.h, [](bool before, bool&, LRESULT& r, HWND&, UINT& m, WPARAM& wp, LPARAM&) {
        if (before) { m = 200; wp = 5; } else r += 1;
    });
    AddSubclassMessage(id, 100, MSG_BEFORE_AND_AFTER);
    // The after pass now covers both 100 and 200, so it runs whichever of the two numbers it is
    // looked up by.
    AddSubclassMessage(id, 200, MSG_AFTER);
    EXPECT_EQ(SendMessage(ch.h, 100, 0, 0), 43);
    EXPECT_EQ(ch.log, QStringList({"own 200 5"}));
}

TEST(Win32Procedures, RemovalFromInsideItsOwnCallback) {
    Chain ch;
    ch.add("A", 100, 3);
    // The callback needs its own id, which is known only once SetWindowSubclass returns. Both
    // share this variable, and the callback reads it when it is called.
    auto self = std::make_shared<SubclassId>(0);
    *self = SetWindowSubclass(ch.h, [&ch, self](bool before, bool&, LRESULT&, HWND&, UINT&, WPARAM&, LPARAM&) {
        ch.log << (before ? "B before" : "B after");
        RemoveWindowSubclass(*self);
    });
    AddSubclassMessage(*self, 100, 3);
    EXPECT_EQ(SendMessage(ch.h, 100, 0, 0), 42);
    // B removes itself in its before pass, so it gets no after pass, yet the message still goes on
    // to A and the bottom.
    EXPECT_EQ(ch.log, QStringList({"B before", "A before", "own 100 0", "A after"}));
    // The bottom procedure and A remain.
    EXPECT_EQ(WindowSubclasses(ch.h).size(), 2);
    EXPECT_FALSE(RemoveWindowSubclass(*self));
}

TEST(Win32Procedures, FailingCallbackPassesTheMessageOn) {
    Chain ch;
    const SubclassId id = SetWindowSubclass(ch.h, [](bool, bool& handled, LRESULT&, HWND&, UINT&, WPARAM&, LPARAM&) {
        // Set before the throw to show that an answer from a callback that fails is not taken: the
        // message still reaches the bottom and gives 42.
        handled = true;
        throw std::runtime_error("boom");
    });
    AddSubclassMessage(id, 100, 3);
    EXPECT_EQ(SendMessage(ch.h, 100, 0, 0), 42);
    EXPECT_EQ(ch.log, QStringList({"own 100 0"}));
}

TEST(Win32Procedures, CallPreviousFromACallback) {
    Chain ch;
    ch.add("A", 100, MSG_BEFORE);
    auto self = std::make_shared<SubclassId>(0);
    *self = SetWindowSubclass(ch.h, [self](bool, bool& handled, LRESULT& r, HWND& h, UINT&, WPARAM&, LPARAM&) {
        // Starts below this procedure, so it does not call itself. A logs, the bottom logs 100
        // with 9 and answers 42, and the result is 142.
        r = CallPreviousProc(*self, h, 100, 9, 0) + 100;
        handled = true;
    });
    // The message sent is 300 and the one passed down is 100, so this entry takes all messages
    // while A listens to 100 alone.
    SetSubclassAllMessages(*self, MSG_BEFORE);
    EXPECT_EQ(SendMessage(ch.h, 300, 0, 0), 142);
    EXPECT_EQ(ch.log, QStringList({"A before", "own 100 9"}));
}

TEST(Win32Procedures, DestroyReachesTheChainThenEverythingIsGone) {
    auto* w = new QWidget;
    const HWND h = HandleOf(w);
    SetProp(h, "ImSubClassed", 1);
    QStringList seen;
    const SubclassId id = SetWindowSubclass(h, [&seen](bool before, bool&, LRESULT&, HWND& hw, UINT& m, WPARAM&, LPARAM&) {
        seen << QString("%1 %2 %3").arg(before ? "before" : "after").arg(m).arg(IsWindow(hw));
    });
    AddSubclassMessage(id, WM_DESTROY, MSG_BEFORE_AND_AFTER);
    SetTimer(h, 1, 5);
    delete w;
    // WM_DESTROY is 2. The trailing 1 shows that the handle still counts as a window in both
    // passes, so a procedure can use it while cleaning up.
    EXPECT_EQ(seen, QStringList({"before 2 1", "after 2 1"}));
    EXPECT_TRUE(WindowSubclasses(h).isEmpty());
    EXPECT_FALSE(RemoveWindowSubclass(id));
    EXPECT_EQ(GetProp(h, "ImSubClassed"), 0);
    // The timer went with the window, so there is nothing left to stop.
    EXPECT_FALSE(KillTimer(h, 1));
    // Attaching to a handle whose window is gone gives no id.
    EXPECT_EQ(SetWindowSubclass(h, [](bool, bool&, LRESULT&, HWND&, UINT&, WPARAM&, LPARAM&) {}), 0);
}

TEST(Win32Messages, QtEventsRunThroughTheChainAroundTheWidgetsOwnHandling) {
    QWidget host;
    host.resize(200, 100);
    auto* b = new QPushButton("x", &host);
    b->setGeometry(10, 10, 80, 30);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    const HWND h = HandleOf(b);
    QStringList seen;
    bool answer = false;
    const SubclassId id = SetWindowSubclass(h, [&](bool before, bool& handled, LRESULT&, HWND&, UINT& m, WPARAM& wp,
                                                   LPARAM& lp) {
        if (m != WM_LBUTTONDOWN) return;
        // The low and high words of `lp` are x and y, and `wp` is 1 for the left button held.
        // isDown tells whether the button has handled the press yet: 0 in the before pass, 1 in
        // the after pass.
        seen << QString("%1 %2,%3 %4 down=%5").arg(before ? "before" : "after").arg(LOWORD(lp)).arg(HIWORD(lp))
                    .arg(wp).arg(b->isDown());
        if (before && answer) handled = true;
    });
    AddSubclassMessage(id, WM_LBUTTONDOWN, MSG_BEFORE_AND_AFTER);

    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(5, 6));
    EXPECT_EQ(seen, QStringList({"before 5,6 1 down=0", "after 5,6 1 down=1"}));
    // Brings the button back up, so that the next press starts from the same state.
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(5, 6));

    seen.clear();
    answer = true;   // answered by the procedure: the button never sees the press
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(5, 6));
    EXPECT_EQ(seen, QStringList({"before 5,6 1 down=0"}));
    EXPECT_FALSE(b->isDown());
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(5, 6));

    RemoveWindowSubclass(id);
    seen.clear();
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(5, 6));
    EXPECT_TRUE(seen.isEmpty());
    // With the procedure removed the press reaches the button again, although `answer` is still
    // true.
    EXPECT_TRUE(b->isDown());
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(5, 6));
}

TEST(Win32Messages, KeysBecomeVirtualKeyMessages) {
    QPushButton b("x");
    b.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&b));
    const HWND h = HandleOf(&b);
    QStringList seen;
    const SubclassId id = SetWindowSubclass(h, [&](bool before, bool&, LRESULT&, HWND&, UINT& m, WPARAM& wp, LPARAM& lp) {
        if (before) seen << QString("%1 %2 %3").arg(m).arg(wp).arg(quint32(lp), 0, 16);
    });
    AddSubclassMessage(id, WM_KEYDOWN, MSG_BEFORE);
    AddSubclassMessage(id, WM_KEYUP, MSG_BEFORE);
    QTest::keyClick(&b, Qt::Key_Space);
    QTest::keyClick(&b, Qt::Key_A);
    // 256 and 257 are key down and key up; 32 and 65 are the virtual keys of Space and A. The low
    // bits of `lp` are a repeat count of 1, and a key up also sets the two top bits, hence
    // c0000001.
    EXPECT_EQ(seen, QStringList({"256 32 1", "257 32 c0000001", "256 65 1", "257 65 c0000001"}));
}

TEST(Win32Painting, PaintMessageWithADcDrawsTheWindowsOwnLook) {
    QPushButton b("Botao");
    b.resize(80, 30);
    b.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&b));
    // Both images are RGB32, so the comparison at the end is of plain pixels without alpha.
    const QImage expected = b.grab().toImage().convertToFormat(QImage::Format_RGB32);

    QImage img(b.size(), QImage::Format_RGB32);
    // A pixel the message fails to paint stays black and so differs from the grabbed picture.
    img.fill(Qt::black);
    {
        QPainter p(&img);
        ScopedDC dc(p);
        EXPECT_EQ(PainterOf(dc), &p);
        // With a DC in wParam the window draws there and not on the screen. The block then ends
        // the painter before the image is compared.
        SendMessage(HandleOf(&b), WM_PAINT, dc, 0);
    }
    EXPECT_EQ(img, expected);
}

TEST(Win32Painting, GetDcAndValidateInsideThePaintMessage) {
    QPushButton b("Botao");
    b.resize(80, 30);
    b.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&b));
    const HWND h = HandleOf(&b);
    EXPECT_EQ(GetDC(h), 0);   // only inside a paint
    bool validate = true;
    auto self = std::make_shared<SubclassId>(0);
    *self = SetWindowSubclass(h, [&, self](bool, bool&, LRESULT&, HWND& hw, UINT&, WPARAM&, LPARAM& lp) {
        const HDC dc = GetDC(hw);
        // A failed assertion leaves only this callback, not the test.
        ASSERT_NE(dc, 0);
        // the window's own look, made red where it is the button face
        QImage own(b.size(), QImage::Format_RGB32);
        {
            QPainter p(&own);
            ScopedDC mem(p);
            // Passing a memory DC down the chain makes the button draw itself into `own`, where
            // its pixels can be changed before they reach the real DC.
            CallPreviousProc(*self, hw, WM_PAINT, mem, lp);
        }
        const QRgb face = b.palette().color(QPalette::Button).rgb();
        for (int y = 0; y < own.height(); ++y)
            for (int x = 0; x < own.width(); ++x)
                if (own.pixel(x, y) == face) own.setPixel(x, y, qRgb(255, 0, 0));
        PainterOf(dc)->drawImage(0, 0, own);
        ReleaseDC(hw, dc);
        // Marks the paint as done, so the button's own handling does not draw over the red picture
        // after this before pass.
        if (validate) ValidateRect(hw);
    });
    AddSubclassMessage(*self, WM_PAINT, MSG_BEFORE);

    const QImage plain = [&] {
        QImage img(b.size(), QImage::Format_RGB32);
        QPainter p(&img);
        ScopedDC dc(p);
        // Goes straight to the window's own handling, past the procedure, which gives the
        // unchanged look to compare with.
        DefWindowProc(h, WM_PAINT, dc, 0);
        return img;
    }();
    const QImage painted = b.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb face = b.palette().color(QPalette::Button).rgb();
    int replaced = 0;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x) {
            if (plain.pixel(x, y) == face) {
                EXPECT_EQ(painted.pixel(x, y), qRgb(255, 0, 0));
                ++replaced;
            } else {
                EXPECT_EQ(painted.pixel(x, y), plain.pixel(x, y));
            }
        }
    // Makes sure the loop really met button-face pixels; with none the comparison would prove
    // little.
    EXPECT_GT(replaced, 100);

    validate = false;   // not validated: the button paints itself over it again
    const QImage again = b.grab().toImage().convertToFormat(QImage::Format_RGB32);
    int ownFace = 0;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x)
            if (plain.pixel(x, y) == face && again.pixel(x, y) == face) ++ownFace;
    // Each pixel that was red in the first picture has to be button face again.
    EXPECT_EQ(ownFace, replaced);
    // The callback refers to locals of this test, so it is taken off before they go.
    RemoveWindowSubclass(*self);
}

TEST(Win32Timers, WindowTimerTicksThroughTheChainThreadTimerCallsBack) {
    QWidget w;
    const HWND h = HandleOf(&w);
    int viaChain = 0, viaProc = 0, threadTicks = 0;
    const SubclassId id = SetWindowSubclass(h, [&](bool, bool&, LRESULT&, HWND&, UINT& m, WPARAM& wp, LPARAM&) {
        if (m == WM_TIMER && wp == 7) ++viaChain;
    });
    AddSubclassMessage(id, WM_TIMER, MSG_BEFORE);
    // A window timer keeps the id it was given. Each tick goes both through the chain and to this
    // callback, and the two are counted apart.
    EXPECT_EQ(SetTimer(h, 7, 1, [&](HWND hw, UINT m, qint32 t, quint32) {
        if (hw == h && m == WM_TIMER && t == 7) ++viaProc;
    }), 7);
    // Runs the event loop until both have ticked twice; without it no timer would fire.
    QTRY_VERIFY(viaChain >= 2 && viaProc >= 2);
    EXPECT_TRUE(KillTimer(h, 7));
    EXPECT_FALSE(KillTimer(h, 7));
    const int after = viaChain;
    // Twenty times the timer's interval, enough for a tick to show if the timer were still
    // running.
    QTest::qWait(20);
    EXPECT_EQ(viaChain, after);

    EXPECT_EQ(SetTimer(0, 0, 1), 0);   // a thread timer needs its callback
    qint32 seenId = 0;
    const qint32 t = SetTimer(0, 0, 1, [&](HWND hw, UINT m, qint32 idEvent, quint32) {
        if (hw == 0 && m == WM_TIMER) { seenId = idEvent; ++threadTicks; }
    });
    EXPECT_NE(t, 0);
    // Passing the id of a running thread timer replaces its interval and callback and gives back
    // the same id. That one KillTimer ends it and a second one fails shows that no second timer
    // was added.
    EXPECT_EQ(SetTimer(0, t, 2, [&](HWND, UINT, qint32 idEvent, quint32) { seenId = idEvent; ++threadTicks; }), t);
    QTRY_VERIFY(threadTicks >= 2);
    EXPECT_EQ(seenId, t);
    EXPECT_TRUE(KillTimer(0, t));
    EXPECT_FALSE(KillTimer(0, t));
}

TEST(Win32Facts, ClassNamesAndWindowFromPoint) {
    QWidget host;
    host.resize(300, 200);
    auto* b = new QPushButton("x", &host);
    b->setGeometry(10, 10, 60, 25);
    auto* tabs = new QTabWidget(&host);
    tabs->setGeometry(10, 50, 250, 120);
    tabs->addTab(new QWidget, "Um");
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

    EXPECT_EQ(GetClassName(HandleOf(b)), "Button");
    EXPECT_EQ(GetClassName(HandleOf(tabs)), "SysTabControl32");
    // A plain widget has no Windows class to stand for it, so its Qt class name is given.
    EXPECT_EQ(GetClassName(HandleOf(&host)), "QWidget");

    EXPECT_EQ(WindowFromPoint(b->mapToGlobal(QPoint(5, 5))), HandleOf(b));
    QTabBar* bar = tabs->tabBar();
    // The tab bar is a child widget of its own in Qt, but the point has to resolve to the tab
    // control around it, as the bar is part of that control in Windows.
    EXPECT_EQ(WindowFromPoint(bar->mapToGlobal(bar->tabRect(0).center())), HandleOf(tabs));
    // The window rectangle is in screen coordinates, the client rectangle below starts at 0,0;
    // both have the size set above.
    EXPECT_EQ(GetWindowRect(HandleOf(b)), QRect(b->mapToGlobal(QPoint()), QSize(60, 25)));
    EXPECT_EQ(GetClientRect(HandleOf(b)), QRect(0, 0, 60, 25));
    qint32 pid = 0;
    // The thread id is the return value, the process id comes back through the pointer.
    EXPECT_NE(GetWindowThreadProcessId(HandleOf(b), &pid), 0);
    EXPECT_EQ(pid, GetCurrentProcessId());
}
