// The mail sender against the SMTP test server (smtp.sh): plain and STARTTLS sends, the lists,
// attachments and header fields as the server kept them, refused sends and the verification.
// Each test marks its messages with a subject of its own and finds them by it, so test programs
// sharing the server do not disturb each other. Without the server the peer tests skip.
#include "Cl_Seg.h"
#include "Cl_ini.h"
#include "MailManager.h"
#include "MailSettings.h"
#include "SMTP.h"
#include "SmtpPeer.h"
#include "ScopedEnv.h"
#include "ScriptedServices.h"
#include "TestSupport.h"
#include "Text1252.h"
#include "UserRegistry.h"
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

using vex_SMTP::SMTP;

namespace {

// Gives each test its own settings file, registry file and PUBLIC folder in a temporary directory,
// and records message boxes instead of showing them. The paths are initialised from dir, which
// must stay declared before them. The folder named by PUBLIC is created in SetUp because a refused
// send writes its error file there.
class SmtpSender : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString ini = dir.filePath("mail.ini");
    QString publicDir = dir.filePath("publico");
    TestSupport::ScopedEnv env;
    std::shared_ptr<Ui::ScriptedMessageBox> msg = std::make_shared<Ui::ScriptedMessageBox>();
    std::shared_ptr<Ui::MessageBoxService> previous;
    QString marker = QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);

    void SetUp() override {
        Win32::RegistryKey::setFile(dir.filePath("hkcu.ini"));
        previous = Ui::Services::install(msg);
        env.set("PUBLIC", publicDir);
        QDir().mkpath(publicDir);
    }
    void TearDown() override {
        Ui::Services::install(previous);
        Win32::RegistryKey::setFile({});
    }
    static bool havePeer() { return SmtpPeer::available(); }
    void set(const char* key, const QString& value) {
        vex_geral::Cl_ini f;
        f.setPercurso(ini);
        f.Escrever("SMTP", key, value);
    }
    // The settings file for one of the server's listeners, with or without the login.
    void configure(const char* portVariable, bool login, const QString& tls = "0") {
        set("Servidor", "127.0.0.1");
        set("Porta", qEnvironmentVariable(portVariable));
        set("TLS", tls);
        set("Username", login ? qEnvironmentVariable("VELTRIX_SMTP_USER") : QString());
        set("Password", login ? vex_geral::Cl_Seg().Encripta(qEnvironmentVariable("VELTRIX_SMTP_PASSWORD")) : QString());
        // Names the authority that the encrypted listeners are checked against; without it the
        // STARTTLS tests could not accept the test server's certificate.
        Mail::setCaFile(qEnvironmentVariable("VELTRIX_CA_FILE"));
    }
    // The marker makes the subject unique, and kept finds the message by it; a subject built
    // without this helper would not be found.
    QString subject(const QString& text) const { return text + " " + marker; }
    QJsonObject kept() const { return SmtpPeer::kept(marker); }
    static QString transcriptOf(const QString& from) { return SmtpPeer::transcriptWith(from); }
    static QStringList headers(const QJsonObject& m, const char* name) { return SmtpPeer::headers(m, name); }
    // Returns the full path so that a call can stand directly in an attachment argument. The file
    // is closed, and so flushed, when f goes out of scope, before the sender reads it.
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
};

// A loopback port with nobody listening.
quint16 closedSenderPort() {
    // With no port given, the system picks a free one. The number is read while the socket is
    // open; the socket closes on return, so a later connection is refused unless another process
    // has taken the port meanwhile.
    QTcpServer s;
    s.listen(QHostAddress::LocalHost);
    return s.serverPort();
}

} // namespace

// Sends one message that combines the awkward inputs: a trailing semicolon in the recipients, a
// copy list of blanks only, a blind copy, and attachments that cannot all be used.
TEST_F(SmtpSender, PlainSendWithListsAttachmentsAndPriority) {
    if (!havePeer()) GTEST_SKIP() << "no SMTP server: VELTRIX_SMTP_PORT is not set";
    configure("VELTRIX_SMTP_PORT", false);
    const QString nota = write("nota.txt", "linha 1\r\nlinha 2\r\n");
    write(".oculto.txt", "escondido");
    SMTP smtp;
    smtp.setPercursoIni(ini);
    // An old error is planted so that the empty text after the send proves that success clears it.
    smtp.setUltimoErro("antigo");
    // Four items, of which only nota.txt qualifies: the second does not exist, the third is hidden
    // by its leading dot and the fourth is a folder. Body plus one file gives the two parts
    // expected below.
    const QString anexo = nota + ";" + dir.filePath("nao-existe.pdf") + ";" + dir.filePath(".oculto.txt") + ";" + dir.path();
    ASSERT_TRUE(smtp.EnviarEmail("ana@veltrix.test", "rui@veltrix.test; eva@veltrix.test;", "   ",
                                 "oculto@veltrix.test", subject("Orçamento nº 7"), "Segue o orçamento.\r\nCumprimentos",
                                 anexo, 2, true))
        << smtp.UltimoErro().toStdString();
    EXPECT_EQ(smtp.UltimoErro(), "");
    EXPECT_TRUE(msg->asked.isEmpty());

    const QJsonObject m = kept();
    ASSERT_FALSE(m.isEmpty());
    EXPECT_EQ(headers(m, "from"), QStringList{"ana@veltrix.test"});
    // The semicolon list becomes a comma list, and the empty item after the last semicolon leaves
    // no trace.
    EXPECT_EQ(headers(m, "to"), QStringList{"rui@veltrix.test, eva@veltrix.test"});
    EXPECT_TRUE(headers(m, "cc").isEmpty());
    // The blind recipient must be missing from the headers, yet has to appear in the envelope, or
    // it would get no mail; the last check of this test covers that half.
    EXPECT_TRUE(headers(m, "bcc").isEmpty());
    EXPECT_EQ(headers(m, "subject"), QStringList{subject("Orçamento nº 7")});
    EXPECT_EQ(headers(m, "x-priority"), QStringList{"2"});
    EXPECT_TRUE(headers(m, "return-receipt-to").isEmpty()) << "the plain send adds no receipt field of its own";
    // The final argument of the call, true, asks for this field, which carries the sender's
    // address.
    EXPECT_EQ(headers(m, "disposition-notification-to"), QStringList{"ana@veltrix.test"});
    const QJsonArray parts = m["parts"].toArray();
    ASSERT_EQ(parts.size(), 2) << "the missing file, the hidden file and the folder are skipped";
    EXPECT_EQ(parts[0].toObject()["type"].toString(), "text/plain");
    EXPECT_EQ(parts[0].toObject()["content"].toString(), "Segue o orçamento.\r\nCumprimentos");
    EXPECT_EQ(parts[1].toObject()["filename"].toString(), "nota.txt");
    EXPECT_EQ(parts[1].toObject()["content"].toString(), "linha 1\r\nlinha 2\r\n");
    const QJsonObject envelope = m["envelope"].toObject();
    EXPECT_EQ(envelope["mail_from"].toString(), "ana@veltrix.test");
    // Two recipients from the first list and one blind copy give three entries in that order; the
    // blank copy list adds none.
    EXPECT_EQ(envelope["rcpt_tos"].toArray(), QJsonArray({"rui@veltrix.test", "eva@veltrix.test", "oculto@veltrix.test"}));
}

TEST_F(SmtpSender, HtmlOverStartTlsWithTheTestAuthorityAsksForTheReceipt) {
    if (!havePeer()) GTEST_SKIP() << "no SMTP server: VELTRIX_SMTP_PORT is not set";
    configure("VELTRIX_SMTP_TLS_PORT", true, "1");
    // The transcript is looked up by sender, so the address carries the marker to pick out this
    // session among others on the server.
    const QString from = "html-" + marker + "@veltrix.test";
    SMTP smtp;
    smtp.setPercursoIni(ini);
    ASSERT_TRUE(smtp.EnviarEmailHtml(from, "rui@veltrix.test", "cc@veltrix.test;", "", subject("Cifrado"),
                                     "<p>Olá</p>", SMTP::alta, true, write("a.csv", "1;2\r\n")))
        << smtp.UltimoErro().toStdString();
    const QJsonObject m = kept();
    ASSERT_FALSE(m.isEmpty());
    EXPECT_EQ(headers(m, "return-receipt-to"), QStringList{from});
    EXPECT_EQ(headers(m, "disposition-notification-to"), QStringList{from});
    EXPECT_EQ(headers(m, "x-priority"), QStringList{"1"});
    EXPECT_EQ(headers(m, "cc"), QStringList{"cc@veltrix.test"}) << "the empty last item is skipped on the wire";
    const QJsonArray parts = m["parts"].toArray();
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0].toObject()["type"].toString(), "text/html");
    EXPECT_EQ(parts[1].toObject()["filename"].toString(), "a.csv");
    const QString t = transcriptOf(from);
    ASSERT_FALSE(t.isEmpty());
    // The login must come after the switch to TLS, or the credentials would cross the connection
    // unencrypted.
    EXPECT_LT(t.indexOf("STARTTLS"), t.indexOf("AUTH")) << t.toStdString();
    EXPECT_FALSE(t.contains(qEnvironmentVariable("VELTRIX_SMTP_PASSWORD")));
    EXPECT_TRUE(t.trimmed().endsWith("QUIT")) << "the connection is closed after the call";
}

// Three refusals follow on one object: a wrong password, an address without "@" and a subject with
// a line break. Each must return false, and none may leave a message on the server.
TEST_F(SmtpSender, ARefusedSendWritesTheErrorFileAndShowsTheBox) {
    if (!havePeer()) GTEST_SKIP() << "no SMTP server: VELTRIX_SMTP_PORT is not set";
    configure("VELTRIX_SMTP_TLS_PORT", true, "1");
    set("Password", vex_geral::Cl_Seg().Encripta("errada"));
    const QString file = publicDir + "/Erro_email.txt";
    SMTP smtp;
    smtp.setPercursoIni(ini);
    EXPECT_FALSE(smtp.EnviarEmail("ana@veltrix.test", "rui@veltrix.test", "", "", subject("x"), "x", ""));
    // Copied now, because the next failing send replaces the object's error text.
    const QString first = smtp.UltimoErro();
    EXPECT_TRUE(first.endsWith("\r\n")) << first.toStdString();
    EXPECT_TRUE(first.contains("Login")) << first.toStdString();
    // The error text ends up in a file and must not reveal the password that was tried.
    EXPECT_FALSE(first.contains("errada"));
    // The file holds exactly the error text including its line end, read as Windows-1252.
    EXPECT_EQ(VBA::Cp1252::readText(file), first);
    ASSERT_EQ(msg->asked.size(), 1);
    EXPECT_EQ(msg->asked[0].prompt, "Verifique o erro no ficheiro " + file);
    EXPECT_EQ(msg->asked[0].title, "Não foi possivel enviar e-mail");
    EXPECT_EQ(msg->asked[0].style, Ui::vbOKOnly | Ui::vbCritical);

    // The second failure replaces the text; the HTML send keeps it without the line end.
    EXPECT_FALSE(smtp.EnviarEmailHtml("ana@veltrix.test", "sem arroba", "", "", subject("y"), "<p/>"));
    EXPECT_FALSE(smtp.UltimoErro().endsWith("\r\n"));
    EXPECT_TRUE(smtp.UltimoErro().contains("sem arroba")) << smtp.UltimoErro().toStdString();
    // The file has the line end even though UltimoErro lacks it after an HTML send, so it is added
    // back for the comparison.
    EXPECT_EQ(VBA::Cp1252::readText(file), smtp.UltimoErro() + "\r\n");
    EXPECT_EQ(msg->asked.size(), 2);

    // Header texts that would break their line are refused before anything is sent.
    EXPECT_FALSE(smtp.EnviarEmail("ana@veltrix.test", "rui@veltrix.test", "", "", "a\r\nBcc: x@veltrix.test", "x", ""));
    EXPECT_TRUE(smtp.UltimoErro().contains("line break")) << smtp.UltimoErro().toStdString();
    EXPECT_TRUE(kept().isEmpty());
}

// Unlike a send, the verification reports through its return value alone: it leaves UltimoErro as
// it was and opens no box, whether it succeeds or fails.
TEST_F(SmtpSender, VerificaConfiguracaoLogsInWithTheStoredSettings) {
    if (!havePeer()) GTEST_SKIP() << "no SMTP server: VELTRIX_SMTP_PORT is not set";
    configure("VELTRIX_SMTP_TLS_PORT", true, "1");
    SMTP good;
    good.setPercursoIni(ini);
    // A planted text shows that the verification neither clears nor replaces the last error.
    good.setUltimoErro("fica");
    EXPECT_TRUE(good.VerificaConfiguracao());
    EXPECT_EQ(good.UltimoErro(), "fica");

    struct Case { const char* what; const char* key; QString value; };
    // Each case spoils a single key of a working configuration, so the failure can only come from
    // that key: a port that refuses connections, a wrong password, or a listener whose certificate
    // the CA file does not vouch for.
    const Case cases[] = {
        {"wrong port", "Porta", QString::number(closedSenderPort())},
        {"wrong password", "Password", vex_geral::Cl_Seg().Encripta("errada")},
        {"untrusted certificate", "Porta", qEnvironmentVariable("VELTRIX_SMTP_UNTRUSTED_PORT")},
    };
    for (const Case& c : cases) {
        // Restores the good values first; otherwise the wrong port of the first case would also
        // make the second one fail.
        configure("VELTRIX_SMTP_TLS_PORT", true, "1");
        set(c.key, c.value);
        SMTP smtp;
        smtp.setPercursoIni(ini);
        EXPECT_FALSE(smtp.VerificaConfiguracao()) << c.what;
    }
    EXPECT_TRUE(msg->asked.isEmpty()) << "the verification shows nothing";
}

TEST_F(SmtpSender, PortOnlyWhenNumericAndStartTlsNeverSwitchedOff) {
    // No server needed: the settings are applied even when the connection fails.
    set("Servidor", "127.0.0.1");
    // Points the fallback at a closed port, so that cases without a usable port fail at once
    // instead of reaching a real mail server.
    Mail::setDefaultSmtpPort(closedSenderPort());
    const int fallback = Mail::MailManager::DefaultPort();
    struct Case { QString porta, tls; int port, startTls; };
    // The rows depend on their order, as the object carries its state along. Rows one and two have
    // no numeric port and keep the fallback. Row three sets 2525 and STARTTLS. Row four, "x" and
    // "0", changes neither, so 2525 and 1 remain. Row five takes 587, and its empty TLS value
    // still leaves STARTTLS on.
    const Case cases[] = {
        {"x", "0", fallback, 0}, {"", "", fallback, 0}, {"2525", "1", 2525, 1}, {"x", "0", 2525, 1}, {"587", "", 587, 1},
    };
    SMTP smtp;   // one object: STARTTLS stays on once set
    smtp.setPercursoIni(ini);
    for (const Case& c : cases) {
        set("Porta", c.porta);
        set("TLS", c.tls);
        // The result is ignored, since no server is expected to answer; the call matters because
        // it copies the settings into the mail manager.
        smtp.VerificaConfiguracao();
        EXPECT_EQ(smtp.mailManager()->SmtpPort(), c.port) << c.porta.toStdString();
        EXPECT_EQ(smtp.mailManager()->StartTLS(), c.startTls) << c.tls.toStdString();
    }
    // The default port belongs to no single object, so it is reset here to keep the closed port
    // out of later tests.
    Mail::setDefaultSmtpPort(0);
}

// A file that does not exist yields no server name. The verification then fails silently and the
// send fails with a box, which is why one box is expected after two failures.
TEST_F(SmtpSender, AMissingSettingsFileIsARefusedSend) {
    SMTP smtp;
    smtp.setPercursoIni(dir.filePath("nao-existe.ini"));
    EXPECT_FALSE(smtp.VerificaConfiguracao());
    EXPECT_FALSE(smtp.EnviarEmail("ana@veltrix.test", "rui@veltrix.test", "", "", "x", "x", ""));
    EXPECT_TRUE(smtp.UltimoErro().contains("No SMTP server")) << smtp.UltimoErro().toStdString();
    EXPECT_EQ(msg->asked.size(), 1);
}
