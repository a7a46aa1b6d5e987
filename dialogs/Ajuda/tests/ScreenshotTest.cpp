// The help window on a fixture and its password prompt, captured from the screen. Runs only when
// VELTRIX_SCREENSHOT_DIR names a folder to write to, under a real display, for instance:
// xvfb-run -a env QT_QPA_PLATFORM=xcb VELTRIX_SCREENSHOT_DIR=/tmp/shots veltrix_ajuda_tests --gtest_filter=Screenshot.*
#include "ScriptedServices.h"
#include "TestSupport.h"
#include "WindowScript.h"
#include "cl_Ajuda.h"
#include "frmAjuda.h"
#include "frmLogin.h"
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

using namespace Ajuda;

namespace {
void shoot(QWidget* w, const QString& name) { ASSERT_TRUE(TestSupport::saveScreenshot(w->frameGeometry(), name)); }
} // namespace

TEST(Screenshot, HelpWindowAndPrompt) {
    if (TestSupport::screenshotDir().isEmpty()) GTEST_SKIP() << "VELTRIX_SCREENSHOT_DIR not set";
    Ui::ScriptedServices services;
    cl_Ajuda help;
    help.Precisa_Password = true;
    help.password = "segredo";
    help.Mostra_Ajuda(TestSupport::dataDir() + "/word.rtf");
    auto* w = static_cast<frmAjuda*>(TestSupport::visibleWindows("frmAjuda").value(0));
    ASSERT_TRUE(w);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    QTest::qWait(400);
    shoot(w, "help.png");
    TestSupport::whenShown("frmLogin", [](QWidget* l) {
        QTest::qWait(300);
        static_cast<frmLogin*>(l)->txtPassword->setText("abc");
        QTest::qWait(100);
        shoot(l, "login.png");
        TestSupport::click(static_cast<frmLogin*>(l)->cmdCancel);
    });
    w->Toolbar_ButtonClick("Gravar");
    w->close();
}
