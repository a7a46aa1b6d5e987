// The FTP engine against the private pyftpdlib server (scripts/peers/ftp.sh): chunked transfers
// and their progress, sizes, listings, the last-error texts and the guard against re-entry.
#include "AtomicFile.h"
#include "EventPump.h"
#include "LoopPasses.h"
#include "ScriptedFtp.h"
#include "TestSupport.h"
#include "Variant.h"
#include "cFTP.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using vexCom::cFTP;

namespace {

// Reads the peer's port, login and root folder from the environment each time a fixture is built.
// A missing or non-numeric port variable gives 0, which SetUp takes as "no server" and skips the
// test.
struct FtpEnv {
    quint16 port = 0;
    QString user, password, root;
    FtpEnv() {
        port = quint16(qEnvironmentVariableIntValue("VELTRIX_FTP_PORT"));
        user = qEnvironmentVariable("VELTRIX_FTP_USER");
        password = qEnvironmentVariable("VELTRIX_FTP_PASSWORD");
        root = qEnvironmentVariable("VELTRIX_FTP_ROOT");
    }
};

// A file that cannot be opened yields the text <missing>, so in a comparison an absent file never
// looks like an empty one.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Byte i is (13 * i + 5) mod 256: 5, 18, 31 and so on. The values repeat after 256 bytes and not
// after 255, so a transfer piece that is lost, doubled or swapped changes the contents: piece 0
// starts with 5, piece 1 with 248.
QByteArray pattern(int size) {
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) b[i] = char((i * 13 + 5) & 0xff);
    return b;
}

// Gives each test a logged-in engine, a fresh folder of its own on the server and a temporary
// local folder. The tests reach the server's files in two ways, through ftp and straight on disk
// through remote(), so one can check the other.
class FtpEngine : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip leaves SetUp at once and the test body does not run; TearDown still does, which
        // is harmless as it only resets the port.
        if (!env.port) GTEST_SKIP() << "no FTP peer (scripts/peers/ftp.sh) in this run";
        // The counter grows with each test of the process, so two tests never share a folder. It
        // starts from 1 again in the next run, which is why the folder is emptied before use.
        folder = QStringLiteral("engine%1").arg(++counter);
        QDir(env.root + "/" + folder).removeRecursively();   // what an earlier run left
        QDir(env.root).mkpath(folder);
        // OpenConnection takes no port, so the peer's port has to be in place before it is called.
        WinInet::testing::setDefaultFtpPort(env.port);
        ftp.SetModePassive();
        // A new engine is in active and ASCII mode. The pattern holds every byte value, line ends
        // among them, so the byte comparisons need binary mode.
        ftp.SetTransferBinary();
        ASSERT_TRUE(ftp.OpenConnection(server(), env.user, env.password)) << ftp.GetLastErrorMessage().toStdString();
        // From here on the remote names in the tests are relative to this folder.
        ASSERT_TRUE(VBA::CBool(ftp.SetFTPDirectory(folder)));
        // Calls the fixture's own connect() below, after the login, so that events holds nothing
        // but what the test's transfers report.
        connect();
    }
    // The port override is shared by the whole process; 0 takes it back so that it does not reach
    // the next test.
    void TearDown() override { WinInet::testing::setDefaultFtpPort(0); }
    static QString server() { return QStringLiteral("127.0.0.1"); }
    void connect() {
        // Sender and receiver live in one thread, so the handler runs inside the transfer call and
        // events is complete when that call returns. It is never emptied here: a test with several
        // transfers clears it between them.
        QObject::connect(&ftp, &cFTP::FileTransferProgress, &ftp,
                         [this](int32_t c, int32_t t) { events.append({c, t}); });
    }
    QString remote(const QString& name) const { return env.root + "/" + folder + "/" + name; }
    QString local(const QString& name) const { return dir.filePath(name); }

    FtpEnv env;
    QTemporaryDir dir;
    QString folder;
    cFTP ftp;
    QList<QPair<int32_t, int32_t>> events;
    static inline int counter = 0;
};

} // namespace

// Needs no server: the engine is never opened, so each call that wants a handle fails with code 6.
// Every such failure replaces the last message, and the text names the call that failed.
TEST(FtpEngineAlone, RecordsFailuresInItsOwnForm) {
    cFTP ftp;
    EXPECT_FALSE(ftp.isPassive());
    EXPECT_TRUE(ftp.isAscii());
    EXPECT_FALSE(VBA::CBool(ftp.SetFTPDirectory("x")));
    EXPECT_EQ(ftp.GetLastErrorMessage(), "FtpSetCurrentDirectory error code: 6 Message: The handle is not valid.");
    EXPECT_EQ(ftp.GetFTPDirectory(), "");
    EXPECT_TRUE(ftp.GetLastErrorMessage().startsWith("FtpGetCurrentDirectory error code: 6"));
    // Blank names record nothing.
    EXPECT_FALSE(ftp.FTPUploadFile("  ", "x"));
    // The check after this still finds the message of GetFTPDirectory, which shows that both
    // refusals came before anything was recorded.
    EXPECT_FALSE(ftp.FTPDownloadFile("x", ""));
    EXPECT_TRUE(ftp.GetLastErrorMessage().startsWith("FtpGetCurrentDirectory"));
    // Before any listing the directory is an empty list, not a null pointer.
    EXPECT_EQ(ftp.Directory()->Count(), 0);
    // -2 stands for an engine without a connection; a connected one answers -1 for a file the
    // server does not have.
    EXPECT_EQ(ftp.GetFTPFileSize("x"), -2);

    // A date from a file time: 1 January 2000 00:00 UTC, in local time.
    const quint64 ticks = quint64(QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch() +
                                  11644473600000LL) * 10000ULL;
    // A file time counts steps of 100 ns from 1601, so the Unix milliseconds are moved by the
    // distance from 1601 to 1970 and multiplied by 10000. The 64-bit result is passed as its low
    // half, then its high half.
    const VBA::Date d = cFTP::FileTimeToDate({uint32_t(ticks & 0xffffffff), uint32_t(ticks >> 32)});
    const QDateTime localTime = QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC).toLocalTime();
    // The serial counts days, so 1e-6 allows a difference of about 0.09 seconds.
    EXPECT_NEAR(d.serial, VBA::Date::fromQDateTime(localTime).serial, 1e-6);
}

TEST(FtpEngineAlone, ListsKeepTheServersOrderAndFindNamesWithoutCase) {
    vexCom::cDirList list;
    // The attribute bits 0x10 and 0x1 make the entry a directory and read-only. Normal stays false
    // because 0x80 is not set.
    list.Add(0x10 | 0x1, {1.0}, {2.0}, {3.0}, 0, "Sub");
    // The odd size marks this entry, so the look-up below can tell it from its twin with size 7.
    list.Add(0x80, {}, {}, {}, -5, "a.TXT");
    list.Add(0x80, {}, {}, {}, 7, "A.txt");
    ASSERT_EQ(list.Count(), 3);
    EXPECT_TRUE(list.Item(1)->Directory);
    EXPECT_TRUE(list.Item(1)->ReadOnly);
    EXPECT_FALSE(list.Item(1)->Normal);
    EXPECT_EQ(list.Item(1)->LastWriteTime.serial, 3.0);
    EXPECT_EQ(list.Item("A.TXT")->FileSize, -5);   // the first of two names that differ by case
    EXPECT_EQ(list.Item("sub")->Filename, "Sub");
    // Positions run from 1 to Count(). Both 0 and 4 lie just outside and raise error 9, while an
    // unknown name raises error 5.
    EXPECT_VB_ERROR(list.Item(0), 9);
    EXPECT_VB_ERROR(list.Item(4), 9);
    EXPECT_VB_ERROR(list.Item("none"), 5);
    QStringList names;
    // Iteration gives the entries in the order of the Add calls, with both spellings of the same
    // name kept.
    for (const auto& item : list) names << item->Filename;
    EXPECT_EQ(names, QStringList({"Sub", "a.TXT", "A.txt"}));
}

TEST_F(FtpEngine, UploadsInChunksOf255WithProgress) {
    struct Case {
        int size;
        QList<QPair<int32_t, int32_t>> expected;
    };
    // An upload reports the bytes sent after each full piece and the total once more at the end.
    // So 600 bytes give 255, 510 and then 600, with the last 90 bytes covered by the closing
    // event; 765 bytes, an exact multiple, report the total twice; an empty file reports 0 of 0
    // once.
    const Case cases[] = {
        {0, {{0, 0}}},
        {255 * 3, {{255, 765}, {510, 765}, {765, 765}, {765, 765}}},
        {600, {{255, 600}, {510, 600}, {600, 600}}},
    };
    for (const Case& c : cases) {
        events.clear();
        const QString name = QStringLiteral("up%1.bin").arg(c.size);
        ASSERT_TRUE(VBA::writeFileAtomically(local(name), pattern(c.size)));
        // The blanks around the local name must be trimmed, or the file would not be found.
        ASSERT_TRUE(ftp.FTPUploadFile(" " + local(name) + " ", name)) << ftp.GetLastErrorMessage().toStdString();
        EXPECT_EQ(events, c.expected) << c.size;
        EXPECT_EQ(fileBytes(remote(name)), pattern(c.size));
    }
    // A missing local file is the runtime's error, and the remote file is let go.
    EXPECT_VB_ERROR(ftp.FTPUploadFile(local("missing"), "m.bin"), 53);
    // The delete can succeed only if m.bin exists, so the remote file was created before the local
    // one failed to open. It also shows that the engine is free for the next command.
    EXPECT_TRUE(ftp.DeleteFTPFile("m.bin"));
}

// The process's write system calls so far (sockets and files alike).
qint64 writeCalls() {
    // Linux keeps these counts per process, so the server's own writes are not in them. Where the
    // file or its syscw line is absent the result is -1.
    QFile io("/proc/self/io");
    if (!io.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("syscw:")) return line.mid(6).trimmed().toLongLong();
    return -1;
}

// Ten times the data, both ways: a progress event for every 255-byte piece as before, while the
// pieces reach the socket and the local file gathered (64 KB a write), not one write apiece.
TEST_F(FtpEngine, ChunkedTransfersGatherTheirPiecesIntoLargeWrites) {
    // 3,000,077 bytes are 11,765 full pieces of 255 and a short one of 2. One write per piece
    // would need over 11,000 calls, gathered writes of 64 KB about 46. The limit of size / 4096,
    // which is 732, lies well between the two and leaves room for the commands.
    const int size = 10 * 300000 + 77;
    const int full = size / 255;
    ASSERT_TRUE(VBA::writeFileAtomically(local("gather.bin"), pattern(size)));
    const qint64 before = writeCalls();
    // Stops the test where the system gives no write count, since a difference of two -1 values
    // would pass as zero writes.
    ASSERT_GE(before, 0);
    ASSERT_TRUE(ftp.FTPUploadFile(local("gather.bin"), "gather.bin")) << ftp.GetLastErrorMessage().toStdString();
    const qint64 upWrites = writeCalls() - before;
    EXPECT_EQ(events.size(), full + 1);   // the last short piece has no event of its own
    EXPECT_EQ(events.first(), qMakePair(255, size));
    EXPECT_EQ(events.last(), qMakePair(size, size));
    EXPECT_EQ(fileBytes(remote("gather.bin")), pattern(size));
    EXPECT_LT(upWrites, size / 4096) << "pieces of 255 bytes went out one write each";

    events.clear();
    // A new starting count keeps the upload's writes out of the download's figure.
    const qint64 between = writeCalls();
    ASSERT_TRUE(ftp.FTPDownloadFile(local("back.bin"), "gather.bin")) << ftp.GetLastErrorMessage().toStdString();
    const qint64 downWrites = writeCalls() - between;
    EXPECT_EQ(events.size(), full + 2);   // the short piece and the end
    EXPECT_EQ(events.first(), qMakePair(255, size));
    EXPECT_EQ(events.last(), qMakePair(size, size));
    EXPECT_EQ(fileBytes(local("back.bin")), pattern(size));
    EXPECT_LT(downWrites, size / 4096) << "pieces of 255 bytes went to the file one write each";
    EXPECT_TRUE(ftp.DeleteFTPFile("gather.bin"));
}


// During a chunked transfer the interface runs only through the pump (each piece offers it a
// turn; it takes one at the start and then every 10 ms or so), not after each of its thousands of
// pieces; the progress events still come one a piece.
TEST_F(FtpEngine, ChunkedTransfersLetTheInterfaceRunOnlyThroughThePump) {
    // 2,000,000 bytes make 7,843 full pieces, the least number of progress events and pump calls
    // expected each way.
    const int size = 2000000;
    ASSERT_TRUE(VBA::writeFileAtomically(local("pump.bin"), pattern(size)));
    // The upload comes first because the download fetches the file it left on the server.
    for (int way = 0; way < 2; ++way) {
        events.clear();
        QCoreApplication::sendPostedEvents();
        // Both counters are shared by the process and never start from zero here, so only their
        // growth is compared.
        const qint64 calls = vexCom::detail::EventPump::calls(), passes = vexCom::detail::EventPump::passes();
        // Posts its first event on construction and one more for each it receives, so its count
        // grows by one with each pass of the event loop.
        LoopPasses loop;
        ASSERT_TRUE(way == 0 ? ftp.FTPUploadFile(local("pump.bin"), "pump.bin") : ftp.FTPDownloadFile(local("back.bin"), "pump.bin"))
            << ftp.GetLastErrorMessage().toStdString();
        // Ends the reposting; the event still queued is taken by the sendPostedEvents call at the
        // end of the round, while loop exists.
        loop.stop = true;
        const qint64 pumped = vexCom::detail::EventPump::passes() - passes;
        EXPECT_GE(events.size(), size / 255);
        EXPECT_GE(vexCom::detail::EventPump::calls() - calls, size / 255) << way;
        EXPECT_GE(loop.passes, 1) << way;
        // If the event loop ran anywhere but in the pump, loop would count more passes than the
        // pump made.
        EXPECT_LE(loop.passes, pumped) << way << ": " << loop.passes << " passes of the loop, " << pumped << " of the pump";
        QCoreApplication::sendPostedEvents(&loop);
    }
    EXPECT_TRUE(ftp.DeleteFTPFile("pump.bin"));
}

// The pump's own pace, on a clock the test moves: one pass at once, then one per 10 ms.
TEST(FtpEngineAlone, ThePumpPassesOncePerInterval) {
    // Static, so that the clock function can read it without capturing anything.
    static qint64 now = 0;
    vexCom::detail::EventPump pump([] { return now; });
    const qint64 before = vexCom::detail::EventPump::passes();
    // The first call passes at once. The calls at 0 and 9 come within 10 ms of it, 10 passes, 15
    // and 19 are again too early. At 40 there is one pass although 30 ms have gone by: missed
    // intervals are not made up. That gives passes at 0, 10 and 40.
    const struct { qint64 at; bool passes; } steps[] = {{0, true}, {0, false}, {9, false}, {10, true}, {15, false}, {19, false}, {40, true}};
    for (const auto& s : steps) {
        now = s.at;
        const qint64 was = vexCom::detail::EventPump::passes();
        pump();
        EXPECT_EQ(vexCom::detail::EventPump::passes() - was, s.passes ? 1 : 0) << s.at;
    }
    EXPECT_EQ(vexCom::detail::EventPump::passes() - before, 3);
}

TEST_F(FtpEngine, DownloadsToTheEndAndRefusesEmptyOrMissingFiles) {
    QFile::remove(remote("x"));
    // Written straight into the server's folder on disk, so the download does not depend on a
    // working upload.
    ASSERT_TRUE(VBA::writeFileAtomically(remote("down.bin"), pattern(1000)));
    // The target already exists with other contents, which the download has to replace.
    ASSERT_TRUE(VBA::writeFileAtomically(local("down.bin"), "old"));
    ASSERT_TRUE(ftp.FTPDownloadFile(local("down.bin"), "down.bin")) << ftp.GetLastErrorMessage().toStdString();
    EXPECT_EQ(fileBytes(local("down.bin")), pattern(1000));
    // Three full pieces give 255, 510 and 765, the remaining 235 bytes give 1000, and the end
    // reports 1000 again.
    ASSERT_EQ(events.size(), 5);
    EXPECT_EQ(events[0], qMakePair(255, 1000));
    EXPECT_EQ(events[3], qMakePair(1000, 1000));
    EXPECT_EQ(events.last(), qMakePair(1000, 1000));

    // Empty and missing remote files fail and leave the last message as it was.
    EXPECT_FALSE(ftp.DeleteFTPFile("nothing here"));
    // The failed delete sets a known message, against which the calls below are compared.
    const QString before = ftp.GetLastErrorMessage();
    EXPECT_TRUE(before.startsWith("550 ")) << before.toStdString();   // only the server's text
    ASSERT_TRUE(VBA::writeFileAtomically(remote("empty"), ""));
    EXPECT_FALSE(ftp.FTPDownloadFile(local("e"), "empty"));
    EXPECT_FALSE(ftp.FTPDownloadFile(local("e"), "absent"));
    EXPECT_EQ(ftp.GetLastErrorMessage(), before);
    // The refused downloads must not leave an empty local file behind.
    EXPECT_FALSE(QFileInfo::exists(local("e")));
    // A success after the failure keeps it readable.
    EXPECT_TRUE(ftp.CreateFTPDirectory("made"));
    EXPECT_EQ(ftp.GetLastErrorMessage(), before);
}

TEST_F(FtpEngine, AHandlerCallingTheEngineMidTransferIsTurnedAway) {
    ASSERT_TRUE(VBA::writeFileAtomically(local("big.bin"), pattern(255 * 4)));
    QList<bool> answers;
    QObject::connect(&ftp, &cFTP::FileTransferProgress, &ftp, [&](int32_t c, int32_t) {
        // Acts on the first piece only, while three more are still to be sent.
        if (c == 255) {
            answers << ftp.DeleteFTPFile("big.bin") << ftp.RenameFTPFile("a", "b");
            // Comes last, so its refusal is the message left over at the end. The finished upload
            // does not clear it.
            ftp.CloseConnection();
        }
    });
    ASSERT_TRUE(ftp.FTPUploadFile(local("big.bin"), "big.bin"));
    EXPECT_EQ(answers, QList<bool>({false, false}));
    EXPECT_TRUE(ftp.GetLastErrorMessage().startsWith("CloseConnection error code: 12110")) << ftp.GetLastErrorMessage().toStdString();
    EXPECT_TRUE(ftp.isOpen());
    // All 1020 bytes arrived, so neither the refused delete nor the refused close disturbed the
    // transfer.
    EXPECT_EQ(fileBytes(remote("big.bin")), pattern(255 * 4));
}

TEST_F(FtpEngine, SizesListingsAndFolderCommands) {
    // The blank in the name checks that the size look-up takes the name whole.
    ASSERT_TRUE(VBA::writeFileAtomically(remote("my file.txt"), "12345"));
    ASSERT_TRUE(VBA::writeFileAtomically(remote("other.dat"), pattern(70000)));
    QDir(remote("")).mkdir("sub");
    EXPECT_EQ(ftp.GetFTPFileSize("my file.txt"), 5);
    EXPECT_EQ(ftp.GetFTPFileSize("other.dat"), 70000);
    EXPECT_EQ(ftp.GetFTPFileSize("nothing"), -1);

    const auto list = ftp.GetDirectoryListing("*");
    ASSERT_TRUE(list);
    // The returned list is the one Directory() holds, not a copy.
    EXPECT_EQ(list, ftp.Directory());
    ASSERT_EQ(list->Count(), 3);
    EXPECT_TRUE(list->Item("SUB")->Directory);
    EXPECT_TRUE(list->Item("Other.DAT")->Normal);
    EXPECT_EQ(list->Item("other.dat")->FileSize, 70000);
    const QDateTime written = QFileInfo(remote("other.dat")).lastModified();
    // Two seconds, written as a fraction of a day, cover what the listed time loses in precision.
    EXPECT_NEAR(list->Item("other.dat")->LastWriteTime.serial, VBA::Date::fromQDateTime(written).serial, 2.0 / 86400);
    // A mask without a match returns null, and the engine's own list is emptied, so the three
    // entries from before are gone.
    EXPECT_FALSE(ftp.GetDirectoryListing("*.none"));
    EXPECT_EQ(ftp.Directory()->Count(), 0);

    EXPECT_EQ(ftp.GetFTPDirectory(), "/" + folder);
    ASSERT_TRUE(ftp.RenameFTPFile("other.dat", "renamed.dat"));
    // Fetching by the new name proves the rename; the file then goes back up under a third name,
    // so both simple transfers are compared byte by byte.
    ASSERT_TRUE(ftp.SimpleFTPGetFile(local("r.dat"), "renamed.dat"));
    EXPECT_EQ(fileBytes(local("r.dat")), pattern(70000));
    ASSERT_TRUE(ftp.SimpleFTPPutFile(local("r.dat"), "copy.dat"));
    EXPECT_EQ(fileBytes(remote("copy.dat")), pattern(70000));
    ASSERT_TRUE(ftp.CreateFTPDirectory("new"));
    ASSERT_TRUE(ftp.RemoveFTPDirectory("new"));
    EXPECT_FALSE(ftp.RemoveFTPDirectory("new"));
    EXPECT_TRUE(ftp.GetLastErrorMessage().startsWith("550"));
    EXPECT_FALSE(ftp.SimpleFTPGetFile(local("r.dat"), "gone"));
    // The failed download left the earlier contents of the target as they were.
    EXPECT_EQ(fileBytes(local("r.dat")), pattern(70000));
}

TEST_F(FtpEngine, AWrongPasswordIsStatedWithoutThePassword) {
    // A second engine, because the fixture's own is already logged in.
    cFTP other;
    EXPECT_FALSE(other.OpenConnection(server(), env.user, "S3cret-wrong"));
    EXPECT_TRUE(other.GetLastErrorMessage().startsWith("InternetConnect error code: 12014 Message: "))
        << other.GetLastErrorMessage().toStdString();
    EXPECT_FALSE(other.GetLastErrorMessage().contains("S3cret"));
    EXPECT_FALSE(other.isOpen());
}

TEST(FtpEngineScripted, ADownloadCutShortKeepsTheOldFileAndSaysWhy) {
    QTemporaryDir dir;
    const QString target = dir.filePath("kept.txt");
    ASSERT_TRUE(VBA::writeFileAtomically(target, "old contents"));
    // The listing announces 100 bytes for x, but the data connection carries only the 7 of
    // "partial" and the server then replies 426. The engine has to trust that reply and not the
    // end of the data.
    TestSupport::ScriptedFtp server([](int d) { TestSupport::ScriptedFtp::send(d, "partial"); },
                                    "426 Connection closed; transfer aborted.\r\n",
                                    "-rw-r--r-- 1 o g 100 Jan 15 10:30 x\r\n");
    WinInet::testing::setDefaultFtpPort(server.port());
    cFTP ftp;
    ftp.SetModePassive();
    ftp.SetTransferBinary();
    QList<int32_t> totals;
    QObject::connect(&ftp, &cFTP::FileTransferProgress, &ftp, [&](int32_t, int32_t t) { totals << t; });
    ASSERT_TRUE(ftp.OpenConnection("127.0.0.1", "u", "p"));
    EXPECT_FALSE(ftp.FTPDownloadFile(target, "x"));
    EXPECT_EQ(ftp.GetLastErrorMessage(), "426 Connection closed; transfer aborted.\r\n");
    EXPECT_EQ(totals, QList<int32_t>({100}));   // the listed size scales the progress
    ftp.CloseConnection();
    // There is no fixture here, so the test takes back the port override itself.
    WinInet::testing::setDefaultFtpPort(0);
    EXPECT_EQ(fileBytes(target), "old contents");
    // One file in the folder means that no partly written file was left beside the target.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"kept.txt"}));
}
