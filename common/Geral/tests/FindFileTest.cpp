/*
 * Checks the file search in two parts: matching one name against a Windows file pattern, and
 * walking a folder tree with cFindFile. A search needs a path and a pattern; FindAll then signals
 * the begin, each file found and the end with the count, and hands back an array whose element 0
 * is an empty string. Handlers run during the walk and can stop it through the cancel flag, by
 * starting a second search or by throwing. Most walks use the tree built by the FindFileTree
 * fixture.
 */
#include "cFindFile.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using vex_geral::cFindFile;
using vex_geral::MatchesFileSpec;

namespace {

struct Wild { const char* name; const char* pattern; bool match; };

// The DOS rules differ from plain wildcards: "*.*" also takes names without a dot, "*." takes only
// those, and "?" may match nothing at the end of a name or before its dot, so "a" fits "a?" and
// "a.txt" fits "a?.txt". Case is ignored for accented letters too.
TEST(FindFile, WindowsWildcards) {
    const Wild cases[] = {
        {"a.txt", "*.txt", true},       {"A.TXT", "*.txt", true},      {"a.b.txt", "*.txt", true},
        {"a.txt.bak", "*.txt", false},  {"a.tx", "*.txt", false},      {"a", "*.txt", false},
        {"readme", "*.*", true},        {"a.b.c", "*.*", true},        {".", "*.*", true},
        {"readme", "*", true},          {"..", "*", true},             {"readme", "read*.*", true},
        {"readme", "*.", true},         {"a.txt", "*.", false},        {"NEXT.WIN", "next.win", true},
        {"next.wi", "next.win", false}, {"next.win.old", "next.win", false},
        {"ab", "a?", true},             {"a", "a?", true},             {"abc", "a?", false},
        {"a.txt", "a?.txt", true},      {"ab.txt", "a?.txt", true},    {"abc.txt", "a?.txt", false},
        {"x.txt", "?.txt", true},       {"xy.txt", "?.txt", false},    {"abc", "a*c", true},
        {"abd", "a*c", false},          {"Ligação.ini", "LIGAÇÃO.*", true}, {"a.txt", "a.t?t", true},
        {"ab", "a.*", false},           {"a", "a.*", true},
    };
    for (const Wild& w : cases)
        EXPECT_EQ(MatchesFileSpec(QString::fromUtf8(w.name), QString::fromUtf8(w.pattern)), w.match)
            << w.name << " ~ " << w.pattern;
}

class FindFileTree : public ::testing::Test {
protected:
    void SetUp() override {
        // The closing "/" matters, since cFindFile takes the path as a plain prefix of the names
        // it looks for.
        root = tmp.path() + "/";
        QDir d(tmp.path());
        for (const char* sub : {"sub1/deep", "sub2", ".dot"}) ASSERT_TRUE(d.mkpath(sub));
        // Six of these count for "*.txt": a.txt, B.TXT, subnote.txt, d.txt, e.txt and f.TxT.
        // c.txt.bak does not match, and g.txt lies in a dot folder that is not entered.
        for (const char* f : {"a.txt", "B.TXT", "readme", "c.txt.bak", "subnote.txt", "sub1/d.txt",
                              "sub1/deep/e.txt", "sub2/f.TxT", ".dot/g.txt"}) {
            QFile file(root + f);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        // A link back to the top: a loop if it were followed.
        ASSERT_TRUE(QFile::link(tmp.path(), root + "sub1/loop"));
    }

    // Element 0 is kept, so the expected lists start with "".
    QStringList paths(const VBA::Variant& v) {
        QStringList out;
        for (const VBA::Variant& e : v.array()) out << VBA::CStr(e);
        return out;
    }

    QTemporaryDir tmp;
    QString root;
};

TEST_F(FindFileTree, ReportsFilesFolderByFolderWithEventsInOrder) {
    cFindFile f;
    QStringList log;
    // The "+" or "-" in the log records what Searching() says at that moment.
    QObject::connect(&f, &cFindFile::BeginFindFiles, [&] { log << "begin" + QString(f.Searching() ? "+" : "-"); });
    // Both arguments are references, so a handler can write back to the running search. This works
    // because the slot runs directly inside the emit.
    QObject::connect(&f, &cFindFile::FoundFile, [&](QString& name, bool& cancel) {
        EXPECT_FALSE(cancel);
        EXPECT_TRUE(f.Searching());
        log << "found " + name.mid(root.size());
    });
    QObject::connect(&f, &cFindFile::EndFindFiles, [&](int& n) {
        log << "end " + QString::number(n) + (f.Searching() ? "+" : "-");
    });
    f.setPath(root);
    f.setFileSpec("*.txt");
    VBA::Variant list;
    ASSERT_TRUE(f.FindAll(list));
    // Searching() is still true in the end signal, logged as "end 6+" or "end 6-": the expected
    // "-" shows that it is cleared before that signal.
    EXPECT_FALSE(f.Searching());
    // Matches of a folder come before those of its subfolders, sorted without regard to case:
    // subnote.txt therefore precedes sub1/d.txt.
    const QStringList expected = {"", root + "a.txt", root + "B.TXT", root + "subnote.txt", root + "sub1/d.txt",
                                  root + "sub1/deep/e.txt", root + "sub2/f.TxT"};
    EXPECT_EQ(paths(list), expected);
    EXPECT_EQ(log, QStringList({"begin+", "found a.txt", "found B.TXT", "found subnote.txt", "found sub1/d.txt",
                                "found sub1/deep/e.txt", "found sub2/f.TxT", "end 6-"}));

    // Used again, with a name: only that name, in any case.
    f.setFileSpec("E.TXT");
    // The same Variant is passed again; its old contents are replaced, not added to.
    ASSERT_TRUE(f.FindAll(list));
    EXPECT_EQ(paths(list), QStringList({"", root + "sub1/deep/e.txt"}));
}

TEST_F(FindFileTree, StarDotStarReportsEveryEntryAndNeverEntersLinksOrDotFolders) {
    cFindFile f;
    f.setPath(root);
    f.setFileSpec("*.*");
    VBA::Variant list;
    ASSERT_TRUE(f.FindAll(list));
    const QStringList got = paths(list);
    // Folders, links and the "." and ".." entries are reported like files when the pattern fits
    // them. Being reported does not mean being entered, as the loop below checks.
    for (const QString& p : {root + "readme", root + "sub1", root + "sub1/.", root + "sub1/..", root + "sub1/loop",
                             root + ".dot", root + "sub1/deep/e.txt"})
        EXPECT_TRUE(got.contains(p)) << p.toStdString();
    for (const QString& p : got) {
        EXPECT_FALSE(p.contains("/loop/")) << p.toStdString();
        EXPECT_FALSE(p.contains(".dot/")) << p.toStdString();
    }
}

TEST_F(FindFileTree, CancelInTheMiddle) {
    cFindFile f;
    int ends = -1, seen = 0;
    // The file on which cancel is set still counts and stays in the list, so three are reported,
    // not two.
    QObject::connect(&f, &cFindFile::FoundFile, [&](QString&, bool& cancel) { if (++seen == 3) cancel = true; });
    QObject::connect(&f, &cFindFile::EndFindFiles, [&](int& n) { ends = n; });
    f.setPath(root);
    f.setFileSpec("*.txt");
    VBA::Variant list;
    // A cancelled search is still a completed call: FindAll gives True with what it has found so
    // far.
    ASSERT_TRUE(f.FindAll(list));
    EXPECT_EQ(seen, 3);
    EXPECT_EQ(ends, 3);
    EXPECT_EQ(paths(list), QStringList({"", root + "a.txt", root + "B.TXT", root + "subnote.txt"}));
}

TEST_F(FindFileTree, SecondFindAllFromAMessageStopsTheRunningSearch) {
    cFindFile f;
    int seen = 0, ends = -1;
    bool nestedResult = true;
    VBA::Variant nested = VBA::Variant(QStringLiteral("untouched"));
    QObject::connect(&f, &cFindFile::FoundFile, [&](QString&, bool&) {
        // The timer fires only if the search handles pending events between files. The nested call
        // then gives False, leaves its own Variant alone and makes the running search stop after
        // the first file.
        if (++seen == 1) QTimer::singleShot(0, [&] { nestedResult = f.FindAll(nested); });
    });
    QObject::connect(&f, &cFindFile::EndFindFiles, [&](int& n) { ends = n; });
    f.setPath(root);
    f.setFileSpec("*.txt");
    VBA::Variant list;
    ASSERT_TRUE(f.FindAll(list));
    EXPECT_FALSE(nestedResult);
    EXPECT_EQ(VBA::CStr(nested), QStringLiteral("untouched"));
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(paths(list), QStringList({"", root + "a.txt"}));
}

TEST_F(FindFileTree, SecondFindAllFromTheHandlerStopsTheRunningSearch) {
    cFindFile f;
    int seen = 0;
    QObject::connect(&f, &cFindFile::FoundFile, [&](QString&, bool&) {
        ++seen;
        VBA::Variant other;
        // The same stop without the event loop: the inner call returns False at once instead of
        // starting a search inside the search.
        EXPECT_FALSE(f.FindAll(other));
        EXPECT_TRUE(other.isEmpty());
    });
    f.setPath(root);
    f.setFileSpec("*.txt");
    VBA::Variant list;
    ASSERT_TRUE(f.FindAll(list));
    EXPECT_EQ(seen, 1);
    // The empty element 0 and the one file found before the stop.
    EXPECT_EQ(paths(list).size(), 2);
}

TEST_F(FindFileTree, AFailingHandlerEndsTheWalk) {
    cFindFile f;
    int ends = -1;
    // The exception does not get out of FindAll. The walk ends, the file being reported still
    // counts, and the end signal comes as usual.
    QObject::connect(&f, &cFindFile::FoundFile, [&](QString&, bool&) { throw std::runtime_error("boom"); });
    QObject::connect(&f, &cFindFile::EndFindFiles, [&](int& n) { ends = n; });
    f.setPath(root);
    f.setFileSpec("*.txt");
    VBA::Variant list;
    ASSERT_TRUE(f.FindAll(list));
    EXPECT_EQ(ends, 1);
}

TEST_F(FindFileTree, RefusedSearches) {
    cFindFile f;
    int events = 0;
    QObject::connect(&f, &cFindFile::BeginFindFiles, [&] { ++events; });
    QObject::connect(&f, &cFindFile::EndFindFiles, [&](int&) { ++events; });
    VBA::Variant list = VBA::Variant(QStringLiteral("before"));
    // Neither path nor pattern is set here; the next two calls lack one each. A refused search
    // sends no signal and leaves the caller's Variant as it was.
    EXPECT_FALSE(f.FindAll(list));
    f.setPath(root);
    EXPECT_FALSE(f.FindAll(list));
    f.setPath(QString());
    f.setFileSpec("*.txt");
    EXPECT_FALSE(f.FindAll(list));
    EXPECT_EQ(events, 0);
    EXPECT_EQ(VBA::CStr(list), QStringLiteral("before"));
}

TEST_F(FindFileTree, PathWithoutClosingSeparatorIsAPlainPrefix) {
    cFindFile f;
    f.setPath(root + "sub");
    f.setFileSpec("*.txt");
    VBA::Variant list;
    ASSERT_TRUE(f.FindAll(list));
    // "sub*.txt" in the folder above: subnote.txt, reported after the prefix as given.
    EXPECT_EQ(paths(list), QStringList({"", root + "sub" + "subnote.txt"}));
}

TEST(FindFile, BackslashesAndMissingFolders) {
    QTemporaryDir tmp;
    QDir(tmp.path()).mkpath("x/y");
    QFile file(tmp.path() + "/x/y/next.win");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    cFindFile f;
    // Backslashes are accepted in the path, while the reported name comes back with "/".
    f.setPath(tmp.path() + "\\x\\");
    f.setFileSpec("next.win");
    VBA::Variant list;
    ASSERT_TRUE(f.FindAll(list));
    ASSERT_EQ(list.array().size(), 2);
    EXPECT_EQ(VBA::CStr(list.array().at(1)), tmp.path() + "/x/y/next.win");

    // A folder that does not exist is no refusal: the result is True and the array holds only
    // element 0.
    f.setPath(tmp.path() + "/none/");
    ASSERT_TRUE(f.FindAll(list));
    EXPECT_EQ(list.array().size(), 1);
}

TEST(FindFile, KernelFileSystemsAreNotSearched) {
    cFindFile f;
    VBA::Variant list;
    // "*" would match any entry, so a size of 1 shows that these trees were not read at all.
    for (const char* where : {"/proc/", "/sys/", "/dev/"}) {
        f.setPath(QString::fromLatin1(where));
        f.setFileSpec("*");
        ASSERT_TRUE(f.FindAll(list));
        EXPECT_EQ(list.array().size(), 1) << where;
    }
}

} // namespace
