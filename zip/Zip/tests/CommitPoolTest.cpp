// Extracted files committed in batches: a batch whose files lie on two file systems makes both
// durable before its renames, each file system once.
#include "CommitPool.h"
#include "ZipFixture.h"

#include <QFile>
#include <QScopeGuard>
#include <QSet>
#include <sys/stat.h>

using namespace ZipTest;

namespace {

dev_t deviceOf(const QString& path) {
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_dev : dev_t(-1);
}

void addFile(ZipSupport::CommitPool& pool, const QString& path, const QByteArray& bytes) {
    auto file = std::make_unique<VBA::AtomicFile>(path);
    ASSERT_TRUE(file->open()) << file->errorString().toStdString();
    file->device()->write(bytes);
    pool.add(std::move(file), 1700000000, path);
}

} // namespace

TEST(CommitPool, ABatchSyncsEachOfItsFileSystemsOnce) {
    Folder disk;
    QTemporaryDir memory(QStringLiteral("/dev/shm/veltrix-pool-XXXXXX"));
    if (!memory.isValid() || deviceOf(memory.path()) == deviceOf(disk.path()))
        GTEST_SKIP() << "needs a second file system at /dev/shm";
    QList<dev_t> synced;
    ZipSupport::testing::onFileSystemSync([&](const QString& folder) { synced << deviceOf(folder); });
    const auto stop = qScopeGuard([] { ZipSupport::testing::onFileSystemSync({}); });
    disk.write("sub/.keep", "");
    {
        ZipSupport::CommitPool pool;
        addFile(pool, disk("a.txt"), "a");
        addFile(pool, memory.path() + "/b.txt", "b");
        addFile(pool, disk("sub/c.txt"), "c");
        EXPECT_TRUE(pool.finish().isEmpty());
    }
    EXPECT_EQ(QSet<dev_t>(synced.begin(), synced.end()), (QSet<dev_t>{deviceOf(disk.path()), deviceOf(memory.path())}));
    EXPECT_EQ(synced.size(), 2);
    EXPECT_EQ(disk.read("a.txt"), QByteArray("a"));
    EXPECT_EQ(disk.read("sub/c.txt"), QByteArray("c"));
    EXPECT_EQ(fileBytes(memory.path() + "/b.txt"), QByteArray("b"));
}
