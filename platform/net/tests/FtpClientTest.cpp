// The FTP client against the private pyftpdlib server (scripts/peers/ftp.sh), passive and active,
// with and without MLSD; and against a scripted server thread for what a real one will not do.
#include "AtomicFile.h"
#include "Resolver.h"
#include "ScopedEnv.h"
#include "ScriptedFtp.h"
#include "WinInet.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <atomic>
#include <functional>
#include <thread>

using namespace WinInet;

namespace {

// How to reach the private server. A port of 0 means that there is none; `listPort` is used for
// the modes without MLSD.
struct FtpPeer {
    quint16 port = 0, listPort = 0;
    QString user, password, root;
    static FtpPeer fromEnv() {
        FtpPeer p;
        // An unset or non-numeric variable reads as 0, which SetUp takes as a reason to skip.
        p.port = quint16(qEnvironmentVariableIntValue("VELTRIX_FTP_PORT"));
        p.listPort = quint16(qEnvironmentVariableIntValue("VELTRIX_FTP_LIST_PORT"));
        p.user = qEnvironmentVariable("VELTRIX_FTP_USER");
        p.password = qEnvironmentVariable("VELTRIX_FTP_PASSWORD");
        p.root = qEnvironmentVariable("VELTRIX_FTP_ROOT");
        return p;
    }
};

// The marker tells a file that is not there from an empty one, which a bare QByteArray() would
// not.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A failed ASSERT leaves only this helper: the failure is recorded, but the calling test goes on.
void writeAll(const QString& path, const QByteArray& bytes) { ASSERT_TRUE(VBA::writeFileAtomically(path, bytes)); }

// The call's result is not looked at, so a failure shows as whatever is left in `text`, empty at
// first.
QString lastResponse() {
    uint32_t e = 0;
    QString text;
    InternetGetLastResponseInfoA(&e, text);
    return text;
}

// One combination to run the tests in: `passive` picks the connection flag, `mlsd` picks which of
// the peer's two ports is used.
struct Mode {
    bool passive;
    bool mlsd;
};

// Gives each test a logged-in connection standing in a fresh server folder, and a local temporary
// folder. The server's files are also reached on disk through `peer.root`, so results can be
// checked without trusting the client under test.
class FtpAgainstPeer : public ::testing::TestWithParam<Mode> {
protected:
    void SetUp() override {
        peer = FtpPeer::fromEnv();
        // Skipping here leaves the handles null and keeps the test body from running, but TearDown
        // still runs.
        if (!peer.port) GTEST_SKIP() << "no FTP peer (scripts/peers/ftp.sh) in this run";
        ASSERT_TRUE(local.isValid());
        // A folder of its own on the server for each test.
        remoteDir = QStringLiteral("t%1").arg(++counter);
        // The counter starts again in every process, so names such as "t1" come back in the next
        // run and may hold old files.
        QDir(peer.root + "/" + remoteDir).removeRecursively();   // what an earlier run left
        QDir(peer.root).mkpath(remoteDir);
        session = InternetOpenA("test", 0, {}, {}, 0);
        conn = InternetConnectA(session, "127.0.0.1", GetParam().mlsd ? peer.port : peer.listPort, peer.user,
                                peer.password, INTERNET_SERVICE_FTP, GetParam().passive ? INTERNET_FLAG_PASSIVE : 0, 0);
        ASSERT_TRUE(conn) << GetLastError() << " " << lastResponse().toStdString();
        // From here on, relative names in FTP commands and onServer() mean the same folder.
        ASSERT_TRUE(FtpSetCurrentDirectoryA(conn, remoteDir));
    }
    void TearDown() override {
        // Null after a skip or an early failure in SetUp. Only the session is closed here; the
        // tests do not close `conn` themselves.
        if (session) InternetCloseHandle(session);
    }
    QString onServer(const QString& name) const { return peer.root + "/" + remoteDir + "/" + name; }
    QString inLocal(const QString& name) const { return local.filePath(name); }

    FtpPeer peer;
    QTemporaryDir local;
    QString remoteDir;
    HINTERNET session = nullptr;
    HINTERNET conn = nullptr;
    // Static because googletest builds a new fixture object for each test; a plain member would
    // give every test the folder "t1".
    static inline int counter = 0;
};

// The same bytes on every run. The i / 251 term breaks the 256-byte period of i * 7, so shifted or
// repeated blocks do not compare equal: byte 0 is 0, byte 256 is 1. The values include LF (index
// 38) and CR (index 75), so a line-end conversion in a binary transfer would show.
QByteArray binaryBytes(int size) {
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) b[i] = char((i * 7 + i / 251) & 0xff);
    return b;
}

} // namespace

TEST_P(FtpAgainstPeer, WholeFilesGoAndComeBackInBothTypes) {
    // More than four times the 64 KB handed to the socket at once, so the upload needs several
    // pieces and a shorter last one.
    const QByteArray bin = binaryBytes(300000);
    writeAll(inLocal("up.bin"), bin);
    ASSERT_TRUE(FtpPutFileA(conn, inLocal("up.bin"), "up.bin", FTP_TRANSFER_TYPE_BINARY, 0)) << GetLastError();
    EXPECT_EQ(readAll(onServer("up.bin")), bin);
    // The type shares its argument with other flags, so it has to be picked out of the combined
    // value.
    ASSERT_TRUE(FtpGetFileA(conn, "up.bin", inLocal("down.bin"), false, FILE_ATTRIBUTE_NORMAL,
                            FTP_TRANSFER_TYPE_BINARY | INTERNET_FLAG_RELOAD, 0));
    EXPECT_EQ(readAll(inLocal("down.bin")), bin);

    // ASCII: the server keeps its own line ends and sends CR LF, which arrive as they are.
    writeAll(inLocal("text.txt"), "one\ntwo\r\nthree\n");
    // The middle line already ends in CR LF; if its LF were converted again, the server would be
    // left with a stray CR.
    ASSERT_TRUE(FtpPutFileA(conn, inLocal("text.txt"), "text.txt", FTP_TRANSFER_TYPE_ASCII, 0));
    EXPECT_EQ(readAll(onServer("text.txt")), "one\ntwo\nthree\n");   // the server's own line ends
    ASSERT_TRUE(FtpGetFileA(conn, "text.txt", inLocal("back.txt"), false, 0, FTP_TRANSFER_TYPE_ASCII, 0));
    EXPECT_EQ(readAll(inLocal("back.txt")), "one\r\ntwo\r\nthree\r\n");

    // An empty file, and fail-if-exists.
    writeAll(inLocal("empty"), "");
    // With no bytes to send, the data connection must still be opened and closed, or the server
    // would never create the file.
    ASSERT_TRUE(FtpPutFileA(conn, inLocal("empty"), "empty", FTP_TRANSFER_TYPE_BINARY, 0));
    EXPECT_TRUE(QFileInfo(onServer("empty")).isFile());
    // down.bin is there from the download above, so the call has to stop before replacing it.
    EXPECT_FALSE(FtpGetFileA(conn, "empty", inLocal("down.bin"), true, 0, FTP_TRANSFER_TYPE_BINARY, 0));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_FALSE(FtpPutFileA(conn, inLocal("no such file"), "x", FTP_TRANSFER_TYPE_BINARY, 0));
    // A missing local file is reported with its own number and not as a refusal by the server.
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_P(FtpAgainstPeer, StreamsInPiecesAndKeepsTheConnectionBusyMeanwhile) {
    // 1020 bytes stay far below the 64 KB gathering size, so the data goes to the socket only at
    // the close.
    const QByteArray bytes = binaryBytes(255 * 4);
    HINTERNET w = FtpOpenFileA(conn, "stream.bin", GENERIC_WRITE, FTP_TRANSFER_TYPE_BINARY, 0);
    ASSERT_TRUE(w) << GetLastError();
    uint32_t n = 0;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(InternetWriteFile(w, bytes.constData() + i * 255, 255, &n));
        EXPECT_EQ(n, 255u);
        // Half way through, a second command is refused. The two writes that follow must still
        // succeed, which shows that the refusal did not disturb the open transfer.
        if (i == 1) {
            EXPECT_FALSE(FtpDeleteFileA(conn, "stream.bin"));
            EXPECT_EQ(GetLastError(), ERROR_FTP_TRANSFER_IN_PROGRESS);
        }
    }
    // `n` is 255 here, so the buffer pointer is not null and the handle's direction is the only
    // reason to fail.
    EXPECT_FALSE(InternetReadFile(w, n ? (void*)&n : nullptr, 1, &n));
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    // The close sends the gathered bytes and checks the final reply, so the file on disk can be
    // compared only after it.
    ASSERT_TRUE(InternetCloseHandle(w));
    EXPECT_EQ(readAll(onServer("stream.bin")), bytes);

    HINTERNET r = FtpOpenFileA(conn, "stream.bin", GENERIC_READ, FTP_TRANSFER_TYPE_BINARY, 0);
    ASSERT_TRUE(r);
    QByteArray got;
    char buf[255];
    for (;;) {
        ASSERT_TRUE(InternetReadFile(r, buf, sizeof buf, &n));
        // The end of the file is a successful read of 0 bytes: four reads of 255, then one of 0.
        if (!n) break;
        got.append(buf, n);
    }
    ASSERT_TRUE(InternetCloseHandle(r));
    EXPECT_EQ(got, bytes);
    // A read closed half way leaves the connection usable.
    r = FtpOpenFileA(conn, "stream.bin", GENERIC_READ, FTP_TRANSFER_TYPE_BINARY, 0);
    ASSERT_TRUE(r);
    ASSERT_TRUE(InternetReadFile(r, buf, 10, &n));
    // Only 10 of 1020 bytes were read. The result is left unchecked, as a server may answer an
    // abandoned transfer with an error.
    InternetCloseHandle(r);
    QString dir;
    // The folder query must get its own reply; one left over from the abandoned transfer would put
    // every later command one reply behind.
    EXPECT_TRUE(FtpGetCurrentDirectoryA(conn, dir)) << GetLastError() << lastResponse().toStdString();
}

TEST_P(FtpAgainstPeer, FolderAndFileCommands) {
    QString dir;
    ASSERT_TRUE(FtpGetCurrentDirectoryA(conn, dir));
    EXPECT_EQ(dir, "/" + remoteDir);
    ASSERT_TRUE(FtpCreateDirectoryA(conn, "sub \"q\""));
    ASSERT_TRUE(FtpSetCurrentDirectoryA(conn, "sub \"q\""));
    ASSERT_TRUE(FtpGetCurrentDirectoryA(conn, dir));
    // The server's reply wraps the path in quotes and doubles those inside it, so the client has
    // to undo the doubling to give this name.
    EXPECT_EQ(dir, "/" + remoteDir + "/sub \"q\"");
    // Steps out of the folder, so that the relative names below fit again and it can be removed at
    // the end.
    ASSERT_TRUE(FtpSetCurrentDirectoryA(conn, ".."));
    writeAll(inLocal("f"), "x");
    ASSERT_TRUE(FtpPutFileA(conn, inLocal("f"), "f", FTP_TRANSFER_TYPE_BINARY, 0));
    ASSERT_TRUE(FtpRenameFileA(conn, "f", "g"));
    EXPECT_TRUE(QFileInfo(onServer("g")).isFile());
    EXPECT_FALSE(QFileInfo::exists(onServer("f")));
    ASSERT_TRUE(FtpDeleteFileA(conn, "g"));
    EXPECT_FALSE(QFileInfo::exists(onServer("g")));
    ASSERT_TRUE(FtpRemoveDirectoryA(conn, "sub \"q\""));

    // Refusals carry the server's text.
    EXPECT_FALSE(FtpDeleteFileA(conn, "g"));
    // "g" was deleted just above, so this refusal comes from the server and its 550 text must be
    // kept.
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_EXTENDED_ERROR);
    EXPECT_TRUE(lastResponse().startsWith("550 ")) << lastResponse().toStdString();
    EXPECT_TRUE(lastResponse().endsWith("\r\n"));
    EXPECT_FALSE(FtpSetCurrentDirectoryA(conn, "nowhere"));
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_EXTENDED_ERROR);
    EXPECT_FALSE(FtpGetFileA(conn, "missing", inLocal("m"), false, 0, FTP_TRANSFER_TYPE_BINARY, 0));
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_EXTENDED_ERROR);
    // A refused download must not leave even an empty local file.
    EXPECT_FALSE(QFileInfo::exists(inLocal("m")));

    // Names that would end a command line early never go out.
    for (const QString& bad : {QString("a\r\nDELE x"), QString("a\nb"), QString("a") + QChar(0) + "b"}) {
        // The first name would reach the server as two commands. The NUL is added as a QChar
        // because it would end a plain literal.
        EXPECT_FALSE(FtpDeleteFileA(conn, bad));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
        EXPECT_FALSE(FtpFindFirstFileA(conn, bad, nullptr, 0, 0));
    }
}

TEST_P(FtpAgainstPeer, FindsByPatternWithSizesAttributesAndDates) {
    // The files are put straight on the server's disk, so the listing is tested without relying on
    // uploads.
    writeAll(onServer("a.txt"), "12345");
    writeAll(onServer("b.txt"), binaryBytes(70000));
    writeAll(onServer("my file.dat"), "xy");
    // A folder whose name fits "*.txt" shows that the pattern applies to folders too.
    QDir(onServer("")).mkdir("folder.txt");
    // Without a write bit for anyone, the entry must come out as read-only.
    QFile::setPermissions(onServer("a.txt"), QFile::ReadOwner | QFile::ReadGroup);
    // Two days ago: LIST gives hours and minutes for recent files.
    QDateTime stamp = QDateTime::currentDateTimeUtc().addDays(-2);
    stamp.setTime(QTime(4, 3, 2));
    {
        QFile f(onServer("b.txt"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Set after the contents are written, since writing would move the modification time
        // again.
        ASSERT_TRUE(f.setFileTime(stamp, QFileDevice::FileModificationTime));
    }
    WIN32_FIND_DATAA fd;
    HINTERNET find = FtpFindFirstFileA(conn, "*.txt", &fd, 0, 0);
    ASSERT_TRUE(find) << GetLastError() << lastResponse().toStdString();
    QMap<QString, WIN32_FIND_DATAA> seen;
    // The first match comes from the opening call and the others from the loop. The map sorts by
    // name, so the server's order does not matter.
    seen[fd.cFileName] = fd;
    while (InternetFindNextFileA(find, &fd)) seen[fd.cFileName] = fd;
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    InternetCloseHandle(find);
    ASSERT_EQ(seen.keys(), QStringList({"a.txt", "b.txt", "folder.txt"}));
    EXPECT_EQ(seen["a.txt"].dwFileAttributes, FILE_ATTRIBUTE_READONLY) << "mode bits of the listing";
    EXPECT_EQ(seen["a.txt"].nFileSizeLow, 5u);
    EXPECT_EQ(seen["b.txt"].dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
    // 70000 does not fit in 16 bits, so a size cut to a short would show.
    EXPECT_EQ(seen["b.txt"].nFileSizeLow, 70000u);
    EXPECT_EQ(seen["b.txt"].nFileSizeHigh, 0u);
    EXPECT_TRUE(seen["folder.txt"].dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    // Ticks since 1601 (LIST forms give minutes only).
    const quint64 ticks = (quint64(seen["b.txt"].ftLastWriteTime.dwHighDateTime) << 32) |
                          seen["b.txt"].ftLastWriteTime.dwLowDateTime;
    // 10000 ticks make a millisecond, and 11644473600000 ms lie between 1601 and 1970.
    const qint64 ms = qint64(ticks / 10000) - 11644473600000LL;
    // A listing without seconds turns 04:03:02 into 04:03:00, two seconds off, so a minute of
    // difference is allowed.
    EXPECT_LE(qAbs(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).secsTo(stamp)), 60);

    // "?" stands for the blank of a name; no match is error 18.
    find = FtpFindFirstFileA(conn, "my?file.dat", &fd, 0, 0);
    ASSERT_TRUE(find);
    EXPECT_EQ(fd.cFileName, "my file.dat");
    EXPECT_EQ(fd.nFileSizeLow, 2u);
    InternetCloseHandle(find);
    EXPECT_FALSE(FtpFindFirstFileA(conn, "*.none", &fd, 0, 0));
    // The null handle alone could also mean a failed listing; this number says that the listing
    // worked and nothing matched.
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    // A folder part is listed on the server, the rest matched here.
    ASSERT_TRUE(FtpSetCurrentDirectoryA(conn, "/"));
    find = FtpFindFirstFileA(conn, remoteDir + "/b.*", &fd, 0, 0);
    ASSERT_TRUE(find);
    // The name comes back without the folder part of the pattern.
    EXPECT_EQ(fd.cFileName, "b.txt");
    EXPECT_FALSE(InternetFindNextFileA(find, &fd));
    InternetCloseHandle(find);
}

INSTANTIATE_TEST_SUITE_P(Modes, FtpAgainstPeer,
                         ::testing::Values(Mode{true, true}, Mode{false, true}, Mode{true, false}, Mode{false, false}),
                         [](const ::testing::TestParamInfo<Mode>& i) {
                             // Becomes the end of the test's name, such as "ActiveMlsd" for
                             // {false, true}; googletest wants these unique and without blanks.
                             return std::string(i.param.passive ? "Passive" : "Active") +
                                    (i.param.mlsd ? "Mlsd" : "List");
                         });

TEST(FtpConnect, RefusalsHaveTheirNumbers) {
    const FtpPeer peer = FtpPeer::fromEnv();
    HINTERNET s = InternetOpenA("test", 0, {}, {}, 0);
    ASSERT_TRUE(s);
    // Only the wrong-password check needs the private server; the rest runs without it.
    if (peer.port) {
        EXPECT_FALSE(InternetConnectA(s, "127.0.0.1", peer.port, peer.user, "wrong", INTERNET_SERVICE_FTP, 0, 0));
        EXPECT_EQ(GetLastError(), ERROR_INTERNET_INCORRECT_PASSWORD);
        EXPECT_TRUE(lastResponse().startsWith("530")) << lastResponse().toStdString();
        // The text may be shown to users, so the password must not appear in it.
        EXPECT_FALSE(lastResponse().contains("wrong"));
    }
    // A port nobody listens on.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0 and bind picks a free one. getsockname reads which it was, and
    // closing the socket without ever listening leaves a port that refuses connections.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    const quint16 closed = ntohs(a.sin_port);
    ::close(fd);
    EXPECT_FALSE(InternetConnectA(s, "127.0.0.1", closed, "u", "p", INTERNET_SERVICE_FTP, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_CANNOT_CONNECT);
    // A name no resolver knows (the system's is never asked here).
    TestSupport::ScopedEnv env;
    env.set("VELTRIX_LOOPBACK_ONLY", "1");
    EXPECT_FALSE(InternetConnectA(s, "no-such-host.invalid", 21, "u", "p", INTERNET_SERVICE_FTP, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_NAME_NOT_RESOLVED);
    // An address off the machine is refused before any packet goes out, and the refusal says why.
    EXPECT_FALSE(InternetConnectA(s, "192.0.2.1", 21, "u", "p", INTERNET_SERVICE_FTP, 0, 0));
    // No server answered here: 12003 is also used for a refusal by the loopback policy, so that
    // its reason can travel in the response text.
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_EXTENDED_ERROR);
    EXPECT_TRUE(lastResponse().contains("192.0.2.1 was refused: 192.0.2.1 is not a loopback address")) << lastResponse().toStdString();
    EXPECT_FALSE(InternetConnectA(s, "127.0.0.1", 21, "u\r\nDELE x", "p", INTERNET_SERVICE_FTP, 0, 0));
    // The login is checked before connecting; otherwise the error would depend on what listens on
    // port 21.
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // Handles are checked.
    EXPECT_FALSE(FtpDeleteFileA(s, "x"));
    // The handle is live, but it is a session where a connection is needed.
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    InternetCloseHandle(s);
    EXPECT_FALSE(FtpDeleteFileA(s, "x"));
    // After the close the same value is no handle at all, so the error changes from 12018 to 6.
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(ErrorText(ERROR_INTERNET_TIMEOUT).isEmpty());
    EXPECT_TRUE(ErrorText(99999).isEmpty());
}


TEST(FtpScripted, ADownloadCutShortKeepsTheOldFile) {
    QTemporaryDir dir;
    const QString target = dir.filePath("kept.txt");
    writeAll(target, "old contents");
    {
        // Seven bytes arrive and the data connection ends, which alone looks like a complete file;
        // only the 426 that follows tells that it was cut short.
        TestSupport::ScriptedFtp server([](int d) { (void)!::write(d, "partial", 7); }, "426 Connection closed; transfer aborted.\r\n");
        HINTERNET s = InternetOpenA("t", 0, {}, {}, 0);
        HINTERNET c = InternetConnectA(s, "127.0.0.1", server.port(), "u", "p", INTERNET_SERVICE_FTP,
                                       INTERNET_FLAG_PASSIVE, 0);
        ASSERT_TRUE(c) << GetLastError();
        EXPECT_FALSE(FtpGetFileA(c, "x", target, false, 0, FTP_TRANSFER_TYPE_BINARY, 0));
        EXPECT_EQ(GetLastError(), ERROR_INTERNET_EXTENDED_ERROR);
        EXPECT_TRUE(lastResponse().startsWith("426"));
        InternetCloseHandle(s);
        // The passive reply named another address; the data went to the server's own.
        EXPECT_TRUE(server.commands.contains("PASV"));
    }
    EXPECT_EQ(readAll(target), "old contents");
    // Nothing else may remain in the folder, such as the atomic writer's unfinished file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"kept.txt"}));
}

TEST(FtpScripted, AsciiSendsEveryLineEndAsCrLf) {
    QTemporaryDir dir;
    // Holds each kind of line end: lone LF, CR LF and lone CR.
    writeAll(dir.filePath("t.txt"), "one\ntwo\r\nthree\rfour\n");
    QByteArray stored;
    {
        TestSupport::ScriptedFtp server([](int) {}, "226 x\r\n");
        HINTERNET s = InternetOpenA("t", 0, {}, {}, 0);
        HINTERNET c = InternetConnectA(s, "127.0.0.1", server.port(), "u", "p", INTERNET_SERVICE_FTP,
                                       INTERNET_FLAG_PASSIVE, 0);
        ASSERT_TRUE(c);
        EXPECT_TRUE(FtpPutFileA(c, dir.filePath("t.txt"), "t.txt", FTP_TRANSFER_TYPE_ASCII, 0)) << GetLastError();
        InternetCloseHandle(s);
        EXPECT_TRUE(server.commands.contains("TYPE A"));
        // Taken once the session is closed, when the upload is over, and copied out before the
        // server object goes.
        stored = server.stored;
    }
    // These are the bytes as sent, before any server converts them. Only a lone LF gains a CR; the
    // lone CR stays as it is.
    EXPECT_EQ(stored, "one\r\ntwo\r\nthree\rfour\r\n");
}

TEST(FtpScripted, AListingPastTheLimitIsRefusedWithItsReason) {
    // 32 MiB and one byte, the smallest listing that is over the limit.
    TestSupport::ScriptedFtp server([](int) {}, "226 x\r\n", QByteArray(32 * 1024 * 1024 + 1, 'x'));
    HINTERNET s = InternetOpenA("t", 0, {}, {}, 0);
    HINTERNET c =
        InternetConnectA(s, "127.0.0.1", server.port(), "u", "p", INTERNET_SERVICE_FTP, INTERNET_FLAG_PASSIVE, 0);
    ASSERT_TRUE(c);
    WIN32_FIND_DATAA fd;
    EXPECT_FALSE(FtpFindFirstFileA(c, "*", &fd, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_EXTENDED_ERROR);
    // The server itself ended the transfer with 226, so the reason in the text is the client's
    // own.
    EXPECT_TRUE(lastResponse().contains("listing of the server was refused: it is longer than 33554432 bytes")) << lastResponse().toStdString();
    InternetCloseHandle(s);
}

TEST(FtpScripted, ReadsADosListing) {
    TestSupport::ScriptedFtp server([](int) {}, "226 x\r\n",
                       "01-15-24  10:30AM                 1234 Report 2024.TXT\r\n"
                       "12-31-23  11:59PM       <DIR>          Archive\r\n");
    HINTERNET s = InternetOpenA("t", 0, {}, {}, 0);
    HINTERNET c =
        InternetConnectA(s, "127.0.0.1", server.port(), "u", "p", INTERNET_SERVICE_FTP, INTERNET_FLAG_PASSIVE, 0);
    ASSERT_TRUE(c);
    WIN32_FIND_DATAA fd;
    HINTERNET f = FtpFindFirstFileA(c, "*", &fd, 0, 0);
    ASSERT_TRUE(f) << GetLastError();
    EXPECT_EQ(fd.cFileName, "Report 2024.TXT");
    EXPECT_EQ(fd.nFileSizeLow, 1234u);
    // Entries come in the listing's order and not sorted by name: "Report 2024.TXT" before
    // "Archive".
    ASSERT_TRUE(InternetFindNextFileA(f, &fd));
    EXPECT_EQ(fd.cFileName, "Archive");
    // Compared whole and not as a bit: a folder carries no other attribute here.
    EXPECT_EQ(fd.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_FALSE(InternetFindNextFileA(f, &fd));
    // Closes the session while the connection and the search are still open.
    InternetCloseHandle(s);
}
