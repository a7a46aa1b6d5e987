// The balloon, the message box and three alerts captured from the screen. Runs only when
// VELTRIX_SCREENSHOT_DIR names a folder to write to, under a real display, for instance:
// xvfb-run -a env QT_QPA_PLATFORM=xcb VELTRIX_SCREENSHOT_DIR=/tmp/shots veltrix_msg_tests --gtest_filter=Screenshot.*
#include "ScriptedServices.h"
#include "WindowScript.h"
#include "cl_msg.h"
#include "frmAlert.h"
#include "msgFrm.h"
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

using namespace vex_msg;

namespace {

using TestSupport::screenshotDir;

// ASSERT_TRUE needs a function that returns void, and its failure leaves only this function. The
// calling script still goes on to its click, so a capture that fails does not leave a modal box
// open.
void shoot(const QRect& area, const QString& name) { ASSERT_TRUE(TestSupport::saveScreenshot(area, name)); }

// The alerts a test showed, gone with their count: the next test's alerts stack from the top.
void closeAlerts() {
    for (QWidget* w : TestSupport::visibleWindows("frmAlert")) w->close();
    frmAlert::setAlertCount(0);
}

// A host window to point at and to show through the shadows.
struct Host : QWidget {
    QLineEdit* field;
    // The children belong to the window through their Qt parent. The window is shown from the
    // constructor, so a test has only to wait until it is exposed before pointing at field.
    Host() {
        setWindowTitle("Cliente");
        setGeometry(80, 60, 480, 300);
        setStyleSheet("background: rgb(90, 130, 190);");
        auto* l = new QLabel("Contribuinte:", this);
        l->setGeometry(20, 30, 100, 22);
        field = new QLineEdit(this);
        field->setStyleSheet("background: white;");
        field->setGeometry(130, 30, 160, 22);
        show();
    }
};

} // namespace

TEST(Screenshot, BalloonAndMessageBox) {
    if (screenshotDir().isEmpty()) GTEST_SKIP() << "VELTRIX_SCREENSHOT_DIR not set";
    Ui::ScriptedServices services;
    Host host;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QTest::qWait(200);
    // The balloon is not modal: the call returns with it still open, so the test itself waits,
    // captures and closes it.
    cl_msg().vex_balao("Contribuinte", "O número de contribuinte tem de ter nove algarismos.", host.field, 3);
    QTest::qWait(400);
    // The host covers x 80 to 560 and y 60 to 360. This area starts 20 pixels before it and runs
    // 60 past its right side and 100 below, which leaves room for the balloon.
    shoot(QRect(60, 40, 560, 420), "balloon.png");
    // Balloon and message box are both msgFrm windows, so the balloon goes before a script that
    // looks for a window of that name is set up.
    for (QWidget* w : TestSupport::visibleWindows("msgFrm")) w->close();

    TestSupport::whenShown("msgFrm", [](QWidget* w) {
        QTest::qWait(400);
        shoot(w->geometry().adjusted(-20, -20, 20, 20), "msgbox.png");
        TestSupport::click(static_cast<msgFrm*>(w)->cmd1[0]);
    });
    msgFrm::MsgBox("Deseja gravar as alterações à fórmula antes de sair?", 3 | 32, "Gravar", false,
                   "Não voltar a perguntar", {}, {}, {}, 0, 300, 120);

    TestSupport::whenShown("msgFrm", [](QWidget* w) {
        QTest::qWait(400);
        static_cast<msgFrm*>(w)->iTxt->setText("Tintas Morvela");
        // Runs the event loop so that the new text is painted before the screen is read.
        QTest::qWait(100);
        shoot(w->geometry().adjusted(-20, -20, 20, 20), "inputbox.png");
        TestSupport::click(static_cast<msgFrm*>(w)->iCmd[1]);
    });
    msgFrm::InputBox("Nome do cliente:", 64, "Cliente", {}, true, "Lembrar");
}

TEST(Screenshot, LongTexts) {
    if (screenshotDir().isEmpty()) GTEST_SKIP() << "VELTRIX_SCREENSHOT_DIR not set";
    Ui::ScriptedServices services;
    Host host;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QTest::qWait(200);
    cl_msg().vex_balao("Número de contribuinte inválido para um cliente com sede em território nacional",
                       "O número de contribuinte tem de ter nove algarismos.", host.field, 3);
    QTest::qWait(400);
    shoot(QRect(60, 40, 560, 420), "balloon-long-title.png");
    for (QWidget* w : TestSupport::visibleWindows("msgFrm")) w->close();

    TestSupport::whenShown("msgFrm", [](QWidget* w) {
        QTest::qWait(400);
        shoot(w->geometry().adjusted(-20, -20, 20, 20), "msgbox-long.png");
        TestSupport::click(static_cast<msgFrm*>(w)->cmd1[0]);
    });
    // Long message, title, check box text and button captions all at once. The next box keeps the
    // long title and check box text but has a short message and the standard buttons, so there the
    // width cannot come from the message or the captions.
    msgFrm::MsgBox("A fórmula foi alterada por outro utilizador enquanto a editava. Deseja gravar as suas alterações?",
                   6 | 48, "Cancelar a operação de gravação da fórmula que está em curso neste posto", false,
                   "Não voltar a fazer esta pergunta nesta sessão de trabalho nem nas seguintes",
                   "Guardar e sair do programa", "Cancelar a operação", "Continuar sem guardar", 0, 300, 120);

    TestSupport::whenShown("msgFrm", [](QWidget* w) {
        QTest::qWait(400);
        shoot(w->geometry().adjusted(-20, -20, 20, 20), "msgbox-long-wrapped.png");
        TestSupport::click(static_cast<msgFrm*>(w)->cmd1[0]);
    });
    msgFrm::MsgBox("Deseja gravar as alterações?", 4 | 32,
                   "Cancelar a operação de gravação da fórmula que está em curso neste posto", false,
                   "Não voltar a fazer esta pergunta nesta sessão de trabalho nem nas seguintes", {}, {}, {}, 0, 300, 120);

    TestSupport::whenShown("msgFrm", [](QWidget* w) {
        QTest::qWait(400);
        static_cast<msgFrm*>(w)->iTxt->setText("Tintas Morvela");
        QTest::qWait(100);
        shoot(w->geometry().adjusted(-20, -20, 20, 20), "inputbox-long-check.png");
        TestSupport::click(static_cast<msgFrm*>(w)->iCmd[1]);
    });
    msgFrm::InputBox("Nome do cliente:", 64, "Cliente", {}, true, "Lembrar este valor nas próximas vezes");

    // Alerts counted by an earlier test would otherwise push this one down the stack.
    frmAlert::setAlertCount(0);
    cl_msg().Show_MSG("Encomenda expedida para o cliente Tintas e Vernizes do Norte",
                      QString("A encomenda 1042 do cliente Tintas e Vernizes do Norte foi expedida hoje de manhã "
                              "pela transportadora habitual e chega amanhã. ").repeated(2));
    QTest::qWait(1200);
    QRect area;
    // Uniting with a null rectangle gives the other one, so the first alert sets the area and
    // later ones widen it.
    for (QWidget* w : TestSupport::visibleWindows("frmAlert")) area |= w->geometry();
    shoot(area.adjusted(-20, -20, 20, 20), "alert-long.png");
    closeAlerts();

    // Cut among emoji and accented letters written as two characters.
    const QString emoji = QString::fromUcs4(U"\U0001F3A8\U0001F44D\U0001F3FD\U0001F1F5\U0001F1F9");
    // The i and the U+0301 after it are drawn as one accented letter. The emoji string has five
    // code points in ten UTF-16 units but shows three signs, as the skin tone and the pair of flag
    // letters join up. A cut inside any of these would be visible in the picture.
    const QString done = QString("conclui") + QChar(0x0301) + "da ";
    // One title unit is 26 UTF-16 units (5 + 11 + 10) and one body unit 41, so the title has 104
    // and the body 246, long enough to make the alert shorten or wrap them.
    cl_msg().Show_MSG(("Obra " + done + emoji).repeated(4), ("Pintura da fachada " + done + emoji + " ").repeated(6));
    QTest::qWait(1200);
    // Emptied first, or the place of the alert already closed would stay in the union.
    area = {};
    for (QWidget* w : TestSupport::visibleWindows("frmAlert")) area |= w->geometry();
    shoot(area.adjusted(-20, -20, 20, 20), "alert-emoji.png");
    closeAlerts();
}

TEST(Screenshot, ThreeAlerts) {
    if (screenshotDir().isEmpty()) GTEST_SKIP() << "VELTRIX_SCREENSHOT_DIR not set";
    Ui::ScriptedServices services;
    frmAlert::setAlertCount(0);
    cl_msg().Show_MSG("Encomenda", "A encomenda 1042 foi expedida.");
    cl_msg().Show_MSG("Stock", "A base BR-20 está abaixo do mínimo.");
    cl_msg().Show_MSG("Cópia", "A cópia de segurança terminou sem erros.");
    // One wait after the three calls, so that all of them are on screen together and the union
    // below spans the whole stack.
    QTest::qWait(1200);
    QRect area;
    for (QWidget* w : TestSupport::visibleWindows("frmAlert")) area |= w->geometry();
    shoot(area.adjusted(-20, -20, 20, 20), "alerts.png");
    closeAlerts();
}
