// Sliding alerts: stacking by AlertCount, growing and shrinking in 30-twip steps, a display time
// of 0 that never ends, the close image, and the sound named by the user's registry.
#include "ScriptedServices.h"
#include "TestSupport.h"
#include "UserRegistry.h"
#include "WindowScript.h"
#include "EntersWhileBuilding.h"
#include "cl_msg.h"
#include "frmAlert.h"
#include <QApplication>
#include <QEnterEvent>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace vex_msg;

namespace {

// A fresh alert state and an empty registry for each test.
class Alerts : public ::testing::Test {
protected:
    void SetUp() override {
        frmAlert::setAlertCount(0);
        Win32::RegistryKey::setFile(dir.filePath("hkcu.ini"));
    }
    void TearDown() override {
        for (QWidget* w : TestSupport::visibleWindows("frmAlert")) w->close();
        QTest::qWait(1);
        Win32::RegistryKey::setFile({});
        frmAlert::setAlertCount(0);
    }
    void registry(const QByteArray& bytes) {
        QFile f(dir.filePath("hkcu.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    frmAlert* open(int duration = 3000) {
        auto* a = new frmAlert;
        a->DisplayAlert("Título", "Mensagem", duration);
        a->tmrOpen->stop();   // the test drives the timers
        return a;
    }
    QTemporaryDir dir;
    Ui::ScriptedServices services;
};

} // namespace

TEST_F(Alerts, StackOneHeightApartAndResetWhenTheNewestCloses) {
    frmAlert* a = open();
    frmAlert* b = open();
    frmAlert* c = open();
    EXPECT_EQ(frmAlert::AlertCount(), 3);
    EXPECT_EQ(b->topTwips(), a->topTwips() - 1800);
    EXPECT_EQ(c->topTwips(), b->topTwips() - 1800);
    EXPECT_EQ(a->widthTwips(), 2775);
    EXPECT_EQ(a->heightTwips(), 90);
    // An older one closing leaves the count.
    QPointer<frmAlert> gone = b;
    b->tmrClose->start();
    QTRY_VERIFY(gone.isNull());
    EXPECT_EQ(frmAlert::AlertCount(), 3);
    frmAlert* d = open();
    EXPECT_EQ(d->topTwips(), c->topTwips() - 1800);
    // The newest closing resets it: the next alert opens at the lowest place again.
    gone = d;
    d->tmrClose->start();
    QTRY_VERIFY(gone.isNull());
    EXPECT_EQ(frmAlert::AlertCount(), 0);
    frmAlert* e = open();
    EXPECT_EQ(e->topTwips(), a->topTwips());
    EXPECT_EQ(e->AlertNumber, 1);
}

TEST_F(Alerts, GrowAndShrinkInStepsOf30Twips) {
    frmAlert* a = open();
    const int bottom = a->topTwips() + a->heightTwips();
    QList<int> heights{a->heightTwips()};
    for (int i = 0; i < 57; ++i) {
        a->openStep();
        heights << a->heightTwips();
        EXPECT_EQ(a->topTwips() + a->heightTwips(), bottom);
    }
    EXPECT_FALSE(a->tmrAlert->isActive());
    EXPECT_EQ(heights.first(), 90);
    EXPECT_EQ(heights.last(), 1800);
    EXPECT_EQ(heights.size(), 58);
    for (int i = 1; i < heights.size(); ++i) EXPECT_EQ(heights[i] - heights[i - 1], 30);
    a->openStep();   // full: the display timer starts
    EXPECT_TRUE(a->tmrAlert->isActive());
    EXPECT_EQ(a->tmrAlert->interval(), 3000);
    a->tmrAlert->stop();
    QPointer<frmAlert> gone = a;
    int steps = 0;
    while (a->isVisible() && steps < 100) {
        a->closeStep();
        ++steps;
        if (a->isVisible()) {
            EXPECT_EQ(a->topTwips() + a->heightTwips(), bottom);
        }
    }
    // 1800 down to 120 in 56 steps, then the closing step.
    EXPECT_EQ(steps, 57);
    QTRY_VERIFY(gone.isNull());

    // A background whose height is no multiple of 30 ends with a clamped step.
    frmAlert* b = open();
    b->picBackground->resize(b->picBackground->width(), 121);   // 1815 twips
    for (int i = 0; i < 57; ++i) b->openStep();
    EXPECT_EQ(b->heightTwips(), 1800);
    b->openStep();
    EXPECT_EQ(b->heightTwips(), 1815);
}

TEST_F(Alerts, NoDisplayTimeStaysOpen) {
    frmAlert* a = open(0);
    a->tmrOpen->start();
    QTRY_VERIFY_WITH_TIMEOUT(!a->tmrOpen->isActive(), 5000);
    EXPECT_EQ(a->heightTwips(), 1800);
    QTest::qWait(50);
    EXPECT_FALSE(a->tmrAlert->isActive());
    EXPECT_FALSE(a->tmrClose->isActive());
    EXPECT_TRUE(a->isVisible());
}

TEST_F(Alerts, CloseImageHidesAtOnceAndTheTimersGoOn) {
    frmAlert* a = open();
    QTest::mouseMove(a->Image1);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(a->Image1, &enter);
    EXPECT_EQ(a->Image1->pixmap().size(), QSize(12, 12));
    QApplication::sendEvent(a->picBackground, &enter);
    EXPECT_EQ(a->Image1->pixmap().size(), QSize(13, 12));
    QApplication::sendEvent(a->lblAlert, &enter);
    EXPECT_TRUE(a->lblAlert->font().underline());
    QApplication::sendEvent(a->picBackground, &enter);
    EXPECT_FALSE(a->lblAlert->font().underline());
    QPointer<frmAlert> gone = a;
    a->tmrOpen->start();
    TestSupport::click(a->Image1);
    EXPECT_FALSE(a->isVisible());
    a->tmrAlert->setInterval(1);
    QTRY_VERIFY_WITH_TIMEOUT(gone.isNull(), 10000);
    EXPECT_EQ(frmAlert::AlertCount(), 0);
}

TEST_F(Alerts, SoundFromTheUserRegistry) {
    cl_msg().Show_MSG("Sem chave", "x");   // no store at all
    registry("[AppEvents\\Schemes\\Apps\\MSMSGS\\MSMSGS_ContactOnline\\.Current]\n@=/sons/antigo.wav\n");
    cl_msg().Show_MSG("Segunda chave", "x");
    registry("[AppEvents\\Schemes\\Apps\\MSMSGS\\MSMSGS_ContactOnline\\.Current]\n@=/sons/antigo.wav\n"
             "[AppEvents\\Schemes\\Apps\\MSNMSGR\\MSNMSGR_ContactOnline\\.Current]\n@=/sons/novo.wav\n");
    cl_msg().Show_MSG("Primeira chave", "x");
    registry("[AppEvents\\Schemes\\Apps\\MSNMSGR\\MSNMSGR_ContactOnline\\.Current]\nOutro=1\n");
    cl_msg().Show_MSG("Chave sem valor", "x");
    EXPECT_EQ(services.sound->played, QStringList({"", "/sons/antigo.wav", "/sons/novo.wav", ""}));
    const auto shown = TestSupport::visibleWindows("frmAlert");
    ASSERT_EQ(shown.size(), 4);
    QStringList titles;
    for (QWidget* w : shown) {
        titles << static_cast<frmAlert*>(w)->Titulo->text();
        EXPECT_EQ(static_cast<frmAlert*>(w)->tmrAlert->interval(), 3000);
    }
    titles.sort();
    EXPECT_EQ(titles, QStringList({"Chave sem valor", "Primeira chave", "Segunda chave", "Sem chave"}));
    EXPECT_EQ(frmAlert::TrimNull(QString("ab") + QChar(0) + "cd"), "ab");
    EXPECT_EQ(frmAlert::TrimNull("abc"), "abc");
}

TEST_F(Alerts, FullCountOverflowsBeforeShowing) {
    frmAlert::setAlertCount(32767);
    EXPECT_VB_ERROR(cl_msg().Show_MSG("T", "M"), 6);
    EXPECT_TRUE(TestSupport::visibleWindows("frmAlert").isEmpty());
    EXPECT_EQ(frmAlert::AlertCount(), 32767);
}

TEST_F(Alerts, BuildingTheWindowReadsOnlyControlsThatExist) {
    // A control that the event filter read before it was made would be read while null: the mouse
    // entering each control as it gets a child, while the window is built, reaches such a filter.
    EntersWhileBuilding entering;
    auto* w = new frmAlert;
    EXPECT_GT(entering.enters, 0);
    EXPECT_EQ(w->lblAlert->objectName(), "lblAlert");
    EXPECT_EQ(w->Image1->objectName(), "Image1");
    delete w;
}
