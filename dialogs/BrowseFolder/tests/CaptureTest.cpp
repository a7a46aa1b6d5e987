// The folder browser laid into a host's window: it fills the host without a frame, the host
// hears selections and gets the capturing object, Reload swaps in a browser on a new folder,
// and the host hears Unload exactly once, never after Unload was called here.
#include "BrowseDialog.h"
#include "ScriptedServices.h"
#include "TestSupport.h"
#include "cCaptureBF.h"
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <functional>

using namespace vex_BrowseFolder;

namespace {

// A host window that records what it hears; `onCapture` runs when the browser is in place.
struct Host : ICaptureBF {
    QWidget window;
    QStringList heard;
    cCaptureBF* capture = nullptr;
    int unloads = 0;
    std::function<void(Host&)> onCapture;

    Host() {
        window.setObjectName("Host");
        window.resize(420, 300);
        window.show();
    }
    Win32::HWND CapturehWnd() override { return Win32::HandleOf(&window); }
    void SelectionChanged(const QString& sPath) override { heard << sPath; }
    void CaptureBrowseForFolder(cCaptureBF* c) override {
        capture = c;
        if (onCapture) {
            auto f = std::exchange(onCapture, nullptr);
            QTimer::singleShot(0, [this, f] { f(*this); });
        }
    }
    void Unload() override { ++unloads; }
    BrowseDialog* browser() const { return capture ? capture->Browse()->dialog() : nullptr; }
};

class Capture : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* d : {"a", "b"}) ASSERT_TRUE(QDir(dir.path()).mkpath(d));
    }
    QTemporaryDir dir;
    Ui::ScriptedServices services;
};

} // namespace

TEST_F(Capture, FillsTheHostAndReportsToIt) {
    Host host;
    cCaptureBF c;
    c.Browse()->InitialDir = dir.filePath("a");
    QRect geometry, treeGeometry;
    bool child = false, frameless = false;
    host.onCapture = [&](Host& h) {
        BrowseDialog* d = h.browser();
        geometry = d->geometry();
        treeGeometry = d->tree->geometry();
        child = d->parentWidget() == &h.window && !d->isWindow();
        frameless = !d->isWindow();
        c.Browse()->SetFolder(dir.filePath("b"));
        h.browser()->reject();   // the user ends it
    };
    c.Show(&host);
    EXPECT_TRUE(child);
    EXPECT_TRUE(frameless);
    EXPECT_EQ(geometry, host.window.rect());
    EXPECT_EQ(treeGeometry, QRect(QPoint(0, 0), host.window.size()));
    EXPECT_EQ(host.heard, QStringList({dir.filePath("a"), dir.filePath("b")}));
    EXPECT_EQ(host.unloads, 1);
}

TEST_F(Capture, UnloadSilencesTheHost) {
    Host host;
    cCaptureBF c;
    host.onCapture = [&](Host&) { c.Unload(); };
    c.Show(&host);
    EXPECT_TRUE(host.capture);
    EXPECT_EQ(host.unloads, 0);
    c.Unload();   // again, with nothing shown: no error
}

TEST_F(Capture, ReloadSwapsTheBrowserInPlace) {
    Host host;
    cCaptureBF c;
    c.Browse()->InitialDir = dir.filePath("a");
    QList<BrowseDialog*> browsers;
    QString selectedAfterReload;
    host.onCapture = [&](Host& h) {
        browsers << h.browser();
        h.onCapture = [&](Host& h2) {
            browsers << h2.browser();
            selectedAfterReload = h2.browser()->selectedPath();
            EXPECT_EQ(h2.browser()->parentWidget(), &h2.window);
            h2.browser()->reject();
        };
        c.Reload(dir.filePath("b"));
    };
    c.Show(&host);
    EXPECT_EQ(browsers.size(), 2);
    EXPECT_EQ(selectedAfterReload, dir.filePath("b"));
    EXPECT_EQ(host.unloads, 1);
    EXPECT_EQ(c.Browse()->InitialDir, dir.filePath("b"));
    // With no browser shown Reload raises and changes nothing.
    EXPECT_VB_ERROR(c.Reload(dir.filePath("a")), 26002);
    EXPECT_EQ(c.Browse()->InitialDir, dir.filePath("b"));
}

TEST_F(Capture, HostWithoutWindowGetsAPlainDialog) {
    ICaptureBF none;   // the library's own: no window, hears nothing
    EXPECT_EQ(none.CapturehWnd(), 0);
    cCaptureBF c;
    bool isWindow = false;
    QObject::connect(c.Browse(), &cBrowseForFolder::Initialized, [&] {
        QTimer::singleShot(0, [&] {
            isWindow = c.Browse()->dialog()->isWindow();
            c.Browse()->dialog()->reject();
        });
    });
    c.Show(&none);
    EXPECT_TRUE(isWindow);
}
