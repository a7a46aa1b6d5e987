// The folder dialog, classic and resizable, and the browser laid into a host show their texts
// whole, without overlaps; a long path in the status line wraps instead of running past it.
#include "BrowseDialog.h"
#include "LayoutCheck.h"
#include "ScriptedServices.h"
#include "WindowScript.h"
#include "cCaptureBF.h"
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace vex_BrowseFolder;

TEST(Layout, FolderDialogsAreReadable) {
    Ui::ScriptedServices services;
    QTemporaryDir dir;
    QString deep = dir.path();
    for (int i = 0; i < 6; ++i) deep += "/pasta-com-um-nome-bastante-comprido-" + QString::number(i);
    ASSERT_TRUE(QDir().mkpath(deep));
    for (bool newUi : {false, true}) {
        cBrowseForFolder b;
        b.Title = "Escolha a pasta onde guardar as cópias de segurança da base de dados";
        b.StatusText = true;
        b.EditBox = true;
        b.UseNewUI = newUi;
        b.InitialDir = deep;
        TestSupport::whenShown("BrowseForFolder", [](QWidget* w) {
            EXPECT_READABLE(w);
            static_cast<BrowseDialog*>(w)->reject();
        });
        b.BrowseForFolder();
    }
    struct Host : ICaptureBF {
        QWidget window;
        Host() {
            window.resize(300, 240);
            window.show();
        }
        Win32::HWND CapturehWnd() override { return Win32::HandleOf(&window); }
        void CaptureBrowseForFolder(cCaptureBF* c) override {
            QTimer::singleShot(0, [this, c] {
                EXPECT_READABLE(&window);
                c->Browse()->dialog()->reject();
            });
        }
    } host;
    cCaptureBF c;
    c.Show(&host);
}
