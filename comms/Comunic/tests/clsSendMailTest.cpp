// The SMTP client against scripted loopback servers: the command dialogue line by line, server
// replies split or refused, silence, logins, POP3 before SMTP, the property checks and store, and
// one outcome per Send.
#include "SendMailHelpers.h"
#include "MailSettings.h"
#include "Resolver.h"
#include "ScriptedServers.h"
#include "VbSettings.h"
#include "TestSupport.h"
#include <QFile>
#include <stdexcept>

using namespace vexCom;
using SendMailTest::Events;
using SendMailTest::PrivateStore;
using TestSupport::ScriptedTcpServer;

namespace {

// Compared character for character with the text in SendFailed, so its spelling has to stay
// identical to the client's.
const QString kTimeoutText = QStringLiteral("Erro de Timeout. O servidor não esta a resposnder");

// An answer of `special` that makes the server read the line and say nothing.
const QByteArray kSilent = "(silence)";

// A well-behaved server; `special` may answer a line first (non-empty answer wins).
ScriptedTcpServer::Responder smtp(std::function<QByteArray(const QByteArray&)> special = {}) {
    // Held through a shared pointer because the responder is a copyable function object: its
    // copies must see the same flag. The flag belongs to the server and not to a connection, so it
    // carries over from one session to the next.
    auto inData = std::make_shared<bool>(false);
    return [special, inData](const QByteArray& line, int, bool& close) -> QByteArray {
        // Between DATA and the lone dot, lines are swallowed without a reply, so body text that
        // looks like a command is not answered as one.
        if (*inData) {
            if (line == ".") {
                *inData = false;
                return "250 queued\r\n";
            }
            return {};
        }
        // Three outcomes: kSilent sends nothing, any other non-empty answer replaces the standard
        // one, and an empty answer falls through to the standard replies. An answer given here to
        // DATA leaves inData false, so the lines after it are still treated as commands.
        if (special) {
            const QByteArray a = special(line);
            if (a == kSilent) return {};
            if (!a.isEmpty()) return a;
        }
        if (line.startsWith("HELO")) return "250 hello\r\n";
        // A dash after the code announces another line and a space marks the last one. No AUTH is
        // offered, so a test that needs a login must answer EHLO through special.
        if (line.startsWith("EHLO")) return "250-mail.test\r\n250 8BITMIME\r\n";
        if (line.startsWith("MAIL FROM")) return "250 ok\r\n";
        if (line.startsWith("RCPT TO")) return "250 ok\r\n";
        if (line == "DATA") {
            *inData = true;
            return "354 go on\r\n";
        }
        if (line == "QUIT") {
            // Asks the server to end the connection along with this reply.
            close = true;
            return "221 bye\r\n";
        }
        return "500 unknown\r\n";
    };
}

// A client pointed at `port` on 127.0.0.1, short waits, one recipient.
void setUp(clsSendMail& m, quint16 port) {
    m.setSMTPHost("127.0.0.1");
    m.setSMTPPort(port);
    m.setConnectTimeout(5);
    m.setMessageTimeout(5);
    m.setFrom("ana@b.pt");
    m.setRecipient("rui@d.pt");
    m.setSubject("Teste");
    // The middle line is a lone dot, which would end the message early if it were sent as it
    // stands; so each send based on this setup also exercises the doubling of leading dots.
    m.setMessage("Linha 1\r\n.\r\nLinha 3");
}

// Reduces the received lines to the dialogue by leaving out message content: DATA, a header, a
// text line, ".", QUIT becomes DATA, ".", QUIT. If the dot never comes, everything after DATA is
// dropped, a later QUIT included.
QList<QByteArray> commands(const ScriptedTcpServer& s) {
    QList<QByteArray> out;
    bool data = false;
    for (const QByteArray& l : s.lines) {
        if (data) {
            if (l == ".") {
                data = false;
                out << l;
            }
            continue;
        }
        out << l;
        if (l == "DATA") data = true;
    }
    return out;
}

} // namespace

TEST(SendMail, DialogueLineByLineAndTheContentInOrder) {
    // Declared ahead of the client, so that the client is constructed against the private settings
    // store and destroyed before it.
    PrivateStore store;
    ScriptedTcpServer server("220 ready\r\n", smtp());
    clsSendMail m;
    Events e(m);
    setUp(m, server.port());
    m.setCcRecipient("cc@d.pt");
    m.setBccRecipient("hidden@d.pt");
    // One recipient but two names: the surplus name is dropped, and the To header below carries
    // "Rui" alone.
    m.setRecipientDisplayName("Rui;ignored");
    m.Send();
    EXPECT_EQ(e.successes, 1) << e.failures.join("|").toStdString();
    EXPECT_TRUE(e.failures.isEmpty());
    EXPECT_EQ(commands(server), (QList<QByteArray>{"HELO b.pt", "MAIL FROM: <ana@b.pt>", "RCPT TO: <rui@d.pt>", "RCPT TO: <cc@d.pt>",
                                                  "RCPT TO: <hidden@d.pt>", "DATA", ".", "QUIT"}));
    // The header block, in order.
    QStringList headers;
    const qsizetype dataAt = server.lines.indexOf("DATA");
    // The header block ends at the first empty line. Lines that begin with a tab continue the
    // header above, such as the charset line, and are not counted as headers.
    for (qsizetype i = dataAt + 1; i < server.lines.size() && !server.lines[i].isEmpty(); ++i)
        if (!server.lines[i].startsWith('\t')) headers << QString::fromLatin1(server.lines[i].left(server.lines[i].indexOf(':')));
    EXPECT_EQ(headers, (QStringList{"Message-ID", "From", "To", "Cc", "Subject", "Date", "MIME-Version", "Content-Type",
                                    "Content-Transfer-Encoding"}));
    const QByteArray all = server.received;
    // Cc was given no display name, so its address is used as the name too.
    EXPECT_TRUE(all.contains("\r\nTo: \"Rui\" <rui@d.pt>\r\nCc: \"cc@d.pt\" <cc@d.pt>\r\nSubject: Teste\r\n"));
    EXPECT_TRUE(all.contains("\r\nContent-Type: text/plain;\r\n\tcharset=\"iso-8859-1\"\r\nContent-Transfer-Encoding: 7bit\r\n\r\nLinha 1\r\n..\r\nLinha 3\r\n.\r\n"));
    EXPECT_FALSE(all.contains("Bcc"));
    // The doubled dot is also visible in the property after the send, not just on the wire.
    EXPECT_EQ(m.Message(), "Linha 1\r\n..\r\nLinha 3");
    EXPECT_EQ(e.progress.last(), 100);
    EXPECT_TRUE(e.statuses.contains("Envio completo..."));
}

TEST(SendMail, RefusalsSilenceAndTimeOutsEndInOneFailure) {
    struct Case {
        const char* what;
        QByteArray greeting;
        std::function<QByteArray(const QByteArray&)> special;
        // In seconds. Zero is a case of its own in the table, and it expects the text of the step
        // in progress, not the time-out text.
        int messageTimeout;
        QString explanation;      // the whole SendFailed text
        // Whether the server got as far as seeing DATA.
        bool dataSent;
    };
    // A refusal is reported as the server's complete reply, with its own line ends, followed by
    // one more CRLF; the client's own texts get a single CRLF. In the multi-line case the pause
    // falls inside the last line, after "451", so the client has to wait for the rest of that line
    // before it judges the reply.
    const Case cases[] = {
        {"550 on RCPT", "220 ready\r\n", [](const QByteArray& l) { return l.startsWith("RCPT") ? QByteArray("550 5.1.1 no such user\r\n") : QByteArray(); },
         5, "550 5.1.1 no such user\r\n\r\n", false},
        {"multi-line refusal", "220 ready\r\n",
         [](const QByteArray& l) { return l.startsWith("MAIL") ? QByteArray("451-busy\r\n451") + ScriptedTcpServer::Pause + " try later\r\n" : QByteArray(); }, 5,
         "451-busy\r\n451 try later\r\n\r\n", false},
        {"silent after DATA", "220 ready\r\n", [](const QByteArray& l) { return l == "DATA" ? kSilent : QByteArray(); }, 1,
         kTimeoutText + "\r\n", true},
        {"time-out below one second", "220 ready\r\n", {}, 0, "Enviar informação do emissor... \r\n", false},
        {"no greeting", "", {}, 5, kTimeoutText + "\r\n", false},
    };
    for (const Case& c : cases) {
        PrivateStore store;
        ScriptedTcpServer server(c.greeting, smtp(c.special));
        clsSendMail m;
        Events e(m);
        setUp(m, server.port());
        // The case without a greeting has to sit out the whole connect time-out, so it gets one
        // second to keep the test short.
        m.setConnectTimeout(c.greeting.isEmpty() ? 1 : 5);
        m.setMessageTimeout(c.messageTimeout);
        m.Send();
        EXPECT_EQ(e.outcomes(), 1) << c.what;
        // ASSERT, since the next line reads failures[0]; together with the outcome count it also
        // rules out a success reported alongside the failure.
        ASSERT_EQ(e.failures.size(), 1) << c.what;
        EXPECT_EQ(e.failures[0], c.explanation) << c.what;
        EXPECT_EQ(commands(server).contains("DATA"), c.dataSent) << c.what;
        // Without a greeting the dialogue never starts, so there may be no line to look at, and
        // last() must not be called on an empty list.
        if (!c.greeting.isEmpty()) {
            EXPECT_EQ(server.lines.last(), "QUIT") << c.what;
        }
    }
}

TEST(SendMail, AFailureHandlerThatThrowsStaysInsideTheSend) {
    PrivateStore store;
    ScriptedTcpServer server("220 ready\r\n", smtp([](const QByteArray& l) {
        return l.startsWith("RCPT") ? QByteArray("550 no such user\r\n") : QByteArray();
    }));
    clsSendMail m;
    int calls = 0;
    // The lambda is called directly from the signal, so its exception travels back into Send,
    // which has to hold it and still finish its own closing steps.
    QObject::connect(&m, &clsSendMail::SendFailed, [&](const QString&) {
        ++calls;
        throw std::runtime_error("the caller's handler failed");
    });
    setUp(m, server.port());
    EXPECT_NO_THROW(m.Send());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(server.lines.last(), "QUIT") << "the connection is still closed";

    // The object goes on: the next send, to a willing server, succeeds.
    ScriptedTcpServer good("220 ready\r\n", smtp());
    // Attached only now, so it counts the second send alone; the first handler is still connected
    // and would raise calls if this send failed.
    Events e(m);
    setUp(m, good.port());
    m.Send();
    EXPECT_EQ(e.successes, 1) << e.failures.join("|").toStdString();
    EXPECT_EQ(calls, 1);
}

TEST(SendMail, LoginPromptsPlainConnectionsAndServersWithoutAuth) {
    PrivateStore store;
    // Builds a server that offers AUTH and differs only in the prompt it sends after AUTH LOGIN.
    // User name and password are recognised only as complete base64 lines; anything else falls
    // through to the standard replies and ends in a 500.
    auto authServer = [](QByteArray prompt) {
        return smtp([prompt](const QByteArray& l) -> QByteArray {
            if (l.startsWith("EHLO")) return "250-mail.test\r\n250-AUTH PLAIN LOGIN\r\n250 OK\r\n";
            if (l == "AUTH LOGIN") return "334 " + prompt + "\r\n";
            if (l == "*") return "501 cancelled\r\n";
            if (l == QByteArray("very-long-user-name-that-goes-past-seventy-six-characters-once-it-is-in-base64@b.pt").toBase64())
                return "334 UGFzc3dvcmQ6\r\n";
            if (l == QStringLiteral("s3crét€").toUtf8().toBase64()) return "235 ok\r\n";
            return {};
        });
    };
    // 83 characters, which become 112 in base64. An encoder that wraps at 76 would split it over
    // two lines, and the server would recognise neither.
    const QString longUser = "very-long-user-name-that-goes-past-seventy-six-characters-once-it-is-in-base64@b.pt";
    {   // over a plain connection a login needs the explicit setting
        ScriptedTcpServer server("220 ready\r\n", authServer("VXNlcm5hbWU6"));
        clsSendMail m;
        Events e(m);
        setUp(m, server.port());
        m.setUseAuthentication(true);
        m.setUsername(longUser);
        m.setPassword(QStringLiteral("s3crét€"));   // goes as UTF-8, as the mail manager sends it
        m.Send();
        // Refused by the client itself: the server does announce AUTH, but the connection is not
        // encrypted and the setting is still off.
        ASSERT_EQ(e.failures.size(), 1);
        EXPECT_TRUE(e.failures[0].contains("cifrada")) << e.failures[0].toStdString();
        EXPECT_EQ(e.successes, 0);
        EXPECT_FALSE(commands(server).contains("AUTH LOGIN"));
        // Looks for the part of the password before the accented letter, which has the same bytes
        // in UTF-8 and in Latin-1.
        EXPECT_FALSE(server.received.contains("s3cr")) ;
        EXPECT_FALSE(e.failures[0].contains("s3cr"));

        // The setting is process-wide, so the block turns it off again at its end. The same client
        // then sends again and its earlier failure stays in the list, which is why only the
        // successes are counted.
        Mail::setAllowPlainLogin(true);
        m.Send();
        EXPECT_EQ(e.successes, 1) << e.failures.join("|").toStdString();
        const QList<QByteArray> c = commands(server);
        const qsizetype auth = c.indexOf("AUTH LOGIN");
        // Guards the indexing below: with -1, c[auth + 1] would be the first command and the
        // comparison would mislead.
        ASSERT_GE(auth, 0);
        EXPECT_EQ(c[auth + 1], longUser.toLatin1().toBase64());   // one line, however long
        EXPECT_EQ(c[auth + 2], "czNjcsOpdOKCrA==");
        EXPECT_EQ(c[auth + 3], "MAIL FROM: <ana@b.pt>");
        for (const QString& s : e.statuses) EXPECT_FALSE(s.contains("s3cr"));
        Mail::setAllowPlainLogin(false);
    }
    {   // a prompt that names neither is answered with "*"
        Mail::setAllowPlainLogin(true);
        ScriptedTcpServer server("220 ready\r\n", authServer("V2hvIGFyZSB5b3U/"));
        clsSendMail m;
        Events e(m);
        setUp(m, server.port());
        m.setUseAuthentication(true);
        m.setUsername("u");
        m.setPassword("p");
        m.Send();
        EXPECT_TRUE(commands(server).contains("*"));
        ASSERT_EQ(e.failures.size(), 1);
        // The reported text is the server's answer to the cancelled login, and the message is not
        // sent.
        EXPECT_EQ(e.failures[0], "501 cancelled\r\n\r\n");
        Mail::setAllowPlainLogin(false);
    }
    {   // EHLO without AUTH: five seconds, then the message goes without a login
        ScriptedTcpServer server("220 ready\r\n", smtp());
        clsSendMail m;
        Events e(m);
        setUp(m, server.port());
        m.setUseAuthentication(true);
        m.setUsername("u");
        m.setPassword("p");
        m.Send();
        // Plain logins are switched off again at this point, yet the send goes through: no login
        // is offered, so no credentials would cross the open connection.
        EXPECT_EQ(e.successes, 1) << e.failures.join("|").toStdString();
        EXPECT_TRUE(e.statuses.contains("Login não suportado pelo servidor, continuando..."));
        EXPECT_FALSE(commands(server).contains("AUTH LOGIN"));
        // With authentication asked for, the client opens with EHLO, since only that reply lists
        // the login methods; the plain dialogue test opens with HELO.
        EXPECT_EQ(commands(server).first(), "EHLO b.pt");
    }
}

TEST(SendMail, PopBeforeSmtpStopsAtAnErrorReply) {
    PrivateStore store;
    Mail::setAllowPlainLogin(true);   // the scripted POP3 server offers no STLS
    // Accepts the user and refuses the password, so the failure falls in the middle of the POP3
    // login.
    ScriptedTcpServer pop("+OK POP3 ready\r\n", [](const QByteArray& l, int, bool&) -> QByteArray {
        if (l == "STLS") return "-ERR not here\r\n";
        if (l.startsWith("USER")) return "+OK\r\n";
        if (l.startsWith("PASS")) return "-ERR [AUTH] invalid password\r\n";
        return "+OK\r\n";
    });
    ScriptedTcpServer server("220 ready\r\n", smtp());
    // Static, so it applies to each client in the process until it is set back to 0 at the end of
    // the test.
    clsSendMail::setPop3PortForTests(pop.port());
    clsSendMail m;
    Events e(m);
    setUp(m, server.port());
    m.setUsePopAuthentication(true);
    m.setPOP3Host("127.0.0.1");
    m.setUsername("ana");
    m.setPassword("pw");
    m.Send();
    ASSERT_EQ(e.failures.size(), 1);
    EXPECT_EQ(e.failures[0], "-ERR [AUTH] invalid password\r\n\r\n");
    EXPECT_EQ(e.successes, 0);
    // Encryption is tried first and refused, and the login goes on in the open only because the
    // setting allows it. After the error reply the session is still closed with QUIT, and the SMTP
    // server is not contacted at all.
    EXPECT_EQ(pop.lines, (QList<QByteArray>{"STLS", "USER ana", "PASS pw", "QUIT"}));
    EXPECT_EQ(server.connections, 0);

    // Without the setting, a POP3 server without STLS gets no credentials.
    Mail::setAllowPlainLogin(false);
    // Cleared so that the list below shows the second send alone; the failures in e are not
    // cleared, hence the count of 2 and the index 1.
    pop.lines.clear();
    m.Send();
    ASSERT_EQ(e.failures.size(), 2);
    EXPECT_TRUE(e.failures[1].contains("cifrada"));
    EXPECT_EQ(pop.lines, (QList<QByteArray>{"STLS", "QUIT"}));
    clsSendMail::setPop3PortForTests(0);
}

TEST(SendMail, ConnectKeepsOneConnectionForSeveralSends) {
    PrivateStore store;
    ScriptedTcpServer server("220 ready\r\n", smtp());
    clsSendMail m;
    Events e(m);
    setUp(m, server.port());
    // With the connection opened beforehand, Send neither connects nor quits: two messages share
    // one HELO, and the one QUIT comes from Disconnect.
    ASSERT_TRUE(m.Connect());
    m.Send();
    // The recipient may change between sends on the same connection.
    m.setRecipient("outro@d.pt");
    m.Send();
    m.Disconnect();
    EXPECT_EQ(e.successes, 2) << e.failures.join("|").toStdString();
    EXPECT_EQ(server.connections, 1);
    const QList<QByteArray> c = commands(server);
    EXPECT_EQ(c.count("HELO b.pt"), 1);
    EXPECT_EQ(c.count("MAIL FROM: <ana@b.pt>"), 2);
    EXPECT_EQ(c.count("QUIT"), 1);
    EXPECT_EQ(c.last(), "QUIT");
}

TEST(SendMail, ChecksCollectTextsAndTheNextSendReportsThem) {
    PrivateStore store;
    clsSendMail m;
    Events e(m);
    m.setSMTPPort(0);
    // Zero is not accepted as a port, and the property reads 25 instead.
    EXPECT_EQ(m.SMTPPort(), 25);
    m.setSMTPPort(587);
    EXPECT_EQ(m.SMTPPort(), 587);
    m.Send();   // no sender, no recipient
    ASSERT_EQ(e.failures.size(), 1);
    // Both problems arrive in a single SendFailed, one line each, so the caller gets one outcome
    // and not one per check.
    EXPECT_EQ(e.failures[0], "Email do envio é inválido ou não existente\r\nO endereço de email do destinatario não foi indicado!\r\n");

    // 60 To, 30 Cc and 11 Bcc make 101, one over the limit, while each list alone stays below it:
    // the limit applies to the sum.
    m.setMaxRecipients(100);
    m.setFrom("ana@b.pt");
    QStringList to, cc, bcc;
    for (int i = 0; i < 60; ++i) to << QString("t%1@d.pt").arg(i);
    for (int i = 0; i < 30; ++i) cc << QString("c%1@d.pt").arg(i);
    for (int i = 0; i < 11; ++i) bcc << QString("b%1@d.pt").arg(i);
    m.setRecipient(to.join(';'));
    m.setCcRecipient(cc.join(';'));
    m.setBccRecipient(bcc.join(';'));
    m.setSMTPHost("127.0.0.1");
    m.setSMTPPort(1);   // nothing is sent: the checks fail first
    m.Send();
    ASSERT_EQ(e.failures.size(), 2);
    // The texts of the previous send are gone; a failure reports only what was collected since.
    EXPECT_EQ(e.failures[1], "Demasiados destinatarios\r\n");

    // Spaces after the delimiter are removed, while a trailing delimiter is kept as it was given.
    m.setRecipient("a@b.pt; c@d.pt");
    EXPECT_EQ(m.Recipient(), "a@b.pt;c@d.pt");
    m.setRecipient("a@b.pt;");
    EXPECT_EQ(m.Recipient(), "a@b.pt;");
    m.setRecipient("");
    EXPECT_EQ(m.Recipient(), "");
    m.setDelimiter(", ");
    EXPECT_EQ(m.Delimiter(), ",");
    m.setContentBase("servidor\\pasta");
    EXPECT_EQ(m.ContentBase(), "http://servidor/pasta/");
    m.setContentBase("HTTP://x/");
    EXPECT_EQ(m.ContentBase(), "HTTP://x/");
    m.setPriority(2);
    EXPECT_EQ(m.Priority(), 2);
}

TEST(SendMail, AddressAndHostChecks) {
    PrivateStore store;
    clsSendMail m;
    struct Case { const char* address; bool valid; };
    const Case cases[] = {
        {"a@b@c.pt", false}, {"ana@exemplo.pt", true}, {"ana@localhost", false}, {"@exemplo.pt", false},
        {"x@mail.", false}, {"x@mail.pt.", false}, {"x@.", false}, {"x@mail.PT", true}, {"a.b+c@mail.pt", true},
        {"ana@10.0.0.1", true}, {"ana@240.0.0.1", false}, {"ana@host.c", true},   // "C" occurs in the list
        {"ana@empresa.online", true}, {"ana@empresa.x1", false}, {"ana@e.pt\r\nRCPT TO:<x@y.pt>", false},
        {"ana<x>@e.pt", false},
    };
    for (const Case& c : cases) EXPECT_EQ(m.IsValidEmailAddress(c.address).toBool(), c.valid) << c.address;

    Events e(m);
    m.setSMTPHostValidation(1);
    m.setSMTPHost("smtp.exemplo.pt");
    // A refused host leaves the earlier one in place, as the next check shows.
    m.setSMTPHost("smtp.exemplo.123");
    EXPECT_EQ(m.SMTPHost(), "smtp.exemplo.pt");
    m.setSMTPHostValidation(3);   // checks the current host again: no name server answers here
    // Gives the name a fixed address inside the process, so this level of validation can succeed
    // without a real name server. The table is shared, hence the reset after the check.
    Net::Resolver::setHost("smtp.exemplo.pt", {QHostAddress("127.0.0.1")});
    m.setSMTPHost(" smtp.exemplo.pt ");
    EXPECT_EQ(m.SMTPHost(), "smtp.exemplo.pt");
    Net::Resolver::reset();

    // Addresses that could change a command fail whatever the validation, and never reach the wire.
    ScriptedTcpServer server("220 ready\r\n", smtp());
    setUp(m, server.port());
    // Switches the ordinary address check off, to show that the rule about line breaks does not
    // depend on it.
    m.setEmailAddressValidation(0);
    m.setRecipient("rui@d.pt>\r\nRCPT TO: <evil@x.pt");
    // This subject stays set for the second send too. There the subject and the display name do
    // not stop the message: it goes out, and their line breaks must not start a header.
    m.setSubject("Olá\r\nBcc: evil@x.pt");
    m.Send();
    ASSERT_FALSE(e.failures.isEmpty());
    EXPECT_EQ(e.failures.last(), "Endereço de destino inválido ou não preenchido\r\n");
    EXPECT_EQ(server.connections, 0);
    m.setRecipient("rui@d.pt");
    m.setFromDisplayName("Ana\r\nBcc: evil@x.pt");
    m.Send();
    EXPECT_EQ(e.successes, 1) << e.failures.join("|").toStdString();
    // Searches for Bcc at the start of a line, because only there would it count as a header.
    EXPECT_FALSE(server.received.contains("\r\nBcc:"));
    EXPECT_TRUE(server.received.contains("Subject: =?ISO-8859-1?B?"));
}

TEST(SendMail, SettingsPersistPerUserWithinRange) {
    PrivateStore store;
    {
        clsSendMail m;
        m.setPersistentSettings(true);
        // Validation is off so that the host name is stored without being looked up.
        m.setSMTPHostValidation(0);
        m.setSMTPHost("smtp.exemplo.pt");
        // 50 is out of range. The getter answers the default 6, yet the store keeps the raw "50",
        // and the later client has to reject it again when it loads.
        m.setConnectRetry(50);
        EXPECT_EQ(m.ConnectRetry(), 6);
        m.setUseAuthentication(true);
        m.setUsername("ana");
        m.setPassword("never stored");
        // The sign is dropped, so -7 is stored and read back as 7.
        m.setMaxRecipients(-7);
    }
    // Read after the block has destroyed the first client, so these are values that outlive the
    // object.
    EXPECT_EQ(VBA::GetSetting("Estafeta", "Settings", "ConnectRetry"), "50");
    // True is stored as -1, the Visual Basic form.
    EXPECT_EQ(VBA::GetSetting("Estafeta", "Settings", "UseAuthentication"), "-1");
    EXPECT_EQ(VBA::GetSetting("Estafeta", "Settings", "MaxRecipients"), "7");
    // The raw file is searched, so the password would be found under whatever key it had been
    // saved.
    QFile f(store.path);
    f.open(QIODevice::ReadOnly);
    EXPECT_FALSE(f.readAll().contains("never stored"));
    // Damages two entries by hand, one that is not a number and one out of range, to show that
    // loading checks each value and does not rely on the setters.
    VBA::SaveSetting("Estafeta", "Settings", "RemotePort", "abc");
    VBA::SaveSetting("Estafeta", "Settings", "ConnectTimeout", "500");
    {
        clsSendMail m;
        // Nothing is set on this client: it finds the stored switch itself and then loads the
        // rest.
        EXPECT_TRUE(m.PersistentSettings());
        EXPECT_EQ(m.SMTPHost(), "smtp.exemplo.pt");
        EXPECT_EQ(m.ConnectRetry(), 6);       // out of range: the default
        EXPECT_EQ(m.SMTPPort(), 25);          // not a number: the default
        EXPECT_EQ(m.ConnectTimeout(), 60);
        EXPECT_EQ(m.MaxRecipients(), 7);
        EXPECT_TRUE(m.UseAuthentication());
        EXPECT_EQ(m.Username(), "ana");
        // The user name comes back but the password does not, so it has to be supplied again for
        // each new client.
        EXPECT_EQ(m.Password(), "");
        m.setPersistentSettings(false);       // kept too
    }
    EXPECT_EQ(VBA::GetSetting("Estafeta", "Settings", "PersistentSettings"), "0");
    // With the stored switch at 0, a new client starts from its defaults, so the host saved
    // earlier no longer appears.
    clsSendMail fresh;
    EXPECT_EQ(fresh.SMTPHost(), "");
}
