// The automatic configuration with scripted windows on a temporary tree standing for drive C:
// that holds the ERP's marker file, against the TDS test server: the settings written byte for
// byte, the company database created and structured, the default values in it, a second run
// that keeps the rows, and each cancel path ending with the manual-configuration box.
#include "ADODB.h"
#include "Cl_Seg.h"
#include "Cl_ini.h"
#include "ControlArray.h"
#include "DbManager.h"
#include "LayoutCheck.h"
#include "ScriptedServices.h"
#include "SettingsFiles.h"
#include "TestSupport.h"
#include "Text1252.h"
#include "WindowScript.h"
#include "cl_LigacaoAuto.h"
#include "frmProc.h"
#include "frmServidor.h"
#include "vexBotao.h"
#include "vex_input.h"
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include "ScopedEnv.h"

using namespace vex_geral;
using namespace GeralTest;

namespace {


// The AutoConfigServer tests are skipped when the port is not set; the AutoConfig tests need no
// server.
bool autoConfigTds() { return !qEnvironmentVariableIsEmpty("VELTRIX_TDS_PORT"); }
QString autoConfigTdsAddress() { return QStringLiteral("127.0.0.1,") + qEnvironmentVariable("VELTRIX_TDS_PORT"); }
QString tdsUser() { return qEnvironmentVariable("VELTRIX_TDS_USER"); }
QString tdsPassword() { return qEnvironmentVariable("VELTRIX_TDS_PASSWORD"); }

const QString kManual = QStringLiteral("Não foi possivel localizar o ERP SAGE Next!\r\nUtilize a configuração Manual");

using Env = TestSupport::ScopedEnv;

// What the scripted frmProc does once its search has ended.
void whenSearched(std::function<void(frmProc*)> step) {
    // The search may end before or after this hook runs. If it has ended, the step runs at once;
    // otherwise it waits for PesquisaTerminada. The queued connection lets the code that emits the
    // signal finish before the step closes the window, and using f as context drops the connection
    // if the window dies first.
    TestSupport::whenShown(QStringLiteral("frmProc"), [step](QWidget* w) {
        auto* f = qobject_cast<frmProc*>(w);
        if (!f->searching()) {
            step(f);
            return;
        }
        QObject::connect(f, &frmProc::PesquisaTerminada, f, [f, step] { step(f); }, Qt::QueuedConnection);
    }, 20000);
}

// Like whenSearched, this must be registered before the run starts, because the step is called
// while Criar_Conf_Automatica is still executing.
void whenAsked(std::function<void(frmServidor*)> step) {
    TestSupport::whenShown(QStringLiteral("frmServidor"), [step](QWidget* w) { step(qobject_cast<frmServidor*>(w)); }, 20000);
}

// Gives each test its own settings file and its own empty drive tree. A test plants the marker if
// it needs one, registers the window steps, calls run and then reads the outcome from Terminou,
// the boxes asked and the bytes of the settings file.
class AutoConfig : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(drive.isValid());
        ini = dir.filePath(QStringLiteral("cliente.ini"));
        env.set("VELTRIX_DRIVE_C", drive.path());
        env.set("VELTRIX_GERAL_SETTINGS", TestSupport::sourceDir() + QStringLiteral("/common/Geral/vex_geral.ini"));
        // Kept with its final slash, since the marker's name is appended to it and the settings
        // are expected to store the folder in that form.
        next = drive.path() + QStringLiteral("/Programas/Sage/Next/");
        auto_.setFicheiro_ini(ini);
        auto_.setBD_Catalogo(TestSupport::sourceDir() + QStringLiteral("/data/DbGenerator/tests/data/company.sql"));
    }
    void marker() { writeBytes(next + QStringLiteral("next.win"), "x"); }
    // Confirms whatever entry the window has selected once the search ends.
    void confirmFirst() {
        whenSearched([](frmProc* f) { emit f->btConf->Click(); });
    }
    void answerServer(const QString& server, const QString& password) {
        // Captured by value: the step runs later, inside run(), when the arguments of this helper
        // no longer exist.
        whenAsked([=](frmServidor* f) {
            (*f->campo)[0]->setText(server);
            (*f->campo)[1]->setText(password);
            emit f->btConf->Click();
        });
    }
    void run() {
        // False is expected on every path that goes through here, the successful one included, so
        // the return value does not tell success from cancelling.
        EXPECT_FALSE(auto_.Criar_Conf_Automatica());
    }
    // The section as it stands once the folder has been accepted. A single arg call fills both %1
    // marks, so perclog and PercWindows hold the same folder.
    QByteArray apiNext() const {
        return cp(QStringLiteral("[Api Next]\r\npassword=")) + scrambled(QStringLiteral("QZX")) +
               cp(QStringLiteral("\r\nLogin=QZX\r\nEmpresa=KELVAR\r\nperclog=%1\r\nPercWindows=%1\r\n").arg(next));
    }
    // The parameter is the total of boxes since the test began, not those of the last run, because
    // the list is not emptied between runs.
    void expectManual(int boxes = 1) {
        EXPECT_TRUE(auto_.Terminou());
        ASSERT_EQ(ui.msg->asked.size(), boxes);
        EXPECT_EQ(ui.msg->asked.last().prompt, kManual);
        EXPECT_EQ(ui.msg->asked.last().title, QStringLiteral("Configuração Automática"));
        EXPECT_EQ(ui.msg->asked.last().style, Ui::vbCritical);
    }

    Env env;
    QTemporaryDir dir, drive;
    QString ini, next;
    cl_LigacaoAuto auto_;
    Ui::ScriptedServices ui;
};

// Adds a real server. The member m is a connection of the test's own, used to remove the company
// database before and after each test and to ask whether it exists.
class AutoConfigServer : public AutoConfig {
protected:
    void SetUp() override {
        if (!autoConfigTds()) GTEST_SKIP() << "no TDS test server: VELTRIX_TDS_PORT is not set";
        AutoConfig::SetUp();
        ASSERT_TRUE(m.ServidorLigar(autoConfigTdsAddress(), tdsUser(), tdsPassword()));
        // Clears what an interrupted earlier run may have left, so that the creation is really
        // tested.
        if (m.EmpresaExiste(QStringLiteral("KELVAR"))) m.EmpresaRemover(QStringLiteral("KELVAR"));
    }
    void TearDown() override {
        // gtest calls TearDown even when SetUp skipped the test, and then m was never connected.
        if (IsSkipped()) return;
        if (m.EmpresaExiste(QStringLiteral("KELVAR"))) m.EmpresaRemover(QStringLiteral("KELVAR"));
        m.ServidorDesligar();
    }
    // Returns the first column of every row as text. The connection is closed again before
    // returning, since SQL Server refuses to drop a database that is in use and TearDown drops
    // this one.
    QStringList rows(const QString& sql) {
        auto c = ADODB::Connection::create();
        c->Open(vex_DBGenerator::DbManager::connectionString(QStringLiteral("SQLOLEDB"), autoConfigTdsAddress(), QStringLiteral("KELVAR"), tdsUser(), tdsPassword()));
        auto rs = c->Execute(sql);
        QStringList out;
        while (!rs->EOF_()) {
            out << VBA::CStr(rs->Fields(0)->Value());
            rs->MoveNext();
        }
        rs->Close();
        c->Close();
        return out;
    }
    vex_DBGenerator::DbManager m;
};

// The first run has to create the database, its tables and the default rows. A row is then added
// by hand, and the second run must leave it and the defaults untouched.
TEST_F(AutoConfigServer, AFullRunWritesTheSettingsBuildsTheCompanyAndASecondRunKeepsItsRows) {
    marker();
    // Default values with CR, LF and CR LF line ends, blank lines skipped.
    const QString values = dir.filePath(QStringLiteral("valores.sql"));
    // The byte \xe1 is "á" in code page 1252, and the last row is expected back as "Primário", so
    // the file must be read in that code page. The final statement ends in a lone CR, and the line
    // holding just blanks must not be sent as a statement.
    writeBytes(values, "INSERT INTO Artigos (Codigo, Nome) VALUES ('A1', 'Tinta')\r\n   \r\n"
                       "INSERT INTO Artigos (Codigo, Nome) VALUES ('A2', 'Verniz')\n\n"
                       "INSERT INTO Artigos (Codigo, Nome) VALUES ('A3', 'Prim\xe1rio')\r");
    auto_.setValoresPorDefeito(values);
    // Without this flag, a step that never ran would let its expectations pass unnoticed.
    bool confirmed = false;
    whenSearched([&](frmProc* f) {
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Localização do ERP SAGE NEXT"));
        EXPECT_EQ(f->Combo1->count(), 1);
        EXPECT_EQ(f->Combo1->currentText(), next + QStringLiteral("next.win"));
        EXPECT_EQ(f->Label1->text(), QStringLiteral("Pesquisa terminada"));
        EXPECT_TRUE(f->isEnabled());
        EXPECT_FALSE(f->Timer1->isActive());
        confirmed = true;
        emit f->btConf->Click();
    });
    answerServer(autoConfigTdsAddress(), tdsPassword());
    run();
    EXPECT_TRUE(confirmed);
    EXPECT_TRUE(auto_.Terminou());
    // On failure the text of the first box is printed, which tells what went wrong in the run.
    EXPECT_TRUE(ui.msg->asked.isEmpty()) << ui.msg->asked.value(0).prompt.toStdString();
    // Compared byte for byte, so the order of the keys and the blank line between the sections
    // count too. The login expected is the literal sa, whereas tdsUser() serves the test's own
    // connections.
    EXPECT_EQ(bytesOf(ini), apiNext() + cp(QStringLiteral("\r\n[Ligação]\r\nAutenticação=0\r\nEmpresa=KELVAR\r\nPassword=")) + scrambled(tdsPassword()) +
                                cp(QStringLiteral("\r\nUsername=sa\r\nServidor=%1\r\n").arg(autoConfigTdsAddress())));
    // The mask 0x7077 keeps the owner, group and other bits and leaves out 0x0700, the current
    // user's, which would repeat one of them. The result must be 0x4000 + 0x2000: read and write
    // for the owner, nothing for group and others.
    EXPECT_EQ(QFile::permissions(ini) & 0x7077, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_FALSE(bytesOf(ini).contains(tdsPassword().toLatin1())) << "the password is stored scrambled only";
    EXPECT_EQ(rows(QStringLiteral("SELECT name FROM sys.tables ORDER BY name")), QStringList({"Artigos", "Cores"}));
    EXPECT_EQ(rows(QStringLiteral("SELECT Nome FROM Artigos ORDER BY Codigo")), QStringList({"Tinta", "Verniz", "Primário"}));

    // Again on the same installation: the structure only, the rows kept.
    {
        auto c = ADODB::Connection::create();
        c->Open(vex_DBGenerator::DbManager::connectionString(QStringLiteral("SQLOLEDB"), autoConfigTdsAddress(), QStringLiteral("KELVAR"), tdsUser(), tdsPassword()));
        // This row comes from neither the structure script nor the default values, so it survives
        // only if the second run does not rebuild the table.
        c->Execute(QStringLiteral("INSERT INTO Cores (Artigo) VALUES (2)"));
        c->Close();
    }
    // With the default values switched off, the second run inserts nothing and the count below
    // must still be 3.
    auto_.setValoresPorDefeito(QString());
    confirmFirst();
    answerServer(autoConfigTdsAddress(), tdsPassword());
    run();
    EXPECT_TRUE(auto_.Terminou());
    EXPECT_TRUE(ui.msg->asked.isEmpty()) << ui.msg->asked.value(0).prompt.toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT Artigo FROM Cores")), QStringList({"2"}));
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM Artigos")), QStringList({"3"}));
}

// A refused login is reported in a box and the run still counts as finished, unlike a failing
// default value, which is raised to the caller.
TEST_F(AutoConfigServer, AServerFailureIsShownAndTheDefaultValuesAreNotRun) {
    marker();
    const QString values = dir.filePath(QStringLiteral("valores.sql"));
    writeBytes(values, "INSERT INTO Artigos (Codigo) VALUES ('A1')\r\n");
    auto_.setValoresPorDefeito(values);
    confirmFirst();
    answerServer(autoConfigTdsAddress(), QStringLiteral("errada"));
    run();
    EXPECT_TRUE(auto_.Terminou());
    ASSERT_EQ(ui.msg->asked.size(), 1);
    EXPECT_EQ(ui.msg->asked[0].style, Ui::vbOKOnly);
    EXPECT_TRUE(ui.msg->asked[0].prompt.contains(QStringLiteral(" - "))) << ui.msg->asked[0].prompt.toStdString();
    EXPECT_FALSE(ui.msg->asked[0].prompt.contains(QStringLiteral("errada"))) << "no password in a box";
    // m was connected with the right password in SetUp, so it can still ask the server after the
    // run's own login has failed.
    EXPECT_FALSE(m.EmpresaExiste(QStringLiteral("KELVAR")));
    // The connection settings are therefore written before the server is tried.
    EXPECT_TRUE(bytesOf(ini).contains("Servidor=")) << "the settings written stay";
}

TEST_F(AutoConfigServer, AFailingDefaultValueReachesTheCallerWithTerminouFalse) {
    marker();
    const QString values = dir.filePath(QStringLiteral("valores.sql"));
    writeBytes(values, "INSERT INTO Artigos (Codigo) VALUES ('A1')\r\nINSERT INTO NaoExiste (x) VALUES (1)\r\nINSERT INTO Artigos (Codigo) VALUES ('A2')\r\n");
    auto_.setValoresPorDefeito(values);
    confirmFirst();
    answerServer(autoConfigTdsAddress(), tdsPassword());
    // Called directly and not through run(), because here the call is expected to raise an error
    // and return no value.
    const TestSupport::Raised r = TestSupport::raised([&] { auto_.Criar_Conf_Automatica(); });
    EXPECT_NE(r.number, 0);
    EXPECT_EQ(r.source, QStringLiteral("DataAccessAPI"));
    EXPECT_FALSE(auto_.Terminou());
    // The statements run one by one without a rollback: A1 was inserted before the failing line
    // and stays, and A2 after it is never reached.
    EXPECT_EQ(rows(QStringLiteral("SELECT Codigo FROM Artigos")), QStringList({"A1"}));
}

// Covers leaving the window by button or title bar as well as confirming it with nothing usable:
// no result, blanks, or a path that does not end in the marker's name.
TEST_F(AutoConfig, EveryCancelOfTheSearchEndsWithTheManualBoxAndWritesNothing) {
    struct Case {
        const char* why;
        bool withMarker;
        std::function<void(frmProc*)> step;
    };
    const Case cases[] = {
        {"cancel", true, [](frmProc* f) { emit f->btCancelarBusca->Click(); }},
        {"title bar", true, [](frmProc* f) { f->close(); }},
        {"nothing found", false, [](frmProc* f) {
             EXPECT_EQ(f->Label1->text(), QStringLiteral("Pesquisa terminada.\r\nNão foi possivel localizar o SAGE NEXT."));
             emit f->btConf->Click();
         }},
        {"blank text", true, [](frmProc* f) {
             f->Combo1->setEditText(QStringLiteral("   "));
             emit f->btConf->Click();
         }},
        {"a path without the marker", true, [](frmProc* f) {
             f->Combo1->setEditText(QStringLiteral("/opt/sage/"));
             emit f->btConf->Click();
         }},
    };
    int boxes = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Emptied for each case so that the one without a marker does not find an earlier one.
        // removeRecursively deletes the root folder too, hence the mkpath before the next search.
        QDir(drive.path()).removeRecursively();
        QDir().mkpath(drive.path());
        if (c.withMarker) marker();
        whenSearched(c.step);
        run();
        // The count rises by one per case, which also proves that each run shows exactly one box.
        expectManual(++boxes);
        EXPECT_FALSE(QFile::exists(ini));
    }
}

// The ERP was found: cancelling the server window says the run was cancelled, and leaving it
// without a server says so; neither writes connection settings.
TEST_F(AutoConfig, EveryCancelOfTheServerWindowSaysSoAndWritesNoConnectionSettings) {
    marker();
    const QString cancelada = QStringLiteral("A configuração automática foi cancelada!\r\nUtilize a configuração Manual");
    const QString semServidor = QStringLiteral("Não foi indicado o Servidor SQL!\r\nUtilize a configuração Manual");
    const struct {
        std::function<void(frmServidor*)> step;
        QString box;
        int style;
    } cases[] = {
        {[](frmServidor* f) { emit f->btCancelarBusca->Click(); }, cancelada, Ui::vbInformation},
        {[](frmServidor* f) { f->close(); }, cancelada, Ui::vbInformation},
        {[](frmServidor* f) { emit f->btConf->Click(); }, semServidor, Ui::vbCritical},
        {[](frmServidor* f) {
             (*f->campo)[1]->setText(QStringLiteral("so a password"));
             emit f->btConf->Click();
         },
         semServidor, Ui::vbCritical},
    };
    int boxes = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(boxes);
        // Removed so that the bytes compared at the end of the case come from this run.
        QFile::remove(ini);
        confirmFirst();
        whenAsked(c.step);
        run();
        EXPECT_TRUE(auto_.Terminou());
        // The increment inside the assertion happens once, because gtest evaluates each argument a
        // single time.
        ASSERT_EQ(ui.msg->asked.size(), ++boxes);
        EXPECT_EQ(ui.msg->asked.last().prompt, c.box);
        EXPECT_EQ(ui.msg->asked.last().title, QStringLiteral("Configuração Automática"));
        EXPECT_EQ(ui.msg->asked.last().style, c.style);
        // The section with the folder is already on disk when the server window opens. Cancelling
        // there leaves it and adds no connection section.
        EXPECT_EQ(bytesOf(ini), apiNext());
    }
}

// The two markers differ in case, so the search must ignore it, and the entry in Antigo is
// expected first and selected.
TEST_F(AutoConfig, TwoInstallationsAskForTheRightOneAndAMissingLibrarySettingEndsTheRun) {
    marker();
    writeBytes(drive.path() + QStringLiteral("/Antigo/NEXT.WIN"), "x");
    whenSearched([&](frmProc* f) {
        EXPECT_EQ(f->Combo1->count(), 2);
        EXPECT_EQ(f->Combo1->currentIndex(), 0);
        EXPECT_EQ(f->Combo1->currentText(), drive.path() + QStringLiteral("/Antigo/NEXT.WIN"));
        EXPECT_EQ(f->Label1->text(), QStringLiteral("Pesquisa terminada. \r\nDeve escolher a localização correcta."));
        // Picking the other entry gives a folder that is accepted elsewhere, so the manual box
        // below comes from the settings file that does not exist.
        f->Combo1->setCurrentIndex(1);
        emit f->btConf->Click();
    });
    env.set("VELTRIX_GERAL_SETTINGS", dir.filePath(QStringLiteral("nao existe.ini")));
    run();
    expectManual();
    EXPECT_FALSE(QFile::exists(ini));
}

// Folders of any letters are written whole: the marker is found in the name itself, whose
// upper-case form may be longer ("ß" gives "SS").
TEST_F(AutoConfig, NonAsciiFoldersAreWrittenWhole) {
    // In "/srv/Straße/Next/Next.Win" the marker starts at index 17, but at 18 in the upper-case
    // form. Cutting the original at 18 would store "/srv/Straße/Next/N". The test creates none of
    // these folders, so a typed path is taken by its text alone.
    for (const char* pasta : {"/srv/Straße/Next/", "/srv/Gestão Comercial/ßß/", "/srv/Æble/Ñandú/", "/srv/ß/"}) {
        const QString folder = QString::fromUtf8(pasta);
        SCOPED_TRACE(pasta);
        QFile::remove(ini);
        marker();
        whenSearched([folder](frmProc* f) {
            f->Combo1->setEditText(folder + QStringLiteral("Next.Win"));
            emit f->btConf->Click();
        });
        // The server window can be cancelled here because the folder has been written by then.
        whenAsked([](frmServidor* f) { emit f->btCancelarBusca->Click(); });
        run();
        Cl_ini read;
        read.setPercurso(ini);
        const QString stored = read.Ler(QStringLiteral("Api Next"), QStringLiteral("PercWindows"));
        EXPECT_EQ(stored, folder);
        EXPECT_EQ(read.Ler(QStringLiteral("Api Next"), QStringLiteral("perclog")), stored);
    }
}

// The marker is typed in mixed case, and the stored folder keeps its own case and its final slash.
TEST_F(AutoConfig, ANameTypedWithTheMarkerTakesItsFolder) {
    marker();
    whenSearched([](frmProc* f) {
        f->Combo1->setEditText(QStringLiteral("/srv/erp/Next/Next.Win"));
        emit f->btConf->Click();
    });
    whenAsked([](frmServidor* f) { emit f->btCancelarBusca->Click(); });
    run();
    // The line break in front pins the match to a whole key, and the one behind shows that nothing
    // of the file name was left after the slash.
    EXPECT_TRUE(bytesOf(ini).contains("\r\nPercWindows=/srv/erp/Next/\r\n"));
    EXPECT_TRUE(bytesOf(ini).contains("\r\nperclog=/srv/erp/Next/\r\n"));
}

} // namespace

namespace {

// Shows both windows on their own, with no search and no server. Label1 gets its two-line message
// first, so that the check covers more than a single line of text.
TEST(AutoConfigWindows, AreReadable) {
    frmProc p;
    p.Label1->setText(QStringLiteral("Pesquisa terminada. \r\nDeve escolher a localização correcta."));
    p.show();
    EXPECT_READABLE(&p);
    LayoutCheck::screenshot(&p, QStringLiteral("frmProc"));
    frmServidor s;
    s.show();
    EXPECT_READABLE(&s);
    LayoutCheck::screenshot(&s, QStringLiteral("frmServidor"));
}

} // namespace
