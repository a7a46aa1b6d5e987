// A runner's window placed in the caller's MDI client area.
#include "JanelaMdi.h"
#include "Win32.h"
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

using ReportRunner::colocaNaJanelaMdi;

namespace {

// The MDI area takes the window in a subwindow of its own, which must disappear together with the
// window.
TEST(JanelaMdi, FicaDentroDaAreaMdiEFechaComAJanela) {
    QMainWindow principal;
    auto* area = new QMdiArea;
    principal.setCentralWidget(area);
    principal.show();

    // The QPointer turns null when the widget is destroyed, which a raw pointer could not show.
    QPointer<QWidget> janela = new QWidget;
    janela->setAttribute(Qt::WA_DeleteOnClose);
    janela->setWindowTitle(QStringLiteral("Mapa"));
    ASSERT_TRUE(colocaNaJanelaMdi(janela, Win32::HandleOf(&principal)));
    janela->show();
    ASSERT_EQ(area->subWindowList().size(), 1);
    EXPECT_EQ(area->subWindowList().first()->widget(), janela.data());
    EXPECT_EQ(area->subWindowList().first()->windowTitle(), QStringLiteral("Mapa"));

    janela->close();
    QTest::qWait(0);
    // WA_DeleteOnClose deletes through a posted event, so it is delivered here before the checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(janela.isNull());
    EXPECT_TRUE(area->subWindowList().isEmpty());
}

// A refused window must stay without a parent: `janela` lives on the stack, and a parent would try
// to delete it.
TEST(JanelaMdi, SemAreaMdiFicaJanelaPropria) {
    QWidget pai;
    QWidget janela;
    EXPECT_FALSE(colocaNaJanelaMdi(&janela, Win32::HandleOf(&pai)));
    EXPECT_TRUE(janela.isWindow());
    EXPECT_FALSE(colocaNaJanelaMdi(&janela, 0));
    // A handle of a window that is gone names nothing.
    Win32::HWND h;
    {
        // This window does have an MDI area, so the refusal below comes from the dead handle, not
        // from a missing area.
        QMainWindow fechada;
        fechada.setCentralWidget(new QMdiArea);
        h = Win32::HandleOf(&fechada);
    }
    EXPECT_FALSE(colocaNaJanelaMdi(&janela, h));
    EXPECT_EQ(janela.parentWidget(), nullptr);
}

} // namespace
