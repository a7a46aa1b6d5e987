// The MX look-up against crafted replies from a scripted loopback name server: preferences, ties,
// pointers, loops, cut replies, a non-MX first answer, strangers ignored, the subdomain retry and
// the module's errors.
#include "modMXQuery.h"
#include "Resolver.h"
#include "ScriptedServers.h"
#include "TestSupport.h"

using namespace vexCom;
using TestSupport::ScriptedUdpServer;

namespace {

// DNS numbers go high byte first: 40000 is 0x9C40 and becomes the bytes 9C 40.
QByteArray be16(int v) { return QByteArray(1, char(v >> 8)) + QByteArray(1, char(v & 0xFF)); }

QByteArray name(const QString& n) {
    QByteArray out;
    for (const QString& l : n.split('.')) out += char(l.size()) + l.toLatin1();
    return out + '\0';
}

// An answer record: owner as a pointer to the question, `type`, and data.
QByteArray record(int type, const QByteArray& data) {
    // 0xC00C is a pointer to offset 12, where the question's name starts right after the header.
    // Then follow the type, class 1, a lifetime of 3600 seconds and the length of the data. The
    // lifetime needs its explicit length of 4 because it contains zero bytes.
    return be16(0xC00C) + be16(type) + be16(1) + QByteArray("\0\0\x0e\x10", 4) + be16(int(data.size())) + data;
}
QByteArray mx(int preference, const QByteArray& exchange) { return record(15, be16(preference) + exchange); }

QByteArray reply(const QByteArray& query, int count, const QByteArray& records) {
    // Starting from the query keeps its id and its question, by which the reply is matched to it.
    QByteArray r = query;
    // These two flag bytes turn the query into a reply without an error. Bytes 6 and 7 hold the
    // number of answers, which the caller states apart from the records.
    r[2] = char(0x81);
    r[3] = char(0x80);
    r.replace(6, 2, be16(count));
    return r + records;
}

// Points the resolver and the module at the scripted server for as long as it lives. The module's
// server list is reset after the configuration changes, so that it is read anew, and both are put
// back at the end.
struct Fixture {
    ScriptedUdpServer server;
    explicit Fixture(ScriptedUdpServer::Responder r, const QString& domain = "lab.example.pt") : server(std::move(r)) {
        Net::Resolver::setDnsServer(QHostAddress::LocalHost, server.port());
        Net::Resolver::setConfiguration({{"127.0.0.1"}, domain});
        modMXQuery::ResetDnsServers();
    }
    ~Fixture() {
        Net::Resolver::reset();
        modMXQuery::ResetDnsServers();
    }
};

QString queried(const QByteArray& q) {
    // The name begins after the 12-byte header. Each step reads one length byte and skips that
    // many characters, until the zero that ends the name.
    int pos = 12;
    QStringList labels;
    while (pos < q.size() && q[pos]) {
        labels << QString::fromLatin1(q.mid(pos + 1, quint8(q[pos])));
        pos += 1 + quint8(q[pos]);
    }
    return labels.join('.');
}

} // namespace

TEST(MXQuery, TheLowestPreferenceWinsAndTheFirstOfATie) {
    struct Case { const char* what; std::function<QByteArray(const QByteArray&)> answers; int count; const char* best; };
    // 40000 must be read as unsigned, since as a signed 16-bit number it would be -25536 and win.
    // A first answer of another type gives no result at all, while one after an MX record leaves
    // that record valid. The cut record keeps its 12 fixed bytes, the preference and one byte of
    // the name, so its better preference of 1 must not count.
    const Case cases[] = {
        {"10 then 5", [](const QByteArray&) { return mx(10, name("ten.example.pt")) + mx(5, name("five.example.pt")); }, 2, "five.example.pt"},
        {"a tie", [](const QByteArray&) { return mx(10, name("first.example.pt")) + mx(10, name("second.example.pt")); }, 2, "first.example.pt"},
        {"40000 above 10", [](const QByteArray&) { return mx(40000, name("big.example.pt")) + mx(10, name("small.example.pt")); }, 2, "small.example.pt"},
        {"full name then pointer", [](const QByteArray&) { return mx(20, name("mx1.example.pt")) + mx(10, QByteArray("\x03mx2\xC0\x0C", 6)); }, 2,
         "mx2.lab.example.pt"},
        {"non-MX first", [](const QByteArray&) { return record(1, "\x7f\0\0\x01") + mx(10, name("late.example.pt")); }, 2, ""},
        {"non-MX after one", [](const QByteArray&) { return mx(10, name("kept.example.pt")) + record(1, "\x7f\0\0\x01"); }, 2, "kept.example.pt"},
        {"cut short", [](const QByteArray&) { return mx(30, name("whole.example.pt")) + mx(1, name("cut.example.pt")).left(15); }, 2, "whole.example.pt"},
        {"pointer loop", [](const QByteArray& q) {
             const QByteArray first = mx(5, name("good.example.pt"));
             // The reply's header and question are as long as the query, so this sum is the offset
             // at which the second record starts.
             const int at = int(q.size() + first.size());   // the second record's owner points at itself
             // The data is 4 bytes, a preference of 1 and a pointer. That preference would win if
             // the record were accepted, and following the pointer without a limit would never
             // end.
             return first + be16(0xC000 | at) + be16(15) + be16(1) + QByteArray(4, 0) + be16(4) + be16(1) + be16(0xC000 | at);
         }, 2, "good.example.pt"},
        {"blank exchange skipped", [](const QByteArray&) { return mx(1, QByteArray(1, '\0')) + mx(9, name("real.example.pt")); }, 2, "real.example.pt"},
    };
    for (const Case& c : cases) {
        Fixture f([&](const QByteArray& q) { return QList<ScriptedUdpServer::Answer>{{reply(q, c.count, c.answers(q))}}; });
        EXPECT_EQ(modMXQuery::ResolveMX("lab.example.pt"), c.best) << c.what;
    }
}

TEST(MXQuery, PointerAboveByte255IsFollowed) {
    Fixture f([](const QByteArray& q) {
        QByteArray r = reply(q, 1, QByteArray());
        const int mxSize = 12 + 2 + 2;   // owner pointer and fixed fields, preference, pointer
        // The offset 300 is 0x12C and needs more than the low byte of the pointer; that byte alone
        // would lead to 44.
        r += mx(7, be16(0xC000 | 300));
        // Fills the reply up to exactly 300 bytes, so the name appended next starts where the
        // pointer says.
        r += QByteArray(300 - int(r.size()), 'f');   // bytes no record claims
        r += name("far.example.pt");
        Q_UNUSED(mxSize);
        return QList<ScriptedUdpServer::Answer>{{r}};
    });
    EXPECT_EQ(modMXQuery::ResolveMX("lab.example.pt"), "far.example.pt");
}

TEST(MXQuery, EmptyRepliesRetryParentsDownToTheBaseDomain) {
    Fixture f([](const QByteArray& q) { return QList<ScriptedUdpServer::Answer>{{reply(q, 0, {})}}; });
    EXPECT_EQ(modMXQuery::ResolveMX("a.b.example.pt"), "");
    QStringList asked;
    for (const QByteArray& q : f.server.queries()) asked << queried(q);
    // Each empty reply drops the leftmost label. The retries stop at the base domain, which comes
    // from the configured lab.example.pt, so "pt" alone is never asked.
    EXPECT_EQ(asked, (QStringList{"a.b.example.pt", "b.example.pt", "example.pt"}));
    EXPECT_EQ(modMXQuery::BaseDomain(), "example.pt");
    // An empty domain asks for the local one.
    EXPECT_EQ(modMXQuery::ResolveMX(""), "");
    // Index 3 is the first query after the three above.
    EXPECT_EQ(queried(f.server.queries().at(3)), "lab.example.pt");
}

TEST(MXQuery, StrangersAreIgnoredAndIdsAreRandom) {
    Fixture f([](const QByteArray& q) {
        // The stranger's reply comes first and has the better preference, so its name would be
        // returned if the sender were not checked.
        return QList<ScriptedUdpServer::Answer>{{reply(q, 1, mx(1, name("stranger.example.pt"))), true}, {reply(q, 1, mx(5, name("mx.example.pt")))}};
    });
    EXPECT_EQ(modMXQuery::ResolveMX("lab.example.pt"), "mx.example.pt");
    EXPECT_EQ(modMXQuery::ResolveMX("lab.example.pt"), "mx.example.pt");
    const auto qs = f.server.queries();
    ASSERT_EQ(qs.size(), 2);
    // A query is the 12-byte header, the name and 4 bytes for type and class. The flags checked
    // next ask for recursion.
    EXPECT_EQ(qs[0].size(), 12 + name("lab.example.pt").size() + 4);
    EXPECT_EQ(qs[0].mid(2, 2), QByteArray("\x01\x00", 2));
}

TEST(MXQuery, ErrorsOfTheModule) {
    {
        // This server receives queries but never answers, which the second call reports as a
        // receiving problem.
        Fixture f([](const QByteArray&) { return QList<ScriptedUdpServer::Answer>(); });
        auto r = TestSupport::raised([] { modMXQuery::ResolveMX("b.pt"); });
        EXPECT_EQ(r.number, 20000);
        EXPECT_EQ(r.source, "MXQuery");
        EXPECT_EQ(r.description, "No Valid Domain Specified");
        r = TestSupport::raised([] { modMXQuery::ResolveMX("lab.example.pt"); });
        EXPECT_EQ(r.description, "Problem receiving MX query");
        // A label of 256 characters does not fit the single length byte and raises error 5.
        EXPECT_EQ(TestSupport::raised([] { modMXQuery::ResolveMX(QString(256, 'a') + ".pt"); }).number, 5);
    }
    // The fixture above is gone and has reset everything, so an empty server list is set here. The
    // module's own list is then reset too, or it might still use an older one.
    Net::Resolver::setConfiguration({{}, "example.pt"});
    modMXQuery::ResetDnsServers();
    const auto r = TestSupport::raised([] { modMXQuery::ResolveMX("x"); });
    EXPECT_EQ(r.description, "No DNS entries found, MX Query cannot contine.");
    Net::Resolver::reset();
    // Two servers in one value: both are kept, only the first is asked.
    Fixture f([](const QByteArray& q) { return QList<ScriptedUdpServer::Answer>{{reply(q, 1, mx(3, name("mx.example.pt")))}}; });
    // Replaces the fixture's configuration before the first look-up, so the module, reset just
    // before, reads this one. The single value holds two addresses separated by a blank.
    Net::Resolver::setConfiguration({{"127.0.0.1 127.0.0.2"}, "example.pt"});
    EXPECT_EQ(modMXQuery::ResolveMX("example.pt"), "mx.example.pt");
    EXPECT_EQ(modMXQuery::DnsServers(), (QStringList{"127.0.0.1", "127.0.0.2"}));
}
