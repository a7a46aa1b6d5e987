// The balloon-shaped message box and input box, modal, driven from the polling script:
// button sets and their codes, the check box's 100, the focused button, the default colour,
// and the input box's OK, Cancel and check mark.
#include "BalloonGeometry.h"
#include "Extender.h"
#include "Twips.h"
#include "TestSupport.h"
#include "WindowScript.h"
#include "EntersWhileBuilding.h"
#include "msgFrm.h"
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace vex_msg;
using TestSupport::click;
using TestSupport::whenShown;

namespace {

// Twips as a control keeps them: whole pixels.
int onPixels(double twips) { return Ui::pxToTwips(Ui::twipsToPx(std::nearbyint(twips))); }

// Copied out of the box while it is open, so the checks can run after the modal call has returned
// without touching the window again.
struct Seen {
    QStringList captions;        // visible buttons, left to right by slot
    QList<int> shownSlots;
    QString focus;               // object name of the focused control
    QColor back;
    QList<int> lefts;            // twips
};

// The three lists grow together, so entry n of each describes the n-th button shown, not slot n.
// With only slot 1 shown, shownSlots is {1} and its left edge is lefts[0].
Seen look(msgFrm* w) {
    Seen s;
    for (int i = 0; i < 3; ++i) {
        if (w->cmd1[i]->isHidden()) continue;
        s.captions << w->cmd1[i]->text();
        s.shownSlots << i;
        s.lefts << Ui::Left(w->cmd1[i]);
    }
    // focusWidget() is the child that holds or would get the focus inside this window, so it
    // answers even when the window is not the active one. It is null when no child was given the
    // focus.
    s.focus = w->focusWidget() ? w->focusWidget()->objectName() : QString();
    s.back = w->F1[0]->palette().color(QPalette::Window);
    return s;
}

} // namespace

TEST(MsgBox, ButtonSetsAndCodes) {
    // press is the slot to click and code the answer expected for it, so a set may appear twice:
    // Abort, Retry, Ignore gives 3 from slot 0 and 5 from slot 2.
    struct Case { int flags; QStringList captions; int press; int code; } cases[] = {
        {0, {"OK"}, 0, 1},
        {7, {"OK"}, 0, 1},
        {1, {"OK", "Cancel"}, 1, 2},
        {2, {"Abort", "Retry", "Ignore"}, 0, 3},
        {2, {"Abort", "Retry", "Ignore"}, 2, 5},
        {3, {"Yes", "No", "Cancel"}, 1, 7},
        {4, {"Yes", "No"}, 0, 6},
        {5, {"Retry", "Cancel"}, 0, 4},
    };
    for (const Case& c : cases) {
        Seen seen;
        // The script has to be set up before the call below, because MsgBox returns only once the
        // box is closed and it is the script's click that closes it.
        whenShown("msgFrm", [&](QWidget* w) {
            seen = look(static_cast<msgFrm*>(w));
            click(static_cast<msgFrm*>(w)->cmd1[c.press]);
        });
        EXPECT_EQ(msgFrm::MsgBox("Texto", c.flags, "Título"), c.code) << c.flags;
        EXPECT_EQ(seen.captions, c.captions) << c.flags;
    }
}

TEST(MsgBox, TickedCheckBoxAddsAHundred) {
    whenShown("msgFrm", [](QWidget* w) {
        auto* m = static_cast<msgFrm*>(w);
        EXPECT_EQ(m->Check1->text(), "Não voltar a mostrar");
        // The check box must lie between the message and the buttons, without overlapping either.
        EXPECT_GT(m->Check1->y(), m->lblmsg->geometry().bottom());
        EXPECT_LT(m->Check1->geometry().bottom(), m->cmd1[0]->y());
        m->Check1->setChecked(true);
        click(m->cmd1[1]);
    });
    // Slot 1 of set 2 is Retry, code 4, and the tick adds 100, hence 104.
    EXPECT_EQ(msgFrm::MsgBox("Repetir?", 2, "T", false, "Não voltar a mostrar"), 104);
    // Without a check box text the box stays hidden.
    whenShown("msgFrm", [](QWidget* w) {
        auto* m = static_cast<msgFrm*>(w);
        EXPECT_TRUE(m->Check1->isHidden());
        click(m->cmd1[0]);
    });
    EXPECT_EQ(msgFrm::MsgBox("x", 0, "T"), 1);
}

TEST(MsgBox, OwnCaptionsAndPlaces) {
    Seen seen;
    int panelW = 0;
    whenShown("msgFrm", [&](QWidget* w) {
        auto* m = static_cast<msgFrm*>(w);
        seen = look(m);
        // Measured on the first box and reused for the two below, so their expected places hold
        // only while the panel keeps the same width from box to box.
        panelW = Ui::Width(m->F1[0]);
        click(m->cmd1[1]);
    });
    // With set 6 the answer is the slot plus one: slot 1 gives 2 here and slot 2 gives 3 below.
    // Slots whose caption is empty stay hidden, so the lone caption appears in slot 1.
    EXPECT_EQ(msgFrm::MsgBox("x", 6, "T", false, {}, {}, "Só este"), 2);
    EXPECT_EQ(seen.captions, QStringList{"Só este"});
    EXPECT_EQ(seen.shownSlots, QList<int>{1});
    // A pair is mirrored: the first button has its middle at a third of the panel (600 is half its
    // width of 1200), and the second leaves the same margin on the right. For a panel of 4500,
    // left0 is 900 and the second button starts at 2400, even when it is shown alone.
    const int left0 = int(std::nearbyint(panelW / 3.0 - 600));
    EXPECT_EQ(seen.lefts[0], onPixels(panelW - left0 - 1200));   // the second of two

    whenShown("msgFrm", [&](QWidget* w) {
        seen = look(static_cast<msgFrm*>(w));
        click(static_cast<msgFrm*>(w)->cmd1[2]);
    });
    EXPECT_EQ(msgFrm::MsgBox("x", 6, "T", false, {}, "Um", "Dois", "Três"), 3);
    EXPECT_EQ(seen.captions, QStringList({"Um", "Dois", "Três"}));
    // Half of 1815 - 1200 is 307.5, which nearbyint takes to the even 308 in the default rounding
    // mode. The last button therefore ends 308 twips before the panel's right edge, before the
    // rounding to whole pixels.
    EXPECT_EQ(seen.lefts[2], onPixels(panelW - 1200 - std::nearbyint((1815 - 1200) / 2.0)));   // symmetric
    EXPECT_EQ(seen.lefts[1], onPixels((panelW - 1200) / 2.0));

    whenShown("msgFrm", [&](QWidget* w) {
        seen = look(static_cast<msgFrm*>(w));
        click(static_cast<msgFrm*>(w)->cmd1[0]);
    });
    EXPECT_EQ(msgFrm::MsgBox("x", 0, "T"), 1);
    EXPECT_EQ(seen.lefts[0], onPixels((panelW - 1200) / 2.0));   // one button, centred
}

TEST(MsgBox, FocusedButtonAndColour) {
    // The last hex digit picks the button set and the third one the focused slot: 0x104 is Yes, No
    // with slot 1 focused. 0x304 asks for slot 3, which does not exist, so no button may have the
    // focus (-1).
    struct Case { int flags; int focused; } cases[] = {{0x104, 1}, {0x004, 0}, {0x203, 2}, {0x304, -1}};
    for (const Case& c : cases) {
        Seen seen;
        whenShown("msgFrm", [&](QWidget* w) {
            seen = look(static_cast<msgFrm*>(w));
            click(static_cast<msgFrm*>(w)->cmd1[0]);
        });
        msgFrm::MsgBox("x", c.flags, "T");
        if (c.focused < 0) EXPECT_FALSE(seen.focus.startsWith("cmd1")) << c.flags;
        else EXPECT_EQ(seen.focus, QString("cmd1_%1").arg(c.focused)) << c.flags;
        EXPECT_EQ(seen.back, QColor(255, 255, 204)) << c.flags;
    }
    Seen seen;
    whenShown("msgFrm", [&](QWidget* w) {
        seen = look(static_cast<msgFrm*>(w));
        click(static_cast<msgFrm*>(w)->cmd1[0]);
    });
    // A colour given by the caller replaces the default one checked in the loop.
    msgFrm::MsgBox("x", 0, "T", true, {}, {}, {}, {}, Ui::RGB(200, 220, 255));
    EXPECT_EQ(seen.back, QColor(200, 220, 255));
}

TEST(MsgBox, DragsWithBodyOnlyThenShadowWithoutPointer) {
    msgFrm* box = nullptr;
    QRegion during;
    QSize size;
    QPoint before, after;
    whenShown("msgFrm", [&](QWidget* w) {
        box = static_cast<msgFrm*>(w);
        EXPECT_EQ(box->pointerStyle(), 4);
        before = box->pos();
        QTest::mousePress(box->lblmsg, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        // Built by hand so that the move carries the left button as held down, which makes it a
        // drag. sendEvent delivers it before returning, so the mask can be read on the next line.
        QMouseEvent move(QEvent::MouseMove, QPointF(25, 15), box->lblmsg->mapToGlobal(QPointF(25, 15)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(box->lblmsg, &move);
        during = box->mask();
        // Kept because the body region is worked out from it after the call has returned.
        size = box->size();
        QTest::mouseRelease(box->lblmsg, Qt::LeftButton, Qt::NoModifier, QPoint(25, 15));
        after = box->pos();
        // Once the button is released, the shadow must be back in the mask beside the main region.
        EXPECT_EQ(box->mask(), box->MainRgn.united(Balloon::shadowRegion(box->size())));
        click(box->cmd1[0]);
    });
    msgFrm::MsgBox("Arraste-me", 0, "T", false, {}, {}, {}, {}, 0, 100, 100, 30);
    // The pointer went from (5, 5) to (25, 15), so the box must have moved by exactly (20, 10).
    EXPECT_EQ(after - before, QPoint(20, 10));
    EXPECT_EQ(during, Balloon::bodyRegion(size));
}

TEST(InputBox, OkCancelAndCheckMark) {
    // OK on an empty box stays open; then a typed text comes back.
    whenShown("msgFrm", [](QWidget* w) {
        auto* m = static_cast<msgFrm*>(w);
        EXPECT_EQ(m->iTxt->text(), "");
        click(m->iCmd[1]);
        EXPECT_TRUE(m->isVisible());
        m->iTxt->setText("Lisboa");
        click(m->iCmd[1]);
    });
    EXPECT_EQ(msgFrm::InputBox("Cidade?", 64, "Morada"), "Lisboa");

    whenShown("msgFrm", [](QWidget* w) {
        auto* m = static_cast<msgFrm*>(w);
        EXPECT_EQ(m->iTxt->text(), "proposto");
        m->iTxt->setText("escrito");
        // The text was changed before Cancel, so the empty answer shows that neither the proposed
        // nor the typed text comes back.
        click(m->iCmd[0]);
    });
    EXPECT_EQ(msgFrm::InputBox("?", 0, "T", "proposto"), "");

    whenShown("msgFrm", [](QWidget* w) {
        auto* m = static_cast<msgFrm*>(w);
        EXPECT_FALSE(m->Check2->isHidden());
        EXPECT_LE(m->Check2->geometry().right(), m->iCmd[0]->x());
        QTest::keyClicks(m->iTxt, "abc");
        m->Check2->setChecked(true);
        click(m->iCmd[1]);
    });
    // The tick is returned inside the text, as one U+00AC character after what was typed, so a
    // caller has to look for it at the end.
    EXPECT_EQ(msgFrm::InputBox("?", 0, "T", {}, true, "Lembrar"), QString("abc") + QChar(0x00AC));
}

TEST(MsgBox, BuildingTheWindowReadsOnlyControlsThatExist) {
    // A control that the event filter read before it was made would be read while null: the mouse
    // entering and moving over each control as it gets a child, while the window is built,
    // reaches such a filter.
    EntersWhileBuilding entering;
    auto* w = new msgFrm;
    // Without at least one such event the construction would have passed without testing anything.
    EXPECT_GT(entering.enters, 0);
    EXPECT_EQ(w->F1[2]->objectName(), "F1_2");
    EXPECT_EQ(w->command1->objectName(), "command1");
    delete w;
}

namespace {

// The key pressed where the box's focus is, as the user presses it.
void press(msgFrm* m, Qt::Key key) {
    QWidget* at = m->focusWidget() ? m->focusWidget() : m;
    QTest::keyClick(at, key);
}

QList<bool> defaults(msgFrm* m) {
    QList<bool> out;
    // A hidden button counts as not default even if its flag is set, so the list tells what is
    // drawn, slot by slot.
    for (QPushButton* b : m->cmd1) out << (!b->isHidden() && b->isDefault());
    return out;
}

} // namespace

TEST(MsgBox, EnterPressesTheFocusedButtonEscapeTheCancelOne) {
    // After the key, a box still open is closed by its first button.
    struct Case { int flags; Qt::Key key; int code; QList<bool> drawnDefault; } cases[] = {
        {0x000, Qt::Key_Return, 1, {true, false, false}},
        {0x101, Qt::Key_Enter, 2, {false, true, false}},
        {0x203, Qt::Key_Return, 2, {false, false, true}},
        {0x104, Qt::Key_Return, 7, {false, true, false}},
        {0x003, Qt::Key_Escape, 2, {true, false, false}},
        {0x001, Qt::Key_Escape, 2, {true, false, false}},
        {0x005, Qt::Key_Escape, 2, {true, false, false}},
        {0x004, Qt::Key_Escape, 6, {true, false, false}},     // no Cancel: stays open
        {0x302, Qt::Key_Return, 3, {false, false, false}},   // no focused button: Enter does nothing
    };
    for (const Case& c : cases) {
        bool stayed = false;
        QList<bool> drawn;
        whenShown("msgFrm", [&](QWidget* w) {
            auto* m = static_cast<msgFrm*>(w);
            drawn = defaults(m);
            press(m, c.key);
            stayed = m->isVisible();
            // A box left open would keep the modal call from ever returning. This click ends it
            // with the code of slot 0, which is where the 6 of the 0x004 row and the 3 of the
            // 0x302 row come from.
            if (stayed) click(m->cmd1[0]);
        });
        EXPECT_EQ(msgFrm::MsgBox("Texto", c.flags, "Título"), c.code) << c.flags;
        EXPECT_EQ(drawn, c.drawnDefault) << c.flags;
        // The code alone is not enough: for 0x000 a key that did nothing would still end in 1,
        // through the click on slot 0.
        EXPECT_EQ(stayed, c.flags == 0x004 || c.flags == 0x302) << c.flags;
    }
}

TEST(MsgBox, TheDefaultLookFollowsTheFocus) {
    QList<bool> drawn;
    whenShown("msgFrm", [&](QWidget* w) {
        auto* m = static_cast<msgFrm*>(w);
        // Focus moves inside an active window only: wait for the box to be active.
        EXPECT_TRUE(QTest::qWaitForWindowActive(m));
        m->cmd1[2]->setFocus(Qt::TabFocusReason);
        drawn = defaults(m);
        press(m, Qt::Key_Return);
        // This way out would answer 6 (Yes), so the 2 expected below can only come from Enter on
        // the Cancel button.
        if (m->isVisible()) click(m->cmd1[0]);
    });
    EXPECT_EQ(msgFrm::MsgBox("Texto", 3, "Título"), 2);
    EXPECT_EQ(drawn, (QList<bool>{false, false, true}));
}

TEST(InputBox, EnterIsOkEscapeIsCancel) {
    struct Case { Qt::Key key; bool onCancel; QString result; } cases[] = {
        {Qt::Key_Return, false, "Lisboa"},
        {Qt::Key_Enter, false, "Lisboa"},
        {Qt::Key_Escape, false, ""},
        {Qt::Key_Return, true, ""},   // Enter on the focused Cancel
    };
    for (const Case& c : cases) {
        bool okDrawnDefault = false, cancelDrawnDefault = false;
        whenShown("msgFrm", [&](QWidget* w) {
            auto* m = static_cast<msgFrm*>(w);
            EXPECT_EQ(m->focusWidget(), m->iTxt);
            okDrawnDefault = m->iCmd[1]->isDefault();
            // Text is typed in every row, so an empty result means that the box was cancelled and
            // not that there was nothing to return.
            QTest::keyClicks(m->iTxt, "Lisboa");
            if (c.onCancel) {
                EXPECT_TRUE(QTest::qWaitForWindowActive(m));
                m->iCmd[0]->setFocus(Qt::TabFocusReason);
                // Both flags are read, as the default look must leave OK when it reaches Cancel.
                cancelDrawnDefault = m->iCmd[0]->isDefault() && !m->iCmd[1]->isDefault();
            }
            press(m, c.key);
            if (m->isVisible()) {
                // Recorded here because the Cancel click that follows returns "", just what the
                // Escape and Cancel rows expect, and would hide the failure.
                ADD_FAILURE() << "still open after key " << c.key;
                click(m->iCmd[0]);
            }
        });
        EXPECT_EQ(msgFrm::InputBox("Cidade?", 0, "Morada"), c.result) << c.key;
        EXPECT_TRUE(okDrawnDefault);
        EXPECT_EQ(cancelDrawnDefault, c.onCancel);
    }
    // Enter on an empty text keeps the box open, as OK does.
    whenShown("msgFrm", [](QWidget* w) {
        auto* m = static_cast<msgFrm*>(w);
        press(m, Qt::Key_Return);
        EXPECT_TRUE(m->isVisible());
        click(m->iCmd[0]);
    });
    EXPECT_EQ(msgFrm::InputBox("Cidade?", 0, "Morada"), "");
}
