// The SMTP settings window offscreen: what it loads and saves, its two checks against the SMTP
// test server, the test mail, windows side by side, an error in a handler, and its layout.
#include "Cl_Seg.h"
#include "Cl_ini.h"
#include "LayoutCheck.h"
#include "MailSettings.h"
#include "ScopedEnv.h"
#include "ScriptedServices.h"
#include "SmtpConf.h"
#include "SmtpPeer.h"
#include "TestSupport.h"
#include "UserRegistry.h"
#include "frmConfMail.h"
#include "vexBotao.h"
#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

using vex_SMTP::frmConfMail;
using vex_SMTP::SmtpConf;

namespace {

// Keeps each test away from the user's own data: settings file, registry file and PUBLIC folder
// all lie in a temporary directory, and message boxes are recorded in msg instead of waiting for a
// click. The declaration order matters, as ini is initialised from dir.
class ConfMail : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString ini = dir.filePath("mail.ini");
    TestSupport::ScopedEnv env;
    std::shared_ptr<Ui::ScriptedMessageBox> msg = std::make_shared<Ui::ScriptedMessageBox>();
    std::shared_ptr<Ui::MessageBoxService> previous;
    QWidget owner;
    QString marker = QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);

    void SetUp() override {
        Win32::RegistryKey::setFile(dir.filePath("hkcu.ini"));
        previous = Ui::Services::install(msg);
        env.set("PUBLIC", dir.path());
        owner.setObjectName("principal");
    }
    void TearDown() override {
        // Windows still open go first, while the scripted boxes and the registry file are in
        // place. findChildren returns a list of its own, so deleting inside the loop does not
        // disturb the iteration.
        for (auto* w : owner.findChildren<frmConfMail*>()) delete w;
        Ui::Services::install(previous);
        Win32::RegistryKey::setFile({});
    }
    void set(const char* key, const QString& value) {
        vex_geral::Cl_ini f;
        f.setPercurso(ini);
        f.Escrever("SMTP", key, value);
    }
    QString get(const char* key) const {
        vex_geral::Cl_ini f;
        f.setPercurso(ini);
        return f.Ler("SMTP", key);
    }
    // Opens the window as a caller does and gives the newest one.
    frmConfMail* open() {
        // Configuracao returns nothing, so the new window is found by comparing the owner's
        // children before and after. The snapshot also matters for closed windows: they remain
        // children until their deferred deletion runs, and must not be taken for the new one. The
        // local SmtpConf ends here while the window lives on. The result is nullptr when no window
        // was added.
        const auto before = owner.findChildren<frmConfMail*>();
        SmtpConf conf;
        conf.setJanelaPai(&owner);
        conf.setFicheiroIni(ini);
        conf.Configuracao();
        for (auto* w : owner.findChildren<frmConfMail*>())
            if (!before.contains(w)) return w;
        return nullptr;
    }
    static QString text(frmConfMail* f, int i) { return f->campo[i]->Text(); }
    static void type(frmConfMail* f, int i, const QString& t) { f->campo[i]->setText(t); }
};

} // namespace

// Every case stores the same user name and password, so the empty texts expected without a login
// show that CarregaForm ignores them rather than finding nothing.
TEST_F(ConfMail, LoadsTheStoredSettings) {
    struct Case {
        const char* what;
        QString login, porta, tls;
        bool ticked;
        QString user, password, port;
        bool startTls;
    };
    // In the second row login "0" clears the box and both credentials, port "x" is not numeric and
    // becomes "25", and TLS "0" stays off. The last row shows that "sim" is not taken for "1" in
    // either key.
    const Case cases[] = {
        {"with a login", "1", "587", "1", true, "ana", "segredo", "587", true},
        {"login not \"1\"", "0", "x", "0", false, "", "", "25", false},
        {"login empty, port empty", "", "", "", false, "", "", "25", false},
        {"login \"sim\"", "sim", "25", "sim", false, "", "", "25", false},
    };
    for (const Case& c : cases) {
        set("Servidor", "mail.veltrix.test");
        set("Necessita Autenticacao", c.login);
        set("Username", "ana");
        set("Password", vex_geral::Cl_Seg().Encripta("segredo"));
        set("NomeEmissor", "Loja Ana");
        set("emailEmissor", "loja@veltrix.test");
        set("Porta", c.porta);
        set("TLS", c.tls);
        frmConfMail* f = open();
        ASSERT_NE(f, nullptr) << c.what;
        EXPECT_TRUE(f->isVisible());
        EXPECT_FALSE(f->isModal());
        EXPECT_EQ(f->windowTitle(), "Configuração de Servidor de e-Mail");
        EXPECT_EQ(text(f, 0), "mail.veltrix.test") << c.what;
        EXPECT_EQ(f->Check->isChecked(), c.ticked) << c.what;
        EXPECT_EQ(f->campo[1]->isEnabled(), c.ticked) << c.what;
        EXPECT_EQ(f->campo[2]->isEnabled(), c.ticked) << c.what;
        EXPECT_EQ(text(f, 1), c.user) << c.what;
        EXPECT_EQ(text(f, 2), c.password) << c.what;
        EXPECT_EQ(text(f, 3), "Loja Ana");
        EXPECT_EQ(text(f, 4), "loja@veltrix.test");
        EXPECT_EQ(text(f, 5), c.port) << c.what;
        EXPECT_EQ(f->chTipoLigacao->isChecked(), c.startTls) << c.what;
        f->btSair->click();
    }
    // Loading and leaving must not raise a box, not even for the unusable ports above.
    EXPECT_TRUE(msg->asked.isEmpty());
}

TEST_F(ConfMail, ThePasswordIsMaskedAndStoredScrambled) {
    frmConfMail* f = open();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->campo[2]->Tipo_Campo(), Vex_campo::Password);
    // An input may contain several line edits; only a visible one could show the password, so
    // hidden ones are left out.
    for (auto* edit : f->campo[2]->findChildren<QLineEdit*>())
        if (edit->isVisible()) {
            EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        }
    EXPECT_EQ(f->campo[5]->Formato_Campo(), Vex_campo::Inteiro);
    type(f, 0, "smtp.veltrix.test");
    // Ticking from code emits toggled just as a click does, so the next line also tests the
    // connection to CheckClick.
    f->Check->setChecked(true);
    EXPECT_TRUE(f->campo[1]->isEnabled());
    type(f, 1, "ana");
    type(f, 2, "segredo");
    type(f, 3, "Ana");
    type(f, 4, "ana@veltrix.test");
    type(f, 5, "465");
    f->chTipoLigacao->setChecked(true);
    // The QPointer turns null when the window is destroyed; the raw f would be left dangling and
    // must not be used after the flush below.
    QPointer<frmConfMail> alive(f);
    f->btConf->click();
    // Closing only posts a deferred delete, and no event loop runs in the test, so the event is
    // delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull()) << "Confirmar saves and closes";
    EXPECT_EQ(get("Servidor"), "smtp.veltrix.test");
    EXPECT_EQ(get("Necessita Autenticacao"), "1");
    EXPECT_EQ(get("Username"), "ana");
    // Two checks belong together: the stored text differs from the password, and Desencripta still
    // gets it back.
    EXPECT_NE(get("Password"), "segredo");
    EXPECT_EQ(vex_geral::Cl_Seg().Desencripta(get("Password")), "segredo");
    EXPECT_EQ(get("NomeEmissor"), "Ana");
    EXPECT_EQ(get("emailEmissor"), "ana@veltrix.test");
    EXPECT_EQ(get("Porta"), "465");
    EXPECT_EQ(get("TLS"), "1");
    // Masks out the read bits of group and others; an empty result means neither may read the file
    // that holds the password.
    EXPECT_EQ(QFileInfo(ini).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}

// Covers two ways out of the window: btConf with the login unticked wipes the stored credentials,
// and btSair leaves the file as it was.
TEST_F(ConfMail, UntickedSavesEmptyCredentialsAndSairSavesNothing) {
    set("Necessita Autenticacao", "1");
    set("Username", "ana");
    set("Password", vex_geral::Cl_Seg().Encripta("segredo"));
    set("TLS", "sim");
    frmConfMail* f = open();
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->chTipoLigacao->isChecked());
    f->Check->setChecked(false);
    EXPECT_FALSE(f->campo[1]->isEnabled());
    EXPECT_EQ(text(f, 1), "ana") << "unticking keeps the texts";
    type(f, 5, "");
    f->btConf->click();
    EXPECT_EQ(get("Necessita Autenticacao"), "");
    EXPECT_EQ(get("Username"), "");
    EXPECT_EQ(get("Password"), "");
    EXPECT_EQ(get("TLS"), "0");
    EXPECT_EQ(get("Porta"), "");

    // The first save stored an empty port, yet the new window shows "25": the fallback is applied
    // on loading and not written back.
    f = open();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(text(f, 5), "25");
    type(f, 0, "outro.veltrix.test");
    QPointer<frmConfMail> alive(f);
    f->btSair->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
    // The earlier save wrote the server field while it was empty, so an empty value here proves
    // that the text typed afterwards was dropped.
    EXPECT_EQ(get("Servidor"), "");
}

// Nothing has been saved yet, so both windows load empty fields from a file that does not exist.
// Typing into one must not reach the other, as the values meet only in the file.
TEST_F(ConfMail, TwoWindowsAtOnceAndNoOwner) {
    frmConfMail* a = open();
    frmConfMail* b = open();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_TRUE(a->isVisible() && b->isVisible());
    EXPECT_EQ(a->parentWidget(), &owner);
    EXPECT_TRUE(a->isWindow());
    type(a, 0, "a.veltrix.test");
    EXPECT_EQ(text(b, 0), "");

    SmtpConf conf;
    conf.setFicheiroIni(ini);
    conf.Configuracao();
    frmConfMail* loose = nullptr;
    // With no owner to search, the window is looked up among the top-level widgets by its object
    // name, which is also what the cast relies on.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "frmConfMail" && !w->parentWidget()) loose = static_cast<frmConfMail*>(w);
    ASSERT_NE(loose, nullptr);
    EXPECT_TRUE(loose->isVisible());
    // TearDown only finds children of owner, so this window has to be deleted here.
    delete loose;
}

TEST_F(ConfMail, AnErrorInAHandlerShowsTheBoxAndTheWindowStays) {
    frmConfMail* f = open();
    ASSERT_NE(f, nullptr);
    f->ficheiroIni = dir.path();   // a folder: the settings file cannot be written
    QPointer<frmConfMail> alive(f);
    f->btConf->click();
    // If btConf had closed the window in spite of the error, this flush would destroy it; a live
    // pointer shows that it was not closed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(alive.isNull());
    EXPECT_TRUE(f->isVisible());
    ASSERT_EQ(msg->asked.size(), 1);
    EXPECT_TRUE(msg->asked[0].prompt.startsWith("Erro ")) << msg->asked[0].prompt.toStdString();
    // The save inside btTestaClick fails before the verification starts, so one box is added, not
    // an error box followed by a verdict.
    f->btTesta->click();
    EXPECT_EQ(msg->asked.size(), 2);
    EXPECT_TRUE(f->isVisible());
}

TEST_F(ConfMail, VerifyBoxesAndTheTestMailThroughTheServer) {
    if (!SmtpPeer::available()) GTEST_SKIP() << "no SMTP server: VELTRIX_SMTP_PORT is not set";
    Mail::setCaFile(qEnvironmentVariable("VELTRIX_CA_FILE"));
    // The window's test mail has a fixed subject, so the marker is put in the address to let kept
    // find this message on a shared server.
    const QString from = "teste-" + marker + "@veltrix.test";
    frmConfMail* f = open();
    ASSERT_NE(f, nullptr);
    type(f, 0, "127.0.0.1");
    f->Check->setChecked(true);
    type(f, 1, qEnvironmentVariable("VELTRIX_SMTP_USER"));
    type(f, 2, qEnvironmentVariable("VELTRIX_SMTP_PASSWORD"));
    type(f, 4, from);
    type(f, 5, qEnvironmentVariable("VELTRIX_SMTP_TLS_PORT"));
    f->chTipoLigacao->setChecked(true);
    f->btTesta->click();
    ASSERT_EQ(msg->asked.size(), 1);
    EXPECT_EQ(msg->asked[0].prompt, "Configuração de correio correcta !");
    EXPECT_EQ(msg->asked[0].title, "Configuração do servidor de e-mail");
    EXPECT_EQ(msg->asked[0].style, Ui::vbInformation);
    EXPECT_EQ(get("Porta"), qEnvironmentVariable("VELTRIX_SMTP_TLS_PORT")) << "verifying saves first";

    // The test mail uses the saved settings, not the edits since.
    type(f, 0, "nao-existe.invalid");
    // The field now names a host that cannot resolve while the file still holds 127.0.0.1. Success
    // therefore shows that the send read the file.
    f->btEnvia->click();
    ASSERT_EQ(msg->asked.size(), 2);
    EXPECT_EQ(msg->asked[1].prompt, "email enviado com sucesso !");
    EXPECT_EQ(msg->asked[1].title, "Configuração do servidor de e-mail");
    const QJsonObject m = SmtpPeer::kept(marker);
    ASSERT_FALSE(m.isEmpty());
    EXPECT_EQ(SmtpPeer::headers(m, "from"), QStringList{from});
    EXPECT_EQ(SmtpPeer::headers(m, "to"), QStringList{from});
    EXPECT_EQ(SmtpPeer::headers(m, "subject"), QStringList{"Email de Teste"});
    // SMTP::Media goes out as priority 3.
    EXPECT_EQ(SmtpPeer::headers(m, "x-priority"), QStringList{"3"});
    const QString body = m["parts"].toArray().at(0).toObject()["content"].toString();
    EXPECT_TRUE(body.startsWith("Email de teste enviado em")) << body.toStdString();
    EXPECT_TRUE(QRegularExpression("^Email de teste enviado em\\d\\d-\\d\\d-\\d{4} \\d\\d:\\d\\d:\\d\\d").match(body).hasMatch())
        << body.toStdString();

    // Puts the working server back, so that the wrong password is the only reason left for the
    // verification to fail. btTesta saves both edits first.
    type(f, 0, "127.0.0.1");
    type(f, 2, "errada");
    f->btTesta->click();
    ASSERT_EQ(msg->asked.size(), 3);
    EXPECT_EQ(msg->asked[2].prompt, "Configuração de correio inválida !");
    EXPECT_EQ(msg->asked[2].style, Ui::vbCritical);
}

// The login is switched on so that the user and password fields are enabled when the layout is
// examined.
TEST_F(ConfMail, EveryTextIsReadable) {
    set("Necessita Autenticacao", "1");
    frmConfMail* f = open();
    ASSERT_NE(f, nullptr);
    // Lets pending layout and show events run first, so that the final geometry is measured.
    QCoreApplication::processEvents();
    EXPECT_READABLE(f);
    // Either kind of tip will do, the one of the QWidget or the one kept by the input; only a
    // field with neither fails.
    for (int i = 0; i < 6; ++i) EXPECT_FALSE(f->campo[i]->toolTip().isEmpty() && f->campo[i]->ToolTipText().isEmpty()) << i;
    LayoutCheck::screenshot(f, "frmConfMail");
}
