// The mail component against scripted loopback servers: its dialogue, where a login may go,
// addresses checked before anything is sent, header fields, PercentDone and the default port.
#include "MailManager.h"
#include "MailSettings.h"
#include "ScriptedServers.h"
#include "UserRegistry.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>

using Mail::EmailMessage;
using Mail::MailManager;
using TestSupport::ScriptedTcpServer;

namespace {

// A server that takes everything; EHLO offers `extensions`.
ScriptedTcpServer::Responder accepting(QByteArray extensions, bool* inData) {
    // The flag is shared with the caller because "." and the command words mean different things
    // inside the content: until a lone "." arrives, every line is swallowed with an empty answer.
    // Being outside the responder, it also survives when a test builds a new responder for each
    // line. It must outlive the server, so tests declare it first.
    return [extensions, inData](const QByteArray& line, int, bool& close) -> QByteArray {
        if (*inData) {
            if (line == ".") {
                *inData = false;
                return "250 queued\r\n";
            }
            return {};
        }
        // `extensions` is set between the first and last lines of the reply, so it must consist of
        // whole "250-" lines, each with its CR LF, or be empty.
        if (line.startsWith("EHLO")) return "250-mail.test\r\n" + extensions + "250 OK\r\n";
        if (line == "DATA") {
            *inData = true;
            return "354 go on\r\n";
        }
        if (line == "QUIT") {
            close = true;
            return "221 bye\r\n";
        }
        // A login always fails here, so a test that gets this far can check how the refusal is
        // reported.
        if (line.startsWith("AUTH")) return "535 5.7.8 authentication failed\r\n";
        return "250 OK\r\n";
    };
}

// Points the registry store at a file in a temporary directory. The test framework makes a new
// fixture object for each test, so each starts with its own directory, and TearDown lets go of the
// file before the directory is removed.
class Manager : public ::testing::Test {
protected:
    QTemporaryDir dir;
    void SetUp() override { Win32::RegistryKey::setFile(dir.filePath("hkcu.ini")); }
    void TearDown() override { Win32::RegistryKey::setFile({}); }

    // Blanks surround several addresses to show that they are trimmed, one recipient is empty to
    // show that it is skipped, and the subject is not ASCII. The second body line begins with a
    // dot, the case in which SMTP content needs care.
    static void fill(EmailMessage& m) {
        m.setFrom(" ana@veltrix.test ");
        m.setSubject("Olá");
        m.setBody("linha\r\n.ponto");
        m.AddTo("Rui", " rui@veltrix.test");
        m.AddTo("", "");
        m.AddCC("", "cc@veltrix.test ");
        m.AddBcc("Oculto", "bcc@veltrix.test");
    }
};

} // namespace

TEST_F(Manager, SendsTheDialogueWithTrimmedAddressesAndClosesWithQuit) {
    bool inData = false;
    ScriptedTcpServer server("220 ready\r\n", accepting("250-STARTTLS\r\n250-AUTH PLAIN LOGIN\r\n", &inData));
    MailManager mm;
    mm.setSmtpHost("127.0.0.1");
    mm.setSmtpPort(server.port());
    EmailMessage m;
    fill(m);
    QList<int> percents;
    // The handler takes its second argument by reference; leaving it alone lets the send go on.
    QObject::connect(&mm, &MailManager::PercentDone, [&](int p, bool&) { percents << p; });
    ASSERT_EQ(mm.SendEmail(&m), 1) << mm.LastErrorText().toStdString();
    EXPECT_EQ(percents.last(), 100);
    EXPECT_EQ(mm.CloseSmtpConnection(), 1);
    // Keeps the protocol steps only. EHLO is cut to its verb because its argument is not what this
    // test checks.
    QList<QByteArray> commands;
    for (const QByteArray& l : server.lines)
        if (l.startsWith("EHLO") || l.startsWith("MAIL") || l.startsWith("RCPT") || l == "DATA" || l == "QUIT" ||
            l.startsWith("STARTTLS") || l.startsWith("AUTH"))
            commands << (l.startsWith("EHLO") ? QByteArray("EHLO") : l);
    // No login follows, so STARTTLS is not asked for; the empty address is skipped.
    EXPECT_EQ(commands, (QList<QByteArray>{"EHLO", "MAIL FROM:<ana@veltrix.test>", "RCPT TO:<rui@veltrix.test>",
                                           "RCPT TO:<cc@veltrix.test>", "RCPT TO:<bcc@veltrix.test>", "DATA", "QUIT"}));
    const QByteArray text = server.received;
    EXPECT_TRUE(text.contains("\r\nTo: \"Rui\" <rui@veltrix.test>\r\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\r\nCc: cc@veltrix.test\r\n"));
    // The hidden recipient appears among the RCPT commands above but must leave no trace in the
    // text the others receive.
    EXPECT_FALSE(text.contains("Bcc:"));
    EXPECT_TRUE(text.contains("Content-Type: text/plain;\r\n\tcharset=\"utf-8\"\r\nContent-Transfer-Encoding: base64\r\n"));
    // The send and the closing QUIT share one connection; closing does not open another.
    EXPECT_EQ(server.connections, 1);
}

// The server offers AUTH but no STARTTLS, so the login could only go in the clear. Even a loopback
// host gets no exception: the send fails and no AUTH line leaves the client.
TEST_F(Manager, ALoginNeverGoesOverAPlainConnectionUnlessAllowed) {
    bool inData = false;
    ScriptedTcpServer server("220 ready\r\n", accepting("250-AUTH PLAIN LOGIN\r\n", &inData));
    MailManager mm;
    mm.setSmtpHost("localhost");
    mm.setSmtpPort(server.port());
    mm.setSmtpUsername("ana");
    mm.setSmtpPassword("s3gredo");
    EmailMessage m;
    fill(m);
    EXPECT_EQ(mm.SendEmail(&m), 0);
    EXPECT_TRUE(mm.LastErrorText().contains("not encrypted")) << mm.LastErrorText().toStdString();
    for (const QByteArray& l : server.lines) EXPECT_FALSE(l.startsWith("AUTH")) << l.toStdString();

    // Allowed: the login goes, the server's refusal is the error's text, the secret is not.
    Mail::setAllowPlainLogin(true);
    EXPECT_EQ(mm.SendEmail(&m), 0);
    EXPECT_TRUE(mm.LastErrorText().contains("535 5.7.8 authentication failed")) << mm.LastErrorText().toStdString();
    // The length is given because the text begins with NUL and would otherwise be read as empty:
    // NUL, "ana" (3), NUL and "s3gredo" (7) make 12 bytes.
    const QByteArray secret = QByteArray("\0ana\0s3gredo", 12).toBase64();
    EXPECT_FALSE(mm.LastErrorText().contains("s3gredo"));
    EXPECT_FALSE(mm.LastErrorText().toLatin1().contains(secret));
    EXPECT_TRUE(server.received.contains("AUTH PLAIN " + secret));
    // A refused login ends the attempt; the message is not then offered without one.
    EXPECT_FALSE(server.received.contains("MAIL FROM"));
}

// With StartTLS set, encryption is a condition and not a preference: after the 454 answer the
// client must not go on in the clear, so no MAIL FROM may appear. The connection check has to fail
// in the same way.
TEST_F(Manager, StartTlsRefusedFailsTheSend) {
    bool inData = false;
    ScriptedTcpServer server("220 ready\r\n", [&](const QByteArray& line, int c, bool& close) -> QByteArray {
        if (line == "STARTTLS") return "454 TLS not available\r\n";
        // All other lines go to the usual responder, which keeps its place in the dialogue through
        // inData.
        return accepting("250-STARTTLS\r\n", &inData)(line, c, close);
    });
    MailManager mm;
    mm.setSmtpHost("127.0.0.1");
    mm.setSmtpPort(server.port());
    mm.setStartTLS(1);
    EmailMessage m;
    fill(m);
    EXPECT_EQ(mm.SendEmail(&m), 0);
    EXPECT_TRUE(mm.LastErrorText().contains("454 TLS not available")) << mm.LastErrorText().toStdString();
    EXPECT_FALSE(server.received.contains("MAIL FROM"));
    EXPECT_EQ(mm.VerifySmtpConnection(), 0);
}

TEST_F(Manager, BadAddressesAreRefusedBeforeAnythingIsSent) {
    bool inData = false;
    ScriptedTcpServer server("220 ready\r\n", accepting({}, &inData));
    struct Case { const char* from; const char* to; const char* replyTo; };
    // Each row spoils one thing: a second command smuggled in after a line break, angle brackets,
    // a blank inside the address, a header added to the sender, no sender, no recipient, and a
    // broken reply address.
    const Case cases[] = {
        {"ana@veltrix.test", "rui@veltrix.test\r\nRCPT TO:<x@y.test>", ""},
        {"ana@veltrix.test", "<rui@veltrix.test>", ""},
        {"ana@veltrix.test", "rui veltrix.test", ""},
        {"ana@veltrix.test", "rui @veltrix.test", ""},
        {"ana@veltrix.test\nBcc: x@y.test", "rui@veltrix.test", ""},
        {"", "rui@veltrix.test", ""},
        {"ana@veltrix.test", "", ""},
        {"ana@veltrix.test", "rui@veltrix.test", "r\r\n@x"},
    };
    for (const Case& c : cases) {
        MailManager mm;
        mm.setSmtpHost("127.0.0.1");
        mm.setSmtpPort(server.port());
        EmailMessage m;
        m.setFrom(c.from);
        m.AddTo("", c.to);
        m.setReplyTo(c.replyTo);
        EXPECT_EQ(mm.SendEmail(&m), 0) << c.to;
        // The refused text may be quoted in the error, but its line breaks must not come through
        // with it.
        EXPECT_FALSE(mm.LastErrorText().contains('\n')) << mm.LastErrorText().toStdString();
    }
    // Not one connection for all the rows shows that the checks come before the connection, not
    // just before MAIL FROM.
    EXPECT_EQ(server.connections, 0);
}

TEST_F(Manager, HeaderTextsWithLineBreaksAreRefusedBeforeAnythingIsSent) {
    bool inData = false;
    ScriptedTcpServer server("220 ready\r\n", accepting({}, &inData));
    struct Case { const char* subject; const char* name; const char* field; };
    // The rows put a break in the subject (CR LF, then a lone LF), in a recipient's name and in
    // the value of an added field.
    const Case cases[] = {
        {"Olá\r\nBcc: x@y.test", "", ""},
        {"a\nb", "", ""},
        {"ok", "Rui\r\nBcc: x@y.test", ""},
        {"ok", "", "1\r\nBcc: x@y.test"},
    };
    for (const Case& c : cases) {
        MailManager mm;
        mm.setSmtpHost("127.0.0.1");
        mm.setSmtpPort(server.port());
        EmailMessage m;
        m.setFrom("ana@veltrix.test");
        m.AddTo(c.name, "rui@veltrix.test");
        m.setSubject(c.subject);
        // Only the last row adds a field, so in the others the refusal can come from nothing but
        // the subject or the name.
        if (*c.field) m.AddHeaderField("X-Priority", c.field);
        EXPECT_EQ(mm.SendEmail(&m), 0) << c.subject;
        EXPECT_TRUE(mm.LastErrorText().contains("line break")) << mm.LastErrorText().toStdString();
    }
    EmailMessage nul;
    nul.setFrom("ana@veltrix.test");
    nul.AddTo("", "rui@veltrix.test");
    // Joined from pieces because a plain literal would end at the NUL.
    nul.setSubject(QString("a") + QChar(0) + "b");
    MailManager mm;
    mm.setSmtpHost("127.0.0.1");
    mm.setSmtpPort(server.port());
    EXPECT_EQ(mm.SendEmail(&nul), 0);
    EXPECT_EQ(server.connections, 0);
}

// Names match without regard to case, and the later field takes the place of the earlier one with
// its own spelling: "X-Priority: 1" then "x-priority: 3" leaves one entry, "x-priority: 3". Names
// holding a blank, a colon or a line break are dropped without an error, so two of the six calls'
// fields remain.
TEST_F(Manager, HeaderFieldsReplaceTheirNamesakes) {
    EmailMessage m;
    m.AddHeaderField("X-Priority", "1");
    m.AddHeaderField("x-priority", "3");
    m.AddHeaderField("Bad Name", "x");
    m.AddHeaderField("Bad:Name", "x");
    m.AddHeaderField("Bad\r\nName", "x");
    m.AddHeaderField("Return-Receipt-To", "ana@veltrix.test");
    ASSERT_EQ(m.headerFields().size(), 2);
    EXPECT_EQ(m.headerFields()[0], (QPair<QString, QString>("x-priority", "3")));
    // A missing file and a directory both give an empty result and add no attachment.
    EXPECT_EQ(m.AddFileAttachment(dir.filePath("nao-existe.txt")), "");
    EXPECT_EQ(m.AddFileAttachment(dir.path()), "");
    EXPECT_TRUE(m.attachments().isEmpty());
}

// The handler asks to stop at its first call. The long body, 300000 characters or 400000 in Base64
// before line ends, gives the send plenty of content still to go when that happens.
TEST_F(Manager, AbortingPercentDoneStopsTheSend) {
    bool inData = false;
    ScriptedTcpServer server("220 ready\r\n", accepting({}, &inData));
    MailManager mm;
    mm.setSmtpHost("127.0.0.1");
    mm.setSmtpPort(server.port());
    QObject::connect(&mm, &MailManager::PercentDone, [](int, bool& abort) { abort = true; });
    EmailMessage m;
    fill(m);
    m.setBody(QString(300000, 'x'));
    EXPECT_EQ(mm.SendEmail(&m), 0);
    EXPECT_EQ(mm.LastErrorText(), "The send was stopped");
}

TEST_F(Manager, TheDefaultPortIsASetting) {
    EXPECT_EQ(MailManager().SmtpPort(), 25);
    Mail::setDefaultSmtpPort(2525);
    EXPECT_EQ(MailManager().SmtpPort(), 2525);
    // Zero is no usable port, so storing it brings back 25.
    Mail::setDefaultSmtpPort(0);
    EXPECT_EQ(MailManager().SmtpPort(), 25);
}

// Where the exchange needs 250, another 2xx code is a refusal (RCPT may also say 251).
TEST_F(Manager, OnlyTheRepliesTheExchangeNamesAreTakenAsDone) {
    const struct { QByteArray command, answer; bool sent; } cases[] = {
        {"HELO", "252 cannot verify\r\n", false},
        {"MAIL", "251 fine\r\n", false},
        {".", "220 maybe\r\n", false},
        {"RCPT", "251 will forward\r\n", true},
    };
    for (const auto& c : cases) {
        bool inData = false;
        ScriptedTcpServer server("220 ready\r\n", [&](const QByteArray& line, int n, bool& close) -> QByteArray {
            // Refusing EHLO makes the client fall back to HELO, without which the first row would
            // never be reached.
            if (line.startsWith("EHLO")) return "500 no EHLO here\r\n";
            // The end of the content is matched as a whole line, the commands by their beginning,
            // since arguments follow them.
            if (c.command == "." ? line == "." : line.startsWith(c.command)) {
                if (c.command == ".") inData = false;
                // Within the content a line that happens to begin with the command word is not a
                // command, so it goes to the usual responder. For the "." row the flag has just
                // been cleared, so the answer is given.
                if (!inData) return c.answer;
            }
            return accepting({}, &inData)(line, n, close);
        });
        MailManager mm;
        mm.setSmtpHost("127.0.0.1");
        mm.setSmtpPort(server.port());
        EmailMessage m;
        fill(m);
        EXPECT_EQ(mm.SendEmail(&m), c.sent ? 1 : 0) << c.command.toStdString();
        if (!c.sent) EXPECT_TRUE(mm.LastErrorText().contains(c.answer.trimmed())) << mm.LastErrorText().toStdString();
        // The connection check makes the same opening exchange and must judge the 252 answer as
        // strictly as a send does.
        if (c.command == "HELO") EXPECT_EQ(mm.VerifySmtpConnection(), 0);
    }
}

// A server that answers every step a little under the reply time-out cannot stretch the check:
// the opening exchange as a whole has ConnectTimeout + ReadTimeout seconds.
TEST_F(Manager, ATricklingServerCannotStretchTheCheckPastItsTotalTimeOut) {
    // The greeting, EHLO, AUTH LOGIN, the name and the password take 600 ms each, 3 s in all. Each
    // is under the 1 s read time-out, but the 2 s total runs out during the fourth, which would
    // end at 2.4 s.
    const QByteArray late(20, ScriptedTcpServer::Pause);   // 20 pauses of 30 ms: 600 ms
    ScriptedTcpServer server(late + "220 ready\r\n", [&](const QByteArray& line, int, bool& close) -> QByteArray {
        if (line.startsWith("EHLO")) return late + "250-mail.test\r\n250 AUTH LOGIN\r\n";
        if (line == "AUTH LOGIN") return late + "334 VXNlcm5hbWU6\r\n";
        if (line == QByteArray("ana").toBase64()) return late + "334 UGFzc3dvcmQ6\r\n";
        if (line == QByteArray("pw").toBase64()) return late + "235 ok\r\n";
        close = line == "QUIT";
        return late + "221 bye\r\n";
    });
    // The server offers no encryption, so without this the login would be refused before the slow
    // steps were reached.
    Mail::setAllowPlainLogin(true);
    MailManager mm;
    mm.setSmtpHost("127.0.0.1");
    mm.setSmtpPort(server.port());
    mm.setSmtpUsername("ana");
    mm.setSmtpPassword("pw");
    mm.setConnectTimeout(1);
    mm.setReadTimeout(1);   // each reply comes in time; five of them do not fit in 2 s
    EXPECT_EQ(mm.VerifySmtpConnection(), 0);
    EXPECT_TRUE(mm.LastErrorText().contains("did not complete the opening exchange within 2 s")) << mm.LastErrorText().toStdString();
    Mail::setAllowPlainLogin(false);
}

// A greeting line past the reader's limit says so.
TEST_F(Manager, AnOverlongGreetingIsNamedAsSuch) {
    // The greeting is far past the limit, and the responder has nothing to say, so the failure
    // must come from the reader. The error has to name the line's length and not pass for a
    // time-out or a plain close.
    ScriptedTcpServer server("220 " + QByteArray(10 * 1024 * 1024, 'x') + "\r\n", [](const QByteArray&, int, bool&) { return QByteArray(); });
    MailManager mm;
    mm.setSmtpHost("127.0.0.1");
    mm.setSmtpPort(server.port());
    EXPECT_EQ(mm.VerifySmtpConnection(), 0);
    EXPECT_TRUE(mm.LastErrorText().contains("longer than 4096 bytes")) << mm.LastErrorText().toStdString();
}
