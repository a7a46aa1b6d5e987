// The SMTP wire against a scripted loopback server: whole replies, the DATA writer's line ends and
// dot-stuffing, byte counts, and the loopback-only refusal.
#include "SmtpWire.h"
#include "PartWriter.h"
#include "Resolver.h"
#include "ScriptedServers.h"
#include <QBuffer>
#include <gtest/gtest.h>

using Mail::SmtpConnection;
using TestSupport::ScriptedTcpServer;

TEST(SmtpWire, SplitAndMultiLineRepliesArriveWhole) {
    ScriptedTcpServer server("220 ready\r\n", [](const QByteArray& line, int, bool&) -> QByteArray {
        if (line.startsWith("EHLO")) return QByteArray("250-mail.test\r\n250-AUTH") + ScriptedTcpServer::Pause + " LOGIN\r\n250 OK\r\n";
        // The pause falls inside the code itself, so a reader that judged bytes before the line
        // end would see "25".
        if (line == "NOOP") return QByteArray("25") + ScriptedTcpServer::Pause + "0 fine\r\n";
        return "500 what\r\n";
    });
    SmtpConnection c;
    ASSERT_TRUE(c.connectToHost("127.0.0.1", server.port()));
    ASSERT_TRUE(c.waitForConnected(5000));
    auto greeting = c.waitForReply(5000);
    ASSERT_TRUE(greeting);
    EXPECT_EQ(greeting->number(), 220);
    c.sendLine("EHLO me");
    auto ehlo = c.waitForReply(5000);
    ASSERT_TRUE(ehlo);
    // The lines list drops the line ends, while text, checked below for NOOP, keeps them.
    EXPECT_EQ(ehlo->lines, (QList<QByteArray>{"250-mail.test", "250-AUTH LOGIN", "250 OK"}));
    c.sendLine("NOOP");
    auto noop = c.waitForReply(5000);
    ASSERT_TRUE(noop);
    EXPECT_EQ(noop->text, "250 fine\r\n");
    EXPECT_FALSE(c.hasReply());
    // The count includes the CR LF that sendLine() adds: 9 bytes for the first command and 6 for
    // the second, 15 in all.
    EXPECT_EQ(c.bytesSent(), qint64(strlen("EHLO me\r\nNOOP\r\n")));
    c.close();
}

TEST(SmtpWire, DataWriterEndsLinesWithCrLfAndStuffsEachDotOnce) {
    QByteArray message;
    // The script answers nothing after the greeting, so the test looks just at the bytes the
    // server took in.
    ScriptedTcpServer server("220 ready\r\n", [](const QByteArray&, int, bool&) { return QByteArray(); });
    SmtpConnection c;
    ASSERT_TRUE(c.connectToHost("localhost", server.port()));
    ASSERT_TRUE(c.waitForReply(5000));
    c.beginData();
    // The cuts fall where state must carry over: a dot that starts a line arrives alone, and CR
    // and LF of one line end come in separate pieces. The lone CR after "mac" must become CR LF,
    // and "last" has no line end, so endData() has to add one before the closing dot.
    const QList<QByteArray> pieces = {"first\n.second\r\n", ".", "\r", "\nmac\rline\r", "\n..twice\n", "last"};
    for (const QByteArray& p : pieces) c.writeData(p);
    c.endData();
    const QByteArray expected = "first\r\n..second\r\n..\r\nmac\r\nline\r\n...twice\r\nlast\r\n.\r\n";
    // At most 200 rounds of about 10 ms, so missing bytes make the comparison below fail instead
    // of hanging the test.
    for (int i = 0; i < 200 && server.received.size() < expected.size(); ++i) c.waitForBytesBelow(0, 10);
    EXPECT_EQ(server.received, expected);
}

TEST(SmtpWire, PartWriterStreamsBase64AndUuAndFoldsHeaders) {
    QByteArray out;
    Mail::PartWriter w([&](const QByteArray& b) { out += b; return true; });
    // CR and LF each turn into a space, which keeps the value from starting a header of its own.
    // "Subject: a  b " and the first word take 54 characters; the second word would make it 95, so
    // the line is folded at the space between them.
    w.header("Subject", QString("a\r\nb ") + QString(40, 'x') + " " + QString(40, 'y'));
    EXPECT_EQ(out, "Subject: a  b " + QByteArray(40, 'x') + "\r\n " + QByteArray(40, 'y') + "\r\n");
    out.clear();
    // Base64 lines hold 57 input bytes: 11400 bytes fill 200 lines and the last 10 need one more,
    // hence 201 line ends. The two callbacks fit one block of 11400 bytes and one of 10.
    QByteArray data(11400 + 10, 'z');
    QBuffer in(&data);
    in.open(QIODevice::ReadOnly);
    int blocks = 0;
    EXPECT_TRUE(w.base64(in, [&] { ++blocks; return true; }));
    EXPECT_EQ(blocks, 2);
    EXPECT_EQ(out.count("\r\n"), 201);
    out.clear();
    // A full uuencoded line holds 45 bytes and starts with M (32 + 45 = 77). The 46th byte gets a
    // line of its own, starting with ! (32 + 1); 'q' is 0x71, whose bits give < and 0, and ==
    // stands for the two absent bytes.
    QByteArray uuData(46, 'q');
    QBuffer uuIn(&uuData);
    uuIn.open(QIODevice::ReadOnly);
    EXPECT_TRUE(w.uu(uuIn));
    EXPECT_TRUE(out.startsWith("M"));
    EXPECT_TRUE(out.endsWith("\r\n!<0==\r\n"));
    // A sink that refuses stops the writer for good.
    int calls = 0;
    // The sink accepts the first call and refuses the second; the third line must not reach it, so
    // the count stays at 2.
    Mail::PartWriter stopped([&](const QByteArray&) { return ++calls < 2; });
    stopped.line(QByteArray("one"));
    stopped.line(QByteArray("two"));
    stopped.line(QByteArray("three"));
    EXPECT_FALSE(stopped.ok());
    EXPECT_EQ(calls, 2);
}

TEST(SmtpWire, LoopbackOnlyRefusesOtherAddresses) {
    const QByteArray before = qgetenv("VELTRIX_LOOPBACK_ONLY");
    qputenv("VELTRIX_LOOPBACK_ONLY", "1");
    SmtpConnection c;
    EXPECT_FALSE(c.connectToHost("192.0.2.10", 25));
    EXPECT_TRUE(c.errorString().contains("loopback")) << c.errorString().toStdString();
    EXPECT_FALSE(c.connectToHost("smtp.example.com", 25));
    EXPECT_TRUE(c.errorString().contains("VELTRIX_LOOPBACK_ONLY")) << c.errorString().toStdString();
    // A name pinned to an outside address must be refused as well, with that address in the error.
    Net::Resolver::setHost("mail.test", {QHostAddress("192.0.2.11")});
    EXPECT_FALSE(c.connectToHost("mail.test", 25));
    EXPECT_TRUE(c.errorString().contains("192.0.2.11")) << c.errorString().toStdString();
    // The pinned name is set through a static call, so it would otherwise outlast this test.
    Net::Resolver::reset();
    qputenv("VELTRIX_LOOPBACK_ONLY", before);
}
