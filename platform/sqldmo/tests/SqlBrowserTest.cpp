// The server list: browser replies read within their limits (a table of good and bad replies),
// FreeTDS and ODBC names read from their files, the browser asked only at the address the
// settings name (the TDS test server's loopback responder), and nothing sent without one.
#include "SqlBrowser.h"
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <gtest/gtest.h>
#include "ScopedEnv.h"
#include "TestSupport.h"

using namespace SQLDMO;

namespace {

// Wraps the text as a browser reply: the type byte 5, the text length as 16 bits with the low byte
// first, then the text. A text of 300 bytes gets the length bytes 0x2C 0x01.
QByteArray reply(const QByteArray& text) {
    QByteArray d(1, 0x05);
    d.append(char(text.size() & 0xff)).append(char(text.size() >> 8));
    return d + text;
}

using Env = TestSupport::ScopedEnv;

// ASSERT_TRUE leaves only this helper, so a failed open is reported but the calling test goes on.
// The file is flushed and closed when it goes out of scope.
void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(SsrpReply, GoodRepliesGiveTheirInstancesAndBadOnesNothing) {
    // Each instance ends with ";;". The default instance MSSQLSERVER is named by its server alone,
    // any other as server\instance, and the np field shows that further keys do not disturb the
    // parsing.
    const auto two = ParseSsrpReply(reply("ServerName;SRV1;InstanceName;MSSQLSERVER;IsClustered;No;Version;15.0;tcp;1433;;"
                                          "ServerName;SRV1;InstanceName;VENDAS;IsClustered;No;Version;15.0;tcp;50123;np;\\\\SRV1\\pipe;;"));
    ASSERT_TRUE(two);
    ASSERT_EQ(two->size(), 2);
    EXPECT_EQ((*two)[0].name(), QStringLiteral("SRV1"));
    EXPECT_EQ((*two)[0].tcpPort, QStringLiteral("1433"));
    EXPECT_EQ((*two)[1].name(), QStringLiteral("SRV1\\VENDAS"));
    EXPECT_EQ((*two)[1].version, QStringLiteral("15.0"));

    // A server name in the code page.
    const auto accented = ParseSsrpReply(reply("ServerName;ARMAZ\xc9M;InstanceName;MSSQLSERVER;;"));
    // The byte 0xC9 followed by "M" is not valid UTF-8, so the expected name appears only when the
    // text is decoded as a single-byte code page.
    ASSERT_TRUE(accented);
    EXPECT_EQ(accented->at(0).name(), QStringLiteral("ARMAZÉM"));

    // One byte over the field limit, so a parser that is off by one would let it pass.
    const QByteArray longName(kSsrpMaxField + 1, 'A');
    QByteArray many;
    // The loop includes the limit itself and so builds one instance too many. The table uses this
    // text only if it fits the 16-bit length, and an empty datagram otherwise.
    for (int i = 0; i <= kSsrpMaxInstances; ++i) many += "ServerName;S;InstanceName;I" + QByteArray::number(i) + ";;";
    struct Bad { const char* why; QByteArray datagram; };
    // Each row is meant to break one rule. "wrong type" has a correct length of 3, so just its
    // type byte is at fault; "size past the data" declares 16 bytes but carries 15, the 14
    // characters and the literal's closing zero.
    const Bad bad[] = {
        {"empty", QByteArray()},
        {"wrong type", QByteArray("\x04\x03\x00;;;", 6)},
        {"size past the data", QByteArray("\x05\x10\x00ServerName;S;;", 18)},
        {"size short of the data", reply("ServerName;S;InstanceName;I;;") + "x"},
        {"zero size", QByteArray("\x05\x00\x00", 3)},
        {"no server name", reply("InstanceName;I;tcp;1;;")},
        {"no instance name", reply("ServerName;S;tcp;1;;")},
        {"not closed", reply("ServerName;S;InstanceName;I;")},
        {"key without value", reply("ServerName;S;InstanceName")},
        {"field too long", reply("ServerName;" + longName + ";InstanceName;I;;")},
        {"too many instances", many.size() < 65536 ? reply(many) : QByteArray()},
    };
    for (const Bad& b : bad) EXPECT_FALSE(ParseSsrpReply(b.datagram)) << b.why;
}

TEST(SsrpReply, AcceptedOnlyFromTheAddressAndPortAsked) {
    Env env;
    // The null address serves both as "no address was asked" and as a reply without a sender.
    const QHostAddress lo(QStringLiteral("127.0.0.1")), none;
    const QHostAddress lan(QStringLiteral("192.168.7.20"));
    struct Case { const char* why; QHostAddress asked; bool broadcast; bool loopbackOnly; QHostAddress from; quint16 fromPort; bool accepted; };
    // When an address was asked, the reply must come from that address and port. After a broadcast
    // any single host may answer, but still from the browser's port and within the policy.
    const Case cases[] = {
        {"the address and port asked", lo, false, true, lo, 1434, true},
        {"the address asked as IPv4 in IPv6", lo, false, true, QHostAddress(QStringLiteral("::ffff:127.0.0.1")), 1434, true},
        {"another port of the address asked", lo, false, true, lo, 1435, false},
        {"another address", lo, false, true, QHostAddress(QStringLiteral("127.0.0.2")), 1434, false},
        {"another address, policy off", lo, false, false, lan, 1434, false},
        {"no sender", lo, false, true, none, 1434, false},
        {"nothing asked", none, false, false, lo, 1434, false},
        {"a server after a broadcast", none, true, false, lan, 1434, true},
        {"a loopback server after a broadcast", none, true, true, QHostAddress(QStringLiteral("127.0.0.9")), 1434, true},
        {"a server the policy refuses", none, true, true, lan, 1434, false},
        {"a server after a broadcast, another port", none, true, false, lan, 53, false},
        {"the broadcast address itself", none, true, false, QHostAddress(QHostAddress::Broadcast), 1434, false},
        {"a multicast address", none, true, false, QHostAddress(QStringLiteral("224.0.0.1")), 1434, false},
        {"the any address", none, true, false, QHostAddress(QHostAddress::AnyIPv4), 1434, false},
        {"the IPv6 any address", none, true, false, QHostAddress(QHostAddress::AnyIPv6), 1434, false},
    };
    for (const Case& c : cases) {
        // The policy reaches the check through the environment, not as an argument. The same LAN
        // sender after a broadcast is accepted with "0" and refused with "1", so a value
        // remembered from the first call would fail the table.
        env.set("VELTRIX_LOOPBACK_ONLY", c.loopbackOnly ? "1" : "0");
        EXPECT_EQ(SsrpReplyAccepted(c.asked, c.broadcast, 1434, c.from, c.fromPort), c.accepted) << c.why;
    }
}

TEST(SqlServerNames, FreeTdsAndOdbcFilesGiveTheirServers) {
    // The commented section is skipped, the name in "[ armazem ]" is trimmed, and "[VENDAS]"
    // repeats "[Vendas]" in other case, so the first spelling stays.
    EXPECT_EQ(FreeTdsServers("[global]\n\ttds version = 7.4\n[Vendas]\n\thost = 10.0.0.1\r\n; [comentario]\n[ armazem ]\n[VENDAS]\n"),
              QStringList({"Vendas", "armazem"}));
    // The driver decides, whether given by name or as a library path. "ODBC Data Sources" has no
    // Driver line and the MariaDB source has another driver, so both drop out.
    EXPECT_EQ(OdbcTdsSources("[ODBC Data Sources]\nA = x\n[Loja]\nDriver = FreeTDS\nServername = loja\n"
                             "[Maria]\nDriver=MariaDB Unicode\n[Sede]\r\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so\r\n"
                             "[Velho]\nDriver = SQL Server\n"),
              QStringList({"Loja", "Sede", "Velho"}));
}

TEST(SqlServerList, TheBrowserAtTheConfiguredAddressAndTheConfiguredNames) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    write(dir.filePath("freetds.conf"), "[global]\n[Armazem]\nhost = 127.0.0.1\n[VXTDS]\nhost = 127.0.0.1\n");
    write(dir.filePath("odbc.ini"), "[Contas]\nDriver = FreeTDS\n");
    Env env;
    // All lookups are pointed at the temporary directory so that the configuration of the machine
    // running the test cannot add names.
    env.set("FREETDSCONF", dir.filePath("freetds.conf"));
    env.set("ODBCSYSINI", dir.path());
    env.set("HOME", dir.path());
    env.unset("VELTRIX_SSRP_BROADCAST");
    env.set("VELTRIX_SSRP_WAIT_MS", QStringLiteral("3000"));

    // No address and no broadcast: nothing is asked on the network.
    env.unset("VELTRIX_SSRP_ADDRESS");
    EXPECT_EQ(Application().ListAvailableSQLServers(), QStringList({"Armazem", "VXTDS", "Contas"}));

    // A silent address ends the wait with the configured names alone.
    QUdpSocket silent;
    // Port 0 lets the system pick a free port, which is then handed to the code under test as the
    // browser's port.
    ASSERT_TRUE(silent.bind(QHostAddress::LocalHost, 0));
    env.set("VELTRIX_SSRP_ADDRESS", QStringLiteral("127.0.0.1"));
    env.set("VELTRIX_SSRP_PORT", QString::number(silent.localPort()));
    env.set("VELTRIX_SSRP_WAIT_MS", QStringLiteral("200"));
    EXPECT_EQ(Application().ListAvailableSQLServers(), QStringList({"Armazem", "VXTDS", "Contas"}));
    // The question did arrive, so the list above lacks browser names because nobody answered, not
    // because nothing was sent.
    EXPECT_TRUE(silent.hasPendingDatagrams());
    EXPECT_EQ(silent.receiveDatagram().data(), QByteArray(1, 0x03)) << "a unicast question";

    // The skip comes after the checks that need no responder, so those still count on every
    // machine.
    if (qEnvironmentVariableIsEmpty("VELTRIX_TDS_SSRP_PORT")) GTEST_SKIP() << "no SSRP responder: VELTRIX_TDS_SSRP_PORT is not set";
    env.set("VELTRIX_SSRP_PORT", qEnvironmentVariable("VELTRIX_TDS_SSRP_PORT"));
    env.set("VELTRIX_SSRP_WAIT_MS", QStringLiteral("5000"));
    // Browser names lead the list. VXTDS is also a section of freetds.conf but is listed once, at
    // its first position, which leaves Armazem and Contas behind it.
    EXPECT_EQ(Application().ListAvailableSQLServers(), QStringList({"VXTDS", "VXTDS\\SEGUNDA", "Armazem", "Contas"}));
}

// A browser that stays silent and has `answerer` answer each question with `answer`.
struct ScriptedBrowser {
    QUdpSocket asked;
    // Replies leave from the asked socket unless a test points this at another one, which changes
    // the sender address or port the client sees.
    QUdpSocket* answerer = &asked;
    QByteArray answer;
    int questions = 0;
    void listen() {
        // The handler runs while this thread processes events, that is, during the wait inside
        // ListAvailableSQLServers. It captures this, so the object must stay where it is while the
        // socket is in use.
        QObject::connect(&asked, &QUdpSocket::readyRead, [this] {
            // Drains the socket completely, because Qt does not signal again while datagrams are
            // left unread.
            while (asked.hasPendingDatagrams()) {
                const QNetworkDatagram q = asked.receiveDatagram();
                ++questions;
                answerer->writeDatagram(answer, q.senderAddress(), quint16(q.senderPort()));
            }
        });
    }
};

// Only the browser may name servers (no FreeTDS or ODBC files), under the loopback policy.
void browserAlone(Env& env, const QTemporaryDir& dir) {
    // This file is never created, and the directory holds no odbc.ini either, so every name found
    // must come from a browser reply.
    env.set("FREETDSCONF", dir.filePath("none.conf"));
    env.set("ODBCSYSINI", dir.path());
    env.set("HOME", dir.path());
    env.set("VELTRIX_LOOPBACK_ONLY", "1");
    env.unset("VELTRIX_SSRP_BROADCAST");
}

TEST(SqlServerList, AReplyFromElsewhereThanTheAddressAskedIsIgnored) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Env env;
    browserAlone(env, dir);
    env.set("VELTRIX_SSRP_ADDRESS", QStringLiteral("127.0.0.1"));
    env.set("VELTRIX_SSRP_WAIT_MS", QStringLiteral("300"));
    // A well-formed reply, the same in all three cases, so only its sender can decide whether the
    // name is listed.
    const QByteArray forged = reply("ServerName;FORJADO;InstanceName;MSSQLSERVER;tcp;1;;");
    enum From { TheAsked, AnotherPort, AnotherAddress };
    struct Case { const char* why; From from; QStringList expected; };
    const Case cases[] = {
        {"the address and port asked", TheAsked, {"FORJADO"}},
        {"another port of the address asked", AnotherPort, {}},
        {"another loopback address, same port", AnotherAddress, {}},
    };
    for (const Case& c : cases) {
        ScriptedBrowser browser;
        browser.answer = forged;
        ASSERT_TRUE(browser.asked.bind(QHostAddress::LocalHost, 0));
        QUdpSocket other;
        if (c.from == AnotherPort) ASSERT_TRUE(other.bind(QHostAddress::LocalHost, 0));
        if (c.from == AnotherAddress) ASSERT_TRUE(other.bind(QHostAddress(QStringLiteral("127.0.0.2")), browser.asked.localPort()));
        if (c.from != TheAsked) browser.answerer = &other;
        browser.listen();
        env.set("VELTRIX_SSRP_PORT", QString::number(browser.asked.localPort()));
        EXPECT_EQ(Application().ListAvailableSQLServers(), c.expected) << c.why;
        // Shows that the question arrived and was answered once; an empty list therefore means the
        // reply was ignored.
        EXPECT_EQ(browser.questions, 1) << c.why;
    }
}

// Under the loopback policy the browser is not asked at another address of this machine (the
// datagram would stay here, but the policy holds for every address that is not a loopback one).
TEST(SqlServerList, TheLoopbackPolicyKeepsTheQuestionOnLoopback) {
    // Any IPv4 address of the machine outside loopback will do; the last one listed is taken.
    QHostAddress own;
    for (const QHostAddress& a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback()) own = a;
    if (own.isNull()) GTEST_SKIP() << "this machine has no address besides loopback";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QUdpSocket browser;
    // A real socket listens there, so a question sent despite the policy would be received and
    // noticed.
    ASSERT_TRUE(browser.bind(own, 0));
    Env env;
    browserAlone(env, dir);
    env.set("VELTRIX_SSRP_ADDRESS", own.toString());
    env.set("VELTRIX_SSRP_PORT", QString::number(browser.localPort()));
    env.set("VELTRIX_SSRP_WAIT_MS", QStringLiteral("200"));
    EXPECT_TRUE(Application().ListAvailableSQLServers().isEmpty());
    // This is the decisive check: the socket never answers, so the list would be empty even if the
    // question had been sent. The extra 200 ms give a late datagram time to arrive.
    EXPECT_FALSE(browser.waitForReadyRead(200)) << "asked at " << own.toString().toStdString();
}

} // namespace
