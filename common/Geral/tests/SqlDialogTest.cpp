// The SQL Server connection window over a settings file and the TDS test server: the group's
// keys loaded, edited and saved (file compared byte for byte), cancel writing nothing, the
// readers' group and trimming, the server list from the test server's SSRP responder, the
// database list from the test server, Windows authentication (only its failure box can be shown
// here: the test server has no Kerberos realm), and a company database created on a missing name.
#include "ADODB.h"
#include "Cl_Seg.h"
#include "ControlArray.h"
#include "DbManager.h"
#include "LayoutCheck.h"
#include "Parametros.h"
#include "ScriptedServices.h"
#include "SettingsFiles.h"
#include "TestSupport.h"
#include "Text1252.h"
#include "Validation.h"
#include "WindowScript.h"
#include "cl_SQLLig.h"
#include "frmSql.h"
#include "vexBotao.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include "ScopedEnv.h"

using namespace vex_geral;
using namespace GeralTest;

namespace {


// An unset variable and an empty one count the same: the tests that need the server are then
// skipped, not failed.
bool tds() { return !qEnvironmentVariableIsEmpty("VELTRIX_TDS_PORT"); }
QString tdsAddress() { return QStringLiteral("127.0.0.1,") + qEnvironmentVariable("VELTRIX_TDS_PORT"); }

using Env = TestSupport::ScopedEnv;

// Fixture giving each test its own settings path in a temporary directory; the file does not exist
// until a test or the window writes it. `lig` opens the window on that path, and `ui` keeps the
// message boxes asked and hands out the queued answers. Members are destroyed in reverse order, so
// `env` outlives the connection object and the directory.
class SqlDialog : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, so no test works on a path without a
    // directory.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ini = dir.filePath(QStringLiteral("cliente.ini"));
        lig.File_ini = ini;
        // No browser is asked unless a test says where.
        env.set("VELTRIX_SSRP_ADDRESS", QString());
        env.set("VELTRIX_SSRP_BROADCAST", QString());
    }
    // Opens the window through the class and runs `step` on it while MostraJanela is still in
    // progress. The lambda holds `step` and `ran` by reference, which works because it runs before
    // this method returns.
    void show(std::function<void(frmSql*)> step) {
        bool ran = false;
        // Armed before MostraJanela, since the window must be caught while that call is running.
        TestSupport::whenShown(QStringLiteral("frmSql"), [&](QWidget* w) {
            ran = true;
            auto* f = qobject_cast<frmSql*>(w);
            step(f);
            // A step that neither confirms nor cancels leaves the window open; rejecting it lets
            // MostraJanela return.
            if (f->isVisible()) f->reject();
        });
        lig.MostraJanela();
        // Without this check a window that never appeared would pass, because none of the step's
        // expectations would have run.
        EXPECT_TRUE(ran);
    }
    // Order of the result: server, login, password, database.
    static QStringList texts(frmSql* f) {
        return {f->Combo1->currentText(), (*f->Campo)[0]->text(), (*f->Campo)[1]->text(), f->Combo2->currentText()};
    }
    // The entries of the list only. The combos are editable, so the typed text need not be among
    // them.
    static QStringList items(QComboBox* c) {
        QStringList out;
        for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
        return out;
    }
    // Lists the databases as the focus entering Combo2 does.
    static void enterCombo2(frmSql* f) {
        // The event is sent straight to the combo, so the window need not be active, and sendEvent
        // returns after it was handled: the list can be read on the next line. The real focus does
        // not move.
        QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
        QCoreApplication::sendEvent(f->Combo2, &in);
    }

    Env env;
    QTemporaryDir dir;
    QString ini;
    cl_SQLLig lig;
    Ui::ScriptedServices ui;
};

TEST_F(SqlDialog, LoadsEditsAndSavesItsGroupWithAuthenticationInLigacao) {
    // The two sections carry different servers on purpose: reading "srv1" shows that the server
    // comes from [Vendas], while the authentication is taken from [Ligação]. The blanks around the
    // value separate the trimming readers from the window, which shows it untouched.
    writeBytes(ini, cp(QStringLiteral("[Ligação]\r\nAutenticação=1\r\nServidor=outro\r\n\r\n[Vendas]\r\nServidor= srv1 \r\nUsername=u1\r\nPassword=")) +
                        scrambled(QStringLiteral("segredo")) + cp(QStringLiteral("\r\nEmpresa=EMP1\r\n")));
    lig.setGrupoINI(QStringLiteral("Vendas"));
    EXPECT_EQ(lig.Servidor(), QStringLiteral("srv1"));
    EXPECT_EQ(lig.User(), QStringLiteral("u1"));
    EXPECT_EQ(lig.password(), QStringLiteral("segredo"));
    EXPECT_EQ(lig.BaseDados(), QStringLiteral("EMP1"));

    show([](frmSql* f) {
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Configuração de Ligação ao servidor SQL"));
        EXPECT_EQ(f->Combo1->currentText(), QStringLiteral(" srv1 ")) << "shown as stored";
        EXPECT_TRUE(f->Wch->isChecked());
        // The box only mirrors the file, so the test changes the mode below by writing the
        // setting, not by clicking.
        EXPECT_FALSE(f->Wch->isEnabled());
        EXPECT_EQ(texts(f), QStringList({" srv1 ", "", "", "EMP1"})) << "Windows authentication empties login and password";
        EXPECT_FALSE((*f->Campo)[0]->isEnabled());
        EXPECT_FALSE((*f->Campo)[1]->isEnabled());
        // isHidden asks about the widget's own state, so the answer does not depend on whether its
        // parent is on screen.
        EXPECT_TRUE(f->Ch_bd->isHidden());
        EXPECT_TRUE(f->btSql->isHidden());
        f->Combo1->setEditText(QStringLiteral("srv2"));
        emit f->btConf->Click();
    });
    // Emptied login and password keep their keys with no value, the new server replaces the old
    // one with its blanks, and the rest of the file keeps its order and bytes.
    EXPECT_EQ(bytesOf(ini), cp(QStringLiteral("[Ligação]\r\nAutenticação=1\r\nServidor=outro\r\n\r\n[Vendas]\r\nServidor=srv2\r\nUsername=\r\nPassword=\r\n"
                                              "Empresa=EMP1\r\n")));

    // Authentication cleared in the file: the fields come back, and confirming writes "0".
    Parametros::GravarLigacao_Autenticacao(ini, QStringLiteral("0"));
    // This second window starts from what the first one saved, so the server is already "srv2" and
    // is left alone.
    show([](frmSql* f) {
        EXPECT_FALSE(f->Wch->isChecked());
        EXPECT_TRUE((*f->Campo)[0]->isEnabled());
        (*f->Campo)[0]->setText(QStringLiteral("sa"));
        (*f->Campo)[1]->setText(QStringLiteral("p ass"));
        emit f->btConf->Click();
    });
    // The blank inside "p ass" must survive. The comparison relies on scrambling the same text
    // giving the same bytes each time.
    EXPECT_EQ(bytesOf(ini), cp(QStringLiteral("[Ligação]\r\nAutenticação=0\r\nServidor=outro\r\n\r\n[Vendas]\r\nServidor=srv2\r\nUsername=sa\r\nPassword=")) +
                                scrambled(QStringLiteral("p ass")) + cp(QStringLiteral("\r\nEmpresa=EMP1\r\n")));
    // The mask covers the owner, group and other bits but leaves out Qt's bits for the current
    // user (0x0700). What remains must be read and write for the owner, that is mode 600.
    EXPECT_EQ(QFile::permissions(ini) & 0x7077, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_TRUE(ui.msg->asked.isEmpty());
}

TEST_F(SqlDialog, CancelWritesNothingAndTheCaptionAndGroupsFollowTheClass) {
    const QByteArray before = cp(QStringLiteral("[Ligação]\r\nServidor=s\r\n"));
    writeBytes(ini, before);
    lig.setTituloDaJanela(QStringLiteral("Ligação da loja"));
    show([](frmSql* f) {
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Ligação da loja"));
        EXPECT_EQ(f->Combo1->currentText(), QStringLiteral("s"));
        f->Combo1->setEditText(QStringLiteral("mudado"));
        emit f->btCancelar->Click();
    });
    // The same edit again, this time left through close(), the way the title bar takes.
    show([](frmSql* f) {
        f->Combo1->setEditText(QStringLiteral("mudado"));
        f->close();
    });
    EXPECT_EQ(bytesOf(ini), before);

    // A group of blanks: the readers use "Ligação", the window writes to the blank section.
    lig.setGrupoINI(QStringLiteral("  "));
    // The blank name is not used literally by the reader, so it finds "s" in [Ligação]; the window
    // looks for a section "[  ]", finds none and starts empty.
    EXPECT_EQ(lig.Servidor(), QStringLiteral("s"));
    show([](frmSql* f) {
        EXPECT_EQ(f->Combo1->currentText(), QString());
        f->Combo1->setEditText(QStringLiteral("b"));
        emit f->btConf->Click();
    });
    // Confirming touches two sections: the authentication goes to [Ligação] whatever the group is,
    // and the other values to a new "[  ]". The new Autenticação stands above the older Servidor,
    // so a new key goes in under its header, not at the end.
    EXPECT_EQ(bytesOf(ini), cp(QStringLiteral("[Ligação]\r\nAutenticação=0\r\nServidor=s\r\n\r\n[  ]\r\nEmpresa=\r\nPassword=\r\nUsername=\r\nServidor=b\r\n")));
    // Still "s" and not the "b" just saved, because the reader goes on using [Ligação].
    EXPECT_EQ(lig.Servidor(), QStringLiteral("s"));
}

TEST_F(SqlDialog, EnterMovesOnAndEscBack) {
    show([](frmSql* f) {
        // Focus is only reported inside the active window; without this, focusWidget() could not
        // be compared with the fields.
        QApplication::setActiveWindow(f);
        (*f->Campo)[0]->setFocus();
        QTest::keyClick((*f->Campo)[0], Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), (*f->Campo)[1]);
        QTest::keyClick((*f->Campo)[1], Qt::Key_Escape);
        EXPECT_EQ(QApplication::focusWidget(), (*f->Campo)[0]);
        EXPECT_TRUE(f->isVisible()) << "Esc does not close the window";
        QTest::keyClick((*f->Campo)[0], Qt::Key_Escape);
        EXPECT_EQ(QApplication::focusWidget(), (*f->Campo)[0]) << "no way back from the first field";
    });
}

TEST_F(SqlDialog, TheServerListComesFromTheBrowserAndTheDatabasesFromTheServer) {
    if (!tds()) GTEST_SKIP() << "no TDS test server: VELTRIX_TDS_PORT is not set";
    if (qEnvironmentVariableIsEmpty("VELTRIX_TDS_SSRP_PORT")) GTEST_SKIP() << "no SSRP responder";
    // Replaces the empty address from SetUp. It has to be set before show, because the step finds
    // the server list already filled.
    env.set("VELTRIX_SSRP_ADDRESS", QStringLiteral("127.0.0.1"));
    env.set("VELTRIX_SSRP_PORT", qEnvironmentVariable("VELTRIX_TDS_SSRP_PORT"));
    env.set("VELTRIX_SSRP_WAIT_MS", QStringLiteral("5000"));
    show([](frmSql* f) {
        const QStringList servers = items(f->Combo1);
        // A failed ASSERT leaves only this lambda; show then still closes the window and the test
        // goes on.
        ASSERT_GE(servers.size(), 2);
        // Only the first two entries are compared, so further instances may follow. A named
        // instance is listed as server\instance.
        EXPECT_EQ(servers.mid(0, 2), QStringList({"VXTDS", "VXTDS\\SEGUNDA"}));
        f->Combo1->setEditText(tdsAddress());
        (*f->Campo)[0]->setText(qEnvironmentVariable("VELTRIX_TDS_USER"));
        (*f->Campo)[1]->setText(qEnvironmentVariable("VELTRIX_TDS_PASSWORD"));
        // Typed before the list is read, to prove that filling the list does not replace the text.
        f->Combo2->setEditText(QStringLiteral("escrito"));
        enterCombo2(f);
        const QStringList dbs = items(f->Combo2);
        EXPECT_TRUE(dbs.contains(QStringLiteral("master")));
        EXPECT_TRUE(dbs.contains(QStringLiteral("msdb")));
        // Names are joined with a bar on each side, so searching with both bars matches whole
        // names: "|master|" is not found in "|master2|".
        EXPECT_TRUE(f->Empresas().contains(QStringLiteral("|master|")));
        EXPECT_EQ(f->Combo2->currentText(), QStringLiteral("escrito")) << "what was typed stays";
    });
    // Also the baseline for the next part, where exactly one box is expected.
    EXPECT_TRUE(ui.msg->asked.isEmpty());

    // A wrong password: the error box, and the focus goes back to the server.
    show([&](frmSql* f) {
        // Needed for the focusWidget() check below.
        QApplication::setActiveWindow(f);
        f->Combo1->setEditText(tdsAddress());
        (*f->Campo)[0]->setText(qEnvironmentVariable("VELTRIX_TDS_USER"));
        (*f->Campo)[1]->setText(QStringLiteral("errada"));
        enterCombo2(f);
        EXPECT_EQ(f->Combo2->count(), 0);
        EXPECT_EQ(QApplication::focusWidget(), f->Combo1);
    });
    ASSERT_EQ(ui.msg->asked.size(), 1);
    EXPECT_TRUE(ui.msg->asked[0].prompt.startsWith(QStringLiteral("Erro "))) << ui.msg->asked[0].prompt.toStdString();
    EXPECT_EQ(ui.msg->asked[0].style, Ui::vbCritical);
}

TEST_F(SqlDialog, WindowsAuthenticationListsThroughKerberosAndShowsItsFailure) {
    if (!tds()) GTEST_SKIP() << "no TDS test server: VELTRIX_TDS_PORT is not set";
    // The test server has no Kerberos realm: only the failure of the integrated login can be seen.
    writeBytes(ini, cp(QStringLiteral("[Ligação]\r\nAutenticação=1\r\nServidor=%1\r\n").arg(tdsAddress())));
    show([](frmSql* f) {
        ASSERT_TRUE(f->Wch->isChecked());
        enterCombo2(f);
        EXPECT_EQ(f->Combo2->count(), 0);
    });
    ASSERT_EQ(ui.msg->asked.size(), 1);
    EXPECT_TRUE(ui.msg->asked[0].prompt.startsWith(QStringLiteral("Erro "))) << ui.msg->asked[0].prompt.toStdString();
    // The word shows that the integrated login was really tried, not a plain login with empty
    // fields.
    EXPECT_TRUE(ui.msg->asked[0].prompt.contains(QStringLiteral("Kerberos"))) << ui.msg->asked[0].prompt.toStdString();
}

TEST_F(SqlDialog, AMissingCompanyIsCreatedWhenAllowedAndAcceptedSilentlyOtherwise) {
    if (!tds()) GTEST_SKIP() << "no TDS test server: VELTRIX_TDS_PORT is not set";
    // The process id keeps two runs on the same server from using each other's databases.
    const QString name = QStringLiteral("vxSqlDlg%1").arg(QCoreApplication::applicationPid());
    const QString second = name + QStringLiteral("b");
    // Listing connects with the server, login and password in the window, so these are set before
    // enterCombo2; the company is typed last.
    auto fill = [&](frmSql* f, const QString& company) {
        f->Combo1->setEditText(tdsAddress());
        (*f->Campo)[0]->setText(qEnvironmentVariable("VELTRIX_TDS_USER"));
        (*f->Campo)[1]->setText(qEnvironmentVariable("VELTRIX_TDS_PASSWORD"));
        enterCombo2(f);
        f->Combo2->setEditText(company);
    };
    // Raises the validation that leaving the combo would raise. `cancel` is passed by reference
    // and must stay false: a missing company, even one refused with No, does not hold the user in
    // the field.
    auto validate = [](frmSql* f) {
        bool cancel = false;
        emit Ui::Validation::of(f->Combo2)->Validate(cancel);
        EXPECT_FALSE(cancel);
    };
    // A connection of the test's own, so that what exists on the server is checked without going
    // through the window.
    vex_DBGenerator::DbManager m;
    ASSERT_TRUE(m.ServidorLigar(tdsAddress(), qEnvironmentVariable("VELTRIX_TDS_USER"), qEnvironmentVariable("VELTRIX_TDS_PASSWORD")));
    // A process id can come round again, so databases left under these names are removed first;
    // otherwise the company would not be missing.
    for (const QString& n : {name, second})
        if (m.EmpresaExiste(n)) m.EmpresaRemover(n);

    // Not allowed: no question.
    show([&](frmSql* f) {
        fill(f, name);
        validate(f);
    });
    EXPECT_TRUE(ui.msg->asked.isEmpty());

    // Allowed: asked; No does nothing, Yes saves and creates it with the structure script.
    lig.setCriarBD(true);
    lig.PercursoCatalogos = TestSupport::sourceDir() + QStringLiteral("/data/DbGenerator/tests/data/company.sql");
    // Answers are used in order: No for the first validation, Yes for the second. The third has no
    // answer queued because it must not ask.
    ui.msg->answer(Ui::vbNo);
    ui.msg->answer(Ui::vbYes);
    show([&](frmSql* f) {
        EXPECT_FALSE(f->Ch_bd->isHidden());
        fill(f, name);
        validate(f);
        EXPECT_EQ(bytesOf(ini), QByteArray()) << "No saves nothing";
        validate(f);
        validate(f);   // known now: not asked again
        // Cancel does not undo what Yes already did: the checks below still find the database and
        // the saved name.
        emit f->btCancelar->Click();
    });
    ASSERT_EQ(ui.msg->asked.size(), 2);
    EXPECT_EQ(ui.msg->asked[0].prompt, QStringLiteral("A empresa indicada não existe !\r\nPretende cria-la ?"));
    EXPECT_EQ(ui.msg->asked[0].title, QStringLiteral("Ligação ao servidor SQL"));
    EXPECT_EQ(ui.msg->asked[0].style, Ui::vbYesNo | Ui::vbCritical);
    EXPECT_TRUE(m.EmpresaExiste(name));
    EXPECT_EQ(lig.BaseDados(), name) << "saved before it was created";
    {
        // Connects to the new database itself, since sys.tables lists only the current one. Both
        // tables present means the script ran there. The connection is closed before the clean-up
        // because SQL Server refuses to drop a database in use.
        auto c = ADODB::Connection::create();
        c->Open(vex_DBGenerator::DbManager::connectionString(QStringLiteral("SQLOLEDB"), tdsAddress(), name,
                                                             qEnvironmentVariable("VELTRIX_TDS_USER"), qEnvironmentVariable("VELTRIX_TDS_PASSWORD")));
        auto rs = c->Execute(QStringLiteral("SELECT COUNT(*) FROM sys.tables WHERE name IN ('Artigos', 'Cores')"));
        EXPECT_EQ(VBA::CLng(rs->Fields(0)->Value()), 2);
        c->Close();
    }

    // "Criar estrutura de dados" ticked on confirm, without a script: the database alone.
    lig.PercursoCatalogos.clear();
    // The combo is not validated here, so no question is asked: the count of boxes is still two
    // afterwards.
    show([&](frmSql* f) {
        fill(f, second);
        f->Ch_bd->setChecked(true);
        emit f->btConf->Click();
    });
    EXPECT_TRUE(m.EmpresaExiste(second));

    // The name exists now: creating it again gives the error box and the window goes on.
    show([&](frmSql* f) {
        fill(f, second);
        f->Ch_bd->setChecked(true);
        emit f->btConf->Click();
    });
    // The two questions from before plus this one error.
    ASSERT_EQ(ui.msg->asked.size(), 3);
    EXPECT_TRUE(ui.msg->asked[2].prompt.startsWith(QStringLiteral("Erro "))) << ui.msg->asked[2].prompt.toStdString();
    // Done while `m` is still connected; disconnecting comes last.
    for (const QString& n : {name, second}) m.EmpresaRemover(n);
    m.ServidorDesligar();
}

TEST_F(SqlDialog, TheWindowIsReadable) {
    // Built directly, without cl_SQLLig, so the path and the group are set by hand before
    // CarregaCampos. The check box that is normally hidden is shown so that the layout check
    // covers it too.
    frmSql f;
    f.Ch_bd->setHidden(false);
    f.percurso = ini;
    f.GrupoINI = Parametros::GrupoLigacao;
    f.CarregaCampos();
    f.show();
    EXPECT_READABLE(&f);
    LayoutCheck::screenshot(&f, QStringLiteral("frmSql"));
}

} // namespace
