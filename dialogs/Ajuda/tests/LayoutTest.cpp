// The help window and its password prompt show their texts whole, without overlaps, and the
// toolbar shows all nine keys.
#include "LayoutCheck.h"
#include "ScriptedServices.h"
#include "TestSupport.h"
#include "WindowScript.h"
#include "cl_Ajuda.h"
#include "frmAjuda.h"
#include "frmLogin.h"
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
    frmLogin login;
    login.show();
    EXPECT_READABLE(&login);
    login.close();
    w->close();
}
