// The SFTP component against the private sshd (scripts/peers/sshd.sh, run as root): the first
// connection records the host key, a different recorded key stops the connect, password logins,
// uploads with progress and the error texts. Without the peer the tests skip.
#include "AtomicFile.h"
#include "Resolver.h"
#include "SftpClient.h"
#include "TestSupport.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

using Net::SftpClient;

namespace {

class Sftp : public ::testing::Test {
protected:
    void SetUp() override {
        port = qEnvironmentVariableIntValue("VELTRIX_SSHD_PORT");
        if (!port) GTEST_SKIP() << "no SSH peer: scripts/peers/sshd.sh needs root and openssh-server";
        user = qEnvironmentVariable("VELTRIX_SSHD_USER");
        password = qEnvironmentVariable("VELTRIX_SSHD_PASSWORD");
        home = qEnvironmentVariable("VELTRIX_SSHD_HOME");
        known = dir.filePath("cfg/known_hosts");
        SftpClient::setKnownHostsFile(known);
    }
    void TearDown() override {
        SftpClient::setKnownHostsFile({});
        Net::Resolver::reset();
    }
    // The key part ("ssh-ed25519 AAAA...") of the server's public key file.
    QByteArray serverKey() const {
        QFile f(qEnvironmentVariable("VELTRIX_SSHD_HOST_KEY"));
        if (!f.open(QIODevice::ReadOnly)) return {};
        const QList<QByteArray> parts = f.readAll().trimmed().split(' ');
        return parts.size() >= 2 ? parts[0] + ' ' + parts[1] : QByteArray();
    }
    QByteArray knownHosts() const {
        QFile f(known);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    int port = 0;
    QString user, password, home, known;
};

// This process's sockets connected to `port` on loopback, by descriptor, with their TCP_NODELAY.
QMap<int, int> socketsTo(int port) {
    QMap<int, int> found;
    for (const QString& name : QDir("/proc/self/fd").entryList(QDir::System | QDir::NoDotAndDotDot)) {
        const int fd = name.toInt();
        sockaddr_storage peer{};
        socklen_t len = sizeof peer;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0 || peer.ss_family != AF_INET) continue;
        const auto* in = reinterpret_cast<const sockaddr_in*>(&peer);
        if (ntohs(in->sin_port) != port || ntohl(in->sin_addr.s_addr) != INADDR_LOOPBACK) continue;
        int on = -1;
        socklen_t onLen = sizeof on;
        ::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, &onLen);
        found.insert(fd, on);
    }
    return found;
}

} // namespace

// Small requests (SFTP status replies, key exchange) go out at once instead of waiting for the
// peer's delayed acknowledgement.
TEST_F(Sftp, TheSessionSocketSendsWithoutDelay) {
    const QMap<int, int> before = socketsTo(port);
    SftpClient c;
    ASSERT_EQ(c.Connect("127.0.0.1", port), 1) << c.LastErrorText().toStdString();
    QMap<int, int> made = socketsTo(port);
    for (int fd : before.keys()) made.remove(fd);
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made.first(), 1);
}

// The socket made for a session is closed with it: after a disconnect, a refused key and a
// failed connect nothing stays open.
TEST_F(Sftp, SessionSocketsAreClosedWithTheirSession) {
    const QMap<int, int> before = socketsTo(port);
    {
        SftpClient c;
        ASSERT_EQ(c.Connect("127.0.0.1", port), 1) << c.LastErrorText().toStdString();
        c.Disconnect();
        EXPECT_EQ(socketsTo(port), before);
        ASSERT_EQ(c.Connect("127.0.0.1", port), 1);
    }
    EXPECT_EQ(socketsTo(port), before);
    QDir().mkpath(dir.filePath("cfg"));
    ASSERT_TRUE(VBA::writeFileAtomically(known, "[127.0.0.1]:" + QByteArray::number(port) +
                                                    " ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIO3vbx5jVNGwWxI4gAB4d2nUNLw3lQiQyEbfkHIi9Avk\n"));
    SftpClient refused;
    EXPECT_EQ(refused.Connect("127.0.0.1", port), 0);
    EXPECT_EQ(socketsTo(port), before);
}

TEST_F(Sftp, FirstConnectionRecordsTheKeyThenUploads) {
    SftpClient c;
    QList<int> percents;
    QStringList infos;
    QObject::connect(&c, &SftpClient::PercentDone, [&](int p, bool&) { percents << p; });
    QObject::connect(&c, &SftpClient::ProgressInfo, [&](const QString& n, const QString& v) { infos << n + "=" + v; });
    ASSERT_EQ(c.Connect("127.0.0.1", port), 1) << c.LastErrorText().toStdString();
    EXPECT_EQ(knownHosts(), "[127.0.0.1]:" + QByteArray::number(port) + " " + serverKey() + "\n");
    const QFileDevice::Permissions mode = QFileInfo(known).permissions();
    EXPECT_EQ(int(mode & 0x0077), 0) << "group and others get nothing";
    EXPECT_TRUE(mode.testFlag(QFileDevice::ReadOwner) && mode.testFlag(QFileDevice::WriteOwner));
    ASSERT_EQ(c.AuthenticatePw(user, password), 1) << c.LastErrorText().toStdString();
    ASSERT_EQ(c.InitializeSftp(), 1) << c.LastErrorText().toStdString();

    QByteArray bytes(100000, Qt::Uninitialized);
    for (int i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 31);
    ASSERT_TRUE(VBA::writeFileAtomically(dir.filePath("up.bin"), bytes));
    const QString handle = c.OpenFile("up.bin", "writeOnly", "createTruncate");
    ASSERT_FALSE(handle.isEmpty()) << c.LastErrorText().toStdString();
    ASSERT_EQ(c.UploadFile(handle, dir.filePath("up.bin")), 1) << c.LastErrorText().toStdString();
    ASSERT_EQ(c.CloseHandle(handle), 1);
    QFile got(home + "/up.bin");
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_EQ(got.readAll(), bytes);
    ASSERT_FALSE(percents.isEmpty());
    EXPECT_EQ(percents.last(), 100);
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_EQ(infos, QStringList({"FileSize=100000", "BytesSent=100000"}));

    // The second connection finds the recorded key and adds nothing.
    SftpClient again;
    ASSERT_EQ(again.Connect("127.0.0.1", port), 1);
    EXPECT_EQ(knownHosts().count('\n'), 1);
    // Failures: unknown handles, a folder that is not there.
    EXPECT_EQ(c.CloseHandle(handle), 0);
    EXPECT_TRUE(c.OpenFile("no/such/folder/x", "writeOnly", "createTruncate").isEmpty());
    EXPECT_TRUE(c.LastErrorText().startsWith("OpenFile: ")) << c.LastErrorText().toStdString();
    EXPECT_EQ(c.UploadFile("nope", dir.filePath("up.bin")), 0);
}

TEST_F(Sftp, ADifferentRecordedKeyStopsTheConnectBeforeAnyLogin) {
    int code = 0;
    TestSupport::runProgram("ssh-keygen", {"-q", "-t", "ed25519", "-N", "", "-f", dir.filePath("other")}, &code);
    ASSERT_EQ(code, 0);
    QFile pub(dir.filePath("other.pub"));
    ASSERT_TRUE(pub.open(QIODevice::ReadOnly));
    const QList<QByteArray> parts = pub.readAll().trimmed().split(' ');
    QDir().mkpath(dir.filePath("cfg"));
    ASSERT_TRUE(VBA::writeFileAtomically(known, "[127.0.0.1]:" + QByteArray::number(port) + " " + parts[0] + " " +
                                                    parts[1] + "\n"));
    SftpClient c;
    EXPECT_EQ(c.Connect("127.0.0.1", port), 0);
    EXPECT_TRUE(c.LastErrorText().contains("differs from the one recorded")) << c.LastErrorText().toStdString();
    EXPECT_FALSE(c.isConnected());
    EXPECT_EQ(c.AuthenticatePw(user, password), 0);
    EXPECT_EQ(c.LastErrorText(), "AuthenticatePw: Not connected.");
    // The file is left as it was.
    EXPECT_TRUE(knownHosts().contains(parts[1]));
    EXPECT_EQ(knownHosts().count('\n'), 1);
}

TEST_F(Sftp, KeysAreKeptUnderTheConfiguredNameAndAWrongPasswordIsRefused) {
    Net::Resolver::setHost("sftp.example.test", {QHostAddress::LocalHost});
    SftpClient c;
    ASSERT_EQ(c.Connect("sftp.example.test", port), 1) << c.LastErrorText().toStdString();
    EXPECT_TRUE(knownHosts().startsWith("[sftp.example.test]:" + QByteArray::number(port) + " "));
    EXPECT_EQ(c.AuthenticatePw(user, "Wr0ng<&>pass"), 0);
    EXPECT_TRUE(c.LastErrorText().startsWith("AuthenticatePw: The server refused the password of user "));
    EXPECT_FALSE(c.LastErrorText().contains("Wr0ng"));
    EXPECT_FALSE(c.LastErrorHtml().contains("Wr0ng"));

    // A port nobody listens on, and a name nobody knows.
    SftpClient d;
    EXPECT_EQ(d.Connect("127.0.0.1", 1), 0);
    EXPECT_TRUE(d.LastErrorText().startsWith("Connect: No connection to 127.0.0.1 port 1")) << d.LastErrorText().toStdString();
    EXPECT_EQ(d.Connect("127.0.0.1", 70000), 0);
}

// The known-hosts file may live in a folder shared with others: its mode is left alone; only a
// folder made for the file is the user's own (0700).
TEST_F(Sftp, RecordingAKeyChangesNoModeOfAFolderItDidNotMake) {
    struct Case { const char* folder; bool exists; QFileDevice::Permissions expected; };
    const QFileDevice::Permissions shared = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                            QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                            QFileDevice::ReadOther | QFileDevice::ExeOther;
    const QFileDevice::Permissions own = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    const Case cases[] = {{"shared", true, shared}, {"made/here", false, own}};
    for (const Case& c : cases) {
        const QString folder = dir.filePath(c.folder);
        if (c.exists) {
            ASSERT_TRUE(QDir().mkpath(folder));
            ASSERT_TRUE(QFile::setPermissions(folder, shared));
        }
        SftpClient::setKnownHostsFile(folder + "/known_hosts");
        SftpClient s;
        ASSERT_EQ(s.Connect("127.0.0.1", port), 1) << s.LastErrorText().toStdString();
        EXPECT_TRUE(QFileInfo::exists(folder + "/known_hosts")) << c.folder;
        const QFileDevice::Permissions all = own | shared | QFileDevice::WriteOther;
        EXPECT_EQ(QFileInfo(folder).permissions() & all, c.expected) << c.folder;
    }
}

// Ten times the usual file, in pieces that keep many writes in flight: the bytes land in order,
// progress only grows, and the session goes on with libssh's own requests afterwards.
TEST_F(Sftp, ALargeUploadLandsWholeAndTheSessionGoesOn) {
    SftpClient c;
    QList<int> percents;
    QObject::connect(&c, &SftpClient::PercentDone, [&](int p, bool&) { percents << p; });
    ASSERT_EQ(c.Connect("127.0.0.1", port), 1) << c.LastErrorText().toStdString();
    ASSERT_EQ(c.AuthenticatePw(user, password), 1);
    ASSERT_EQ(c.InitializeSftp(), 1);
    QByteArray bytes(10 * 100000 * 5 + 123, Qt::Uninitialized);
    for (int i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 131) ^ (i >> 13));
    ASSERT_TRUE(VBA::writeFileAtomically(dir.filePath("large.bin"), bytes));
    for (const char* name : {"large1.bin", "large2.bin"}) {
        percents.clear();
        const QString handle = c.OpenFile(name, "writeOnly", "createTruncate");
        ASSERT_FALSE(handle.isEmpty()) << c.LastErrorText().toStdString();
        ASSERT_EQ(c.UploadFile(handle, dir.filePath("large.bin")), 1) << c.LastErrorText().toStdString();
        ASSERT_EQ(c.CloseHandle(handle), 1) << c.LastErrorText().toStdString();
        QFile got(home + "/" + name);
        ASSERT_TRUE(got.open(QIODevice::ReadOnly));
        EXPECT_TRUE(got.readAll() == bytes) << name;
        ASSERT_FALSE(percents.isEmpty());
        EXPECT_EQ(percents.last(), 100);
        EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
        QFile::remove(home + "/" + name);
    }
    // An empty file: one 100, nothing written.
    ASSERT_TRUE(VBA::writeFileAtomically(dir.filePath("empty.bin"), QByteArray()));
    percents.clear();
    const QString handle = c.OpenFile("empty.bin", "writeOnly", "createTruncate");
    ASSERT_EQ(c.UploadFile(handle, dir.filePath("empty.bin")), 1) << c.LastErrorText().toStdString();
    ASSERT_EQ(c.CloseHandle(handle), 1);
    EXPECT_EQ(percents, QList<int>{100});
    EXPECT_EQ(QFileInfo(home + "/empty.bin").size(), 0);
    QFile::remove(home + "/empty.bin");
}

// A session that drops during an upload says why in the session's own words, not as an SFTP
// status it never got.
TEST_F(Sftp, ADroppedSessionReportsTheSessionError) {
    const QMap<int, int> before = socketsTo(port);
    SftpClient c;
    ASSERT_EQ(c.Connect("127.0.0.1", port), 1) << c.LastErrorText().toStdString();
    ASSERT_EQ(c.AuthenticatePw(user, password), 1);
    ASSERT_EQ(c.InitializeSftp(), 1);
    const QString handle = c.OpenFile("dropped.bin", "writeOnly", "createTruncate");
    ASSERT_FALSE(handle.isEmpty());
    QByteArray bytes(3 * 1024 * 1024, 'x');
    ASSERT_TRUE(VBA::writeFileAtomically(dir.filePath("big.bin"), bytes));
    QMap<int, int> made = socketsTo(port);
    for (int fd : before.keys()) made.remove(fd);
    ASSERT_EQ(made.size(), 1);
    ::shutdown(made.firstKey(), SHUT_RDWR);
    EXPECT_EQ(c.UploadFile(handle, dir.filePath("big.bin")), 0);
    const QString text = c.LastErrorText();
    EXPECT_TRUE(text.startsWith("UploadFile: Writing to the server failed after 0 bytes: ")) << text.toStdString();
    EXPECT_FALSE(text.contains("status 0")) << text.toStdString();
    EXPECT_GT(text.size(), QString("UploadFile: Writing to the server failed after 0 bytes: ").size() + 5) << text.toStdString();
    EXPECT_EQ(c.CloseHandle(handle), 0);
    EXPECT_FALSE(c.LastErrorText().endsWith(": ")) << c.LastErrorText().toStdString();
    QFile::remove(home + "/dropped.bin");
}

// Whole or not at all: a local file that is missing, an upload cancelled or cut on the way, and
// a rename that cannot be made leave the server's file as it was; a finished one replaces it.
TEST_F(Sftp, UploadByNameReplacesTheServerFileOnlyWhenWhole) {
    SftpClient c;
    ASSERT_EQ(c.Connect("127.0.0.1", port), 1) << c.LastErrorText().toStdString();
    ASSERT_EQ(c.AuthenticatePw(user, password), 1);
    ASSERT_EQ(c.InitializeSftp(), 1);
    const QString target = home + "/kept.txt";
    const QByteArray old = "eighteen bytes old";
    ASSERT_TRUE(VBA::writeFileAtomically(target, old));
    const auto serverFile = [&] {
        QFile f(target);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    };
    const auto strays = [&] { return QDir(home).entryList({".kept.txt.*"}, QDir::Files | QDir::Hidden); };

    EXPECT_EQ(c.UploadFileByName("kept.txt", dir.filePath("missing.txt")), 0);
    EXPECT_TRUE(c.LastErrorText().contains("missing.txt")) << c.LastErrorText().toStdString();
    EXPECT_EQ(serverFile(), old);

    const QByteArray big(3 * 1024 * 1024, 'n');
    ASSERT_TRUE(VBA::writeFileAtomically(dir.filePath("new.txt"), big));
    {
        const QMetaObject::Connection cancel =
            QObject::connect(&c, &SftpClient::PercentDone, [](int, bool& abort) { abort = true; });
        EXPECT_EQ(c.UploadFileByName("kept.txt", dir.filePath("new.txt")), 0);
        QObject::disconnect(cancel);
    }
    EXPECT_EQ(serverFile(), old);
    EXPECT_EQ(strays(), QStringList());

    // Into a folder that is not there: nothing is opened, nothing changes.
    EXPECT_EQ(c.UploadFileByName("no/such/kept.txt", dir.filePath("new.txt")), 0);
    EXPECT_EQ(serverFile(), old);

    ASSERT_EQ(c.UploadFileByName("kept.txt", dir.filePath("new.txt")), 1) << c.LastErrorText().toStdString();
    EXPECT_TRUE(serverFile() == big);
    EXPECT_EQ(strays(), QStringList());

    // The connection cut in the middle: the old file stays (a part file may stay beside it).
    ASSERT_TRUE(VBA::writeFileAtomically(target, old));
    const QMetaObject::Connection cut = QObject::connect(&c, &SftpClient::PercentDone, [&](int, bool&) { c.Disconnect(); });
    EXPECT_EQ(c.UploadFileByName("kept.txt", dir.filePath("new.txt")), 0);
    QObject::disconnect(cut);
    EXPECT_EQ(serverFile(), old);
    for (const QString& part : strays()) QFile::remove(home + "/" + part);
    QFile::remove(target);
}

namespace sftptest {
constexpr int kFirstConnections = 8;
} // namespace sftptest

// Eight processes connect for the first time at once, each under its own name for the server:
// every name's entry is kept in the one known-hosts file.
TEST_F(Sftp, FirstConnectionsAtOnceKeepEveryKnownHostsEntry) {
    QList<QStringList> children;
    for (int i = 0; i < sftptest::kFirstConnections; ++i)
        children << QStringList{"VELTRIX_SFTP_FIRST_NAME=peer" + QString::number(i), "VELTRIX_SFTP_FIRST_KNOWN=" + known};
    ASSERT_TRUE(QDir().mkpath(QFileInfo(known).absolutePath()));
    EXPECT_EQ(TestSupport::runSelves("SftpProcess.OneOfTheFirstConnections", children), QList<int>(sftptest::kFirstConnections, 0));
    const QList<QByteArray> lines = knownHosts().trimmed().split('\n');
    EXPECT_EQ(lines.size(), sftptest::kFirstConnections);
    for (int i = 0; i < sftptest::kFirstConnections; ++i) {
        const QByteArray entry = "[peer" + QByteArray::number(i) + "]:" + QByteArray::number(port) + " " + serverKey();
        EXPECT_TRUE(lines.contains(entry)) << entry.toStdString();
    }
}

// The process that FirstConnectionsAtOnceKeepEveryKnownHostsEntry starts eight times.
VELTRIX_CHILD_TEST(SftpProcess, OneOfTheFirstConnections) {
    const QString name = qEnvironmentVariable("VELTRIX_SFTP_FIRST_NAME");
    SftpClient::setKnownHostsFile(qEnvironmentVariable("VELTRIX_SFTP_FIRST_KNOWN"));
    Net::Resolver::setHost(name, {QHostAddress(QHostAddress::LocalHost)});
    SftpClient c;
    EXPECT_EQ(c.Connect(name, qEnvironmentVariableIntValue("VELTRIX_SSHD_PORT")), 1) << c.LastErrorText().toStdString();
}

TEST(SftpTexts, EscapeWhatTheyCarry) {
    Net::SftpClient c;
    EXPECT_EQ(c.OpenFile("a<b>&\"c\"", "writeOnly", "createTruncate"), "");
    EXPECT_EQ(c.LastErrorText(), "OpenFile: The SFTP subsystem is not started.");
    EXPECT_EQ(c.UploadFile("<h>", "x"), 0);
    EXPECT_EQ(c.LastErrorText(), "UploadFile: Unknown handle \"<h>\".");
    EXPECT_EQ(c.LastErrorHtml(), "<html><body><h3>UploadFile</h3><p>Unknown handle &quot;&lt;h&gt;&quot;.</p></body></html>");
    EXPECT_TRUE(c.LastErrorXml().contains("<description>Unknown handle &quot;&lt;h&gt;&quot;.</description>"));
    EXPECT_TRUE(c.LastErrorXml().contains("<success>0</success>"));
}
