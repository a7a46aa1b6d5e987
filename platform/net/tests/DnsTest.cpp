// The DNS client: names, queries, the reply parser's limits, and which datagrams an exchange
// accepts as the reply (scripted UDP server on loopback).
#include "Dns.h"
#include "Resolver.h"
#include "ScriptedServers.h"
#include <gtest/gtest.h>

using namespace Net;
using TestSupport::ScriptedUdpServer;

namespace {

// High byte first, the order DNS uses on the wire: 0xC00C becomes the bytes C0 0C.
QByteArray be16(int v) { return QByteArray(1, char(v >> 8)) + QByteArray(1, char(v & 0xFF)); }

// A reply to `query` with the given flags and answers (already encoded).
QByteArray replyTo(const QByteArray& query, int answers, const QByteArray& records, int rcode = 0, int idDelta = 0) {
    // Copying the query keeps its ID and question, so the answer records can follow directly and
    // only header bytes need changing.
    QByteArray r = query;
    // The quint8 casts keep ID bytes above 0x7F from counting as negative where char is signed.
    const int id = ((quint8(query[0]) << 8) | quint8(query[1])) + idDelta;
    r[0] = char(id >> 8);
    r[1] = char(id & 0xFF);
    // 0x80 marks a reply and 0x01 repeats the query's recursion wish; the next byte holds the
    // result code in its low four bits.
    r[2] = char(0x81);
    r[3] = char(0x80 | rcode);
    r.replace(6, 2, be16(answers));
    return r + records;
}

// The owner name is the pointer C0 0C, offset 12, where the question starts after the 12-byte
// header. The time to live needs an explicit length, as its zero bytes would end the literal. One
// record takes 16 bytes.
QByteArray aRecord(const char* ip) {
    return be16(0xC00C) + be16(Dns::A) + be16(1) + QByteArray("\0\0\0\x3c", 4) + be16(4) + be16(QHostAddress(ip).toIPv4Address() >> 16) +
           be16(QHostAddress(ip).toIPv4Address() & 0xFFFF);
}

} // namespace

TEST(Dns, NamesAndQueries) {
    // The literal is split after \x07 because the "e" that follows would be read as another hex
    // digit.
    EXPECT_EQ(*Dns::encodeName("mail.example.pt"), QByteArray("\x04mail\x07" "example\x02pt"));
    EXPECT_EQ(*Dns::encodeName("example.pt."), QByteArray("\x07" "example\x02pt"));
    EXPECT_FALSE(Dns::encodeName("a..b"));
    // One character more than the 63 a label may have.
    EXPECT_FALSE(Dns::encodeName(QString(64, 'a') + ".pt"));
    // Each label is legal, but five of 60 take 5 * 61 = 305 bytes with their length bytes, past
    // the 255 of a whole name.
    QStringList labels(5, QString(60, 'a'));
    EXPECT_FALSE(Dns::encodeName(labels.join('.')));
    const QByteArray q = *Dns::buildQuery(0x1234, "a.pt", Dns::MX);
    // 22 bytes: 12 of header, 6 of name with its closing zero, 4 of type and class.
    EXPECT_EQ(q, QByteArray("\x12\x34\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00\x01" "a\x02pt\x00\x00\x0f\x00\x01", 22));
    EXPECT_EQ(Dns::reverseName(QHostAddress("10.1.2.3")), "3.2.1.10.in-addr.arpa");
}

TEST(Dns, ParserFollowsPointersOnceAndStopsAtTheEnd) {
    const QByteArray q = *Dns::buildQuery(7, "a.pt", Dns::A);
    // A pointer into itself loops: the record is not read.
    const QByteArray loop = be16(0xC000 | (q.size())) + be16(Dns::A);
    // The query is 22 bytes long, so the record starts at offset 22 and its name, C0 16, points at
    // its own first byte.
    auto m = Dns::parse(replyTo(q, 1, loop));
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->answers.isEmpty());
    // A cut record ends the list, keeping the one before it.
    const QByteArray two = aRecord("127.0.0.9") + aRecord("127.0.0.8");
    // Losing 3 bytes leaves the second address one byte long, though its length field still says 4
    // and the header still counts two answers.
    m = Dns::parse(replyTo(q, 2, two.left(two.size() - 3)));
    ASSERT_TRUE(m);
    ASSERT_EQ(m->answers.size(), 1);
    EXPECT_EQ(m->answers[0].address, QHostAddress("127.0.0.9"));
    EXPECT_EQ(m->question, "a.pt");
    EXPECT_FALSE(Dns::parse(q.left(11)));
    // 14 bytes end inside the question's name, after its first label.
    EXPECT_FALSE(Dns::parse(q.left(14)));
}

TEST(Dns, ExchangeTakesOnlyTheAskedServersMatchingReply) {
    // The wrong replies go first, each with its own address, so a client that took one would show
    // which check it lacks. In the fourth, offset 13 is the first letter of the name, after the
    // length byte at 12.
    ScriptedUdpServer server([](const QByteArray& query) -> QList<ScriptedUdpServer::Answer> {
        return {
            {replyTo(query, 1, aRecord("127.0.0.66")), true},                   // from another port
            {replyTo(query, 1, aRecord("127.0.0.67"), 0, 1)},                   // another ID
            {replyTo(query, 1, aRecord("127.0.0.68"), 2)},                      // SERVFAIL
            {replyTo(query.left(13) + "b" + query.mid(14), 1, aRecord("127.0.0.69"))},   // another question
            {replyTo(query, 1, aRecord("127.0.0.70"))},
        };
    });
    Resolver::setDnsServer(QHostAddress::LocalHost, server.port());
    QString error;
    EXPECT_EQ(Resolver::lookUp("A.Example.PT", &error), QList<QHostAddress>{QHostAddress("127.0.0.70")}) << error.toStdString();
    // The refused datagrams did not make the client ask again.
    EXPECT_EQ(server.queries().size(), 1);
    Resolver::reset();

    ScriptedUdpServer silent([](const QByteArray&) { return QList<ScriptedUdpServer::Answer>(); });
    bool sent = false;
    EXPECT_TRUE(Dns::exchange(QHostAddress::LocalHost, silent.port(), *Dns::buildQuery(1, "x.pt", Dns::A), 200, &error, &sent).isEmpty());
    EXPECT_TRUE(sent);
    EXPECT_TRUE(error.contains("no DNS reply"));
}

TEST(Resolver, HostsTableDottedAddressesAndResolvConf) {
    Resolver::setHost("Mail.Test", {QHostAddress("127.0.0.5")});
    EXPECT_EQ(Resolver::firstAddress("mail.test"), QHostAddress("127.0.0.5"));
    EXPECT_EQ(Resolver::firstAddress(" 127.0.0.7 "), QHostAddress("127.0.0.7"));
    // The name comes back in lower case, though it was set as "Mail.Test".
    EXPECT_EQ(Resolver::nameOf(QHostAddress("127.0.0.5")), "mail.test");
    QString error;
    EXPECT_TRUE(Resolver::lookUp("", &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    Resolver::reset();
    const ResolverConfig c = Resolver::parseResolvConf("# x\nsearch lan example.pt\nnameserver 127.0.0.53\nnameserver  10.0.0.1 \n");
    EXPECT_EQ(c.servers, (QStringList{"127.0.0.53", "10.0.0.1"}));
    // Only the first name of the search list is taken.
    EXPECT_EQ(c.domain, "lan");
    EXPECT_EQ(Resolver::parseResolvConf("domain corp.pt\nsearch x.pt\n").domain, "corp.pt");
}
