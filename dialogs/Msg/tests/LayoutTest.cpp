// Every window of the message library shows its texts whole, without overlaps: the balloon, the
// message box with its check box and three buttons, the input box, and an opened alert (its
// picture's labels too).
#include "LayoutCheck.h"
#include "ScriptedServices.h"
#include "WindowScript.h"
#include "cl_msg.h"
#include "frmAlert.h"
#include "msgFrm.h"
#include <QPushButton>
#include <QTextBoundaryFinder>
#include <gtest/gtest.h>

using namespace vex_msg;

TEST(Layout, BalloonBoxesAndAlertsAreReadable) {
    Ui::ScriptedServices services;
    QWidget target;
    target.setGeometry(100, 80, 120, 24);
    target.show();
    cl_msg().vex_balao("Contribuinte", "O número de contribuinte tem de ter nove algarismos.", &target, 3);
    // A balloon does not block its caller, so it can be checked right after the call; the boxes
    // below need a handler set beforehand.
    for (QWidget* w : TestSupport::visibleWindows("msgFrm")) {
        EXPECT_READABLE(w);
        w->close();
    }
    // The handler must be set before MsgBox, which returns only once the box is answered. The
    // click at its end is what lets the call return, so without it the test would hang.
    TestSupport::whenShown("msgFrm", [](QWidget* w) {
        EXPECT_READABLE(w);
        TestSupport::click(static_cast<msgFrm*>(w)->cmd1[0]);
    });
    // 3 asks for the set of three buttons and 32 adds the question icon.
    msgFrm::MsgBox("Deseja gravar as alterações à fórmula antes de sair?", 3 | 32, "Gravar", false,
                   "Não voltar a perguntar");
    TestSupport::whenShown("msgFrm", [](QWidget* w) {
        EXPECT_READABLE(w);
        TestSupport::click(static_cast<msgFrm*>(w)->iCmd[0]);
    });
    msgFrm::InputBox("Nome do cliente:", 64, "Cliente", "Tintas Morvela", true, "Lembrar");

    // The count is static and shared by every alert, so it is cleared before and after; otherwise
    // the place of this alert would depend on earlier tests.
    frmAlert::setAlertCount(0);
    auto* a = new frmAlert;
    a->DisplayAlert("Encomenda", "A encomenda 1042 foi expedida.", 0);
    a->tmrOpen->stop();
    // The alert grows from 90 to 1800 twips in 57 steps of 30. The remaining steps find it full,
    // and with a display time of 0 they start no closing timer.
    for (int i = 0; i < 60; ++i) a->openStep();
    EXPECT_READABLE(a);
    // The background picture is checked on its own, since its labels need a check that starts from
    // it.
    EXPECT_TRUE(LayoutCheck::readable(a->picBackground));
    a->close();
    frmAlert::setAlertCount(0);
}

TEST(Layout, LongTextsInEveryButtonSetAreReadable) {
    Ui::ScriptedServices services;
    const QString title = "Cancelar a operação de gravação da fórmula que está em curso neste posto";
    const QString prompt = "A fórmula foi alterada por outro utilizador enquanto a editava. Deseja gravar as suas "
                           "alterações por cima das dele, ou sair sem gravar?";
    const QString check = "Não voltar a fazer esta pergunta nesta sessão de trabalho nem nas seguintes";
    // Sets 0 to 5 bring their own button texts; set 6 takes them from the caller. The last two
    // rows leave some of them empty, and one of those leaves out the first.
    struct Case { int flags; QString b1, b2, b3; } cases[] = {
        {0, {}, {}, {}}, {1, {}, {}, {}}, {2, {}, {}, {}}, {3, {}, {}, {}}, {4, {}, {}, {}}, {5, {}, {}, {}},
        {6, "Guardar e sair do programa", "Cancelar a operação", "Continuar sem guardar"},
        {6, {}, "Cancelar a operação de gravação em curso", {}},
        {6, "Gravar", "Gravar tudo e sair do programa de fórmulas", {}},
    };
    for (const Case& c : cases) {
        for (bool withCheck : {false, true}) {
            for (int icon : {0, 48}) {
                QString where = QString("set %1, check %2, icon %3").arg(c.flags).arg(withCheck).arg(icon);
                // Filled by the handler below through a reference. This is sound because MsgBox
                // does not return until the handler has clicked, so the list outlives its use.
                QStringList shown;
                TestSupport::whenShown("msgFrm", [&](QWidget* w) {
                    auto* m = static_cast<msgFrm*>(w);
                    EXPECT_READABLE(m) << where.toStdString();
                    // Each panel stays inside the balloon's body.
                    EXPECT_LE(m->F1[0]->geometry().right(), m->MainRgn.boundingRect().right()) << where.toStdString();
                    EXPECT_LE(m->F1[0]->geometry().bottom(), m->MainRgn.boundingRect().bottom()) << where.toStdString();
                    for (QPushButton* b : m->cmd1)
                        if (!b->isHidden()) shown << b->text();
                    m->Check1->setChecked(withCheck);
                    // When set 6 has no first text, the click goes to the second button, the only
                    // one with a text in that row.
                    TestSupport::click(m->cmd1[c.flags == 6 && c.b1.isEmpty() ? 1 : 0]);
                });
                // Flags combine by bits: set 3 with icon 48 is 51. A null check text asks for a
                // box without a check box.
                const int code = msgFrm::MsgBox(prompt, c.flags | icon, title, false, withCheck ? check : QString(), c.b1, c.b2,
                                                c.b3, 0, 200, 150);
                EXPECT_GE(code, 1) << where.toStdString();
                // Also shows that the handler really ran, as nothing else adds to the list.
                EXPECT_FALSE(shown.isEmpty()) << where.toStdString();
            }
        }
    }
}

TEST(Layout, InputBoxCheckBoxStaysLeftOfItsButtons) {
    Ui::ScriptedServices services;
    // One text that is short and one that is much longer, so the check box is tried where it has
    // to give way to the buttons.
    for (const QString& check : {QString("Lembrar este valor nas próximas vezes"),
                                 QString("Lembrar este valor nas próximas vezes em que esta pergunta for feita neste posto")}) {
        TestSupport::whenShown("msgFrm", [&](QWidget* w) {
            auto* m = static_cast<msgFrm*>(w);
            EXPECT_READABLE(m) << check.toStdString();
            EXPECT_LT(m->Check2->geometry().right(), m->iCmd[0]->x());
            EXPECT_LE(m->F1[1]->geometry().bottom(), m->MainRgn.boundingRect().bottom());
            // Typed so that the empty result below means something: Cancel must drop the text, not
            // just return a field that was empty anyway.
            m->iTxt->setText("x");
            TestSupport::click(m->iCmd[0]);   // Cancel takes the click
        });
        EXPECT_EQ(msgFrm::InputBox("Nome do cliente:", 64, "Cliente", {}, true, check), "");
    }
}

TEST(Layout, LongBalloonTitleWrapsBeforeTheCloseButton) {
    Ui::ScriptedServices services;
    QWidget target;
    target.setGeometry(100, 80, 120, 24);
    target.show();
    // Covers both layouts, without a picture and with one.
    for (int icon : {0, 3}) {
        cl_msg().vex_balao("Número de contribuinte inválido para um cliente com sede em território nacional",
                           "O número de contribuinte tem de ter nove algarismos.", &target, icon);
        for (QWidget* w : TestSupport::visibleWindows("msgFrm")) {
            auto* m = static_cast<msgFrm*>(w);
            EXPECT_READABLE(m) << icon;
            EXPECT_LT(m->aTitle->geometry().right(), m->command1->x()) << icon;
            // However many lines the title wraps to, the message has to start below it; a fixed
            // message position would fail here.
            EXPECT_LE(m->aTitle->geometry().bottom(), m->aMsg->y()) << icon;
            w->close();
        }
    }
}

TEST(Layout, LongAlertTextsEndInDotsWithTheWholeTextAsTip) {
    Ui::ScriptedServices services;
    frmAlert::setAlertCount(0);
    const QString title = "Encomenda expedida para o cliente Tintas e Vernizes do Norte";
    const QString text = QString("A encomenda 1042 do cliente Tintas e Vernizes do Norte foi expedida hoje de manhã "
                                 "pela transportadora habitual e chega amanhã. ").repeated(3);
    auto* a = new frmAlert;
    a->DisplayAlert(title, text, 0);
    a->tmrOpen->stop();
    for (int i = 0; i < 60; ++i) a->openStep();
    EXPECT_READABLE(a);
    EXPECT_TRUE(LayoutCheck::readable(a->picBackground));
    // Cutting applies to the title and the message separately, and each must end in its own dots.
    EXPECT_TRUE(a->Titulo->text().endsWith("...")) << a->Titulo->text().toStdString();
    EXPECT_TRUE(a->lblAlert->text().endsWith("...")) << a->lblAlert->text().toStdString();
    // The tip carries both whole texts, so nothing that was cut is lost to the user.
    EXPECT_TRUE(a->toolTip().contains(title));
    EXPECT_TRUE(a->toolTip().contains(text));
    // Short texts show whole, without a tip.
    auto* b = new frmAlert;
    // Opened while the first alert is still up, which also shows that the long texts and tip of
    // one alert do not carry over to the next.
    b->DisplayAlert("Encomenda", "A encomenda 1042 foi expedida.", 0);
    b->tmrOpen->stop();
    EXPECT_EQ(b->Titulo->text(), "Encomenda");
    EXPECT_EQ(b->lblAlert->text(), "A encomenda 1042 foi expedida.");
    EXPECT_TRUE(b->toolTip().isEmpty());
    a->close();
    b->close();
    frmAlert::setAlertCount(0);
}

// A cut text keeps whole characters: no half of a surrogate pair, no emoji without its modifier,
// no flag without its second letter, no letter without its accent, wherever the cut falls.
TEST(Layout, LongAlertTextsAreCutBetweenWholeCharacters) {
    Ui::ScriptedServices services;
    frmAlert::setAlertCount(0);
    // Ten UTF-16 units that make only three visible characters: four for the thumb with its skin
    // tone, four for the flag, two for the letter and its accent.
    const QString piece = QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD" "\xF0\x9F\x87\xB5\xF0\x9F\x87\xB9" "e\xCC\x81");   // 👍🏽 🇵🇹 é
    // Each extra x moves the pattern by one unit, so a cut at about the same width falls on a
    // different part of a character.
    for (int lead = 0; lead < 6; ++lead) {
        const QString text = QString(lead, QChar('x')) + piece.repeated(60);
        auto* a = new frmAlert;
        a->DisplayAlert(text, text, 0);
        a->tmrOpen->stop();
        for (QLabel* label : {a->Titulo, a->lblAlert}) {
            const QString shown = label->text();
            // Has to stop the test on failure, because taking off three units below assumes that
            // they are the dots.
            ASSERT_TRUE(shown.endsWith("...")) << lead;
            const QString kept = shown.chopped(3);
            EXPECT_TRUE(text.startsWith(kept)) << lead;
            // The boundary is looked up in the whole text. In the kept part alone its end would
            // always count as one, and a lost accent or skin tone would go unnoticed.
            QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
            graphemes.setPosition(kept.size());
            EXPECT_TRUE(graphemes.isAtBoundary()) << lead << " " << label->objectName().toStdString() << " cut at " << kept.size();
            for (qsizetype i = 0; i < shown.size(); ++i) {
                // A high surrogate needs a low one right after it and a low one needs a high one
                // right before it; other units stand alone.
                const bool paired = shown[i].isHighSurrogate() ? i + 1 < shown.size() && shown[i + 1].isLowSurrogate()
                                    : shown[i].isLowSurrogate() ? i > 0 && shown[i - 1].isHighSurrogate()
                                                                : true;
                EXPECT_TRUE(paired) << lead << " at " << i;
            }
        }
        EXPECT_TRUE(a->toolTip().contains(text));
        a->close();
    }
    frmAlert::setAlertCount(0);
}

TEST(Layout, AWordLongerThanTheLineBreaksAndShowsWhole) {
    Ui::ScriptedServices services;
    // A Windows path: no blank and no place where lines may break.
    QString path = "C:\\Morvela\\Partilhas\\Formulas\\Clientes\\2026\\EncomendasEspeciais\\TintasIndustriais\\"
                   "RevisaoFinal.frm";
    while (path.size() < 107) path.insert(3, u'X');
    ASSERT_EQ(path.size(), 107);
    const QString prompt = "Não foi possível abrir " + path + " agora.";
    // Removes zero-width spaces, which let a line break without being seen, before comparing. The
    // text is taken by value, so the label's own string stays as it is.
    const auto shown = [](QString t) { return t.remove(QChar(0x200B)); };
    TestSupport::whenShown("msgFrm", [&](QWidget* w) {
        auto* m = static_cast<msgFrm*>(w);
        EXPECT_READABLE(w);
        EXPECT_EQ(shown(m->lblmsg->text()), prompt);
        // Being whole is not enough: the broken lines must also stay within the width around them.
        EXPECT_LE(m->lblmsg->geometry().right(), m->F1[0]->width());
        TestSupport::click(m->cmd1[0]);
    });
    msgFrm::MsgBox(prompt, 0, "Abrir");
    TestSupport::whenShown("msgFrm", [&](QWidget* w) {
        auto* m = static_cast<msgFrm*>(w);
        EXPECT_READABLE(w);
        EXPECT_EQ(shown(m->iMsg->text()), path);
        TestSupport::click(m->iCmd[0]);
    });
    // Here the path is the entire prompt, so there is not one blank to wrap at, unlike the
    // sentence given to MsgBox.
    msgFrm::InputBox(path, 0, "Abrir");
}
