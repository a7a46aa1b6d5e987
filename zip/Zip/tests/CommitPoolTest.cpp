// Extracted files committed in batches: nothing shows under a target's name (nor any temporary
// name) until the file is complete; the pool syncs its own files and the folders that took
// names, nothing else; a file replaced keeps its mode, a link at the target is replaced.
#include "CommitPool.h"
#include "ZipFixture.h"

#include <QFile>
#include <QScopeGuard>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <thread>

using namespace ZipTest;

namespace {

void addFile(ZipSupport::CommitPool& pool, const QString& path, const QByteArray& bytes) {
    auto file = std::make_unique<ZipSupport::ExtractedFile>(path);
    ASSERT_TRUE(file->open()) << file->errorString().toStdString();
    ASSERT_TRUE(file->write(bytes.constData(), bytes.size()));
    pool.add(std::move(file), 1700000000, path);
}

struct stat statOf(const QString& path) {
    struct stat st = {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

} // namespace

TEST(CommitPool, SyncsItsOwnFilesAndShowsNothingBeforeTheCommit) {
    Folder disk;
    disk.write("sub/.keep", "");
    disk.write("alheio.txt", "a file of another program");
    disk.write("antigo.txt", "old");
    QFile::setPermissions(disk("antigo.txt"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    disk.write("alvo.txt", "where the link points");
    ASSERT_TRUE(QFile::link(disk("alvo.txt"), disk("ligacao.txt")));
    QStringList synced;
    ZipSupport::testing::onSync([&](const QString& path) { synced << path; });
    const auto stop = qScopeGuard([] { ZipSupport::testing::onSync({}); });
    const QStringList before = disk.tree();
    {
        ZipSupport::CommitPool pool;
        addFile(pool, disk("a.txt"), "a");
        addFile(pool, disk("sub/c.txt"), "c");
        addFile(pool, disk("antigo.txt"), "new");
        addFile(pool, disk("ligacao.txt"), "replaces the link");
        EXPECT_EQ(disk.tree(), before);   // no name, not even a temporary one, yet
        EXPECT_TRUE(pool.finish().isEmpty());
    }
    synced.sort();
    EXPECT_EQ(synced, QStringList({disk.path(), disk("a.txt"), disk("antigo.txt"), disk("ligacao.txt"), disk("sub"),
                                   disk("sub/c.txt")}));
    EXPECT_EQ(disk.tree(), QStringList({"a.txt", "alheio.txt", "alvo.txt", "antigo.txt", "ligacao.txt", "sub/",
                                        "sub/.keep", "sub/c.txt"}));
    EXPECT_EQ(disk.read("a.txt"), QByteArray("a"));
    EXPECT_EQ(disk.read("sub/c.txt"), QByteArray("c"));
    EXPECT_EQ(disk.read("antigo.txt"), QByteArray("new"));
    EXPECT_EQ(statOf(disk("antigo.txt")).st_mode & 0777, 0600u);
    EXPECT_EQ(disk.read("ligacao.txt"), QByteArray("replaces the link"));
    EXPECT_EQ(disk.read("alvo.txt"), QByteArray("where the link points"));
    EXPECT_EQ(statOf(disk("a.txt")).st_mtime, 1700000000);
    EXPECT_EQ(statOf(disk("ligacao.txt")).st_mtime, 1700000000);
}

// A file that fails is dropped whole: no name, no temporary file.
TEST(CommitPool, AFileNotCommittedLeavesNothing) {
    Folder disk;
    {
        ZipSupport::ExtractedFile file(disk("x.txt"));
        ASSERT_TRUE(file.open());
        ASSERT_TRUE(file.write("partial", 7));
    }
    EXPECT_EQ(disk.tree(), QStringList());
}

// The writing thread hands its files over: they are synced and named on the pool's own thread
// while the next ones are written; finish() returns once every one is named.
TEST(CommitPool, FilesAreSyncedOffTheWritingThread) {
    Folder disk;
    std::mutex mutex;
    std::set<std::thread::id> syncing;
    ZipSupport::testing::onSync([&](const QString& path) {
        std::lock_guard lock(mutex);
        if (path != disk.path()) syncing.insert(std::this_thread::get_id());
    });
    const auto stop = qScopeGuard([] { ZipSupport::testing::onSync({}); });
    QStringList expected;
    {
        ZipSupport::CommitPool pool;
        for (int i = 0; i < 200; ++i) {
            expected << QStringLiteral("f%1.txt").arg(i, 3, 10, QLatin1Char('0'));
            addFile(pool, disk(expected.last()), QByteArray::number(i));
        }
        EXPECT_TRUE(pool.finish().isEmpty());
        EXPECT_EQ(disk.tree(), expected);
    }
    EXPECT_EQ(disk.read("f123.txt"), QByteArray("123"));
    EXPECT_FALSE(syncing.empty());
    EXPECT_EQ(syncing.count(std::this_thread::get_id()), 0u);
}
