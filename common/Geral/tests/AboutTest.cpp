/*
 * Tests the About window as cl_about opens it. MostraAbout returns while the window is still open,
 * so the tests find it among the application's top-level widgets, check it, close it and then
 * flush deferred deletions to see that it is gone. Each test has to leave no window open, because
 * the next one counts them exactly.
 */
#include "LayoutCheck.h"
#include "Placement.h"
#include "ControlArray.h"
#include "cl_about.h"
#include "frmAbout.h"
#include "vexBotao.h"
#include <QApplication>
#include <QDate>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <gtest/gtest.h>

using namespace vex_geral;

namespace {

// Hidden windows are left out, so one that is closed but not yet deleted does not count as open.
QList<frmAbout*> openAboutWindows() {
    QList<frmAbout*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<frmAbout*>(w); f && f->isVisible()) out << f;
    return out;
}

// A plain processEvents may leave deleteLater requests waiting for the outer event loop, which a
// test never returns to. Sending the DeferredDelete events explicitly destroys the closed windows
// now.
void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

TEST(About, ShowsTheTextsAndClosesWithSair) {
    {
        // cl_about lives in an inner block and is destroyed before the checks, which shows that
        // the window does not depend on it.
        cl_about about;
        about.setAplicacao("cliMorvela");
        about.setVersao("2.1.7");
        about.setDescricao("Fórmulas de tintas");
        about.setAviso("Aviso: uso reservado.");
        about.MostraAbout();   // returns with the window open
    }
    const QList<frmAbout*> open = openAboutWindows();
    ASSERT_EQ(open.size(), 1);
    // QPointer turns null when the window is deleted, so the end of the test can tell destruction
    // from mere hiding.
    QPointer<frmAbout> f = open.first();
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Acerca de  cliMorvela"));
    EXPECT_EQ(f->lbNomeAplicacao->text(), QStringLiteral("cliMorvela"));
    EXPECT_EQ(f->lblVersion->text(), QStringLiteral("Versão: 2.1.7"));
    EXPECT_EQ(f->lblDescription->text(), QStringLiteral("Fórmulas de tintas"));
    EXPECT_EQ(f->lblDisclaimer->text(), QStringLiteral("Aviso: uso reservado."));
    EXPECT_EQ(f->lblDireitos->text(), frmAbout::RightsNotice + QString::number(QDate::currentDate().year()));
    EXPECT_FALSE(f->isModal());
    EXPECT_EQ(f->size(), QSize(503, 324));
    EXPECT_EQ(f->lbNomeAplicacao->font().family(), QStringLiteral("Arial"));
    EXPECT_TRUE(f->lbNomeAplicacao->font().bold());
    // The mask drops the vertical flags, which would make the comparison fail without mattering
    // here.
    EXPECT_EQ(f->lbNomeAplicacao->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);

    // Centred on the screen's available area, frame included.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = f->geometry().marginsAdded(Ui::FrameMargins(*f));
    // Two pixels of tolerance absorb the rounding of halved sizes and of the frame margins.
    EXPECT_NEAR(frame.center().x(), screen.center().x(), 2);
    EXPECT_NEAR(frame.center().y(), screen.center().y(), 2);

    vexBotoes::vexBotao* sair = (*f->btConf)[3];
    EXPECT_EQ(sair->Caption(), QStringLiteral("&Sair"));
    EXPECT_EQ(sair->geometry(), QRect(416, 280, 80, 39));
    EXPECT_FALSE(f->grab().isNull());
    EXPECT_READABLE(f.data());
    LayoutCheck::screenshot(f.data(), QStringLiteral("frmAbout"));

    emit sair->Click();
    flushDeletes();
    EXPECT_TRUE(f.isNull());
    EXPECT_TRUE(openAboutWindows().isEmpty());
}

// The large name is NomeDaAplicacao when it has text and Aplicacao otherwise, while the caption
// uses Aplicacao in all four cases. With only "Só o nome" given, the caption therefore ends after
// its two blanks.
TEST(About, LargeNameFallsBackOnTheApplication) {
    struct Case { const char* aplicacao; const char* nome; const char* large; const char* caption; };
    const Case cases[] = {
        {"cliMorvela", "", "cliMorvela", "Acerca de  cliMorvela"},
        {"", "", "", "Acerca de  "},
        {"cliMorvela", "Morvela Tintas", "Morvela Tintas", "Acerca de  cliMorvela"},
        {"", "Só o nome", "Só o nome", "Acerca de  "},
    };
    for (const Case& c : cases) {
        cl_about about;
        // Properties and method are reached by name through the meta-object, which also checks
        // that they are exposed there.
        about.setProperty("Aplicacao", QString::fromUtf8(c.aplicacao));
        about.setProperty("NomeDaAplicacao", QString::fromUtf8(c.nome));
        ASSERT_TRUE(QMetaObject::invokeMethod(&about, "MostraAbout"));
        const QList<frmAbout*> open = openAboutWindows();
        ASSERT_EQ(open.size(), 1);
        EXPECT_EQ(open.first()->lbNomeAplicacao->text(), QString::fromUtf8(c.large));
        EXPECT_EQ(open.first()->windowTitle(), QString::fromUtf8(c.caption));
        open.first()->close();   // from the title bar
        flushDeletes();
        EXPECT_TRUE(openAboutWindows().isEmpty());
    }
}

// Calling MostraAbout twice on one object opens a second window and does not reuse the first.
TEST(About, SeveralWindowsAtOnce) {
    cl_about about;
    about.setAplicacao("A");
    about.MostraAbout();
    about.MostraAbout();
    QList<frmAbout*> open = openAboutWindows();
    EXPECT_EQ(open.size(), 2);
    for (frmAbout* f : open) f->close();
    flushDeletes();
    EXPECT_TRUE(openAboutWindows().isEmpty());
}

} // namespace
