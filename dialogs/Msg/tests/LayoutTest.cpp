// Every window of the message library shows its texts whole, without overlaps: the balloon, the
// message box with its check box and three buttons, the input box, and an opened alert (its
// picture's labels too).
#include "LayoutCheck.h"
#include "ScriptedServices.h"
#include "WindowScript.h"
#include "cl_msg.h"
#include "frmAlert.h"
#include "msgFrm.h"
#include <gtest/gtest.h>

using namespace vex_msg;

TEST(Layout, BalloonBoxesAndAlertsAreReadable) {
    Ui::ScriptedServices services;
    QWidget target;
    target.setGeometry(100, 80, 120, 24);
    target.show();
    cl_msg().vex_balao("Contribuinte", "O número de contribuinte tem de ter nove algarismos.", &target, 3);
    for (QWidget* w : TestSupport::visibleWindows("msgFrm")) {
        EXPECT_READABLE(w);
        w->close();
    }
    TestSupport::whenShown("msgFrm", [](QWidget* w) {
        EXPECT_READABLE(w);
        TestSupport::click(static_cast<msgFrm*>(w)->cmd1[0]);
    });
    msgFrm::MsgBox("Deseja gravar as alterações à fórmula antes de sair?", 3 | 32, "Gravar", false,
                   "Não voltar a perguntar");
    TestSupport::whenShown("msgFrm", [](QWidget* w) {
        EXPECT_READABLE(w);
        TestSupport::click(static_cast<msgFrm*>(w)->iCmd[0]);
    });
    msgFrm::InputBox("Nome do cliente:", 64, "Cliente", "Tintas Morvela", true, "Lembrar");

    frmAlert::setAlertCount(0);
    auto* a = new frmAlert;
    a->DisplayAlert("Encomenda", "A encomenda 1042 foi expedida.", 0);
    a->tmrOpen->stop();
    for (int i = 0; i < 60; ++i) a->openStep();
    EXPECT_READABLE(a);
    EXPECT_TRUE(LayoutCheck::readable(a->picBackground));
    a->close();
    frmAlert::setAlertCount(0);
}
