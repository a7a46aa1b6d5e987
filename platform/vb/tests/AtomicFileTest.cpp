#include "AtomicFile.h"
#include "FileSizeLimit.h"
#include "FullDisk.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace VBA;

namespace {

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

unsigned modeOf(const QString& path) {
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

bool isLink(const QString& path) {
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

QStringList filesIn(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::Dirs | QDir::NoDotAndDotDot);
}

QByteArray big(qint64 n) {
    QByteArray b(n, 'x');
    for (qint64 i = 0; i < n; i += 61) b[i] = char('a' + i % 26);
    return b;
}

TEST(AtomicFile, WritesNewFilesWithTheUmaskOrTheGivenMode) {
    QTemporaryDir dir;
    const mode_t mask = ::umask(022);
    QString why;
    ASSERT_TRUE(writeFileAtomically(dir.filePath("a"), "alpha", &why)) << qPrintable(why);
    ASSERT_TRUE(writeFileAtomically(dir.filePath("s"), "secret", &why, 0600)) << qPrintable(why);
    ::umask(mask);
    EXPECT_EQ(bytesOf(dir.filePath("a")), QByteArray("alpha"));
    EXPECT_EQ(modeOf(dir.filePath("a")), 0644u);
    EXPECT_EQ(modeOf(dir.filePath("s")), 0600u);
    EXPECT_EQ(filesIn(dir.path()), (QStringList{"a", "s"}));   // no temporary file left
    ASSERT_TRUE(writeFileAtomically(dir.filePath("empty"), QByteArray()));
    EXPECT_EQ(QFileInfo(dir.filePath("empty")).size(), 0);
}

TEST(AtomicFile, ReplacingKeepsTheOldModeUnlessOneIsGiven) {
    QTemporaryDir dir;
    const QString path = dir.filePath("f");
    ASSERT_TRUE(writeFileAtomically(path, "one"));
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    ASSERT_TRUE(writeFileAtomically(path, "two"));
    EXPECT_EQ(modeOf(path), 0640u);
    EXPECT_EQ(bytesOf(path), QByteArray("two"));
    ASSERT_TRUE(writeFileAtomically(path, "three", nullptr, 0600));
    EXPECT_EQ(modeOf(path), 0600u);
    ASSERT_TRUE(writeFileAtomically(path, "four"));
    EXPECT_EQ(modeOf(path), 0600u);
}

// A full disk at any point of the file: the old file stays byte for byte and nothing is left
// behind; written piece by piece, a writer that ignores the failed write still gets false.
TEST(AtomicFile, AFullDiskLeavesTheOldFile) {
    TestSupport::FullDisk disk(16 * 1024);
    const QByteArray old = "old contents\r\n";
    disk.seed("f", old);
    const QString path = disk.filePath("f");

    QString why;
    EXPECT_FALSE(writeFileAtomically(path, big(64 * 1024), &why));
    EXPECT_TRUE(why.contains(QString::fromLocal8Bit(strerror(ENOSPC)))) << qPrintable(why);
    EXPECT_EQ(bytesOf(path), old);

    AtomicFile file(path);
    ASSERT_TRUE(file.open());
    for (int i = 0; i < 100; ++i) file.device()->write(big(1000));
    EXPECT_FALSE(file.commit());
    EXPECT_EQ(file.errorNumber(), ENOSPC);
    EXPECT_EQ(bytesOf(path), old);
    EXPECT_EQ(disk.strayFiles({"f"}), QStringList());

    // Once there is room again the same writer works.
    ASSERT_TRUE(writeFileAtomically(path, "new")) ;
    EXPECT_EQ(bytesOf(path), QByteArray("new"));
}

TEST(AtomicFile, AnInjectedFailureAtAnyOffsetLeavesTheOldFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("f");
    ASSERT_TRUE(writeFileAtomically(path, "old"));
    for (qint64 after : {0, 1, 4095, 4096}) {
        VBA::testing::failWritesAfter(after);
        EXPECT_FALSE(writeFileAtomically(path, big(8192))) << after;
        VBA::testing::failWritesAfter(-1);
        EXPECT_EQ(bytesOf(path), QByteArray("old")) << after;
    }
    EXPECT_EQ(filesIn(dir.path()), QStringList{"f"});
}

TEST(AtomicFile, UncommittedOrCancelledWritesChangeNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath("f");
    ASSERT_TRUE(writeFileAtomically(path, "old"));
    {
        AtomicFile f(path);
        ASSERT_TRUE(f.open());
        f.device()->write("half");
    }
    {
        AtomicFile f(path);
        ASSERT_TRUE(f.open());
        f.device()->write("half");
        f.cancel();
        EXPECT_FALSE(f.commit());
    }
    EXPECT_EQ(bytesOf(path), QByteArray("old"));
    EXPECT_EQ(filesIn(dir.path()), QStringList{"f"});
}

// Not regular files: refused at once (a FIFO must not block), the thing itself untouched.
TEST(AtomicFile, FifosDevicesAndFoldersAreRefusedWithoutBlocking) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = dir.filePath("folder");
    ASSERT_TRUE(QDir().mkdir(folder));
    QStringList refused{fifo, folder, dir.filePath("dangling")};
    ASSERT_EQ(::symlink("nowhere", QFile::encodeName(dir.filePath("dangling")).constData()), 0);
    const QString device = dir.filePath("null");
    if (::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0) refused << device;
    for (const QString& path : refused) {
        SCOPED_TRACE(qPrintable(path));
        EXPECT_FALSE(isRegularFile(path));
        EXPECT_FALSE(isRegularOrAbsent(path));
        QString why;
        EXPECT_FALSE(writeFileAtomically(path, "x", &why));
        EXPECT_TRUE(why.contains("not a regular file")) << qPrintable(why);
        AtomicFile f(path);
        EXPECT_FALSE(f.open());
        EXPECT_EQ(f.errorNumber(), ENOTSUP);
    }
    struct stat st;
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    if (refused.contains(device)) {
        ASSERT_EQ(::lstat(QFile::encodeName(device).constData(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
    EXPECT_FALSE(isRegularFile("/dev/null"));
    EXPECT_FALSE(isRegularOrAbsent("/dev/null"));
    EXPECT_TRUE(isRegularOrAbsent(dir.filePath("absent")));
    EXPECT_FALSE(isRegularFile(dir.filePath("absent")));
}

TEST(AtomicFile, ALinkIsFollowedAndStaysALink) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkdir(dir.filePath("real")));
    const QString target = dir.filePath("real/settings.ini");
    ASSERT_TRUE(writeFileAtomically(target, "old"));
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0604), 0);
    const QString link = dir.filePath("link.ini");
    ASSERT_EQ(::symlink("real/settings.ini", QFile::encodeName(link).constData()), 0);
    const QString link2 = dir.filePath("link2.ini");
    ASSERT_EQ(::symlink("link.ini", QFile::encodeName(link2).constData()), 0);

    EXPECT_TRUE(isRegularFile(link2));
    ASSERT_TRUE(writeFileAtomically(link2, "new"));
    EXPECT_TRUE(isLink(link));
    EXPECT_TRUE(isLink(link2));
    EXPECT_EQ(bytesOf(target), QByteArray("new"));
    EXPECT_EQ(modeOf(target), 0604u);
    EXPECT_EQ(filesIn(dir.filePath("real")), QStringList{"settings.ini"});
}

TEST(AtomicFile, MissingOrUnwritableFolders) {
    QTemporaryDir dir;
    AtomicFile f(dir.filePath("no/such/file"));
    EXPECT_FALSE(f.open());
    EXPECT_FALSE(f.commit());
    EXPECT_FALSE(writeFileAtomically(QString(), "x"));
    if (::geteuid() != 0) {
        ASSERT_TRUE(QDir().mkdir(dir.filePath("ro")));
        ::chmod(QFile::encodeName(dir.filePath("ro")).constData(), 0500);
        AtomicFile g(dir.filePath("ro/f"));
        EXPECT_FALSE(g.open());
        EXPECT_EQ(g.errorNumber(), EACCES);
    }
}

} // namespace

namespace {

mode_t processUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// The umask as /proc shows it, read without touching it.
mode_t umaskSeenByTheKernel() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0777;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("Umask:")) return mode_t(line.mid(6).trimmed().toUInt(nullptr, 8));
    return 0777;
}

// A pid that ran and ended (reaped), so no process has it now.
pid_t deadPid() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return pid;
}

// The host part of this process's temporary file names, as a temporary made in `folder` shows it.
QString hostTagOfThisProcess(const QString& folder) {
    AtomicFile probe(folder + QStringLiteral("/probe"));
    if (!probe.open()) return {};
    const QStringList made = filesIn(folder).filter(QStringLiteral(".probe."));
    probe.cancel();
    return made.size() == 1 ? made.first().section(QLatin1Char('-'), -2, -2) : QString();
}

} // namespace

// Files created on several threads at once, as the extractor commits them: every one gets 0666
// less the umask, and the umask is the same afterwards.
TEST(AtomicFile, NewFilesOnManyThreadsTakeTheUmask) {
    for (const mode_t mask : {mode_t(022), mode_t(077)}) {
        SCOPED_TRACE(mask);
        QTemporaryDir dir;
        const mode_t before = ::umask(mask);
        constexpr int kThreads = 4, kFiles = 100;
        std::vector<std::thread> threads;
        std::atomic<int> failed{0};
        // Another part of the program watches the umask meanwhile: it never sees it change.
        std::atomic<bool> done{false};
        std::atomic<int> changed{0};
        std::thread watcher([&] {
            while (!done) {
                if (umaskSeenByTheKernel() != mask) ++changed;
            }
        });
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < kFiles; ++i) {
                    const QString path = dir.filePath(QStringLiteral("f%1-%2").arg(t).arg(i));
                    if (!writeFileAtomically(path, "x")) ++failed;
                    if (i % 3 == 0 && !writeFileAtomically(path, "again")) ++failed;   // a replaced one too
                }
            });
        }
        for (std::thread& t : threads) t.join();
        done = true;
        watcher.join();
        EXPECT_EQ(changed.load(), 0);
        const mode_t after = processUmask();
        ::umask(before);
        EXPECT_EQ(after, mask);
        EXPECT_EQ(failed.load(), 0);
        const QStringList names = filesIn(dir.path());
        EXPECT_EQ(names.size(), kThreads * kFiles);
        int wrong = 0;
        for (const QString& name : names)
            if (modeOf(dir.filePath(name)) != (0666u & ~unsigned(mask))) ++wrong;
        EXPECT_EQ(wrong, 0);
    }
}

// Past the file-size limit a write fails with EFBIG, like a full disk: the program goes on, the
// old file stays and no temporary file is left. Run in a child, which takes the limit.
TEST(AtomicFile, AFileSizeLimitFailsTheWriteWithoutASignal) {
    QTemporaryDir dir;
    const QString path = dir.filePath("f");
    ASSERT_TRUE(writeFileAtomically(path, "old"));
    const int code = TestSupport::childUnderFileSizeLimit(4096, [&] {
        AtomicFile file(path);
        if (!file.open()) return 11;
        file.device()->write(big(64 * 1024));
        if (file.commit()) return 12;
        if (file.errorNumber() != EFBIG) return 13;
        if (writeFileAtomically(path, big(8192))) return 14;
        if (!writeFileAtomically(path, "small")) return 15;   // under the limit it works
        return 0;
    });
    EXPECT_EQ(code, 0) << "a negative code is the signal that ended the child";
    EXPECT_EQ(bytesOf(path), QByteArray("small"));
    EXPECT_EQ(filesIn(dir.path()), QStringList{"f"});
}

// Temporary files carry their writer's pid; a write removes those of writers that no longer run
// and keeps those of live writers (another process, or this one), of other hosts and other files.
TEST(AtomicFile, TemporariesOfDeadWritersAreRemoved) {
    QTemporaryDir names;
    AtomicFile live(names.filePath("settings.ini"));
    ASSERT_TRUE(live.open());
    const QStringList made = filesIn(names.path());
    ASSERT_EQ(made.size(), 1);
    const QRegularExpression form(QStringLiteral(R"(^\.settings\.ini\.(\d+)-([0-9a-f]{8})-[A-Za-z0-9]{6}\.tmp$)"));
    const QRegularExpressionMatch m = form.match(made.first());
    ASSERT_TRUE(m.hasMatch()) << qPrintable(made.first());
    EXPECT_EQ(m.captured(1).toLongLong(), ::getpid());
    const QString host = m.captured(2);
    live.cancel();

    QTemporaryDir dir;
    const QString target = dir.filePath("settings.ini");
    ASSERT_TRUE(QFile(target).open(QIODevice::WriteOnly));
    const pid_t dead = deadPid();
    const pid_t running = ::fork();
    ASSERT_GE(running, 0);
    if (running == 0) {
        for (;;) ::pause();
    }
    const auto temp = [&](const QString& file, pid_t pid, const QString& tag, const char* rnd) {
        const QString name = QStringLiteral(".%1.%2-%3-%4.tmp").arg(file).arg(pid).arg(tag, QLatin1String(rnd));
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("half");
        return name;
    };
    const QString deadOne = temp("settings.ini", dead, host, "aB3dE9");
    const QString deadOther = temp("other.ini", dead, host, "Zz0000");
    const QString deadJournal = temp("db.mdb", dead, host, "Jj0000") + QStringLiteral("-journal");
    ASSERT_TRUE(QFile(dir.filePath(deadJournal)).open(QIODevice::WriteOnly));
    QStringList kept{
        temp("settings.ini", running, host, "liveOn"),
        temp("settings.ini", dead, host == "00000000" ? "11111111" : "00000000", "elsewh"),   // another host
        temp("settings.ini", dead, host, "short"),                                            // not our form
        QStringLiteral(".settings.ini.%1").arg(dead),
        QStringLiteral("settings.ini"),
    };
    ASSERT_TRUE(QFile(dir.filePath(kept[3])).open(QIODevice::WriteOnly));
    AtomicFile ours(target);   // a live writer of this process
    ASSERT_TRUE(ours.open());
    const QStringList oursToo = filesIn(dir.path());

    ASSERT_TRUE(writeFileAtomically(target, "new"));
    ::kill(running, SIGKILL);
    ::waitpid(running, nullptr, 0);

    const QStringList left = filesIn(dir.path());
    EXPECT_FALSE(left.contains(deadOne));
    EXPECT_FALSE(left.contains(deadOther));
    EXPECT_FALSE(left.contains(deadJournal));
    EXPECT_FALSE(left.contains(deadJournal.chopped(8)));
    for (const QString& k : kept) EXPECT_TRUE(left.contains(k)) << qPrintable(k);
    for (const QString& k : oursToo) {
        if (k != deadOne && k != deadOther && !deadJournal.startsWith(k)) {
            EXPECT_TRUE(left.contains(k)) << qPrintable(k);
        }
    }
    ours.device()->write("ours");
    EXPECT_TRUE(ours.commit());
    EXPECT_EQ(bytesOf(target), QByteArray("ours"));
}

// Writes into ever new folders remember only the latest few as looked through; a folder written
// long before is looked through again, and a dead writer's temporary file left there goes.
TEST(AtomicFile, FoldersLookedThroughStayFewAndDeadWritersAreStillFound) {
    QTemporaryDir dir;
    const QString first = dir.filePath("first");
    ASSERT_TRUE(QDir().mkpath(first));
    ASSERT_TRUE(writeFileAtomically(first + "/settings.ini", "1"));
    const QString left = QStringLiteral(".settings.ini.%1-").arg(deadPid()) + hostTagOfThisProcess(first) + "-aB3dE9.tmp";
    ASSERT_TRUE(QFile(first + '/' + left).open(QIODevice::WriteOnly));
    for (int i = 0; i < 2000; ++i) {
        const QString folder = dir.filePath(QStringLiteral("f%1").arg(i));
        ASSERT_TRUE(QDir().mkpath(folder));
        AtomicFile file(folder + "/x");
        ASSERT_TRUE(file.open());
        file.cancel();
    }
    EXPECT_LE(VBA::testing::foldersRemembered(), 300u);
    ASSERT_TRUE(writeFileAtomically(first + "/settings.ini", "2"));
    EXPECT_EQ(filesIn(first), QStringList{"settings.ini"});
}

// Read, change and replace under the lock on threads of one process lose no change; the lock
// file goes when the last holder lets go.
TEST(AtomicFile, ChangesUnderTheLockFollowEachOther) {
    QTemporaryDir dir;
    const QString path = dir.filePath("counter");
    ASSERT_TRUE(writeFileAtomically(path, "0"));
    constexpr int kThreads = 4, kRounds = 40;
    std::vector<std::thread> threads;
    std::atomic<int> failed{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                FileLock lock(path);
                if (!lock.locked()) { ++failed; continue; }
                const int n = bytesOf(path).toInt();
                if (!writeFileAtomically(path, QByteArray::number(n + 1))) ++failed;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(bytesOf(path), QByteArray::number(kThreads * kRounds));
    EXPECT_EQ(filesIn(dir.path()), QStringList{"counter"});

    FileLock missing(dir.filePath("no/such/file"));
    EXPECT_FALSE(missing.locked());
    EXPECT_EQ(missing.errorNumber(), ENOENT);
    EXPECT_TRUE(missing.errorString().contains("cannot lock")) << qPrintable(missing.errorString());
}

// A holder that was stopped (here a child that took the lock and stopped itself) keeps the
// lock: the next one waits only as long as it was told and says why it has no lock.
TEST(AtomicFile, TheLockIsWaitedForOnlyAsLongAsAsked) {
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        FileLock lock(path);
        ::raise(SIGSTOP);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, WUNTRACED), holder);
    ASSERT_TRUE(WIFSTOPPED(status));
    {
        FileLock late(path, 100);
        EXPECT_FALSE(late.locked());
        EXPECT_EQ(late.errorNumber(), ETIMEDOUT);
        EXPECT_TRUE(late.errorString().contains("another process has held it")) << qPrintable(late.errorString());
    }
    ::kill(holder, SIGKILL);
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    FileLock free(path, 100);   // the lock went with its holder
    EXPECT_TRUE(free.locked()) << qPrintable(free.errorString());
}
