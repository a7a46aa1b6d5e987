// The unzip driver: listing fields against zipinfo -v, the include list from the selection, the
// extraction options, passwords asked again at most twice, results as the unzip tool's codes,
// bad archives refused without writing, and errors raised with the source of the unzip run.
#include "AtomicFile.h"
#include "DateTime.h"
#include "TestSupport.h"
#include "FileSizeLimit.h"
#include "FullDisk.h"
#include "ZipFixture.h"
#include "cUnzip.h"
#include "cl_zip.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <sys/stat.h>
#include <thread>
#include <utime.h>

using namespace ZipTest;
using vex_zip::cUnzip;

namespace {

// An archive made by zip -r: folder entries, two levels, a non-ASCII name, a stored empty file.
struct ToolArchive {
    Folder src;
    QString path;
    ToolArchive() {
        src.write("pasta/um.txt", QByteArray(5000, 'u'));
        src.write("pasta/sub/ação.txt", "acção\n");
        src.write("pasta/sub/fundo/dois.bin", QByteArray::fromHex("00ff00ff10"));
        src.write("pasta/vazio.txt", "");
        src.write("raiz.txt", "raiz");
        EXPECT_EQ(run("zip", {"-q", "-r", "tool.zip", "pasta", "raiz.txt"}, src.path()).exitCode, 0);
        path = src("tool.zip");
    }
};

// Field values zipinfo -v prints for each entry, by name.
QMap<QString, QMap<QString, QString>> zipinfoFields(const QString& archive) {
    QMap<QString, QMap<QString, QString>> out;
    const QStringList blocks = run("zipinfo", {"-v", archive}).out.split("Central directory entry #");
    for (qsizetype i = 1; i < blocks.size(); ++i) {
        const QStringList lines = blocks[i].split('\n');
        QString name;
        QMap<QString, QString> fields;
        for (const QString& l : lines) {
            if (name.isEmpty() && l.startsWith("  ") && !l.trimmed().isEmpty() && !l.contains(':')) name = l.trimmed();
            const int colon = l.indexOf(':');
            if (colon > 0) fields[l.left(colon).trimmed()] = l.mid(colon + 1).trimmed();
        }
        out[name] = fields;
    }
    return out;
}

} // namespace

TEST(UnzipDriver, ListingMatchesZipinfo) {
    ToolArchive a;
    cUnzip u;
    u.setZipFile(a.path);
    EXPECT_EQ(u.Directory(), 0);
    // Folder entries are not listed; names split at their last "/".
    ASSERT_EQ(u.FileCount(), 5);
    const auto info = zipinfoFields(a.path);
    QStringList seen;
    for (int i = 1; i <= u.FileCount(); ++i) {
        const QString full = u.FileDirectory(i).isEmpty() ? u.Filename(i) : u.FileDirectory(i) + "/" + u.Filename(i);
        seen << full;
        ASSERT_TRUE(info.contains(full)) << full.toStdString();
        const auto& f = info[full];
        EXPECT_EQ(QString::number(u.FileSize(i)) + " bytes", f["uncompressed size"]) << full.toStdString();
        const qint64 packed = f["compressed size"].section(' ', 0, 0).toLongLong();
        const qint64 factor = u.FileSize(i) == 0 ? 0 : packed * 100 / u.FileSize(i);
        EXPECT_EQ(u.FileCompressionRatio(i), factor) << full.toStdString();
        EXPECT_EQ(u.FilePackedSize(i), u.FileSize(i) * factor / 100) << full.toStdString();
        EXPECT_EQ(QString::number(u.FileCRC(i), 16).rightJustified(8, '0'), f["32-bit CRC value (hex)"]) << full.toStdString();
        EXPECT_FALSE(u.FileEncrypted(i));
        EXPECT_TRUE(u.FileSelected(i));
        // "2026 Dec 17 05:41:08": minutes kept, seconds 0.
        const QDateTime dt = QLocale::c().toDateTime(f["file last modified on (DOS date/time)"], "yyyy MMM d HH:mm:ss");
        ASSERT_TRUE(dt.isValid()) << f["file last modified on (DOS date/time)"].toStdString();
        const VBA::Date d = u.FileDate(i);
        EXPECT_EQ(VBA::Year(d), dt.date().year());
        EXPECT_EQ(VBA::Month(d), dt.date().month());
        EXPECT_EQ(VBA::Day(d), dt.date().day());
        EXPECT_EQ(VBA::Hour(d), dt.time().hour());
        EXPECT_EQ(VBA::Minute(d), dt.time().minute());
        EXPECT_EQ(VBA::Second(d), 0);
        const QString method = f["compression method"];
        EXPECT_EQ(u.FileCompressionMethod(i), method == "none (stored)" ? "Stored" : "Defl:N") << method.toStdString();
    }
    // In the archive's order, folder entries left out.
    QStringList inOrder = run("zipinfo", {"-1", a.path}).out.split('\n', Qt::SkipEmptyParts);
    inOrder.removeIf([](const QString& n) { return n.endsWith('/'); });
    EXPECT_EQ(seen, inOrder);
    EXPECT_EQ(u.FileCompressionRatio(seen.indexOf("pasta/vazio.txt") + 1), 0);   // empty file
    EXPECT_VB_ERROR(u.Filename(0), VBA::errSubscriptOutOfRange);
    EXPECT_VB_ERROR(u.FileSelected(6), VBA::errSubscriptOutOfRange);

    // A second Directory appends again; writing ZipFile empties the list.
    u.Directory();
    EXPECT_EQ(u.FileCount(), 10);
    u.setZipFile(a.path);
    EXPECT_EQ(u.FileCount(), 0);

    // Encrypted entries are marked.
    ASSERT_EQ(run("zip", {"-q", "-P", "pw", "enc.zip", "raiz.txt"}, a.src.path()).exitCode, 0);
    u.setZipFile(a.src("enc.zip"));
    u.Directory();
    ASSERT_EQ(u.FileCount(), 1);
    EXPECT_TRUE(u.FileEncrypted(1));
}

TEST(UnzipDriver, SelectionBecomesTheIncludeList) {
    ToolArchive a;
    cUnzip u;
    u.setZipFile(a.path);
    u.Directory();
    u.setUseFolderNames(true);
    Folder all;
    u.setUnzipFolder(all.path());
    EXPECT_TRUE(u.Unzip());
    EXPECT_EQ(all.tree(), QStringList({"pasta/", "pasta/sub/", "pasta/sub/ação.txt", "pasta/sub/fundo/", "pasta/sub/fundo/dois.bin",
                                       "pasta/um.txt", "pasta/vazio.txt", "raiz.txt"}));
    EXPECT_EQ(all.read("pasta/sub/ação.txt"), QByteArray("acção\n"));

    u.setFileSelected(1, false);
    u.setFileSelected(5, false);
    Folder some;
    u.setUnzipFolder(some.path());
    EXPECT_TRUE(u.Unzip());
    EXPECT_EQ(some.tree(), QStringList({"pasta/", "pasta/sub/", "pasta/sub/ação.txt", "pasta/sub/fundo/", "pasta/sub/fundo/dois.bin",
                                        "pasta/vazio.txt"}));

    // Names with wildcard characters are taken as they are.
    Folder w;
    w.write("a[1].txt", "colchetes");
    w.write("a1.txt", "outro");
    ASSERT_EQ(run("zip", {"-q", "w.zip", "a[1].txt", "a1.txt"}, w.path()).exitCode, 0);
    cUnzip v;
    v.setZipFile(w("w.zip"));
    v.Directory();
    v.setFileSelected(2, false);
    Folder out;
    v.setUnzipFolder(out.path());
    EXPECT_TRUE(v.Unzip());
    EXPECT_EQ(out.tree(), QStringList({"a[1].txt"}));

    cUnzip none;
    EXPECT_FALSE(none.Unzip());   // no archive: the library is not called
}

TEST(UnzipDriver, OverwriteChoices) {
    Folder src;
    src.write("a.txt", "novo a");
    src.write("b.txt", "novo b");
    src.write("c.txt", "novo c");
    ASSERT_EQ(run("zip", {"-q", "o.zip", "a.txt", "b.txt", "c.txt"}, src.path()).exitCode, 0);
    const struct Case {
        const char* what;
        std::function<void(cUnzip&)> setup;
        QList<int32_t> answers;   // to OverwritePrompt, in turn
        int prompts;
        QByteArray a, b, c;
        bool ok;
    } cases[] = {
        {"kept by default", nullptr, {}, 0, "velho", "velho", "velho", true},
        {"overwrite", [](cUnzip& u) { u.setOverwriteExisting(true); }, {}, 0, "novo a", "novo b", "novo c", true},
        {"prompt, default answer no", [](cUnzip& u) { u.setPromptToOverwrite(true); }, {}, 3, "velho", "velho", "velho", true},
        {"prompt yes, no, yes", [](cUnzip& u) { u.setPromptToOverwrite(true); }, {102, 100, 102}, 3, "novo a", "velho", "novo c", true},
        {"prompt all", [](cUnzip& u) { u.setPromptToOverwrite(true); }, {103}, 1, "novo a", "novo b", "novo c", true},
        {"prompt none", [](cUnzip& u) { u.setPromptToOverwrite(true); }, {102, 104}, 2, "novo a", "velho", "velho", true},
        {"only newer, with overwrite", [](cUnzip& u) { u.setExtractOnlyNewer(true); u.setOverwriteExisting(true); }, {}, 0,
         "novo a", "velho", "velho", true},
    };
    for (const Case& c : cases) {
        Folder dest;
        for (const char* n : {"a.txt", "b.txt", "c.txt"}) dest.write(n, "velho");
        // a.txt is older than its entry, b.txt and c.txt newer.
        struct utimbuf old{1000000000, 1000000000}, young{2000000000, 2000000000};
        ::utime(QFile::encodeName(dest("a.txt")).constData(), &old);
        ::utime(QFile::encodeName(dest("b.txt")).constData(), &young);
        ::utime(QFile::encodeName(dest("c.txt")).constData(), &young);
        cUnzip u;
        u.setZipFile(src("o.zip"));
        u.setUnzipFolder(dest.path());
        if (c.setup) c.setup(u);
        int prompts = 0;
        QObject::connect(&u, &cUnzip::OverwritePrompt, [&](const QString& f, int32_t& r) {
            EXPECT_EQ(r, 100);
            EXPECT_TRUE(f.endsWith(".txt"));
            if (prompts < c.answers.size()) r = c.answers[prompts];
            ++prompts;
        });
        EXPECT_EQ(u.Unzip(), c.ok) << c.what;
        EXPECT_EQ(prompts, c.prompts) << c.what;
        EXPECT_EQ(dest.read("a.txt"), c.a) << c.what;
        EXPECT_EQ(dest.read("b.txt"), c.b) << c.what;
        EXPECT_EQ(dest.read("c.txt"), c.c) << c.what;
    }
}

TEST(UnzipDriver, NamesContentAndTestRuns) {
    Folder src;
    src.write("com espaço.txt", "linha\nsegunda\rterceira\r\n");
    src.write("bin.dat", QByteArray("a\nb\0c", 5));
    src.write("Grande.TXT", "G");
    ASSERT_EQ(run("zip", {"-q", "n.zip", "com espaço.txt", "bin.dat", "Grande.TXT"}, src.path()).exitCode, 0);

    Folder d1;
    cUnzip u;
    u.setZipFile(src("n.zip"));
    u.setUnzipFolder(d1.path());
    u.setSpaceToUnderScore(true);
    u.setConvertCRToCRLF(true);
    EXPECT_TRUE(u.Unzip());
    EXPECT_EQ(d1.tree(), QStringList({"Grande.TXT", "bin.dat", "com_espaço.txt"}));
    EXPECT_EQ(d1.read("com_espaço.txt"), QByteArray("linha\r\nsegunda\r\nterceira\r\n"));
    EXPECT_EQ(d1.read("bin.dat"), QByteArray("a\nb\0c", 5));   // binary content is left alone

    // TestZip checks CRCs and writes nothing.
    Folder d2;
    cUnzip t;
    t.setZipFile(src("n.zip"));
    t.setUnzipFolder(d2.path());
    t.setTestZip(true);
    QStringList progress;
    QObject::connect(&t, &cUnzip::Progress, [&](int32_t, const QString& m) { progress << m; });
    EXPECT_TRUE(t.Unzip());
    EXPECT_TRUE(d2.tree().isEmpty());
    EXPECT_EQ(progress.filter("OK").size(), 3);

    src.write("store.txt", "CONTEUDO-GUARDADO");
    ASSERT_EQ(run("zip", {"-q", "-0", "broken.zip", "store.txt", "bin.dat"}, src.path()).exitCode, 0);
    QByteArray broken = fileBytes(src("broken.zip"));
    broken[broken.indexOf("GUARDADO")] = 'X';   // the stored content no longer matches its CRC
    src.write("broken.zip", broken);
    Folder d4;
    cUnzip b;
    b.setZipFile(src("broken.zip"));
    b.setUnzipFolder(d4.path());
    b.setTestZip(true);
    EXPECT_FALSE(b.Unzip());
    EXPECT_EQ(b.lastResult(), 2);
    EXPECT_EQ(run("unzip", {"-tq", src("broken.zip")}).exitCode, 2);
    b.setTestZip(false);
    EXPECT_FALSE(b.Unzip());   // a file whose CRC fails is not left behind
    EXPECT_EQ(d4.tree(), QStringList({"bin.dat"}));

    // Case of the include list.
    cUnzip c;
    c.setZipFile(src("n.zip"));
    c.Directory();
    c.setFileSelected(1, false);   // include "bin.dat" and "Grande.TXT"
    Folder d3;
    c.setUnzipFolder(d3.path());
    EXPECT_TRUE(c.Unzip());
    EXPECT_EQ(d3.tree(), QStringList({"Grande.TXT", "bin.dat"}));
}

TEST(UnzipDriver, PasswordsAskedAgainAtMostTwice) {
    Folder src;
    src.write("a.txt", "AAA");
    src.write("b.txt", "BBB");
    // The wrong answers must fail the check byte (one random header in 256 lets a wrong password
    // through to a CRC error, which is a damaged entry), for the unzip tool and for our reader:
    // the archive is made again until they do.
    const auto oursRefuses = [&](const char* wrong) {
        cUnzip u;
        u.setZipFile(src("p.zip"));
        u.setTestZip(true);
        QObject::connect(&u, &cUnzip::PasswordRequest, [&](QString& p, bool&) { p = QString::fromLatin1(wrong); });
        u.Unzip();
        return u.lastResult() == 82;
    };
    const auto refused = [&] {
        for (const char* wrong : {"x", "y", " y ", "z"})
            if (run("unzip", {"-tqq", "-P", wrong, "p.zip"}, src.path()).exitCode != 82 || !oursRefuses(wrong)) return false;
        return true;
    };
    for (int attempt = 0; attempt < 20; ++attempt) {
        QFile::remove(src("p.zip"));
        ASSERT_EQ(run("zip", {"-q", "-P", "certa", "p.zip", "a.txt", "b.txt"}, src.path()).exitCode, 0);
        if (refused()) break;
    }
    ASSERT_TRUE(refused());
    const struct Case {
        const char* what;
        QStringList answers;
        int asked;
        QStringList files;
        int result;
    } cases[] = {
        {"right at once, kept for the next entry", {"certa"}, 1, {"a.txt", "b.txt"}, 0},
        {"right at the third try", {"x", " y ", "  certa  "}, 3, {"a.txt", "b.txt"}, 0},
        {"wrong three times for each entry", {"x", "y", "z", "x", "y", "z"}, 6, {}, 82},
        {"blank cancels; later requests answered at once", {"  "}, 1, {}, 82},
        {"wrong for the first entry, right for the second", {"x", "y", "z", "certa"}, 4, {"b.txt"}, 1},
    };
    for (const Case& c : cases) {
        Folder dest;
        cUnzip u;
        u.setZipFile(src("p.zip"));
        u.setUnzipFolder(dest.path());
        int asked = 0;
        QObject::connect(&u, &cUnzip::PasswordRequest, [&](QString& p, bool&) {
            p = asked < c.answers.size() ? c.answers[asked] : QString("certa");
            ++asked;
        });
        EXPECT_EQ(u.Unzip(), c.result == 0) << c.what;
        EXPECT_EQ(u.lastResult(), c.result) << c.what;
        EXPECT_EQ(asked, c.asked) << c.what;
        EXPECT_EQ(dest.tree(), c.files) << c.what;
    }
}

// Entries under an encryption libzip cannot decode (the strong encryption flag 0x40, as
// SecureZIP writes it) are skipped as unsupported without asking a password, the other entries
// extract, and nothing of the archive stays open: a long-lived program extracting such archives
// again and again keeps its count of open files.
TEST(UnzipDriver, UnreadableEncryptionIsSkippedAndLeavesNothingOpen) {
    Folder src;
    const QString archive = src.write("forte.zip", storedArchive({
        {"plano.txt", "texto", 0},
        {"forte.txt", "dados cifrados", 0x41},
        {"pasta/forte2.txt", "mais dados", 0x41},
    }));
    const auto openFiles = [] {
        return QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size();
    };
    Folder dest;
    int asked = 0;
    const auto once = [&](bool test) {
        cUnzip u;
        u.setZipFile(archive);
        u.setUnzipFolder(dest.path());
        u.setOverwriteExisting(true);
        u.setTestZip(test);
        QObject::connect(&u, &cUnzip::PasswordRequest, [&](QString& p, bool&) {
            p = "senha";
            ++asked;
        });
        u.Directory();
        EXPECT_EQ(u.FileCount(), 3);
        EXPECT_FALSE(u.Unzip());
        EXPECT_EQ(u.lastResult(), 81);
    };
    once(false);   // anything opened once and kept by the libraries
    const qsizetype before = openFiles();
    for (int k = 0; k < 40; ++k) once(k % 2 == 1);
    EXPECT_EQ(openFiles(), before);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(dest.tree(), QStringList({"plano.txt"}));
    EXPECT_EQ(dest.read("plano.txt"), QByteArray("texto"));
}

TEST(UnzipDriver, BadArchivesWriteNothing) {
    Folder src;
    src.write("a.txt", QByteArray(20000, 'a'));
    ASSERT_EQ(run("zip", {"-q", "ok.zip", "a.txt"}, src.path()).exitCode, 0);
    const QByteArray good = fileBytes(src("ok.zip"));
    src.write("notzip.zip", "PK isto não é um zip");
    src.write("truncated.zip", good.left(good.size() / 2));
    QDir().mkpath(src("folder.zip"));
    const struct Case { const char* file; int result; } cases[] = {
        {"notzip.zip", 9}, {"truncated.zip", 9}, {"missing.zip", 9}, {"folder.zip", 9},
    };
    for (const Case& c : cases) {
        Folder dest;
        cUnzip u;
        u.setZipFile(src(c.file));
        u.setUnzipFolder(dest.path());
        EXPECT_FALSE(u.Unzip()) << c.file;
        EXPECT_EQ(u.lastResult(), c.result) << c.file;
        EXPECT_TRUE(dest.tree().isEmpty()) << c.file;
    }

    // A folder that cannot be made (a file stands in its way).
    cUnzip u;
    u.setZipFile(src("ok.zip"));
    u.setUnzipFolder(src("a.txt") + "/dentro");
    EXPECT_FALSE(u.Unzip());
    EXPECT_EQ(u.lastResult(), 50);

    // A full disk (a real one: extracted files are not written through the atomic writer, whose
    // injected failure does not reach them): the file being written is dropped, an existing one
    // stays as it was.
    {
        TestSupport::FullDisk dest(8 * 1024);
        if (dest.mounted()) {
            dest.seed("a.txt", "antes");
            cUnzip full;
            full.setZipFile(src("ok.zip"));
            full.setUnzipFolder(dest.path());
            full.setOverwriteExisting(true);
            EXPECT_FALSE(full.Unzip());
            EXPECT_EQ(full.lastResult(), 50);
            EXPECT_EQ(QDir(dest.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList({"a.txt"}));
            EXPECT_EQ(fileBytes(dest.filePath("a.txt")), QByteArray("antes"));
        }
    }

    // An entry that claims far more than its data holds fails as a bad entry, writing nothing.
    QByteArray bomb = good;
    const qsizetype central = bomb.lastIndexOf(QByteArray("PK\x01\x02", 4));
    const quint32 huge = 0xF0000000u;
    for (int k = 0; k < 4; ++k) bomb[central + 24 + k] = char((huge >> (8 * k)) & 0xFF);   // uncompressed size
    src.write("bomb.zip", bomb);
    Folder dest;
    cUnzip b;
    b.setZipFile(src("bomb.zip"));
    b.setUnzipFolder(dest.path());
    EXPECT_FALSE(b.Unzip());
    EXPECT_EQ(b.lastResult(), 2);
    EXPECT_TRUE(dest.tree().isEmpty());
}

// Real archives of highly compressible data (20 MB of zeros, above 1000:1) made by the zip tool
// and by Criar_zip pass the unzip tool's test and extract whole.
TEST(UnzipDriver, HighlyCompressedArchivesOfTheToolsExtract) {
    Folder src;
    const QByteArray zeros(20 << 20, '\0');
    src.write("zeros.bin", zeros);
    ASSERT_EQ(run("zip", {"-q", "-6", "tool.zip", "zeros.bin"}, src.path()).exitCode, 0);
    vex_zip::cl_zip z;
    QString ours = src("ours.zip");
    VBA::BoundedArray<QString> list(0, 0);
    list[0] = src("zeros.bin");
    ASSERT_TRUE(z.Criar_zip(ours, list));
    for (const char* name : {"tool.zip", "ours.zip"}) {
        EXPECT_EQ(run("unzip", {"-tq", src(name)}).exitCode, 0) << name;
        Folder dest;
        QString archive = src(name), destino = dest.path();
        z.DescompactarZip(archive, destino);
        EXPECT_EQ(dest.tree(), QStringList({"zeros.bin"})) << name;
        EXPECT_TRUE(dest.read("zeros.bin") == zeros) << name;
    }
}

TEST(UnzipDriver, ErrorsOfTheRunCarryItsSource) {
    Folder src;
    const QString script = "import sys, zipfile\n"
                           "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                           "    for i in range(1030): z.writestr('f%d.txt' % i, str(i))\n";
    ASSERT_EQ(python(script, {src("many.zip")}).exitCode, 0);
    cUnzip u;
    u.setZipFile(src("many.zip"));
    u.Directory();
    ASSERT_EQ(u.FileCount(), 1030);
    u.setFileSelected(1, false);   // 1029 names in the include list
    try {
        u.Unzip();
        ADD_FAILURE() << "no error";
    } catch (const VBA::Error& e) {
        EXPECT_EQ(e.Number(), VBA::errSubscriptOutOfRange);
        EXPECT_EQ(e.Source(), "Veltrix.Zip.VBUnzip");
    }
    // 1023 names pass (a test run: the same list, nothing written).
    for (int i = 1; i <= 7; ++i) u.setFileSelected(i, false);
    u.setTestZip(true);
    int tested = 0;
    QObject::connect(&u, &cUnzip::Cancel, [&](const QString&, bool&) { ++tested; });
    EXPECT_TRUE(u.Unzip());
    EXPECT_EQ(tested, 1023);
}

TEST(UnzipDriver, CancelAndVersion) {
    Folder src;
    for (const char* n : {"a.txt", "b.txt", "c.txt"}) src.write(n, n);
    ASSERT_EQ(run("zip", {"-q", "c.zip", "a.txt", "b.txt", "c.txt"}, src.path()).exitCode, 0);
    Folder dest;
    cUnzip u;
    u.setZipFile(src("c.zip"));
    u.setUnzipFolder(dest.path());
    QStringList names;
    QObject::connect(&u, &cUnzip::Cancel, [&](const QString& n, bool& cancel) { names << n; cancel = n == "b.txt"; });
    EXPECT_FALSE(u.Unzip());
    EXPECT_EQ(u.lastResult(), 80);
    EXPECT_EQ(names, QStringList({"a.txt", "b.txt"}));
    EXPECT_EQ(dest.tree(), QStringList({"a.txt", "b.txt"}));

    int32_t major = -1, minor = -1, revision = -1;
    VBA::Date date{42.0};
    QString extra;
    u.GetVersion(major, minor, revision, date, extra);
    EXPECT_EQ(QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(revision),
              run("pkg-config", {"--modversion", "libzip"}).out.trimmed());
    EXPECT_EQ(extra, "libzip");
    EXPECT_EQ(date.serial, 42.0);
}

// An archive that is there but cannot be opened is not "not a zip": a write-only attribute file of
// the kernel refuses reading even to root, as a file without read permission refuses a user.
TEST(UnzipDriver, AnArchiveThatCannotBeOpenedIsNotCalledMissing) {
    QString unreadable;
    QDirIterator it("/sys/bus", {"bind"}, QDir::Files | QDir::System, QDirIterator::Subdirectories);
    while (unreadable.isEmpty() && it.hasNext()) {
        const QString path = it.next();
        QFile probe(path);
        if (VBA::isRegularFile(path) && !probe.open(QIODevice::ReadOnly)) unreadable = path;
    }
    if (unreadable.isEmpty()) GTEST_SKIP() << "no unreadable regular file here";
    Folder dest;
    cUnzip u;
    u.setZipFile(unreadable);
    u.setUnzipFolder(dest.path());
    QStringList progress;
    QObject::connect(&u, &cUnzip::Progress, [&](int32_t, const QString& m) { progress << m; });
    EXPECT_FALSE(u.Unzip());
    EXPECT_EQ(u.lastResult(), 51) << unreadable.toStdString();
    EXPECT_EQ(progress.filter("cannot read").size(), 1) << progress.join('|').toStdString();
    EXPECT_TRUE(dest.tree().isEmpty());
    // Missing and not a zip stay 9.
    for (const QString& path : {dest("nada.zip"), dest.write("texto.zip", "isto não é um zip")}) {
        cUnzip m;
        m.setZipFile(path);
        m.setUnzipFolder(dest("out"));
        EXPECT_FALSE(m.Unzip());
        EXPECT_EQ(m.lastResult(), 9) << path.toStdString();
    }
}

// Read calls this process made so far, as the system counts them.
static qint64 readCalls() {
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("syscr:")) return line.mid(6).trimmed().toLongLong();
    return -1;
}

// Many small entries are read from the archive in large pieces, not each in reads of its own.
TEST(UnzipDriver, SmallEntriesTakeFewReadsOfTheArchive) {
    Folder src;
    QByteArray text;
    for (int i = 0; i < 400; ++i) {
        text += "linha " + QByteArray::number(i * 7919 % 10007) + (i % 3 ? " tinta\n" : " base\r\n");
        src.write(QStringLiteral("p/f%1.txt").arg(i), text.right(1500));
    }
    ASSERT_EQ(run("zip", {"-q", "-r", "p.zip", "p"}, src.path()).exitCode, 0);
    Folder dest;
    cUnzip u;
    u.setZipFile(src("p.zip"));
    u.setUnzipFolder(dest.path());
    u.setUseFolderNames(true);
    const qint64 before = readCalls();
    ASSERT_GE(before, 0);
    EXPECT_TRUE(u.Unzip());
    const qint64 reads = readCalls() - before;
    EXPECT_EQ(dest.tree().size(), 401);
    EXPECT_EQ(dest.read("p/f399.txt"), fileBytes(src("p/f399.txt")));
    EXPECT_LT(reads, 50);
}

// Past the file-size limit an extracted file fails as on a full disk (50): the program goes on,
// the other files are extracted and nothing of the large one is left. Run in a child, which
// takes the limit.
TEST(UnzipDriver, AFileSizeLimitFailsTheLargeFileOnly) {
    Folder src;
    src.write("grande.bin", QByteArray(64 * 1024, 'g'));
    src.write("pequeno.txt", "p");
    ASSERT_EQ(run("zip", {"-q", "a.zip", "grande.bin", "pequeno.txt"}, src.path()).exitCode, 0);
    Folder dest;
    const int code = TestSupport::childUnderFileSizeLimit(16 * 1024, [&] {
        cUnzip u;
        u.setZipFile(src("a.zip"));
        u.setUnzipFolder(dest.path());
        if (u.Unzip()) return 11;
        return u.lastResult() == 50 ? 0 : 12;
    });
    EXPECT_EQ(code, 0) << "a negative code is the signal that ended the child";
    EXPECT_EQ(dest.tree(), QStringList({"pequeno.txt"}));
    EXPECT_EQ(dest.read("pequeno.txt"), QByteArray("p"));
}

// Jobs on two threads at once, each driver with its handlers: every job sees its own events
// only and extracts its own archive whole, beside a zip job.
TEST(UnzipDriver, TwoThreadsExtractAtOnce) {
    Folder src;
    const QString script = "import sys, zipfile\n"
                           "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                           "    for i in range(300): z.writestr('%s/f%d.txt' % (sys.argv[2], i), sys.argv[2] * (i + 1))\n";
    ASSERT_EQ(python(script, {src("a.zip"), "a"}).exitCode, 0);
    ASSERT_EQ(python(script, {src("b.zip"), "b"}).exitCode, 0);
    struct Side {
        QString letter;
        Folder dest;
        int progress = 0, cancelAsks = 0, foreign = 0;
        bool ok = true, zipOk = true;
    };
    Side sides[2];
    sides[0].letter = "a";
    sides[1].letter = "b";
    auto work = [&src](Side* s) {
        const QString other = s->letter == "a" ? "b/" : "a/";
        for (int round = 0; round < 3; ++round) {
            cUnzip u;
            u.setZipFile(src(s->letter + ".zip"));
            u.setUnzipFolder(s->dest.path());
            u.setUseFolderNames(true);
            u.setOverwriteExisting(true);
            QObject::connect(&u, &cUnzip::Progress, [s, other](int32_t, const QString& m) {
                ++s->progress;
                if (m.contains(other)) ++s->foreign;
            });
            QObject::connect(&u, &cUnzip::Cancel, [s, other](const QString& name, bool&) {
                ++s->cancelAsks;
                if (name.startsWith(other)) ++s->foreign;
            });
            s->ok = s->ok && u.Unzip();
            vex_zip::cl_zip z;
            QString name = s->dest("pack.zip");
            VBA::BoundedArray<QString> files({s->dest(s->letter + "/f1.txt"), s->dest(s->letter + "/f2.txt")}, 0);
            s->zipOk = s->zipOk && z.Criar_zip(name, files);
        }
    };
    std::thread t0(work, &sides[0]), t1(work, &sides[1]);
    t0.join();
    t1.join();
    for (const Side& s : sides) {
        EXPECT_TRUE(s.ok) << s.letter.toStdString();
        EXPECT_TRUE(s.zipOk) << s.letter.toStdString();
        EXPECT_EQ(s.cancelAsks, 3 * 300) << s.letter.toStdString();
        EXPECT_GE(s.progress, 3 * 300) << s.letter.toStdString();
        EXPECT_EQ(s.foreign, 0) << s.letter.toStdString();
        EXPECT_EQ(s.dest.read(s.letter + "/f299.txt"), QByteArray(300, s.letter.at(0).toLatin1())) << s.letter.toStdString();
        EXPECT_EQ(entryNames(s.dest("pack.zip")), QStringList({"f1.txt", "f2.txt"})) << s.letter.toStdString();
    }
}
