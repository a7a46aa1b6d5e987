// A host window with a repainted tab widget and buttons, a navigation bar and a picture, captured
// from the screen. Runs only when VELTRIX_SCREENSHOT names the file to write (under a real
// display, for instance: xvfb-run -a env QT_QPA_PLATFORM=xcb VELTRIX_SCREENSHOT=/tmp/shot.png
// veltrix_sstab_tests --gtest_filter=Screenshot.*).
#include "CSubclass.h"
#include "ShowImg.h"
#include "vex_Navegator.h"
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

TEST(Screenshot, HostWindow) {
    const QString out = qEnvironmentVariable("VELTRIX_SCREENSHOT");
    // An unset or empty variable skips the test, so ordinary runs write no file and need no real
    // display.
    if (out.isEmpty()) GTEST_SKIP() << "VELTRIX_SCREENSHOT not set";

    // Declared before `host`, the folder outlives the widgets that show the picture in it; it is
    // deleted at the end of the test.
    QTemporaryDir dir;
    QImage logo(160, 100, QImage::Format_RGB32);
    {
        // The painter must be gone before the image is saved, hence the inner block.
        QPainter p(&logo);
        QLinearGradient g(0, 0, 160, 100);
        g.setColorAt(0, QColor(250, 210, 60));
        g.setColorAt(1, QColor(200, 60, 30));
        p.fillRect(logo.rect(), g);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(255, 255, 255, 200));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPoint(50, 50), 30, 30);
        p.setPen(Qt::black);
        QFont f = p.font();
        f.setPointSize(16);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRect(70, 30, 90, 40), Qt::AlignCenter, "Tinta");
    }
    const QString logoFile = dir.filePath("logotipo.jpg");
    ASSERT_TRUE(logo.save(logoFile, "JPG"));

    QWidget host;
    host.setWindowTitle("Veltrix");
    host.resize(560, 330);

    auto* tabs = new QTabWidget(&host);
    tabs->setGeometry(10, 10, 330, 230);
    // The page is filled first and then handed to the tab widget, which becomes its parent and
    // deletes it with its children.
    auto* page = new QWidget;
    auto* label = new QLabel("Cliente:", page);
    label->setGeometry(12, 16, 60, 20);
    (new QLineEdit("Tintas Morvela, Lda.", page))->setGeometry(80, 14, 220, 22);
    auto* okButton = new QPushButton("&Confirmar", page);
    okButton->setGeometry(12, 130, 90, 28);
    auto* cancelButton = new QPushButton("&Cancelar", page);
    cancelButton->setGeometry(110, 130, 90, 28);
    tabs->addTab(page, "Geral");
    tabs->addTab(new QWidget, "Fórmula");
    tabs->addTab(new QWidget, "Preços");

    auto* nav = new vexNavegator::vex_Navegator(&host);
    nav->move(10, 260);
    nav->setEnabled(true);
    nav->setBackColor(Ui::vbButtonFace);

    auto* img = new vex_img::ShowImg(&host);
    img->setGeometry(360, 10, 190, 190);
    img->setCorDeFundo(Ui::RGB(255, 255, 255));
    img->setFicheiro(logoFile);

    auto* control = new vex_sstab::CSubclass(&host);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // The picture is loaded and the windows are taken over only once the host is on the screen.
    ASSERT_TRUE(img->Mostra());
    // Direction 1 runs the colours from left to right across the tab widget; the 0 in the next
    // call runs them from top to bottom on the button.
    control->SubClassMe(tabs, vex_sstab::CSubclass::Gradient, nullptr, 0, 1, Ui::RGB(170, 200, 240),
                        Ui::RGB(250, 250, 255));
    control->SubClassMe(okButton, vex_sstab::CSubclass::Gradient, nullptr, 0, 0, Ui::RGB(255, 255, 255),
                        Ui::RGB(150, 190, 150));
    control->SubClassMe(cancelButton, vex_sstab::CSubclass::Solid, nullptr, Ui::RGB(240, 200, 200));
    // The wait runs the event loop, so the repaints reach the screen before it is captured.
    QTest::qWait(300);

    // The picture comes from the screen and not from QWidget::grab, so it holds what the display
    // really shows.
    const QImage shot = host.screen()->grabWindow(host.winId()).toImage();
    ASSERT_FALSE(shot.isNull());
    ASSERT_TRUE(shot.save(out));
    // The windows are given back while they still exist, before `host` deletes its children.
    control->Subclass_StopAll();
}
