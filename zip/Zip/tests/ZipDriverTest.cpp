// The zip driver: options read back as stored and mean what they mean to the zip tool (checked
// with zipinfo and python3's zipfile), the callbacks' rules (password asked twice, blank answers,
// cancels leaving the old archive), and the 1022-name limit.
#include "TestSupport.h"
#include "Text1252.h"
#include "ZipFixture.h"
#include "cUnzip.h"
#include "cZip.h"

#include <QDir>
#include <QFileInfo>
#include <sys/stat.h>
#include <utime.h>

using namespace ZipTest;
using vex_zip::cUnzip;
using vex_zip::cZip;

namespace {

// A small tree: two folders deep, a dot file, text with CR LF and LF line ends.
struct Tree {
    // The tests lean on these exact contents: raiz.txt ends in CR LF and lf.txt in LF for the
    // conversion checks, and a new .txt file here would change the names expected from the
    // wildcard and recursion cases.
    Folder dir;
    Tree() {
        dir.write("raiz.txt", "raiz\r\n");
        dir.write("lf.txt", "um\ndois\n");
        dir.write(".oculto", "escondido");
        dir.write("p/a.txt", "a");
        dir.write("p/b.log", "b");
        dir.write("p/.dot.txt", "dot");
        dir.write("p/q/c.txt", "c");
    }
};

// Sets access and modification time alike, in seconds since 1970. Call it after writing the file,
// since a write moves the modification time to now.
void setTime(const QString& path, time_t t) {
    struct utimbuf u{t, t};
    ::utime(QFile::encodeName(path).constData(), &u);
}

// Runs a driver set up by `setup` in the tree's folder; its result and the archive's names.
struct ZipRun {
    // Holds -1 until zipIn stores the driver's own result.
    int result = -1;
    // Stays empty when the run left no archive, which is what the failing cases compare with.
    QStringList names;
};

// Specs go in before `setup` runs, so `setup` sees a driver ready to start and can still change
// it. An empty `setup` leaves the defaults. The driver dies on return, so handlers connected in
// `setup` may capture the caller's locals by reference.
ZipRun zipIn(const Tree& t, const QString& archive, const QStringList& specs, const std::function<void(cZip&)>& setup) {
    cZip z;
    z.setBasePath(t.dir.path());
    z.setZipFile(archive);
    for (const QString& s : specs) z.AddFileSpec(s);
    if (setup) setup(z);
    z.Zip();
    ZipRun r;
    r.result = z.lastResult();
    // A run that fails or is cancelled on a new archive leaves no file to list.
    if (QFileInfo::exists(archive)) r.names = entryNames(archive);
    return r;
}

} // namespace

// One driver is carried through the whole test, so each block starts from the values the previous
// one left.
TEST(ZipDriver, OptionsReadBackAsStored) {
    cZip z;
    // A new driver: no folder entries, no folder names, no recursion.
    EXPECT_EQ(z.options().NoDirEntries, 1);
    EXPECT_EQ(z.options().JunkDirNames, 1);
    EXPECT_EQ(z.options().Recurse, 0);
    // The property is the inverse of the stored flag: NoDirEntries 1 reads back as
    // StoreDirectories false, and setting true stores 0.
    EXPECT_FALSE(z.StoreDirectories());
    EXPECT_FALSE(z.StoreFolderNames());

    z.setStoreDirectories(true);
    EXPECT_EQ(z.options().NoDirEntries, 0);
    z.setStoreDirectories(false);
    EXPECT_FALSE(z.StoreDirectories());
    z.setRecurseSubDirs(true);
    // Switching recursion on stores 2, not 1; the getter still turns it into a plain true.
    EXPECT_EQ(z.options().Recurse, 2);
    EXPECT_TRUE(z.RecurseSubDirs());

    z.setFreshenFiles(true);
    EXPECT_EQ(z.options().Freshen, 1);
    EXPECT_EQ(z.options().Update, 0);
    z.setFreshenFiles(false);
    z.setUpdateOnlyIfNewer(true);
    EXPECT_EQ(z.options().Update, 1);
    EXPECT_EQ(z.options().Freshen, 0);

    // The level is split over two flags: 0 sets Verbose, 1 sets Quiet, 2 sets neither. Level 7
    // also sets neither, so it reads back as 2 and the number passed in is lost.
    struct { int level; int verbose, quiet, readBack; } levels[] = {{0, 1, 0, 0}, {1, 0, 1, 1}, {2, 0, 0, 2}, {7, 0, 0, 2}};
    for (auto c : levels) {
        z.setMessageLevel(c.level);
        EXPECT_EQ(z.options().Verbose, c.verbose) << c.level;
        EXPECT_EQ(z.options().Quiet, c.quiet) << c.level;
        EXPECT_EQ(z.MessageLevel(), c.readBack) << c.level;
    }

    z.AddFileSpec("um");
    // Success returns 0, not the position of the new spec.
    EXPECT_EQ(z.AddFileSpec("dois"), 0);
    EXPECT_EQ(z.FileSpecCount(), 2);
    // Specs count from 1: with two stored, index 2 is the last and 3 raises the subscript error.
    EXPECT_EQ(z.FileSpec(2), "dois");
    EXPECT_VB_ERROR(z.FileSpec(3), VBA::errSubscriptOutOfRange);
    z.ClearFileSpecs();
    EXPECT_EQ(z.FileSpecCount(), 0);
}

// Results seen here: 0 for success, 12 when the specs select nothing, 18 when a named file is not
// found, 16 when two files would get the same entry name.
TEST(ZipDriver, OptionCasesAsTheToolMeansThem) {
    const struct Case {
        const char* what;
        QStringList specs;
        std::function<void(cZip&)> setup;
        int result;
        // Compared in archive order. Separate specs keep the order they were added (raiz.txt,
        // a.txt, c.txt), while the files found by one pattern are expected sorted by path (lf.txt,
        // p/a.txt, p/q/c.txt, raiz.txt).
        QStringList names;
    } cases[] = {
        {"defaults: names alone", {"raiz.txt", "p/a.txt", "p/q/c.txt"}, nullptr, 0, {"raiz.txt", "a.txt", "c.txt"}},
        {"folder names kept", {"p/a.txt", "p/q/c.txt"}, [](cZip& z) { z.setStoreFolderNames(true); }, 0, {"p/a.txt", "p/q/c.txt"}},
        {"wildcards expanded, dot files left", {"p/*.txt"}, nullptr, 0, {"a.txt"}},
        {"wildcards with dot files", {"p/*.txt"}, [](cZip& z) { z.setIncludeSystemAndHiddenFiles(true); }, 0, {".dot.txt", "a.txt"}},
        {"recursion of a folder, flat", {"p"}, [](cZip& z) { z.setRecurseSubDirs(true); }, 0, {"a.txt", "b.log", "c.txt"}},
        {"recursion with names and folders", {"p"},
         [](cZip& z) { z.setRecurseSubDirs(true); z.setStoreFolderNames(true); z.setStoreDirectories(true); }, 0,
         {"p/", "p/a.txt", "p/b.log", "p/q/", "p/q/c.txt"}},
        {"recursion with names, no folder entries", {"p"},
         [](cZip& z) { z.setRecurseSubDirs(true); z.setStoreFolderNames(true); }, 0, {"p/a.txt", "p/b.log", "p/q/c.txt"}},
        {"pattern sought in sub-folders", {"*.txt"},
         [](cZip& z) { z.setRecurseSubDirs(true); z.setStoreFolderNames(true); }, 0, {"lf.txt", "p/a.txt", "p/q/c.txt", "raiz.txt"}},
        {"a folder without recursion: nothing to do", {"p"}, nullptr, 12, {}},
        {"a missing name fails the run", {"raiz.txt", "nada.txt"}, nullptr, 18, {}},
        {"two files under one name", {"p/a.txt", "p/q/c.txt", "x/c.txt"}, nullptr, 18, {}},
        {"a dot file named is taken", {".oculto"}, nullptr, 0, {".oculto"}},
        {"backslashes accepted", {"p\\q\\c.txt"}, [](cZip& z) { z.setStoreFolderNames(true); }, 0, {"p/q/c.txt"}},
        {"volume label and append do nothing", {"raiz.txt"},
         [](cZip& z) { z.setStoreVolumeLabel(true); z.setAllowAppend(true); }, 0, {"raiz.txt"}},
    };
    for (const Case& c : cases) {
        Tree t;
        // The archive sits inside the folder being zipped; the specs used name files, `p` or
        // *.txt, so out.zip is not picked up as input.
        const QString archive = t.dir("out.zip");
        const ZipRun r = zipIn(t, archive, c.specs, c.setup);
        EXPECT_EQ(r.result, c.result) << c.what;
        EXPECT_EQ(r.names, c.names) << c.what;
        // The other cases leave no archive for unzip to test.
        if (c.result == 0) {
            EXPECT_EQ(run("unzip", {"-tq", archive}).exitCode, 0) << c.what;
        }
    }

    Tree t;
    // Tree has no x/c.txt, so it is written first. Both specs then exist, and with folder names
    // off both shorten to c.txt; that clash gives 16, where a missing file gives 18.
    t.dir.write("x/c.txt", "outro c");
    EXPECT_EQ(zipIn(t, t.dir("dup.zip"), {"p/q/c.txt", "x/c.txt"}, nullptr).result, 16) << "two files under one name";
}

// The steps share one archive and build on each other: raiz.txt and lf.txt, then a.txt added, then
// b.log, then lf.txt and b.log deleted. Moving a step changes the names expected after it.
TEST(ZipDriver, UpdateFreshenDeleteAndComment) {
    Tree t;
    const QString archive = t.dir("arq.zip");
    // Fixed times give the entries a known age. The later ones lie 100 million seconds to either
    // side, far beyond the two-second steps of a zip entry's DOS time.
    setTime(t.dir("raiz.txt"), 1600000000);
    setTime(t.dir("lf.txt"), 1600000000);
    ASSERT_EQ(zipIn(t, archive, {"raiz.txt", "lf.txt"}, nullptr).result, 0);

    // An existing archive is updated, never emptied.
    EXPECT_EQ(zipIn(t, archive, {"p/a.txt"}, nullptr).names, QStringList({"raiz.txt", "lf.txt", "a.txt"}));

    // Freshen replaces older entries only; Update also adds new files.
    t.dir.write("raiz.txt", "raiz nova");
    setTime(t.dir("raiz.txt"), 1700000000);
    t.dir.write("lf.txt", "lf nova");
    setTime(t.dir("lf.txt"), 1500000000);   // older than its entry: kept
    auto freshen = [](cZip& z) { z.setFreshenFiles(true); };
    // b.log is on disk but has no entry, so freshen passes it over; a.txt is not among the specs
    // and stays.
    EXPECT_EQ(zipIn(t, archive, {"raiz.txt", "lf.txt", "p/b.log"}, freshen).names, QStringList({"raiz.txt", "lf.txt", "a.txt"}));
    EXPECT_EQ(entryBytes(archive, "raiz.txt"), QByteArray("raiz nova"));
    EXPECT_EQ(entryBytes(archive, "lf.txt"), QByteArray("um\ndois\n"));
    auto update = [](cZip& z) { z.setUpdateOnlyIfNewer(true); };
    // lf.txt on disk is still older than its entry and keeps the old bytes, while b.log, new to
    // the archive, is added at the end.
    EXPECT_EQ(zipIn(t, archive, {"lf.txt", "p/b.log"}, update).names, QStringList({"raiz.txt", "lf.txt", "a.txt", "b.log"}));
    EXPECT_EQ(entryBytes(archive, "lf.txt"), QByteArray("um\ndois\n"));

    // Delete removes the named entries (wildcards too); nothing matched is nothing to do.
    cZip d;
    // No base path is set: the specs are matched against the entry names in the archive, not
    // against files on disk.
    d.setZipFile(archive);
    d.AddFileSpec("*.log");
    d.AddFileSpec("lf.txt");
    d.Delete();
    EXPECT_EQ(entryNames(archive), QStringList({"raiz.txt", "a.txt"}));
    // The flag must be 0 again after the call, or a later Zip on the same driver would run as a
    // deletion.
    EXPECT_EQ(d.options().DeleteEntries, 0);

    // The comment, asked through CommentRequest, trimmed, stored as Windows-1252 bytes.
    auto comment = [](cZip& z) {
        z.setAddComment(true);
        // The handler answers by writing to the reference it is given. A connection without a
        // context object runs directly, so the text is there when the signal returns.
        QObject::connect(&z, &cZip::CommentRequest, [](QString& s, bool&) { s = "  Cópia de segurança ";});
    };
    EXPECT_EQ(zipIn(t, archive, {"p/a.txt"}, comment).result, 0);
    EXPECT_EQ(archiveComment(archive), VBA::Cp1252::encode("Cópia de segurança"));
    // a.txt was zipped again and replaced its own entry, so setting the comment added no name.
    EXPECT_EQ(entryNames(archive), QStringList({"raiz.txt", "a.txt"}));
    EXPECT_EQ(run("unzip", {"-tq", archive}).exitCode, 0);

    // At most 255 bytes of it; a blank comment cancels the run and keeps the archive.
    auto longComment = [](cZip& z) {
        z.setAddComment(true);
        // U+00E7 is the single byte 0xE7 in Windows-1252, so 300 characters make 300 bytes and the
        // cut leaves 255. In UTF-8 each would take two bytes.
        QObject::connect(&z, &cZip::CommentRequest, [](QString& s, bool&) { s = QString(300, QChar(0xE7)); });
    };
    EXPECT_EQ(zipIn(t, archive, {"p/a.txt"}, longComment).result, 0);
    EXPECT_EQ(archiveComment(archive), QByteArray(255, char(0xE7)));
    // Taken after the long comment was stored, so the comparison below also shows that the
    // cancelled run left that comment in place.
    const QByteArray before = fileBytes(archive);
    auto blank = [](cZip& z) {
        z.setAddComment(true);
        QObject::connect(&z, &cZip::CommentRequest, [](QString& s, bool&) { s = "   "; });
    };
    // lf.txt has no entry at this point, so a run that went ahead would change the archive's
    // bytes.
    EXPECT_EQ(zipIn(t, archive, {"lf.txt"}, blank).result, 9);
    EXPECT_EQ(fileBytes(archive), before);
}

// An archive another tool wrote with cp850 names and no flag, updated with files of the same
// names: each entry is replaced, none is added beside it.
TEST(ZipDriver, UpdatingReplacesEntriesWithCp850Names) {
    // Each mode has to match a Unicode file name with a cp850 entry name. Without that match, add
    // and update would put a second entry beside the old one, and freshen would find nothing to
    // replace.
    const struct Case {
        const char* what;
        std::function<void(cZip&)> setup;
    } cases[] = {
        {"add", nullptr},
        {"freshen", [](cZip& z) { z.setFreshenFiles(true); }},
        {"update", [](cZip& z) { z.setUpdateOnlyIfNewer(true); }},
    };
    const QStringList names = {QString::fromUtf8("Ação.txt"), QString::fromUtf8("Opões.txt"), QString::fromUtf8("Cór.txt"),
                               "plain.txt"};
    for (const Case& c : cases) {
        Folder dir;
        // In cp850, 0x87 is ç, 0xC6 ã, 0xE4 õ and 0xA2 ó. The e of Opões is written \x65 because a
        // plain e is a hex digit and would be read as part of the \xE4 escape before it.
        const QString archive = dir.write("win.zip", storedArchive({RawEntry{"A\x87\xC6o.txt", "velho"},
                                                                    RawEntry{"Op\xE4\x65s.txt", "velho"},
                                                                    RawEntry{"C\xA2r.txt", "velho"},
                                                                    RawEntry{"plain.txt", "velho"}}));
        // The files are written now and must be newer than the entries, or freshen and update
        // would keep "velho".
        for (const QString& name : names) dir.write("novos/" + name, "novo");
        cZip z;
        z.setBasePath(dir("novos"));
        z.setZipFile(archive);
        for (const QString& name : names) z.AddFileSpec(name);
        if (c.setup) c.setup(z);
        z.Zip();
        EXPECT_EQ(z.lastResult(), 0) << c.what;
        EXPECT_EQ(run("unzip", {"-tq", archive}).exitCode, 0) << c.what;

        // Listing through cUnzip gives decoded names. Adding beside the old entries instead of
        // replacing them would list more than the four names; equality also fixes their order.
        cUnzip l;
        l.setZipFile(archive);
        l.Directory();
        QStringList listed;
        for (int i = 1; i <= l.FileCount(); ++i) listed << l.Filename(i);
        EXPECT_EQ(listed, names) << c.what;
        // Extraction goes to a separate folder, so the "novo" read back comes from the archive and
        // not from the source files.
        Folder out;
        cUnzip u;
        u.setZipFile(archive);
        u.setUnzipFolder(out.path());
        EXPECT_TRUE(u.Unzip()) << c.what;
        for (const QString& name : names) EXPECT_EQ(out.read(name), QByteArray("novo")) << c.what << ' ' << name.toStdString();
    }
}

TEST(ZipDriver, LineEndConversions) {
    Tree t;
    const QString archive = t.dir("le.zip");
    // Converting to LF shortens raiz.txt by its CR and leaves lf.txt, which has none, as it was.
    ASSERT_EQ(zipIn(t, archive, {"raiz.txt", "lf.txt"}, [](cZip& z) { z.setConvertCRLFToLF(true); }).result, 0);
    EXPECT_EQ(entryBytes(archive, "raiz.txt"), QByteArray("raiz\n"));
    EXPECT_EQ(entryBytes(archive, "lf.txt"), QByteArray("um\ndois\n"));
    const QString other = t.dir("le2.zip");
    // The other direction must not double an existing CR: "raiz\r\n" stays as it is rather than
    // becoming "raiz\r\r\n", while both bare LFs in lf.txt gain one.
    ASSERT_EQ(zipIn(t, other, {"raiz.txt", "lf.txt"}, [](cZip& z) { z.setConvertLFToCRLF(true); }).result, 0);
    EXPECT_EQ(entryBytes(other, "raiz.txt"), QByteArray("raiz\r\n"));
    EXPECT_EQ(entryBytes(other, "lf.txt"), QByteArray("um\r\ndois\r\n"));
}

// The first archive is the baseline for the three failing runs after it. They all try to add
// lf.txt, which it lacks, so a run that wrote anything would show in the bytes.
TEST(ZipDriver, PasswordAskedTwice) {
    Tree t;
    const QString archive = t.dir("pw.zip");
    QList<bool> confirms;
    QList<int> sizes;
    const ZipRun r = zipIn(t, archive, {"raiz.txt", "p/a.txt"}, [&](cZip& z) {
        z.setEncrypt(true);
        QObject::connect(&z, &cZip::PasswordRequest, [&](QString& p, int32_t max, bool confirm, bool&) {
            confirms << confirm;
            sizes << max;
            // Spaces around the answer are dropped: unzip opens the archive with "segredo" alone.
            p = " segredo ";
        });
    });
    EXPECT_EQ(r.result, 0);
    // Two files are zipped but two requests come in total, the question and its confirmation, so
    // the password is asked per job and not per file.
    EXPECT_EQ(confirms, QList<bool>({false, true}));
    EXPECT_EQ(sizes, QList<int>({256, 256}));
    EXPECT_EQ(run("unzip", {"-tq", "-P", "segredo", archive}).exitCode, 0);
    EXPECT_EQ(entryBytes(archive, "a.txt", "segredo"), QByteArray("a"));

    // Two different answers fail the run as a failed verification does; the archive stays.
    const QByteArray before = fileBytes(archive);
    int asked = 0;
    const ZipRun differ = zipIn(t, archive, {"lf.txt"}, [&](cZip& z) {
        z.setEncrypt(true);
        // The counter moves before the comparison: the first request gets "um" and the
        // confirmation "dois".
        QObject::connect(&z, &cZip::PasswordRequest, [&](QString& p, int32_t, bool, bool&) { p = ++asked == 1 ? "um" : "dois"; });
    });
    EXPECT_EQ(differ.result, 16);
    EXPECT_EQ(fileBytes(archive), before);

    // A blank answer cancels; later requests of the job are answered at once without an event.
    asked = 0;
    const ZipRun blank = zipIn(t, archive, {"lf.txt"}, [&](cZip& z) {
        z.setEncrypt(true);
        QObject::connect(&z, &cZip::PasswordRequest, [&](QString& p, int32_t, bool, bool&) { ++asked; p = "   "; });
    });
    EXPECT_EQ(blank.result, 9);
    // The count would be 2 if the confirmation had still been raised after the blank answer.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(fileBytes(archive), before);

    // A handler that fails is skipped: no answer, so the job is cancelled.
    const ZipRun failing = zipIn(t, archive, {"lf.txt"}, [&](cZip& z) {
        z.setEncrypt(true);
        // The error must stay inside the driver. `p` is left unwritten, so the run ends with 9
        // just as a blank answer does.
        QObject::connect(&z, &cZip::PasswordRequest, [&](QString&, int32_t, bool, bool&) { VBA::Raise(5); });
    });
    EXPECT_EQ(failing.result, 9);
    EXPECT_EQ(fileBytes(archive), before);
}

TEST(ZipDriver, CancelEventsPerFileAndProgress) {
    Tree t;
    const QString archive = t.dir("c.zip");
    ASSERT_EQ(zipIn(t, archive, {"raiz.txt"}, nullptr).result, 0);
    const QByteArray before = fileBytes(archive);

    QStringList cancels, messages;
    const ZipRun all = zipIn(t, archive, {"p/a.txt", "p/q/c.txt"}, [&](cZip& z) {
        z.setStoreFolderNames(true);
        // This handler records the name but leaves the flag alone, and the run goes on to result
        // 0. With folder names stored, the event carries the path as the entry has it.
        QObject::connect(&z, &cZip::Cancel, [&](const QString& m, bool&) { cancels << m; });
        QObject::connect(&z, &cZip::Progress, [&](int32_t n, const QString& m) { EXPECT_EQ(n, 1); messages << m; });
    });
    EXPECT_EQ(all.result, 0);
    EXPECT_EQ(cancels, QStringList({"p/a.txt", "p/q/c.txt"}));
    EXPECT_TRUE(messages.contains("  adding: p/q/c.txt")) << messages.join('|').toStdString();   // "/" kept

    // A cancel at the second file discards the run: the archive stays as it was.
    const QByteArray kept = fileBytes(archive);
    // The next handler decides by the length of this list, so the two names from the previous run
    // have to go first.
    cancels.clear();
    const ZipRun cancelled = zipIn(t, archive, {"lf.txt", "p/b.log", "p/q/c.txt"}, [&](cZip& z) {
        // The name is added before the test: at lf.txt the size is 1 and the run goes on, at b.log
        // it is 2 and the run stops, so c.txt raises no event.
        QObject::connect(&z, &cZip::Cancel, [&](const QString& m, bool& cancel) { cancels << m; cancel = cancels.size() == 2; });
    });
    EXPECT_EQ(cancelled.result, 9);
    EXPECT_EQ(cancels.size(), 2);
    EXPECT_EQ(fileBytes(archive), kept);
    // Guards the check above: the earlier successful run did change the file, so equality with
    // `kept` is not equality with the first archive.
    EXPECT_NE(kept, before);

    // A new archive cancelled is not created.
    const ZipRun fresh = zipIn(t, t.dir("novo.zip"), {"lf.txt"}, [&](cZip& z) {
        QObject::connect(&z, &cZip::Cancel, [&](const QString&, bool& cancel) { cancel = true; });
    });
    EXPECT_EQ(fresh.result, 9);
    EXPECT_FALSE(QFileInfo::exists(t.dir("novo.zip")));
}


TEST(ZipDriver, AtMost1022Names) {
    Folder dir;
    // Writes f0.txt to f1022.txt, one file more than the limit, so the later error comes from the
    // count and not from a missing file.
    for (int i = 0; i < 1023; ++i) dir.write(QStringLiteral("f%1.txt").arg(i), QByteArray::number(i));
    cZip z;
    z.setBasePath(dir.path());
    z.setZipFile(dir("n.zip"));
    // f0.txt to f1021.txt, exactly 1022 specs: the largest list that must still work.
    for (int i = 0; i < 1022; ++i) z.AddFileSpec(QStringLiteral("f%1.txt").arg(i));
    z.Zip();
    ASSERT_TRUE(z.success());
    EXPECT_EQ(entryNames(dir("n.zip")).size(), 1022);
    const QByteArray before = fileBytes(dir("n.zip"));

    z.AddFileSpec("f1022.txt");
    // Too many names is raised as an error rather than reported through lastResult, and the
    // archive is left untouched.
    EXPECT_VB_ERROR(z.Zip(), VBA::errSubscriptOutOfRange);
    EXPECT_VB_ERROR(z.Delete(), VBA::errSubscriptOutOfRange);
    // Delete must leave the flag at 0 even when it ends in an error, so the driver does not stay
    // in delete mode.
    EXPECT_EQ(z.options().DeleteEntries, 0);
    EXPECT_EQ(fileBytes(dir("n.zip")), before);

    cZip missing;
    // Neither an archive nor a spec is set here, so the missing base folder has to be reported
    // ahead of those.
    missing.setBasePath(dir("nao/existe"));
    EXPECT_VB_ERROR(missing.Zip(), VBA::errPathNotFound);
}
