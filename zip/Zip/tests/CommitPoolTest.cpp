// Extracted files committed in batches: nothing shows under a target's name (nor any temporary
// name) until the file is complete; the pool syncs its own files and the folders that took
// names, nothing else; a file replaced keeps its mode, a link at the target is replaced.
#include "CommitPool.h"
#include "ZipFixture.h"

#include <QFile>
#include <QScopeGuard>
#include <sys/stat.h>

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
