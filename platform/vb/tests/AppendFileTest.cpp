#include "AppendFile.h"
#include "FileSizeLimit.h"
#include "FullDisk.h"
#include "TestSupport.h"
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <atomic>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace VBA;

namespace appendtest {

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A block that names its writer and number, long enough to need several pages.
QByteArray blockOf(int writer, int n) {
    const QByteArray head = QByteArray::number(writer) + ':' + QByteArray::number(n);
    return head + '|' + QByteArray(9000, char('a' + writer)) + '|' + head + "\r\n";
}

// Every block of the log, checked whole; the count per writer.
std::vector<int> blocksPerWriter(const QByteArray& log, int writers) {
    std::vector<int> count(writers, 0);
    for (const QByteArray& line : log.split('\n')) {
        if (line.isEmpty()) continue;
        const QList<QByteArray> parts = line.chopped(1).split('|');
        EXPECT_EQ(parts.size(), 3);
        if (parts.size() != 3) continue;
        EXPECT_EQ(parts[0], parts[2]);
        const int w = parts[0].split(':').value(0).toInt();
        EXPECT_EQ(parts[1], QByteArray(9000, char('a' + w)));
        if (w >= 0 && w < writers) ++count[w];
    }
    return count;
}

} // namespace appendtest



namespace appendtest {
constexpr int kProcesses = 3, kThreads = 2, kBlocks = 150;
} // namespace appendtest

// Three processes of two threads each append to one log at once: every block is kept whole.
TEST(AppendFile, ConcurrentProcessesAndThreadsKeepEveryBlockWhole) {
    QTemporaryDir dir;
    const QString log = dir.filePath("api.log");
    QList<QStringList> writers;
    for (int p = 0; p < appendtest::kProcesses; ++p)
        writers << QStringList{"VELTRIX_APPEND_LOG=" + log, QStringLiteral("VELTRIX_APPEND_WRITER=%1").arg(p)};
    EXPECT_EQ(TestSupport::runSelves("AppendFile.OneOfTheAppendingProcesses", writers),
              QList<int>(appendtest::kProcesses, 0));
    const std::vector<int> counts =
        appendtest::blocksPerWriter(appendtest::bytesOf(log), appendtest::kProcesses * appendtest::kThreads);
    for (int c : counts) EXPECT_EQ(c, appendtest::kBlocks);
}

// The process that ConcurrentProcessesAndThreadsKeepEveryBlockWhole starts three times.
VELTRIX_CHILD_TEST(AppendFile, OneOfTheAppendingProcesses) {
    const QString log = qEnvironmentVariable("VELTRIX_APPEND_LOG");
    const int p = qEnvironmentVariableIntValue("VELTRIX_APPEND_WRITER");
    std::vector<std::thread> ts;
    std::atomic<int> failed{0};
    for (int t = 0; t < appendtest::kThreads; ++t)
        ts.emplace_back([&, t] {
            for (int i = 0; i < appendtest::kBlocks; ++i)
                if (!appendBlock(log, appendtest::blockOf(p * appendtest::kThreads + t, i))) ++failed;
        });
    for (auto& t : ts) t.join();
    EXPECT_EQ(failed.load(), 0);
}

TEST(AppendFile, AFullDiskLeavesTheEarlierBlocksAndNoHalfBlock) {
    TestSupport::FullDisk disk(16 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << "needs a real full file system";
    const QString log = disk.filePath("api.log");
    ASSERT_TRUE(appendBlock(log, "first\r\n"));
    QString why;
    EXPECT_FALSE(appendBlock(log, QByteArray(64 * 1024, 'x'), &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_EQ(appendtest::bytesOf(log), QByteArray("first\r\n"));
    EXPECT_TRUE(appendBlock(log, "second\r\n"));
    EXPECT_EQ(appendtest::bytesOf(log), QByteArray("first\r\nsecond\r\n"));
}

// Past the file-size limit an append fails like one on a full disk: the program goes on and the
// log keeps its earlier blocks and no half block. Run in a child, which takes the limit.
TEST(AppendFile, AFileSizeLimitFailsTheAppendWithoutASignal) {
    QTemporaryDir dir;
    const QString log = dir.filePath("api.log");
    ASSERT_TRUE(appendBlock(log, "first\r\n"));
    const int code = TestSupport::childUnderFileSizeLimit(4096, [&] {
        if (appendBlock(log, QByteArray(64 * 1024, 'x'))) return 11;
        if (!appendBlock(log, "second\r\n")) return 12;   // under the limit it works
        return 0;
    });
    EXPECT_EQ(code, 0) << "a negative code is the signal that ended the child";
    EXPECT_EQ(appendtest::bytesOf(log), QByteArray("first\r\nsecond\r\n"));
}

// A writer killed in the middle of a block leaves the log ending inside a line: the next block
// that ends a line starts on a line of its own, with its own line end; a log that ends where a
// block ends, and blocks that end no line, are appended to as they are.
TEST(AppendFile, ABlockAfterATornOneStartsOnALineOfItsOwn) {
    const struct {
        const char* name;
        QByteArray before, block, after;
    } cases[] = {
        {"torn CR LF", "first\r\nsec", "third\r\n", "first\r\nsec\r\nthird\r\n"},
        {"torn LF", "first\nsec", "third\n", "first\nsec\nthird\n"},
        {"torn after CR", "first\r\nsecond\r", "third\r\n", "first\r\nsecond\r\r\nthird\r\n"},
        {"whole", "first\r\n", "third\r\n", "first\r\nthird\r\n"},
        {"empty", "", "third\r\n", "third\r\n"},
        {"no line end in the block", "first", "x", "firstx"},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString log = dir.filePath("api.log");
        QFile f(log);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.before);
        f.close();
        EXPECT_TRUE(appendBlock(log, c.block)) << c.name;
        EXPECT_EQ(appendtest::bytesOf(log), c.after) << c.name;
    }
}

TEST(AppendFile, RefusesWhatIsNotARegularFile) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(appendBlock(fifo, "x"));
    EXPECT_FALSE(appendBlock(dir.path(), "x"));
    EXPECT_FALSE(appendBlock(dir.filePath("missing/folder/log"), "x"));
}

TEST(AppendFile, CreatesTheLogWithTheUmask) {
    QTemporaryDir dir;
    const mode_t mask = ::umask(027);
    const bool ok = appendBlock(dir.filePath("new.log"), "x");
    ::umask(mask);
    ASSERT_TRUE(ok);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(dir.filePath("new.log")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}
