// The MySQL connection window over a settings file: a file without the section opens with empty
// fields and port 3306 and confirming writes all five keys (file compared byte for byte); a
// cancel writes nothing; the readers trim; the saved values open the MariaDB peer.
#include "Cl_Seg.h"
#include "ControlArray.h"
#include "FormataLigacao.h"
#include "LayoutCheck.h"
#include "Parametros.h"
#include "ScriptedServices.h"
#include "SettingsFiles.h"
#include "Text1252.h"
#include "TestSupport.h"
#include "WindowScript.h"
#include "cl_mySQLLig.h"
#include "ADODB.h"
#include "frmMySql.h"
#include "vexBotao.h"
#include "vex_input.h"
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vex_geral;
using namespace GeralTest;

namespace {


// Drives the window through cl_mySQLLig, as a caller would. The five fields are, by index, host,
// database, user, password and port; texts and fill both use that order.
class MySqlDialog : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Only the name is set here. A test that needs content writes the file itself.
        ini = dir.filePath(QStringLiteral("cliente.ini"));
        lig.File_ini = ini;
    }
    // Runs the window; `step` sees it loaded and closes it.
    void show(std::function<void(frmMySql*)> step) {
        bool ran = false;
        TestSupport::whenShown(QStringLiteral("frmMySql"), [&](QWidget* w) {
            ran = true;
            step(qobject_cast<frmMySql*>(w));
        });
        // Returns only after the step has closed the window, so the locals captured by reference
        // are still alive when the step runs.
        lig.MostraJanela();
        EXPECT_TRUE(ran);
    }
    static QStringList texts(frmMySql* f) {
        QStringList out;
        for (int i = 0; i < 5; ++i) out << (*f->campo)[i]->Text();
        return out;
    }
    static void fill(frmMySql* f, const QStringList& values) {
        for (int i = 0; i < 5; ++i) (*f->campo)[i]->setText(values[i]);
    }

    QTemporaryDir dir;
    QString ini;
    cl_mySQLLig lig;
    Ui::ScriptedServices ui;
};

// The file already holds another section, which has to come through both saves unchanged.
TEST_F(MySqlDialog, AFileWithoutTheSectionOpensEmptyAndConfirmWritesAllFiveKeys) {
    writeBytes(ini, cp(QStringLiteral("[Ligação]\r\nServidor=S1\r\n")));
    show([](frmMySql* f) {
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Ligação ao servidor mySQL"));
        EXPECT_EQ(texts(f), QStringList({"", "", "", "", "3306"}));
        EXPECT_EQ((*f->campo)[3]->Tipo_Campo(), Vex_campo::Password);
        fill(f, {" db.local ", "vendas", "root", "p4ss é", "3306"});
        emit f->btConf->Click();
    });
    // New keys end up in the reverse order of the fields, Port first and Host last, in a section
    // set off by an empty line. The blanks around the host are stored as typed, and the password
    // is stored scrambled.
    EXPECT_EQ(bytesOf(ini), cp(QStringLiteral("[Ligação]\r\nServidor=S1\r\n\r\n[mySQL]\r\nPort=3306\r\nPassword=")) + scrambled(QStringLiteral("p4ss é")) +
                                "\r\nUser=root\r\nBaseDados=vendas\r\nHost= db.local \r\n");
    // The mask covers the bits for owner, group and others and leaves out Qt's separate bits for
    // the current user. What remains must be read and write for the owner and nothing for anyone
    // else.
    EXPECT_EQ(QFile::permissions(ini) & 0x7077, QFile::ReadOwner | QFile::WriteOwner) << "a file holding a password is private";
    // The stored value is " db.local "; the trimming happens in the reader, not in the save.
    EXPECT_EQ(lig.Servidor(), QStringLiteral("db.local"));
    EXPECT_EQ(lig.BaseDados(), QStringLiteral("vendas"));
    EXPECT_EQ(lig.User(), QStringLiteral("root"));
    EXPECT_EQ(lig.password(), QStringLiteral("p4ss é"));
    EXPECT_TRUE(ui.msg->asked.isEmpty());

    // Opened again, the fields show the values as stored, untrimmed; a change is written in place.
    show([](frmMySql* f) {
        EXPECT_EQ(texts(f), QStringList({" db.local ", "vendas", "root", "p4ss é", "3306"}));
        (*f->campo)[4]->setText(QStringLiteral("3307"));
        emit f->btConf->Click();
    });
    // Only the port differs and the keys keep their places. The comparison relies on Encripta
    // giving the same result for the same password each time.
    EXPECT_EQ(bytesOf(ini), cp(QStringLiteral("[Ligação]\r\nServidor=S1\r\n\r\n[mySQL]\r\nPort=3307\r\nPassword=")) + scrambled(QStringLiteral("p4ss é")) +
                                "\r\nUser=root\r\nBaseDados=vendas\r\nHost= db.local \r\n");
}

TEST_F(MySqlDialog, CancelAndTheTitleBarWriteNothing) {
    // A port of blanks counts as missing: the window offers 3306, yet the file keeps its blanks as
    // long as nothing is confirmed.
    const QByteArray before("[mySQL]\r\nHost=h\r\nPort=  \r\n");
    writeBytes(ini, before);
    show([](frmMySql* f) {
        EXPECT_EQ(texts(f), QStringList({"h", "", "", "", "3306"}));
        fill(f, {"x", "y", "z", "w", "1"});
        emit f->btCancelar->Click();
    });
    EXPECT_EQ(bytesOf(ini), before);
    show([](frmMySql* f) {
        fill(f, {"x", "y", "z", "w", "1"});
        f->close();
    });
    EXPECT_EQ(bytesOf(ini), before);
}

// Goes without show, because MostraJanela itself has to be the call watched for the error.
TEST_F(MySqlDialog, ASaveThatFailsReachesTheCaller) {
    // A folder of its own, so that deleting it leaves the fixture's folder alone.
    QTemporaryDir other;
    lig.File_ini = other.filePath(QStringLiteral("cliente.ini"));
    bool shown = false;
    TestSupport::whenShown(QStringLiteral("frmMySql"), [&](QWidget* w) {
        shown = true;
        // The folder goes while the window is open.
        EXPECT_TRUE(other.remove());
        emit qobject_cast<frmMySql*>(w)->btConf->Click();
    });
    // 76 is Visual Basic's "Path not found", raised out of MostraJanela after the window has been
    // confirmed.
    EXPECT_VB_ERROR(lig.MostraJanela(), 76);
    EXPECT_TRUE(shown);
}

TEST_F(MySqlDialog, TheSavedValuesOpenTheMariaDbPeer) {
    if (qEnvironmentVariableIsEmpty("VELTRIX_MARIADB_PORT")) GTEST_SKIP() << "no MariaDB peer: VELTRIX_MARIADB_PORT is not set";
    show([](frmMySql* f) {
        // The blank added to the host must be gone when Servidor hands it to the connection, or
        // the server would not be found.
        fill(f, {qEnvironmentVariable("VELTRIX_MARIADB_HOST", QStringLiteral("127.0.0.1")) + u' ', qEnvironmentVariable("VELTRIX_MARIADB_DATABASE"),
                 qEnvironmentVariable("VELTRIX_MARIADB_USER"), qEnvironmentVariable("VELTRIX_MARIADB_PASSWORD"),
                 qEnvironmentVariable("VELTRIX_MARIADB_PORT")});
        emit f->btConf->Click();
    });
    FormataLigacao fl;
    fl.setTipoLigacao(FormataLigacao::mySQL);
    fl.setServidor(lig.Servidor());
    fl.setNomeBasedados(lig.BaseDados());
    fl.setUserName(lig.User());
    fl.setPassword(lig.password());
    auto c = ADODB::Connection::create();
    // The port is not among the values given to fl, so it is read from the file and appended to
    // the connection string.
    c->Open(fl.ConstroiLigacao() + QStringLiteral(";PORT=") + Parametros::LerMySql_Port(ini));
    auto rs = c->Execute(QStringLiteral("SELECT DATABASE()"));
    // The server names its current database, which shows that the saved name was used and not
    // merely that a connection opened.
    EXPECT_EQ(VBA::CStr(rs->Fields(0)->Value()), qEnvironmentVariable("VELTRIX_MARIADB_DATABASE"));
    c->Close();
}

TEST_F(MySqlDialog, TheWindowIsReadable) {
    frmMySql f;
    // The window is built directly here, so the path and the load step that fills it are supplied
    // by hand, in this order.
    f.percurso = ini;
    f.Form_Load();
    f.show();
    EXPECT_READABLE(&f);
    LayoutCheck::screenshot(&f, QStringLiteral("frmMySql"));
}

} // namespace
