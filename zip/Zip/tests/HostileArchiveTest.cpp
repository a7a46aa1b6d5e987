// Hostile archives made here with python3's zipfile, each extracted with and without folder
// names: nothing lands outside the extraction folder, no link is created or followed, and the
// run ends with the unzip tool's warning code where names had to be amended or entries skipped.
#include "TestSupport.h"
#include "ZipFixture.h"
#include "cUnzip.h"
#include "cl_zip.h"

#include <QFile>
#include <QFileInfo>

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
        {"one name twice: refused", "[('ln2', '../outside.txt', 0o120777), ('ln2', 'evil', 0)]", {}, 9, {}, 9},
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
