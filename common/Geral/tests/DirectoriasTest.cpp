/*
 * Checks cl_Directorias on real folders: creating a path level by level, deleting a tree, telling
 * a folder from a file, and asking the user for one. The file tests work in a temporary directory
 * of their own that disappears with the test, and look at the disk as well as at the returned
 * value. The choice of a folder runs against a scripted service, so no dialog opens.
 */
#include "cl_Directorias.h"
#include "ScriptedServices.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using vex_geral::cl_Directorias;

namespace {

// A failed ASSERT leaves only this helper, not the calling test. The file is closed when f goes
// out of scope.
void touch(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

TEST(Directorias, CriarCreatesEveryMissingLevel) {
    QTemporaryDir tmp;
    cl_Directorias d;
    const QString path = tmp.path() + "/a/b/c";
    EXPECT_TRUE(d.Criar(path));
    EXPECT_TRUE(QFileInfo(path).isDir());
    // Everything there already: True, nothing changes.
    EXPECT_TRUE(d.Criar(path));
    // Closing separator, and "\" separators from stored data.
    EXPECT_TRUE(d.Criar(tmp.path() + "/x/y/"));
    EXPECT_TRUE(QFileInfo(tmp.path() + "/x/y").isDir());
    EXPECT_TRUE(d.Criar(tmp.path() + "\\temporario\\logo"));
    EXPECT_TRUE(QFileInfo(tmp.path() + "/temporario/logo").isDir());
}

TEST(Directorias, CriarEdgeCases) {
    QTemporaryDir tmp;
    cl_Directorias d;
    EXPECT_FALSE(d.Criar(QString()));
    // A name without a separator gives True although nothing is created, so True alone does not
    // prove that the folder exists.
    EXPECT_TRUE(d.Criar("nobackslash"));
    EXPECT_FALSE(QFileInfo::exists("nobackslash"));
    // Network paths are refused in both spellings of the separator.
    EXPECT_FALSE(d.Criar("\\\\server\\share\\dir"));
    EXPECT_FALSE(d.Criar("//server/share/dir"));
    // A level that cannot be created: False, the levels before it stay.
    touch(tmp.path() + "/file");
    EXPECT_FALSE(d.Criar(tmp.path() + "/file/z"));
    // 300 characters are more than common file systems allow in one name (255), so the third level
    // fails after keep1 and keep2 were made.
    EXPECT_FALSE(d.Criar(tmp.path() + "/keep1/keep2/" + QString(300, 'x') + "/z"));
    EXPECT_TRUE(QFileInfo(tmp.path() + "/keep1/keep2").isDir());
    // The first level of a relative path is never created.
    EXPECT_FALSE(d.Criar("missing-first-level-xyz/sub"));
    EXPECT_FALSE(QFileInfo::exists("missing-first-level-xyz"));
}

TEST(Directorias, ApagarAndExiste) {
    QTemporaryDir tmp;
    cl_Directorias d;
    const QString root = tmp.path() + "/tree";
    ASSERT_TRUE(d.Criar(root + "/sub/deeper"));
    touch(root + "/sub/deeper/f.txt");
    touch(root + "/.hidden");
    touch(root + "/ro.txt");
    // Without write permission the file counts as read-only, which decides between the two Apagar
    // calls below.
    QFile::setPermissions(root + "/ro.txt", QFile::ReadOwner);
    // A link out of the tree: removed, its target untouched.
    QDir(tmp.path()).mkdir("outside");
    touch(tmp.path() + "/outside/keep.txt");
    QFile::link(tmp.path() + "/outside", root + "/sub/link");

    EXPECT_TRUE(d.ExisteDirectoria(root));
    EXPECT_TRUE(d.ExisteDirectoria(tmp.path() + "\\tree\\sub"));
    EXPECT_FALSE(d.ExisteDirectoria(root + "/ro.txt"));
    EXPECT_FALSE(d.ExisteDirectoria(root + "/none"));
    EXPECT_FALSE(d.ExisteDirectoria(QString()));

    EXPECT_FALSE(d.Apagar(root));            // the read-only file stops it
    EXPECT_TRUE(QFileInfo::exists(root + "/ro.txt"));
    // With True as second argument read-only files go too, along with the hidden file and the
    // link.
    EXPECT_TRUE(d.Apagar(root, true));
    EXPECT_FALSE(d.ExisteDirectoria(root));
    EXPECT_TRUE(QFileInfo::exists(tmp.path() + "/outside/keep.txt"));
    EXPECT_FALSE(d.Apagar(root));            // missing
}

TEST(Directorias, EscolherDirectoriaGoesThroughTheFolderService) {
    Ui::ScriptedServices services;
    cl_Directorias d;
    // One answer for two calls: the second finds none left, which the service treats as a cancel,
    // and the result is an empty string.
    services.folders->answers.push_back(QStringLiteral("/home/u/escolhida"));
    EXPECT_EQ(d.EscolherDirectoria(0), QStringLiteral("/home/u/escolhida"));
    EXPECT_EQ(d.EscolherDirectoria(0), QString());   // cancelled
    ASSERT_EQ(services.folders->asked.size(), 2);
    EXPECT_EQ(services.folders->asked.first(), QStringLiteral("Selecção de directoria"));
}

} // namespace
