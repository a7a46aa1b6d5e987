// The folder dialog and the browser laid into a host window, captured from the screen. Runs only
// when VELTRIX_SCREENSHOT_DIR names a folder to write to, under a real display, for instance:
// xvfb-run -a env QT_QPA_PLATFORM=xcb VELTRIX_SCREENSHOT_DIR=/tmp/shots veltrix_browsefolder_tests --gtest_filter=Screenshot.*
#include "BrowseDialog.h"
#include "ScriptedServices.h"
#include "WindowScript.h"
#include "cCaptureBF.h"
#include <QDir>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace vex_BrowseFolder;

namespace {
// ASSERT_TRUE inside a helper returns from the helper alone, so after a failed capture the caller
// still goes on to reject() and the browser does not stay open.
void shoot(QWidget* w, const QString& name) { ASSERT_TRUE(TestSupport::saveScreenshot(w->frameGeometry(), name)); }
// Lends the browser a 300 x 340 panel inside a 520 x 360 window and not the window itself, so the
// picture also shows how the browser sits among its surroundings.
struct ScreenshotHost : ICaptureBF {
    QWidget window;
    QWidget* panel;
    ScreenshotHost() {
        window.setGeometry(100, 100, 520, 360);
        panel = new QWidget(&window);
        panel->setGeometry(10, 10, 300, 340);
        window.show();
    }
    Win32::HWND CapturehWnd() override { return Win32::HandleOf(panel); }
    void CaptureBrowseForFolder(cCaptureBF* c) override {
        // The half second gives the embedded browser time to be laid out and painted; rejecting
        // its dialog afterwards ends it.
        QTimer::singleShot(500, [this, c] {
            shoot(&window, "embedded.png");
            c->Browse()->dialog()->reject();
        });
    }
};
} // namespace

TEST(Screenshot, DialogAndEmbeddedBrowser) {
    if (TestSupport::screenshotDir().isEmpty()) GTEST_SKIP() << "VELTRIX_SCREENSHOT_DIR not set";
    Ui::ScriptedServices services;
    QTemporaryDir dir;
    for (const char* d : {"Clientes", "Clientes/2024", "Fórmulas", "Relatórios"}) QDir(dir.path()).mkpath(d);
    cBrowseForFolder b;
    b.Title = "Escolha a pasta onde guardar as cópias de segurança";
    b.StatusText = true;
    b.EditBox = true;
    b.UseNewUI = true;
    b.RootDir = dir.path();
    // Three long folder names below Clientes/2024 make a path that puts the status line under
    // strain. The folders are created before InitialDir is set to them.
    QString deep = dir.filePath("Clientes/2024");
    for (int i = 0; i < 3; ++i) deep += "/pasta-com-um-nome-comprido-" + QString::number(i);
    QDir().mkpath(deep);
    b.InitialDir = deep;
    TestSupport::whenShown("BrowseForFolder", [](QWidget* w) {
        // qWait keeps handling events while it waits, so the dialog goes on painting before it is
        // captured.
        QTest::qWait(500);
        shoot(w, "folder.png");
        static_cast<BrowseDialog*>(w)->reject();
    });
    b.BrowseForFolder();

    ScreenshotHost host;
    cCaptureBF c;
    c.Browse()->RootDir = dir.path();
    c.Browse()->InitialDir = dir.filePath("Fórmulas");
    c.Show(&host);
}
