// Hostile archives made here with python3's zipfile, each extracted with and without folder
// names: nothing lands outside the extraction folder, no link is created or followed, and the
// run ends with the unzip tool's warning code where names had to be amended or entries skipped.
#include "TestSupport.h"
#include "ZipFixture.h"
#include "cUnzip.h"
#include "cl_zip.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <thread>

using namespace ZipTest;
using vex_zip::cUnzip;

namespace {

// Entries written as python literals: (name, content, unix mode or 0). Mode 0o120777 is a link.
QString makeArchive(const Folder& where, const QString& entries) {
    const QString script = "import sys, zipfile\n"
                           "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                           "    for name, data, mode in " + entries + ":\n"
                           "        i = zipfile.ZipInfo(name)\n"
                           "        if mode: i.external_attr = mode << 16; i.create_system = 3\n"
                           "        z.writestr(i, data)\n";
    const QString path = where("hostile.zip");
    EXPECT_EQ(python(script, {path}).exitCode, 0) << entries.toStdString();
    return path;
}

} // namespace

TEST(HostileArchive, NothingLandsOutsideTheFolder) {
    const struct Case {
        const char* what;
        QString entries;
        QStringList withFolders;   // the extraction folder's tree afterwards
        int withFoldersResult;
        QStringList flat;
        int flatResult;
    } cases[] = {
        {"parent", "[('../x', 'evil', 0)]", {"x"}, 1, {"x"}, 0},
        {"parent inside", "[('a/../../x', 'evil', 0)]", {"a/", "a/x"}, 1, {"x"}, 0},
        {"backslash parent", "[('..\\\\x', 'evil', 0)]", {"x"}, 1, {"x"}, 0},
        {"absolute", "[('/abs/x', 'evil', 0)]", {"abs/", "abs/x"}, 1, {"x"}, 0},
        {"drive", "[('C:\\\\x', 'evil', 0)]", {"x"}, 1, {"x"}, 0},
        {"only dots", "[('..', 'evil', 0), ('a/..', 'evil', 0)]", {"a"}, 1, {}, 1},
        {"link then through it", "[('ln', '/tmp', 0o120777), ('ln/escaped', 'evil', 0)]", {"ln"}, 1, {"escaped", "ln"}, 0},
        // One name twice: both taken in order, the second replacing the first when overwriting.
        {"one name twice", "[('ln2', '../outside.txt', 0o120777), ('ln2', 'evil', 0)]", {"ln2"}, 0, {"ln2"}, 0},
    };
    for (const Case& c : cases) {
        for (bool folders : {true, false}) {
            Folder root;   // the folder around the extraction folder
            root.write("outside.txt", "untouched");
            Folder gen;
            const QString archive = makeArchive(gen, c.entries);
            const QString dest = root("dest");
            cUnzip u;
            u.setZipFile(archive);
            u.setUnzipFolder(dest);
            u.setUseFolderNames(folders);
            u.setOverwriteExisting(true);
            u.Unzip();
            const QString what = QString("%1 %2").arg(c.what, folders ? "with folders" : "flat");
            EXPECT_EQ(u.lastResult(), folders ? c.withFoldersResult : c.flatResult) << what.toStdString();
            QStringList inside;
            for (const QString& t : root.tree()) {
                if (t.startsWith("dest/") && t != "dest/") inside << t.mid(5);
                else EXPECT_TRUE(t == "dest/" || t == "outside.txt") << what.toStdString() << " " << t.toStdString();
            }
            EXPECT_EQ(inside, folders ? c.withFolders : c.flat) << what.toStdString();
            EXPECT_EQ(root.read("outside.txt"), QByteArray("untouched")) << what.toStdString();
            EXPECT_FALSE(QFileInfo::exists("/tmp/escaped")) << what.toStdString();
            for (const QString& t : inside) EXPECT_FALSE(t.endsWith('@')) << what.toStdString() << " " << t.toStdString();
        }
    }
    // Entries stored as links become plain files holding the link text.
    Folder gen, dest;
    cUnzip u;
    u.setZipFile(makeArchive(gen, "[('ln', '/etc/passwd', 0o120777)]"));
    u.setUnzipFolder(dest.path());
    EXPECT_TRUE(u.Unzip());
    EXPECT_FALSE(QFileInfo(dest("ln")).isSymLink());
    EXPECT_EQ(dest.read("ln"), QByteArray("/etc/passwd"));
}

TEST(HostileArchive, LinksPlantedInTheDestinationAreNeverFollowed) {
    for (bool overwrite : {false, true}) {
        Folder root;
        root.write("outside/target.txt", "untouched");
        const QString dest = root("dest");
        QDir().mkpath(dest);
        // A link at a target name, and a folder link on an entry's way.
        ASSERT_TRUE(QFile::link(root("outside/target.txt"), dest + "/file.txt"));
        ASSERT_TRUE(QFile::link(root("outside"), dest + "/dir"));
        Folder gen;
        const QString archive = makeArchive(gen, "[('file.txt', 'evil', 0), ('dir/target.txt', 'evil', 0), ('dir/new.txt', 'evil', 0)]");
        cUnzip u;
        u.setZipFile(archive);
        u.setUnzipFolder(dest);
        u.setUseFolderNames(true);
        u.setOverwriteExisting(overwrite);
        u.Unzip();
        EXPECT_EQ(u.lastResult(), 1) << overwrite;
        EXPECT_EQ(root.read("outside/target.txt"), QByteArray("untouched")) << overwrite;
        EXPECT_FALSE(root.exists("outside/new.txt")) << overwrite;
        // Overwriting replaces the link itself by a plain file; otherwise the link is kept.
        EXPECT_EQ(QFileInfo(dest + "/file.txt").isSymLink(), !overwrite);
        if (overwrite) {
            EXPECT_EQ(root.read("dest/file.txt"), QByteArray("evil"));
        }
    }

    // The same through cl_zip, flat: the planted link is kept, nothing outside changes.
    Folder root;
    root.write("outside/target.txt", "untouched");
    QDir().mkpath(root("dest"));
    ASSERT_TRUE(QFile::link(root("outside/target.txt"), root("dest/file.txt")));
    Folder gen;
    QString archive = makeArchive(gen, "[('sub/file.txt', 'evil', 0)]");
    QString destino = root("dest");
    vex_zip::cl_zip z;
    z.DescompactarZip(archive, destino);
    EXPECT_EQ(root.read("outside/target.txt"), QByteArray("untouched"));
    EXPECT_TRUE(QFileInfo(root("dest/file.txt")).isSymLink());
}

TEST(HostileArchive, OneTargetTwiceEndsAsTakenInOrder) {
    for (bool overwrite : {false, true}) {
        Folder gen, dest;
        cUnzip u;
        u.setZipFile(makeArchive(gen, "[('x/f.txt', 'primeiro', 0), ('y/f.txt', 'segundo', 0)]"));
        u.setUnzipFolder(dest.path());
        u.setOverwriteExisting(overwrite);
        EXPECT_TRUE(u.Unzip());
        EXPECT_EQ(dest.read("f.txt"), overwrite ? QByteArray("segundo") : QByteArray("primeiro"));
    }
}

namespace {

// The most bytes the files below `folder` (temporary ones included) held at once while `work`
// ran, sampled as often as the disk allows.
qint64 peakBytesWhile(const QString& folder, const std::function<void()>& work) {
    std::atomic<bool> done{false};
    std::atomic<qint64> peak{0};
    std::thread watcher([&] {
        while (!done) {
            qint64 total = 0;
            QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
            while (it.hasNext()) total += it.nextFileInfo().size();
            peak = std::max(peak.load(), total);
        }
    });
    work();
    done = true;
    watcher.join();
    return peak;
}

} // namespace

// An entry that declares 1,000 bytes over a deflated stream of 200 MB of zeros, its CRC that of
// the whole stream: nothing past the declared size is ever written, the entry fails as a bad
// one, the others are extracted.
TEST(HostileArchive, LyingSizeNeverWritesMoreThanDeclared) {
    Folder gen;
    const QString archive = gen("lying.zip");
    const QString script = "import sys, zipfile, struct\n"
                           "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                           "    z.writestr('antes.txt', 'antes')\n"
                           "    with z.open('zeros.bin', 'w', force_zip64=False) as f:\n"
                           "        block = bytes(1 << 20)\n"
                           "        for i in range(200): f.write(block)\n"
                           "    z.writestr('depois.txt', 'depois')\n"
                           "b = bytearray(open(sys.argv[1], 'rb').read())\n"
                           "local = b.find(b'zeros.bin') - 30\n"
                           "struct.pack_into('<I', b, local + 22, 1000)\n"
                           "c = b.rfind(b'zeros.bin') - 46\n"
                           "assert b[local:local + 4] == b'PK\\x03\\x04' and b[c:c + 4] == b'PK\\x01\\x02'\n"
                           "struct.pack_into('<I', b, c + 24, 1000)\n"
                           "open(sys.argv[1], 'wb').write(b)\n";
    ASSERT_EQ(python(script, {archive}).exitCode, 0);
    for (bool test : {false, true}) {
        Folder dest;
        cUnzip u;
        u.setZipFile(archive);
        u.setUnzipFolder(dest.path());
        u.setTestZip(test);
        const qint64 peak = peakBytesWhile(dest.path(), [&] { EXPECT_FALSE(u.Unzip()) << test; });
        EXPECT_EQ(u.lastResult(), 2) << test;
        EXPECT_LE(peak, 1000 + 11) << test;   // the declared size and the two small files
        EXPECT_EQ(dest.tree(), test ? QStringList() : QStringList({"antes.txt", "depois.txt"})) << test;
    }
}
