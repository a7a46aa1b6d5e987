/*
 * Builds the list of SQL Server names a client can choose from, out of SSRP replies over UDP, the
 * server sections of a FreeTDS configuration and the TDS sources of the ODBC ini files.
 * ListAvailableSQLServers asks them in that order and passes each name through addName, which
 * drops repeats. The network part stays silent unless environment variables turn it on and the
 * network policy agrees; it then blocks the caller in a local event loop until an answer or the
 * time-out. A source that cannot be read adds no names and reports no error.
 */
#include "SqlBrowser.h"
#include "LoopbackPolicy.h"
#include "Text1252.h"
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>

namespace SQLDMO {

namespace {

// The one-byte SSRP requests: 2 is the broadcast question, 3 asks a single known host for all its
// instances.
constexpr char kClntBcastEx = 0x02;
constexpr char kClntUcastEx = 0x03;
constexpr qint64 kMaxConfigFile = 1 << 20;

QString settingText(const char* name) { return qEnvironmentVariable(name).trimmed(); }

// A configuration file's text (Windows-1252 or UTF-8 alike for names); "" when unreadable,
// not a regular file or too large.
QString readConfig(const QString& path) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile() || info.size() > kMaxConfigFile) return QString();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QString();
    const QByteArray bytes = f.read(kMaxConfigFile);
    // Tries UTF-8 first. Bytes that are not valid UTF-8 turn into replacement characters, and the
    // file is then decoded as Windows-1252: a lone E9 byte, for instance, becomes é.
    const QString utf8 = QString::fromUtf8(bytes);
    return utf8.contains(QChar::ReplacementCharacter) ? VBA::Cp1252::decode(bytes) : utf8;
}

// "[name]" sections with their keys, in order; keys lower-cased.
struct Section { QString name; QList<QPair<QString, QString>> keys; };
// Blank lines, comments and keys before the first header are skipped, as are lines with no name
// before the equals sign. "Driver = FreeTDS" gives the pair driver and FreeTDS; later equals signs
// stay in the value.
QList<Section> sections(const QString& text) {
    QList<Section> out;
    for (QString line : VBA::Cp1252::splitLines(text)) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#')) continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            out.append({line.mid(1, line.size() - 2).trimmed(), {}});
        } else if (!out.isEmpty()) {
            const int eq = line.indexOf(u'=');
            if (eq > 0) out.last().keys.append({line.left(eq).trimmed().toLower(), line.mid(eq + 1).trimmed()});
        }
    }
    return out;
}

// Names that differ only in case count as one, and the spelling that came first is kept.
void addName(QStringList& names, const QString& name) {
    if (name.isEmpty()) return;
    for (const QString& n : names)
        if (n.compare(name, Qt::CaseInsensitive) == 0) return;
    names << name;
}

// Asks the browser at each target the network policy allows and collects the replies that come
// from where they were asked until the wait ends.
QList<SsrpInstance> askBrowsers() {
    const quint16 port = Net::ssrpPort();
    const QString address = settingText("VELTRIX_SSRP_ADDRESS");
    QHostAddress unicast;
    // A missing, unreadable or refused address leaves unicast null, which the rest of the function
    // takes as no single host to ask.
    if (address.isEmpty() || !unicast.setAddress(address) || !Net::refusalFor(unicast).isEmpty()) unicast.clear();
    const QHostAddress broadcast(QHostAddress::Broadcast);
    const bool broadcasting = settingText("VELTRIX_SSRP_BROADCAST") == u"1" && Net::refusalFor(broadcast).isEmpty();
    if (unicast.isNull() && !broadcasting) return {};
    bool ok = false;
    int wait = qEnvironmentVariableIntValue("VELTRIX_SSRP_WAIT_MS", &ok);
    // An unset, non-numeric or non-positive wait becomes 1000 ms, and larger ones are cut: 60000
    // becomes 10000.
    if (!ok || wait <= 0) wait = 1000;
    wait = std::min(wait, 10000);

    QUdpSocket socket;
    // The socket has to be of the same address family as its target. With broadcast alone, unicast
    // is null and IPv4 is chosen. Port 0 lets the system pick a free one.
    if (!socket.bind(QHostAddress(unicast.protocol() == QAbstractSocket::IPv6Protocol ? QHostAddress::AnyIPv6 : QHostAddress::AnyIPv4), 0))
        return {};
    if (!unicast.isNull()) socket.writeDatagram(QByteArray(1, kClntUcastEx), unicast, quint16(port));
    if (broadcasting) socket.writeDatagram(QByteArray(1, kClntBcastEx), broadcast, quint16(port));

    QList<SsrpInstance> found;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Runs inside loop.exec below, so the locals it captures by reference are still alive.
    QObject::connect(&socket, &QUdpSocket::readyRead, &loop, [&] {
        bool answered = false;
        while (socket.hasPendingDatagrams()) {
            // Room for the largest reply: a 3-byte header and as much data as its 16-bit length
            // can state.
            const QNetworkDatagram d = socket.receiveDatagram(65535 + 3);
            // A datagram that fails this check is dropped without counting as an answer, so a
            // stray one does not end the wait.
            if (!SsrpReplyAccepted(unicast, broadcasting, quint16(port), d.senderAddress(), quint16(d.senderPort()))) continue;
            if (auto list = ParseSsrpReply(d.data())) {
                found += *list;
                answered = true;
            }
            if (found.size() > kSsrpMaxInstances) loop.quit();
        }
        // A unicast question has one answer; a broadcast waits for the time out.
        if (answered && !broadcasting) loop.quit();
    });
    timer.start(wait);
    loop.exec();
    return found;
}

// FREETDSCONF wins even if its file does not exist; readConfig then gives empty text and the other
// two places are not tried.
QString freeTdsConfPath() {
    const QString fromEnv = qEnvironmentVariable("FREETDSCONF");
    if (!fromEnv.isEmpty()) return fromEnv;
    const QString home = QDir::homePath() + QStringLiteral("/.freetds.conf");
    if (QFileInfo(home).isFile()) return home;
    return QStringLiteral("/etc/freetds/freetds.conf");
}

// Both files are read, the system's before the user's, unlike the FreeTDS lookup, which settles on
// one.
QStringList odbcIniPaths() {
    QStringList out;
    const QString sys = qEnvironmentVariable("ODBCSYSINI");
    out << (sys.isEmpty() ? QStringLiteral("/etc/odbc.ini") : sys + QStringLiteral("/odbc.ini"));
    out << QDir::homePath() + QStringLiteral("/.odbc.ini");
    return out;
}

} // namespace

QStringList FreeTdsServers(const QString& confText) {
    QStringList out;
    // The global section holds defaults and is not a server.
    for (const Section& s : sections(confText))
        if (s.name.compare(QStringLiteral("global"), Qt::CaseInsensitive) != 0 && out.size() < kSsrpMaxInstances) addName(out, s.name);
    return out;
}

QStringList OdbcTdsSources(const QString& iniText) {
    QStringList out;
    for (const Section& s : sections(iniText)) {
        // These two sections hold the index of sources and general settings, not a source of their
        // own.
        if (s.name.compare(QStringLiteral("ODBC Data Sources"), Qt::CaseInsensitive) == 0 ||
            s.name.compare(QStringLiteral("ODBC"), Qt::CaseInsensitive) == 0)
            continue;
        for (const auto& [k, v] : s.keys) {
            // sections has already lower-cased the keys, so Driver and DRIVER match too. The value
            // may be a driver name or a library path: libtdsodbc.so passes because it contains
            // tds.
            if (k != u"driver") continue;
            const QString d = v.toLower();
            if ((d.contains(u"tds") || d.contains(u"sql server")) && out.size() < kSsrpMaxInstances) addName(out, s.name);
        }
    }
    return out;
}

QStringList Application::ListAvailableSQLServers() {
    QStringList names;
    for (const SsrpInstance& i : askBrowsers()) addName(names, i.name());
    for (const QString& n : FreeTdsServers(readConfig(freeTdsConfPath()))) addName(names, n);
    for (const QString& p : odbcIniPaths())
        for (const QString& n : OdbcTdsSources(readConfig(p))) addName(names, n);
    return names;
}

} // namespace SQLDMO
