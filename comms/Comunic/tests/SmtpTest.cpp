// The mail class against the SMTP test server (smtp.sh): the single send through the mail
// component with the settings file's server and login, the group over the library's own client,
// and the settings dialog. Messages the server kept are read back through SmtpPeer.
// Without the server (VELTRIX_SMTP_PORT unset) the peer tests skip.
#include "MailManager.h"
#include "MailSettings.h"
#include "ParametrosComunic.h"
#include "ScriptedServices.h"
#include "SmtpPeer.h"
#include "TestSupport.h"
#include "UserRegistry.h"
#include "WindowScript.h"
#include "cl_SMTP.h"
#include "frmProgresso.h"
#include "frmSmtp_config.h"
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vexCom;

namespace {

// Each test works on its own temporary folder, which holds both the settings file and the file
// behind the registry keys, with a scripted message box installed for its duration. The peer tests
// write server, login and default port through configure, send, and then look at what the server
// left under serverDir. That folder outlives a single test, so they list it before and after the
// send and judge the difference or the newest entry. A test that calls Mail setters changes state
// shared by the whole process.
class Smtp : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Built from dir, so it must stay declared after it: members are initialised in declaration
    // order.
    QString ini = dir.filePath("mail.ini");
    QString serverDir = qEnvironmentVariable("VELTRIX_SMTP_DIR");
    std::shared_ptr<Ui::ScriptedMessageBox> msg = std::make_shared<Ui::ScriptedMessageBox>();
    std::shared_ptr<Ui::MessageBoxService> previous;

    void SetUp() override {
        Win32::RegistryKey::setFile(dir.filePath("hkcu.ini"));
        // install hands back the service it replaces; it is kept so that TearDown can put it back.
        previous = Ui::Services::install(msg);
    }
    void TearDown() override {
        Ui::Services::install(previous);
        // The key file lives in dir, which is deleted with the fixture, so the path is dropped
        // before that happens.
        Win32::RegistryKey::setFile({});
    }
    bool havePeer() const { return !qEnvironmentVariableIsEmpty("VELTRIX_SMTP_PORT"); }
    // Gives 0 when the variable is unset or is not a number.
    static int port(const char* name) { return qEnvironmentVariableIntValue(name); }

    // The settings file of the single send; the mail component's default port is the listener's.
    void configure(const char* portVariable, bool login = true) {
        // The port is not part of the settings file but a process-wide default, so a second call
        // moves the following sends to another listener while reusing the same file. With login
        // false, user and password are written as empty strings.
        Parametros::GravarServidorSMTP(ini, QStringLiteral("127.0.0.1"));
        Parametros::GravarUserNameSMTP(ini, login ? qEnvironmentVariable("VELTRIX_SMTP_USER") : QString());
        Parametros::GravarPasswordSMTP(ini, login ? qEnvironmentVariable("VELTRIX_SMTP_PASSWORD") : QString());
        Mail::setDefaultSmtpPort(port(portVariable));
    }
    // The filter's ending picks the folder: "*.eml" looks in messages, while "plain-*.txt" looks
    // in transcripts. The result holds full paths with the newest last, which is why callers can
    // use last() for the send they just made.
    QStringList kept(const char* filter) const {
        QStringList out;
        const QString folder = serverDir + "/" + (QString(filter).endsWith(".eml") ? "messages" : "transcripts");
        for (const QString& f : QDir(folder).entryList({filter}, QDir::Files)) out << folder + "/" + f;
        // Oldest first: transcripts are "listener-N.txt", messages "NNNNNN.eml".
        auto number = [](const QString& path) {
            // "plain-12.txt" gives "plain-12" and then 12. "000012.eml" has no dash, so
            // lastIndexOf returns -1, mid starts at 0 and the whole name is read, again 12.
            // Comparing numbers matters because by name "plain-10" would come before "plain-9".
            const QString name = QFileInfo(path).completeBaseName();
            return name.mid(name.lastIndexOf('-') + 1).toLongLong();
        };
        std::sort(out.begin(), out.end(), [&](const QString& a, const QString& b) { return number(a) < number(b); });
        return out;
    }
    static QJsonObject read(const QString& eml) { return SmtpPeer::message(eml); }
    // value(i) gives an empty string when there is no such header, so a missing header and an
    // empty one look alike here; tests for absence use headerCount instead.
    static QString header(const QJsonObject& m, const char* name, int i = 0) {
        return SmtpPeer::headers(m, name).value(i);
    }
    static int headerCount(const QJsonObject& m, const char* name) { return int(SmtpPeer::headers(m, name).size()); }
    static QString transcript(const QString& path) {
        QFile f(path);
        // A file that cannot be opened reads as an empty transcript.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

} // namespace

TEST_F(Smtp, OneMessageWithNamesCopiesAnAttachmentAndPriority) {
    if (!havePeer()) GTEST_SKIP() << "no SMTP server: VELTRIX_SMTP_PORT is not set";
    configure("VELTRIX_SMTP_PORT");
    Mail::setAllowPlainLogin(true);   // the plain listener takes logins without TLS
    const QString attach = dir.filePath("nota.txt");
    {
        // The inner block closes the file, and so flushes it, before the send reads it. It is
        // opened without text translation, so the CRLF pairs are stored as written and can be
        // compared with the received part.
        QFile f(attach);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("linha 1\r\nlinha 2\r\n");
    }
    const QStringList before = kept("*.eml");
    cl_SMTP smtp;
    smtp.setFileini(ini);
    QList<int> values;
    frmProgresso* shownWindow = nullptr;
    // The progress window exists only while EnviarEmail runs, so the bar has to be sampled from
    // inside the signal. The pointer is refreshed on each call and must not be used after the
    // send.
    QObject::connect(smtp.mailManager(), &Mail::MailManager::PercentDone, [&](int, bool&) {
        shownWindow = smtp.progressWindow();
        if (shownWindow) values << shownWindow->pb->value();
    });
    // The arguments run sender, To, Cc and Bcc, each as address and name, then reply address,
    // subject, text, attachment and priority. Lists are split at ";" and names are matched to
    // addresses by position, so "Eva" belongs to the second address even though a space precedes
    // it.
    EXPECT_TRUE(smtp.EnviarEmail("ana@veltrix.test", "Ana Sá", "rui@veltrix.test; eva@veltrix.test", "Rui Costa;Eva",
                                 "cc@veltrix.test", "Cê", "oculto@veltrix.test", "", "respostas@veltrix.test",
                                 "Orçamento nº 7", "Segue o orçamento.\r\nCumprimentos", attach, cl_SMTP::Prioridade_Normal))
        << smtp.mailManager()->LastErrorText().toStdString();
    ASSERT_FALSE(values.isEmpty());
    EXPECT_EQ(values.last(), 100);
    EXPECT_EQ(smtp.progressWindow(), nullptr) << "the window closes with the send";

    const QStringList after = kept("*.eml");
    ASSERT_EQ(after.size(), before.size() + 1);
    const QJsonObject m = read(after.last());
    EXPECT_EQ(header(m, "from"), "Ana Sá <ana@veltrix.test>");
    EXPECT_EQ(header(m, "to"), "Rui Costa <rui@veltrix.test>, Eva <eva@veltrix.test>");
    EXPECT_EQ(header(m, "cc"), "Cê <cc@veltrix.test>");
    // The hidden recipient must not show in the headers; the envelope check at the end proves that
    // the server was still asked to deliver to it.
    EXPECT_EQ(headerCount(m, "bcc"), 0);
    EXPECT_EQ(header(m, "reply-to"), "respostas@veltrix.test");
    EXPECT_EQ(header(m, "subject"), "Orçamento nº 7");
    EXPECT_EQ(headerCount(m, "x-priority"), 1) << "the second field replaces the first";
    EXPECT_EQ(header(m, "x-priority"), "3");
    const QJsonArray parts = m["parts"].toArray();
    // ASSERT, because the lines below index both parts: the text comes first, the attachment
    // second.
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0].toObject()["content"].toString(), "Segue o orçamento.\r\nCumprimentos");
    EXPECT_EQ(parts[1].toObject()["filename"].toString(), "nota.txt");
    EXPECT_EQ(parts[1].toObject()["content"].toString(), "linha 1\r\nlinha 2\r\n");
    const QJsonObject envelope = m["envelope"].toObject();
    EXPECT_EQ(envelope["mail_from"].toString(), "ana@veltrix.test");
    EXPECT_EQ(envelope["rcpt_tos"].toArray(),
              QJsonArray({"rui@veltrix.test", "eva@veltrix.test", "cc@veltrix.test", "oculto@veltrix.test"}));
}

TEST_F(Smtp, MissingNamesAreEmptyAndAMissingAttachmentIsSkipped) {
    if (!havePeer()) GTEST_SKIP() << "no SMTP server: VELTRIX_SMTP_PORT is not set";
    configure("VELTRIX_SMTP_PORT", false);
    const QStringList before = kept("*.eml");
    cl_SMTP smtp;
    smtp.setFileini(ini);
    // The attachment path points to a file that was never created, and the send still succeeds;
    // the single part checked below is the text.
    EXPECT_TRUE(smtp.EnviarEmail("ana@veltrix.test", "", "rui@veltrix.test;eva@veltrix.test", "", "", "", "", "", "",
                                 "Sem nomes", "Texto", dir.filePath("nao-existe.pdf"), 2));
    const QStringList after = kept("*.eml");
    ASSERT_EQ(after.size(), before.size() + 1);
    const QJsonObject m = read(after.last());
    // Without a name the address stands bare, with no angle brackets and no empty quotes.
    EXPECT_EQ(header(m, "to"), "rui@veltrix.test, eva@veltrix.test");
    EXPECT_EQ(header(m, "from"), "ana@veltrix.test");
    EXPECT_EQ(header(m, "x-priority"), "2");
    EXPECT_EQ(m["parts"].toArray().size(), 1);
    EXPECT_EQ(headerCount(m, "reply-to"), 0);
}

TEST_F(Smtp, StartTlsWithTheTestAuthority) {
    if (!havePeer()) GTEST_SKIP() << "no SMTP server: VELTRIX_SMTP_PORT is not set";
    configure("VELTRIX_SMTP_TLS_PORT");
    // Set before the send, because the certificate is judged during the STARTTLS handshake, ahead
    // of any login.
    Mail::setCaFile(qEnvironmentVariable("VELTRIX_CA_FILE"));
    const QStringList before = kept("starttls-*.txt");
    cl_SMTP smtp;
    smtp.setFileini(ini);
    EXPECT_TRUE(smtp.EnviarEmail("ana@veltrix.test", "Ana", "rui@veltrix.test", "Rui", "", "", "", "", "", "Cifrado",
                                 "Por TLS", "", 1))
        << smtp.mailManager()->LastErrorText().toStdString();
    const QStringList after = kept("starttls-*.txt");
    ASSERT_GT(after.size(), before.size());
    const QString t = transcript(after.last());
    // The upgrade has to come before the login. indexOf returns -1 for a missing word, so a
    // transcript without AUTH fails here as well.
    EXPECT_LT(t.indexOf("STARTTLS"), t.indexOf("AUTH")) << t.toStdString();
    EXPECT_FALSE(t.contains(qEnvironmentVariable("VELTRIX_SMTP_PASSWORD"))) << "the transcript of the test server";

    // A server whose certificate nobody trusts gets nothing, the login least of all.
    configure("VELTRIX_SMTP_UNTRUSTED_PORT");
    const QStringList untrusted = kept("untrusted-*.txt");
    cl_SMTP other;
    other.setFileini(ini);
    EXPECT_FALSE(other.EnviarEmail("ana@veltrix.test", "Ana", "rui@veltrix.test", "Rui", "", "", "", "", "", "x", "x", "", 3));
    const QString why = other.mailManager()->LastErrorText();
    EXPECT_TRUE(why.contains("STARTTLS")) << why.toStdString();
    EXPECT_FALSE(why.contains(qEnvironmentVariable("VELTRIX_SMTP_PASSWORD")));
    const QStringList tried = kept("untrusted-*.txt");
    // Proves that a new session took place; otherwise tried.last() would be the transcript of an
    // earlier one and the check below would say nothing about this send.
    ASSERT_GT(tried.size(), untrusted.size());
    EXPECT_FALSE(transcript(tried.last()).contains("AUTH")) << transcript(tried.last()).toStdString();
}

TEST_F(Smtp, AnAddressHoldingALineBreakSendsNothing) {
    if (!havePeer()) GTEST_SKIP() << "no SMTP server: VELTRIX_SMTP_PORT is not set";
    configure("VELTRIX_SMTP_PORT", false);
    const QStringList messages = kept("*.eml"), sessions = kept("plain-*.txt");
    cl_SMTP smtp;
    smtp.setFileini(ini);
    // Put unchanged into a RCPT line, the first value would add a recipient of its own, and the
    // second would close the bracket itself and start DATA early.
    for (const char* to : {"rui@veltrix.test\r\nRCPT TO:<intruso@veltrix.test>", "rui@veltrix.test>\r\nDATA"}) {
        EXPECT_FALSE(smtp.EnviarEmail("ana@veltrix.test", "", to, "", "", "", "", "", "", "x", "x", "", 3));
        EXPECT_EQ(smtp.progressWindow(), nullptr);
    }
    // The same rule for the sender, here with a bare line feed, which would otherwise start a Bcc
    // line of its own.
    EXPECT_FALSE(smtp.EnviarEmail("ana@veltrix.test\nBcc: x@y.test", "", "rui@veltrix.test", "", "", "", "", "", "", "x",
                                  "x", "", 3));
    // Whole path lists are compared, so neither a new message nor a new session may have appeared.
    EXPECT_EQ(kept("*.eml"), messages);
    EXPECT_EQ(kept("plain-*.txt"), sessions) << "no connection was made";
}

TEST_F(Smtp, AGroupCountsMessagesAndAFailureSticks) {
    if (!havePeer()) GTEST_SKIP() << "no SMTP server: VELTRIX_SMTP_PORT is not set";
    const QStringList sessions = kept("plain-*.txt");
    const QStringList messages = kept("*.eml");
    cl_SMTP smtp;
    // The 3 is the announced number of messages and becomes the maximum of the bar; it does not
    // limit how many may be sent.
    ASSERT_TRUE(smtp.EnviarGrupoEmail_Abrir(3, "127.0.0.1", false, "", "", "loja@veltrix.test", "Loja",
                                            port("VELTRIX_SMTP_PORT")));
    // The window belongs to the open group: this pointer is good until EnviarGrupoEmail_Fechar,
    // after which progressWindow() answers null.
    frmProgresso* window = smtp.progressWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->descricao->text(), "Enviar email");
    EXPECT_EQ(window->pb->maximum(), 3);
    EXPECT_EQ(window->pb->value(), 0);
    QList<int> bar;
    // One message more than announced: the fourth is still delivered, but the bar stays at its
    // maximum, giving 1, 2, 3, 3.
    for (int i = 1; i <= 4; ++i) {
        EXPECT_TRUE(smtp.EnviarGrupoEmail_Enviar(QString("cliente%1@veltrix.test").arg(i), "Cliente", "", "", "", "", "",
                                                 QString("Aviso %1").arg(i), "Texto", "", cl_SMTP::Prioridade_Baixa))
            << i;
        bar << window->pb->value();
    }
    EXPECT_EQ(bar, QList<int>({1, 2, 3, 3}));
    EXPECT_EQ(kept("*.eml").size(), messages.size() + 4);

    // A refused recipient: that call and every later one answer False.
    EXPECT_FALSE(smtp.EnviarGrupoEmail_Enviar("sem arroba", "", "", "", "", "", "", "x", "x", "", 3));
    // The recipient is well formed this time; the answer is False only because the earlier failure
    // is remembered until the group closes.
    EXPECT_FALSE(smtp.EnviarGrupoEmail_Enviar("cliente9@veltrix.test", "", "", "", "", "", "", "x", "x", "", 3));
    EXPECT_FALSE(smtp.EnviarGrupoEmail_Fechar());
    EXPECT_EQ(smtp.progressWindow(), nullptr);
    // One connection for the four messages; the failure closed it, the next message opened
    // another, and closing the group ends that one with QUIT.
    const QStringList after = kept("plain-*.txt");
    ASSERT_EQ(after.size(), sessions.size() + 2);
    // The list is sorted oldest first, so the first new session sits at the old size: with 7
    // earlier transcripts it is after[7], and the second is after[8].
    const QString first = transcript(after[sessions.size()]);
    // Four and not five: the refused message got no MAIL FROM on this connection.
    EXPECT_EQ(first.count("MAIL FROM"), 4) << first.toStdString();
    const QString last = transcript(after.last());
    EXPECT_TRUE(last.trimmed().endsWith("QUIT")) << last.toStdString();

    // Without an open group both answer False and do nothing.
    EXPECT_FALSE(smtp.EnviarGrupoEmail_Enviar("cliente@veltrix.test", "", "", "", "", "", "", "x", "x", "", 3));
    EXPECT_FALSE(smtp.EnviarGrupoEmail_Fechar());
}

TEST_F(Smtp, ConfigurarShowsTheFilesValues) {
    Parametros::GravarServidorSMTP(ini, "mail.veltrix.test");
    Parametros::GravarUserNameSMTP(ini, "ana");
    Parametros::GravarPasswordSMTP(ini, "segredo");
    Parametros::GravarAutenticacaoSMTP(ini, "1");
    QStringList seen;
    // Both start at the opposite of what is expected below, so the test fails if the dialog never
    // shows and the callback never runs.
    bool modal = false, owned = true;
    // Has to be registered before Configurar, which does not return until the dialog is closed.
    // The callback reads the fields and then presses Cancel, and that is what lets Configurar
    // return False.
    TestSupport::whenShown("frmSmtp_config", [&](QWidget* w) {
        auto* d = static_cast<frmSmtp_config*>(w);
        modal = d->isModal();
        owned = d->parentWidget() != nullptr;
        // The fields come in the order server, user, password, the same order as the expected
        // list.
        for (int i = 0; i < 3; ++i) seen << d->campo[i]->Text();
        d->CancelButton->click();
    });
    cl_SMTP smtp;
    smtp.setFileini(ini);
    EXPECT_FALSE(smtp.Configurar());
    EXPECT_EQ(seen, QStringList({"mail.veltrix.test", "ana", "segredo"}));
    EXPECT_TRUE(modal);
    EXPECT_FALSE(owned);
}
