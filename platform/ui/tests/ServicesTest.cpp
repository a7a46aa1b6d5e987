#include "ScriptedServices.h"
#include "Twips.h"
#include "VbError.h"
#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace Ui;

TEST(Services, ScriptedMessageBoxAnswersInOrderAndRecords) {
    ScriptedServices s;
    s.msg->answer(vbRetry);
    s.msg->answer(vbCancel);
    EXPECT_EQ(MsgBox("Falhou", vbRetryCancel | vbCritical, QStringLiteral("Problemas")), vbRetry);
    EXPECT_EQ(MsgBox("Outra vez", vbRetryCancel), vbCancel);
    EXPECT_EQ(MsgBox("Sem guião", vbYesNo), vbYes);          // out of answers: first button
    EXPECT_EQ(MsgBox("De novo?", vbRetryCancel), vbCancel);  // ... but never Retry
    ASSERT_EQ(s.msg->asked.size(), 4);
    EXPECT_EQ(s.msg->asked[0].prompt, "Falhou");
    EXPECT_EQ(s.msg->asked[0].style, vbRetryCancel | vbCritical);
    EXPECT_EQ(s.msg->asked[0].title, "Problemas");
    EXPECT_EQ(s.msg->asked[1].title, QCoreApplication::applicationName());   // default title
}

TEST(Services, NestedScriptsRestoreTheOuterOne) {
    ScriptedServices outer;
    {
        ScriptedServices inner;
        MsgBox("dentro");
        EXPECT_EQ(inner.msg->asked.size(), 1);
    }
    MsgBox("fora");
    EXPECT_EQ(outer.msg->asked.size(), 1);
    EXPECT_EQ(outer.msg->asked[0].prompt, "fora");
}

TEST(Services, ErrorBoxTextAndGuard) {
    ScriptedServices s;
    EXPECT_EQ(ErrorText(11, "Division by zero", "Na função CalculaFormula do cl_Formula"),
              "Erro 11\r\n(Division by zero)\r\nNa função CalculaFormula do cl_Formula");
    const bool ok = Guard([] { VBA::Raise(VBA::errTypeMismatch); }, "Na função X do Y");
    EXPECT_FALSE(ok);
    ASSERT_EQ(s.msg->asked.size(), 1);
    EXPECT_EQ(s.msg->asked[0].prompt, "Erro 13\r\n(Type mismatch)\r\nNa função X do Y");
    EXPECT_EQ(s.msg->asked[0].style, vbOKOnly | vbCritical);
    EXPECT_TRUE(Guard([] {}));
}

TEST(Services, DialogsAnswerCancelWhenUnscripted) {
    ScriptedServices s;
    EXPECT_EQ(InputBox("Nome?"), "");
    s.input->answers.push_back(QString("Ana"));
    EXPECT_EQ(InputBox("Nome?", QString("T"), "x"), "Ana");
    EXPECT_EQ(s.input->asked[1].defaultText, "x");
    FileDialogRequest r;
    r.filter = "Excel (*.xls)|*.xls";
    EXPECT_FALSE(Services::fileDialog().saveFile(r).has_value());
    EXPECT_EQ(s.files->asked[0].filter, r.filter);
    EXPECT_TRUE(Services::shell().open("/tmp/x.htm"));
    EXPECT_EQ(s.shell->opened, QStringList{"/tmp/x.htm"});
}

TEST(Twips, ConversionIsFifteenPerPixel) {
    EXPECT_EQ(twipsToPx(1440), 96);
    EXPECT_EQ(twipsToPx(7), 0);
    EXPECT_EQ(twipsToPx(8), 1);
    EXPECT_EQ(pxToTwips(10), 150);
}
