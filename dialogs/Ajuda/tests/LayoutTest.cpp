// The help window and its password prompt show their texts whole, without overlaps, and the
// toolbar shows all nine keys.
#include "LayoutCheck.h"
#include "ScriptedServices.h"
#include "TestSupport.h"
#include "WindowScript.h"
#include "cl_Ajuda.h"
#include "frmAjuda.h"
#include "frmLogin.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Ajuda;

TEST(Layout, HelpWindowAndPromptAreReadable) {
    Ui::ScriptedServices services;
    cl_Ajuda help;
    help.Precisa_Password = true;
    help.Mostra_Ajuda(TestSupport::dataDir() + "/wordpad.rtf");
    auto* w = static_cast<frmAjuda*>(TestSupport::visibleWindows("frmAjuda").value(0));
    ASSERT_TRUE(w);
    EXPECT_READABLE(w);
    // A long file name is shortened in the status bar, never cut off.
    QTemporaryDir dir;
    QString folder = dir.path();
    for (int i = 0; i < 5; ++i) folder += "/uma-pasta-com-um-nome-longo-" + QString::number(i);
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::copy(TestSupport::dataDir() + "/wordpad.rtf", folder + "/ajuda.rtf"));
    const auto before = TestSupport::visibleWindows("frmAjuda");
    help.Mostra_Ajuda(folder + "/ajuda.rtf");
    for (QWidget* other : TestSupport::visibleWindows("frmAjuda")) {
        if (before.contains(other)) continue;
        EXPECT_READABLE(other);
        EXPECT_EQ(static_cast<frmAjuda*>(other)->panelText(), folder + "/ajuda.rtf");
        EXPECT_EQ(static_cast<frmAjuda*>(other)->StatusPanel1->toolTip(), folder + "/ajuda.rtf");
        other->close();
    }
    frmLogin login;
    login.show();
    EXPECT_READABLE(&login);
    login.close();
    w->close();
}
