// The SMTP client against the real peers of the test run: aiosmtpd (plain, STARTTLS with the test
// CA, an untrusted certificate) and dnsmasq (MX, host and reverse records of veltrix.test). The
// stored messages are read back by Python's email package. Each test skips without its peer.
#include "SendMailHelpers.h"
#include "MailSettings.h"
#include "Resolver.h"
#include "TestSupport.h"
#include "modMXQuery.h"
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace vexCom;
using SendMailTest::Events;
using SendMailTest::PrivateStore;

namespace {

// An unset or non-numeric variable gives 0, which the tests take as "no peer".
quint16 port(const char* name) { return quint16(qEnvironmentVariableIntValue(name)); }
QString peerDir() { return qEnvironmentVariable("VELTRIX_SMTP_DIR"); }

// A macro, because GTEST_SKIP returns from the function it stands in; inside a helper function it
// would end the helper and the test would run on.
#define NEED_SMTP()                                                                             \
    if (!port("VELTRIX_SMTP_PORT")) GTEST_SKIP() << "no SMTP peer: VELTRIX_SMTP_PORT is not set"

// A sender domain of its own for each client, so that its messages and sessions are found among
// those of other programs using the same server.
QString uniqueDomain() {
    // The process number separates programs that run at the same time, the counter separates
    // clients within one. The second client of process 4711 gets a domain that starts with
    // "t4711x2".
    static int n = 0;
    return QStringLiteral("t%1x%2.veltrix.test").arg(QCoreApplication::applicationPid()).arg(++n);
}

// The newest file of `sub` holding `marker`.
QString newestWith(const QString& sub, const QByteArray& marker) {
    // "Newest" means last by name, not by file time, so it holds as long as the peer gives later
    // files names that sort higher.
    const QStringList names = QDir(peerDir() + "/" + sub).entryList(QDir::Files, QDir::Name | QDir::Reversed);
    for (const QString& n : names) {
        QFile f(peerDir() + "/" + sub + "/" + n);
        // The whole file is searched, and the first hit wins because the names run backwards. With
        // no hit the result is an empty string, which callers have to check or let fail on
        // opening.
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(marker)) return f.fileName();
    }
    return {};
}

// The newest stored message from `domain`, as Python's email package reads it: headers (decoded)
// and the part tree.
QJsonObject lastMessage(const QString& domain) {
    // The "@" and ">" enclose the domain, so just a complete address in it matches. The recipients
    // sit in the parent domain and do not.
    const QString eml = newestWith("messages", "@" + domain.toLatin1() + ">");
    // The fields of an empty object read as empty values, so a missing message fails the
    // expectations instead of stopping the run.
    if (eml.isEmpty()) return {};
    // Latin-1 with newline='' maps each byte to one character and keeps CRLF as it is. Leaf parts
    // give a hash of their decoded content, so attachments can be compared without passing binary
    // data through the output. The envelope is a JSON file beside the message: cutting four
    // characters removes ".eml". Headers go into a dictionary, so of a repeated one the last
    // stays.
    const char* script = R"PY(
import sys, json, hashlib, email, email.header
m = email.message_from_string(open(sys.argv[1], encoding='latin-1', newline='').read())
def walk(p):
    d = {'type': p.get_content_type(), 'filename': p.get_filename() or '', 'cid': p.get('Content-ID') or ''}
    if p.is_multipart():
        d['parts'] = [walk(x) for x in p.get_payload()]
    else:
        d['sha'] = hashlib.sha256(p.get_payload(decode=True) or b'').hexdigest()
        d['text'] = (p.get_payload(decode=True) or b'').decode('latin-1')
    return d
h = {k: str(email.header.make_header(email.header.decode_header(v))) for k, v in m.items()}
env = json.load(open(sys.argv[1][:-4] + '.json'))
print(json.dumps({'headers': h, 'tree': walk(m), 'envelope': env}))
)PY";
    const QString out = TestSupport::runProgram(TestSupport::python(), {"-c", script, eml});
    return QJsonDocument::fromJson(out.toUtf8()).object();
}

// Lower-case hex, the form of Python's hexdigest, so the two can be compared as text.
QString sha(const QByteArray& b) { return QString::fromLatin1(QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex()); }

// Makes repeatable content and returns it for comparison. With seed 1 the bytes start 1, 32, 63.
// As 31 is odd, 256 bytes in a row take each value once, so longer files hold zeros, CR, LF and
// dots, which a faulty encoding would damage. Other seeds make files that differ from each other.
QByteArray writeFile(const QString& path, int size, int seed) {
    QByteArray b;
    for (int i = 0; i < size; ++i) b.append(char((i * 31 + seed) & 0xFF));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(b);
    return b;
}

// Points `m` at the plain listener with a sender of a domain of its own; gives the domain.
QString plainServer(clsSendMail& m) {
    m.setSMTPHost("127.0.0.1");
    m.setSMTPPort(port("VELTRIX_SMTP_PORT"));
    // Both limits turn a peer that does not answer into a failure instead of an endless wait.
    m.setConnectTimeout(10);
    m.setMessageTimeout(20);
    // The sender's domain is also the name the client greets with, which is why the returned
    // domain finds the stored message as well as the session.
    const QString domain = uniqueDomain();
    m.setFrom("ana@" + domain);
    return domain;
}

// The newest session that greeted with `domain`.
QStringList lastTranscript(const QString& domain) {
    // The blank before and the line end after fit the greeting line, "HELO" or "EHLO" and the
    // domain. The MAIL FROM line has "@" and ">" there and does not match.
    QFile f(newestWith("transcripts", " " + domain.toLatin1() + "\n"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromLatin1(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

// Three messages, each from a client and domain of its own, cover the three layouts: related,
// mixed and UU without MIME.
TEST(SendMailPeer, MessagesReadBackAsTheExpectedTree) {
    NEED_SMTP();
    // Stands before the first client, so that clients find the private settings store instead of
    // the user's own; its destructor switches back.
    PrivateStore store;
    QTemporaryDir dir;
    const QByteArray logo = writeFile(dir.filePath("logo.png"), 3000, 1);
    const QByteArray pdf = writeFile(dir.filePath("Relatório.pdf"), 20000, 2);
    // A UU line carries up to 45 bytes and starts with the character of code 32 plus its length.
    // 59 bytes give a full line and one of 14, and 32 + 14 = 46 is ".". SMTP doubles a dot at the
    // start of a line in transit, so this line shows whether it comes back single.
    const QByteArray uu = writeFile(dir.filePath("dados.bin"), 45 + 14, 3);   // the last UU line begins with "."

    {   // HTML with a picture it shows and a document it does not: multipart/related, one cid
        clsSendMail m;
        Events e(m);
        const QString domain = plainServer(m);
        // Two recipients but one display name: the To checks below expect the name on the first,
        // while the second shows its address as its name.
        m.setRecipient("rui@veltrix.test;rita@veltrix.test");
        m.setRecipientDisplayName("João Gonçalves");
        m.setBccRecipient("oculto@veltrix.test");
        m.setSubject("Fórmula nº 12 — tinta");
        m.setAsHTML(true);
        // The picture's path differs from that of the attached file, so the two can be matched by
        // file name alone. The part is expected to come out as "cid:logo.png".
        m.setMessage("<html><body><p>Ol\u00e1</p><img src=\"C:\\imagens\\logo.png\"></body></html>");
        m.setAttachment(dir.filePath("logo.png") + ";" + dir.filePath("Relatório.pdf"));
        m.setPriority(1);
        m.Send();
        // Read straight after Send, so the outcome must have been signalled by the time Send
        // returns.
        ASSERT_EQ(e.successes, 1) << e.failures.join("|").toStdString();
        const QJsonObject msg = lastMessage(domain);
        const QJsonObject h = msg["headers"].toObject();
        const QString to = h["To"].toString();
        EXPECT_TRUE(to.startsWith("João Gonçalves <rui@veltrix.test>,")) << to.toStdString();
        EXPECT_TRUE(to.endsWith("\"rita@veltrix.test\" <rita@veltrix.test>")) << to.toStdString();
        // The dash has no ISO-8859-1 code: it travels as its Windows-1252 byte, labelled so.
        EXPECT_EQ(h["Subject"].toString(), QString("Fórmula nº 12 ") + QChar(0x2014) + " tinta");
        // The hidden recipient must be missing from the headers, yet present in the envelope
        // checked below, or the copy would not be delivered.
        EXPECT_FALSE(h.contains("Bcc"));
        EXPECT_EQ(h["X-Priority"].toString(), "1");
        EXPECT_EQ(h["X-MSMail-Priority"].toString(), "High");
        EXPECT_TRUE(msg["envelope"].toObject()["rcpt_tos"].toArray().contains("oculto@veltrix.test"));
        const QJsonObject tree = msg["tree"].toObject();
        EXPECT_EQ(tree["type"].toString(), "multipart/related");
        const QJsonArray parts = tree["parts"].toArray();
        // The HTML text and the two attachments, in the order they were given.
        ASSERT_EQ(parts.size(), 3);
        EXPECT_EQ(parts[0].toObject()["type"].toString(), "text/html");
        EXPECT_TRUE(parts[0].toObject()["text"].toString().contains("src=\"cid:logo.png\""));
        EXPECT_EQ(parts[1].toObject()["type"].toString(), "image/png");
        EXPECT_EQ(parts[1].toObject()["cid"].toString(), "<logo.png>");
        EXPECT_EQ(parts[1].toObject()["sha"].toString(), sha(logo));
        EXPECT_EQ(parts[2].toObject()["type"].toString(), "application/pdf");
        // The HTML does not refer to the document, so it gets no Content-ID, unlike the picture.
        EXPECT_EQ(parts[2].toObject()["cid"].toString(), "");
        EXPECT_EQ(parts[2].toObject()["sha"].toString(), sha(pdf));
        EXPECT_EQ(parts[2].toObject()["filename"].toString(), QString("Relatório.pdf"));
    }
    {   // plain text with an attachment: multipart/mixed
        clsSendMail m;
        Events e(m);
        const QString domain = plainServer(m);
        m.setRecipient("rui@veltrix.test");
        // A line with a single dot ends an SMTP message. If it were sent as it is, the peer would
        // store just "linha".
        m.setMessage("linha\n.\nfim");
        m.setAttachment(dir.filePath("dados.bin"));
        m.Send();
        ASSERT_EQ(e.successes, 1) << e.failures.join("|").toStdString();
        const QJsonObject tree = lastMessage(domain)["tree"].toObject();
        EXPECT_EQ(tree["type"].toString(), "multipart/mixed");
        const QJsonArray parts = tree["parts"].toArray();
        ASSERT_EQ(parts.size(), 2);
        // Bare LF is sent as CRLF, and the last line, given without an ending, gets one.
        EXPECT_EQ(parts[0].toObject()["text"].toString(), "linha\r\n.\r\nfim\r\n");
        EXPECT_EQ(parts[1].toObject()["sha"].toString(), sha(uu));
    }
    {   // UU: the lines come back whole, the one beginning with "." included
        clsSendMail m;
        Events e(m);
        const QString domain = plainServer(m);
        m.setRecipient("rui@veltrix.test");
        // Selects UU: the attachment goes into the body as text and the message carries no MIME
        // headers.
        m.setEncodeType(1);
        m.setMessage("texto");
        m.setAttachment(dir.filePath("dados.bin"));
        m.Send();
        ASSERT_EQ(e.successes, 1) << e.failures.join("|").toStdString();
        const QJsonObject msg = lastMessage(domain);
        EXPECT_FALSE(msg["headers"].toObject().contains("MIME-Version"));
        // Without MIME headers Python sees a single text part, so the message text and the UU
        // block come together in one body.
        const QString body = msg["tree"].toObject()["text"].toString();
        const qsizetype begin = body.indexOf("begin 600 dados.bin\r\n");
        ASSERT_GE(begin, 0) << body.toStdString();
        // Counted from the begin line: 0 is "begin", 1 holds 45 bytes, 2 holds 14 and 3 is "end".
        const QStringList lines = body.mid(begin).split("\r\n");
        ASSERT_GE(lines.size(), 4);
        EXPECT_TRUE(lines[2].startsWith('.'));
        EXPECT_EQ(lines[3], "end");
        QByteArray decoded;
        for (int i = 1; i <= 2; ++i) {
            QString l = lines[i];
            while (l.endsWith('=')) l.chop(1);
            // Decoded line by line, as a2b_uu takes one line at a time; hex carries the binary
            // result through the text output.
            const QString hex = TestSupport::runProgram(TestSupport::python(), {"-c", "import sys,binascii; print(binascii.a2b_uu(sys.argv[1].encode('latin-1')).hex())", l});
            decoded += QByteArray::fromHex(hex.trimmed().toLatin1());
        }
        EXPECT_EQ(decoded, uu);
    }
}

// What the peer stored, read by Python's email package with its strict policy: the subject,
// the sender's and recipients' names and each attachment's name come back as they were sent.
TEST(SendMailPeer, StrictReadersDecodeSubjectsAndAttachmentNames) {
    NEED_SMTP();
    PrivateStore store;
    QTemporaryDir dir;
    // The names climb through the character sets: accents that ISO-8859-1 has, the euro sign that
    // just Windows-1252 adds, plain ASCII with blanks, and a Chinese character that neither holds.
    const QStringList names = {QString("relatório final.pdf"), QString("ç.txt"), QString("preço 10 ") + QChar(0x20AC) + ".csv",
                               QString("nota de encomenda.txt"), QString("tinta ") + QChar(0x4E2D) + ".bin"};
    QStringList paths;
    for (int i = 0; i < names.size(); ++i) {
        paths << dir.filePath(names[i]);
        // A different length and seed for each file, so no two have the same content.
        writeFile(paths.last(), 100 + i, i);
    }
    // The euro sign and the dash exist in Windows-1252 but not in ISO-8859-1, and the last subject
    // fits neither, so each needs a wider character set than plain accents do.
    const QString subjects[] = {QString("Preço da tinta: 10 ") + QChar(0x20AC), QString("Fórmula nº 12 ") + QChar(0x2014) + " ação",
                                QString("Cor ") + QChar(0x4E2D) + " çã"};
    for (const QString& subject : subjects) {
        clsSendMail m;
        Events e(m);
        const QString domain = plainServer(m);
        m.setFromDisplayName(QString("Ana Gonçalves ") + QChar(0x20AC));
        m.setRecipient("rui@veltrix.test");
        m.setSubject(subject);
        m.setMessage("anexos");
        // The semicolon separates the paths, so none of the names above may contain one.
        m.setAttachment(paths.join(';'));
        m.Send();
        ASSERT_EQ(e.successes, 1) << e.failures.join("|").toStdString();
        const QString eml = newestWith("messages", "@" + domain.toLatin1() + ">");
        ASSERT_FALSE(eml.isEmpty());
        // Reads the raw bytes and uses policy.default, which parses the headers into objects: From
        // yields an address with its decoded name, and iter_attachments passes over the body.
        // lastMessage decodes headers through email.header instead, which is a different path.
        const char* script = R"PY(
import sys, json, email, email.policy
m = email.message_from_bytes(open(sys.argv[1], 'rb').read(), policy=email.policy.default)
print(json.dumps({'subject': str(m['subject']), 'from': m['from'].addresses[0].display_name,
                  'names': [p.get_filename() for p in m.iter_attachments()]}))
)PY";
        const QJsonObject got = QJsonDocument::fromJson(TestSupport::runProgram(TestSupport::python(), {"-c", script, eml}).toUtf8()).object();
        EXPECT_EQ(got["subject"].toString(), subject);
        EXPECT_EQ(got["from"].toString(), QString("Ana Gonçalves ") + QChar(0x20AC));
        QStringList gotNames;
        for (const QJsonValue& v : got["names"].toArray()) gotNames << v.toString();
        // Compares the whole list, so order and number count as well as spelling.
        EXPECT_EQ(gotNames, names);
    }
}

TEST(SendMailPeer, ConnectTwoSendsDisconnectIsOneSession) {
    NEED_SMTP();
    PrivateStore store;
    clsSendMail m;
    Events e(m);
    const QString domain = plainServer(m);
    m.setRecipient("rui@veltrix.test");
    m.setMessage("um");
    // Opened by hand, so both calls of Send have to use this session and leave it open. A Send
    // that connected for itself would show up as another HELO.
    ASSERT_TRUE(m.Connect());
    m.Send();
    m.setMessage("dois");
    m.Send();
    // Comes before the transcript is read, because the QUIT it sends is part of what is checked.
    m.Disconnect();
    EXPECT_EQ(e.successes, 2) << e.failures.join("|").toStdString();
    const QStringList t = lastTranscript(domain);
    EXPECT_EQ(t.filter(QRegularExpression("^HELO ")).size(), 1) << t.join("|").toStdString();
    // Two MAIL FROM lines under one greeting: both messages went through the same session.
    EXPECT_EQ(t.filter(QRegularExpression("^MAIL FROM: <ana@" + domain + ">$")).size(), 2) << t.join("|").toStdString();
    EXPECT_EQ(t.filter(QRegularExpression("^QUIT$")).size(), 1);
}

TEST(SendMailPeer, LoginsGoEncryptedAndCertificatesAreChecked) {
    NEED_SMTP();
    PrivateStore store;
    // Gives the client the test CA, against which the STARTTLS peer's certificate can be verified.
    Mail::setCaFile(qEnvironmentVariable("VELTRIX_CA_FILE"));
    const QString user = qEnvironmentVariable("VELTRIX_SMTP_USER"), password = qEnvironmentVariable("VELTRIX_SMTP_PASSWORD");
    // failure is a piece of the expected failure text, compared without regard to case; empty
    // means that the message must go through.
    struct Case { const char* what; const char* portVar; QString password; bool allowPlain; QString failure; };
    // 535 is the SMTP reply for refused credentials, so that text comes from the server. The
    // "cifrada" case is refused by the client itself.
    const Case cases[] = {
        {"STARTTLS with the test CA", "VELTRIX_SMTP_TLS_PORT", password, false, ""},
        {"wrong password", "VELTRIX_SMTP_TLS_PORT", "wrong", false, "535"},
        {"untrusted certificate", "VELTRIX_SMTP_UNTRUSTED_PORT", password, false, "certificate"},
        {"plain login refused", "VELTRIX_SMTP_PORT", password, false, "cifrada"},
        {"plain login allowed", "VELTRIX_SMTP_PORT", password, true, ""},
    };
    for (const Case& c : cases) {
        // Not bound to a client, so each pass sets it anew and it is switched off again after the
        // loop.
        Mail::setAllowPlainLogin(c.allowPlain);
        clsSendMail m;
        Events e(m);
        const QString domain = plainServer(m);
        // Host and port must follow plainServer, which would otherwise set them back to the plain
        // listener.
        m.setSMTPHost("localhost");
        m.setSMTPPort(port(c.portVar));
        m.setRecipient("rui@veltrix.test");
        m.setMessage(c.what);
        m.setUseAuthentication(true);
        m.setUsername(user);
        m.setPassword(c.password);
        m.Send();
        // Success or failure, but exactly one of them; a login error must not also be reported as
        // a failed message.
        EXPECT_EQ(e.outcomes(), 1) << c.what;
        if (c.failure.isEmpty()) {
            EXPECT_EQ(e.successes, 1) << c.what << ": " << e.failures.join("|").toStdString();
        } else {
            ASSERT_EQ(e.failures.size(), 1) << c.what;
            EXPECT_TRUE(e.failures[0].contains(c.failure, Qt::CaseInsensitive)) << c.what << ": " << e.failures[0].toStdString();
            // Failure texts may be shown or logged, so the password must not appear in them.
            EXPECT_FALSE(e.failures[0].contains(password)) << c.what;
        }
        const QStringList t = lastTranscript(domain);
        if (QByteArray(c.portVar) == "VELTRIX_SMTP_TLS_PORT") {
            // The client has to greet again after STARTTLS, since what the server offered before
            // encryption no longer counts. AUTH LOGIN follows the second greeting, so the login
            // travels encrypted.
            EXPECT_EQ(t.mid(0, 4), (QStringList{"EHLO " + domain, "STARTTLS", "EHLO " + domain, "AUTH LOGIN"})) << c.what;
        }
        if (QByteArray(c.what) == "plain login refused") {
            // The refusal has to come before anything is sent: not even the AUTH command may reach
            // the server.
            EXPECT_TRUE(t.filter("AUTH").isEmpty()) << c.what;
        }
    }
    Mail::setAllowPlainLogin(false);
}

TEST(SendMailPeer, NameServerGivesExchangersHostsAndNames) {
    const quint16 dns = port("VELTRIX_DNS_PORT");
    if (!dns) GTEST_SKIP() << "no name server: VELTRIX_DNS_PORT is not set";
    // Resolver settings hold for the whole process. They are set before the first query, and
    // modMXQuery is reset with them, here and again at the end.
    Net::Resolver::setDnsServer(QHostAddress::LocalHost, dns);
    Net::Resolver::setConfiguration({{"127.0.0.1"}, "veltrix.test"});
    modMXQuery::ResetDnsServers();
    EXPECT_EQ(modMXQuery::ResolveMX("veltrix.test"), "mx0.veltrix.test");
    EXPECT_EQ(modMXQuery::ResolveMX("a.b.veltrix.test"), "mx0.veltrix.test");   // parents retried
    EXPECT_EQ(modMXQuery::HostNameOfAddress("127.0.0.1"), "mx0.veltrix.test");
    // 300 is above 255, the highest value of an address part, so the text is not an address and
    // gives an empty name.
    EXPECT_EQ(modMXQuery::HostNameOfAddress("127.0.0.300"), "");
    EXPECT_EQ(Net::Resolver::firstAddress("mx1.veltrix.test"), QHostAddress("127.0.0.2"));
    QString error;
    // An unknown name gives an empty list and not an exception.
    EXPECT_TRUE(Net::Resolver::lookUp("nada.veltrix.test", &error).isEmpty());

    // This part needs both peers, so it is passed over without SMTP while the name checks above
    // still count.
    if (port("VELTRIX_SMTP_PORT")) {   // no host set: the domain's exchanger takes the message
        PrivateStore store;
        clsSendMail m;
        Events e(m);
        const QString domain = plainServer(m);
        // Cleared after plainServer, which sets a host. The port stays, so the exchanger is
        // contacted on the port of the test listener.
        m.setSMTPHost("");
        m.setRecipient("rui@veltrix.test");
        m.setMessage("via MX");
        m.Send();
        EXPECT_EQ(e.successes, 1) << e.failures.join("|").toStdString();
        // Send leaves the exchanger it found in SMTPHost, where the caller can read it.
        EXPECT_EQ(m.SMTPHost(), "mx0.veltrix.test");
        EXPECT_TRUE(e.statuses.contains("Executar MX Query"));
    }
    Net::Resolver::reset();
    modMXQuery::ResetDnsServers();
}

TEST(SendMailPeer, NoExchangerMeansOneFailureWithTheHostText) {
    PrivateStore store;
    // With an empty server list the lookup has nowhere to go, so no peer and no network are needed
    // and the test is not skipped.
    Net::Resolver::setConfiguration({{}, ""});
    modMXQuery::ResetDnsServers();
    clsSendMail m;
    Events e(m);
    m.setFrom("ana@veltrix.test");
    m.setRecipient("rui@veltrix.test");
    m.Send();
    // The failed lookup shows up as a status, and SendFailed is raised once, for the missing host.
    ASSERT_EQ(e.failures.size(), 1);
    // Compared in full, so the CRLF at the end is part of the expected text.
    EXPECT_EQ(e.failures[0], "Servidor SMTP Inválido ou não está preenchido!\r\n");
    EXPECT_TRUE(e.statuses.contains("No DNS entries found, MX Query cannot contine."));
    // Undoes the empty configuration, which would otherwise leave later tests in the same process
    // without a name server.
    Net::Resolver::reset();
    modMXQuery::ResetDnsServers();
}
