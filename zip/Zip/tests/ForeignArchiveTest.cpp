// Archives made by other tools and systems: a name held twice, a UTF-8 flag on a name that is
// not UTF-8, names written in the Windows OEM code page without a flag, and dates recorded in an
// hour that a daylight-saving change skips. Each extracts and lists as the unzip tool does it.
#include "DateTime.h"
#include "FullDisk.h"
#include "TestSupport.h"
#include "ZipFixture.h"
#include "cUnzip.h"
#include "cl_zip.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <cstdlib>
#include <ctime>

using namespace ZipTest;
using vex_zip::cUnzip;

TEST(ForeignArchive, NameHeldTwiceExtractsAsTheUnzipToolDoes) {
    Folder gen;
    const QString archive = gen("dup.zip");
    ASSERT_EQ(python("import sys, zipfile, warnings\n"
                     "warnings.simplefilter('ignore')\n"
                     "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                     "    z.writestr('dup.txt', 'primeiro'); z.writestr('outro.txt', 'outro'); z.writestr('dup.txt', 'segundo')\n",
                     {archive})
                  .exitCode,
              0);
    const struct Case {
        bool overwrite;
        const char* toolOption;
        QByteArray dup;
    } cases[] = {{false, "-n", "primeiro"}, {true, "-o", "segundo"}};
    for (const Case& c : cases) {
        Folder ours, tool;
        cUnzip u;
        u.setZipFile(archive);
        u.setUnzipFolder(ours.path());
        u.setOverwriteExisting(c.overwrite);
        EXPECT_TRUE(u.Unzip()) << c.overwrite;
        EXPECT_EQ(u.lastResult(), 0) << c.overwrite;
        EXPECT_EQ(run("unzip", {"-q", c.toolOption, archive, "-d", tool.path()}).exitCode, 0);
        EXPECT_EQ(ours.tree(), tool.tree()) << c.overwrite;
        EXPECT_EQ(ours.read("dup.txt"), c.dup) << c.overwrite;
        EXPECT_EQ(tool.read("dup.txt"), c.dup) << c.overwrite;
        EXPECT_EQ(ours.read("outro.txt"), QByteArray("outro"));
    }
    // The public class: the first one kept, nothing refused.
    Folder dest;
    vex_zip::cl_zip z;
    QString zipFile = archive, destino = dest.path();
    z.DescompactarZip(zipFile, destino);
    EXPECT_EQ(dest.tree(), QStringList({"dup.txt", "outro.txt"}));
    EXPECT_EQ(dest.read("dup.txt"), QByteArray("primeiro"));

    // Listed twice.
    cUnzip l;
    l.setZipFile(archive);
    l.Directory();
    ASSERT_EQ(l.FileCount(), 3);
    EXPECT_EQ(l.Filename(1), "dup.txt");
    EXPECT_EQ(l.Filename(3), "dup.txt");
}

// Names: valid UTF-8 is UTF-8 whether flagged or not, anything else is cp850 (the flag ignored
// when the bytes are not UTF-8). Bytes as Windows' own zip, 7-Zip and Info-ZIP write them.
TEST(ForeignArchive, NamesDecodedAsTheirToolsWroteThem) {
    const struct Case {
        const char* what;
        QByteArray raw;
        quint16 flags;
        QString name;
    } cases[] = {
        {"cp850, no flag", "A\x87\xC6o.txt", 0, QString::fromUtf8("Ação.txt")},
        {"cp850 capitals, no flag", "\xC7\x65 \xE5 \xE0.txt", 0, QString::fromUtf8("Ãe Õ Ó.txt")},
        {"cp850 õ and é, no flag", "Op\xE4\x65s caf\x82.txt", 0, QString::fromUtf8("Opões café.txt")},
        {"UTF-8, no flag", "Informa\xC3\xA7\xC3\xA3o.txt", 0, QString::fromUtf8("Informação.txt")},
        {"UTF-8, flagged", "Pre\xC3\xA7o.txt", 0x0800, QString::fromUtf8("Preço.txt")},
        {"flagged, not UTF-8", "Rela\x87\xC6o.txt", 0x0800, QString::fromUtf8("Relação.txt")},
        {"ASCII", "plain.txt", 0, "plain.txt"},
    };
    QList<RawEntry> entries;
    for (const Case& c : cases) entries.append(RawEntry{c.raw, QByteArray(c.what), c.flags});
    Folder gen;
    const QString archive = gen.write("win.zip", storedArchive(entries));

    cUnzip l;
    l.setZipFile(archive);
    l.Directory();
    ASSERT_EQ(l.FileCount(), int(std::size(cases)));
    for (int i = 0; i < int(std::size(cases)); ++i) EXPECT_EQ(l.Filename(i + 1), cases[i].name) << cases[i].what;

    // Every entry extracts, the good ones next to the one with the wrong flag.
    Folder dest;
    cUnzip u;
    u.setZipFile(archive);
    u.setUnzipFolder(dest.path());
    EXPECT_TRUE(u.Unzip());
    EXPECT_EQ(u.lastResult(), 0);
    QStringList expected;
    for (const Case& c : cases) {
        expected << c.name;
        EXPECT_EQ(dest.read(c.name), QByteArray(c.what)) << c.what;
    }
    expected.sort();
    EXPECT_EQ(dest.tree(), expected);
}

TEST(ForeignArchive, ListedDateIsTheRecordedOneInADaylightSavingGap) {
    const QByteArray oldTz = qgetenv("TZ");
    const bool hadTz = qEnvironmentVariableIsSet("TZ");
    const auto restore = qScopeGuard([&] {
        if (hadTz) qputenv("TZ", oldTz);
        else qunsetenv("TZ");
        tzset();
    });
    qputenv("TZ", "Europe/Lisbon");
    tzset();
    // 01:30 on the spring-forward night does not exist in Lisbon; 01:30 on the autumn night twice.
    const struct Case { int year, month, day, hour, minute; } cases[] = {
        {2026, 3, 29, 1, 30}, {2026, 10, 25, 1, 30}, {2026, 7, 1, 23, 59}, {1980, 1, 1, 0, 0},
    };
    QList<RawEntry> entries;
    for (const Case& c : cases)
        entries.append(RawEntry{QByteArray("f") + QByteArray::number(entries.size()), "x", 0, dosTime(c.hour, c.minute, 0),
                                dosDate(c.year, c.month, c.day)});
    Folder gen;
    cUnzip u;
    u.setZipFile(gen.write("dst.zip", storedArchive(entries)));
    u.Directory();
    ASSERT_EQ(u.FileCount(), int(std::size(cases)));
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const Case& c = cases[i];
        const VBA::Date d = u.FileDate(i + 1);
        EXPECT_EQ(VBA::Year(d), c.year) << i;
        EXPECT_EQ(VBA::Month(d), c.month) << i;
        EXPECT_EQ(VBA::Day(d), c.day) << i;
        EXPECT_EQ(VBA::Hour(d), c.hour) << i;
        EXPECT_EQ(VBA::Minute(d), c.minute) << i;
    }
}

// Bytes in front of an archive whose offsets do not count them (a self-extractor stub, a mail
// banner): listed and extracted as the unzip tool does, with its warning and its result 1.
TEST(ForeignArchive, BytesInFrontOfTheArchiveArePassedOverWithAWarning) {
    Folder src;
    src.write("pasta/um.txt", QByteArray(5000, 'u'));
    src.write("pasta/sub/ação.txt", "acção\n");
    src.write("raiz.txt", "raiz");
    ASSERT_EQ(run("zip", {"-q", "-r", "tool.zip", "pasta", "raiz.txt"}, src.path()).exitCode, 0);
    // Python's zipfile with zip64 end records forced.
    ASSERT_EQ(python("import sys, zipfile\n"
                     "zipfile.ZIP64_LIMIT = 0\n"
                     "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                     "    z.write('pasta/um.txt'); z.write('pasta/sub/ação.txt'); z.write('raiz.txt')\n",
                     {src("z64.zip")}, src.path())
                  .exitCode,
              0);
    const struct Case { const char* archive; QByteArray front; } cases[] = {
        {"tool.zip", QByteArray("MZ") + QByteArray(30000, '\x90')},
        {"tool.zip", "X-Banner: scanned by the gateway\r\n\r\n"},
        {"z64.zip", QByteArray(777, 'S')},
    };
    for (const Case& c : cases) {
        const QString what = QString("%1 + %2").arg(c.archive).arg(c.front.size());
        Folder gen;
        const QString archive = gen.write("sfx.zip", c.front + fileBytes(src(c.archive)));
        Folder ours, tool;
        QStringList said;
        cUnzip u;
        QObject::connect(&u, &cUnzip::Progress, [&](int32_t, const QString& m) { said << m; });
        u.setZipFile(archive);
        u.setUnzipFolder(ours.path());
        u.setUseFolderNames(true);
        EXPECT_FALSE(u.Unzip()) << what.toStdString();
        EXPECT_EQ(u.lastResult(), 1) << what.toStdString();
        EXPECT_EQ(run("unzip", {"-q", archive, "-d", tool.path()}).exitCode, 1) << what.toStdString();
        const QStringList tree({"pasta/", "pasta/sub/", "pasta/sub/ação.txt", "pasta/um.txt", "raiz.txt"});
        EXPECT_EQ(ours.tree(), tree) << what.toStdString();
        EXPECT_EQ(tool.tree().size(), tree.size()) << what.toStdString();   // its names follow the locale
        EXPECT_EQ(ours.read("pasta/um.txt"), QByteArray(5000, 'u')) << what.toStdString();
        EXPECT_EQ(ours.read("pasta/sub/ação.txt"), QByteArray("acção\n")) << what.toStdString();
        const QString warning = QString("%1 extra bytes at beginning").arg(c.front.size());
        EXPECT_EQ(said.filter(warning).size(), 1) << what.toStdString() << " " << said.join('|').toStdString();

        cUnzip l;
        l.setZipFile(archive);
        EXPECT_EQ(l.Directory(), 0);
        EXPECT_EQ(l.FileCount(), 3) << what.toStdString();
        EXPECT_EQ(l.lastResult(), 1) << what.toStdString();

        Folder flat;
        vex_zip::cl_zip z;
        QString zipFile = archive, destino = flat.path();
        z.DescompactarZip(zipFile, destino);
        EXPECT_EQ(flat.tree(), QStringList({"ação.txt", "raiz.txt", "um.txt"})) << what.toStdString();
    }
}

namespace {

// A ZIP64 archive as the tools write one with a member above 4 GiB: "pequeno.txt", then
// "grande.bin", `size` zero bytes stored (a hole in the archive file: nothing of it is written),
// its sizes in the zip64 extra fields, with zip64 end records. (Reading it whole would take the
// time of 4 GiB of reads.)
QString zip64Archive(const Folder& dir, qint64 size) {
    const QString script = R"PY(
import sys, zlib, struct
out, size = sys.argv[1], int(sys.argv[2])
crc = 0xC6A48B28   # of 4 GiB + 1 MiB of zeros
small = b'pequeno'
f = open(out, 'wb')
central = b''
def entry(name, body, usize, crc32, big):
    global central
    at = f.tell()
    extra = struct.pack('<HHQQ', 1, 16, usize, usize) if big else b''
    sizes = 0xFFFFFFFF if big else usize
    f.write(struct.pack('<IHHHHHIIIHH', 0x04034b50, 45, 0, 0, 0x6000, 0x5a21, crc32, sizes, sizes, len(name), len(extra)) + name + extra)
    if body is None: f.seek(usize, 1)
    else: f.write(body)
    central += struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 0x033f, 45, 0, 0, 0x6000, 0x5a21, crc32, sizes, sizes,
                           len(name), len(extra), 0, 0, 0, 0o100644 << 16, at) + name + extra
entry(b'pequeno.txt', small, len(small), zlib.crc32(small), False)
entry(b'grande.bin', None, size, crc, True)
cd_at = f.tell(); f.write(central); z64 = f.tell()
f.write(struct.pack('<IQHHIIQQQQ', 0x06064b50, 44, 45, 45, 0, 0, 2, 2, len(central), cd_at))
f.write(struct.pack('<IIQI', 0x07064b50, 0, z64, 1))
f.write(struct.pack('<IHHHHIIH', 0x06054b50, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0))
)PY";
    const QString path = dir("z64.zip");
    EXPECT_EQ(python(script, {path, QString::number(size)}).exitCode, 0);
    return path;
}

} // namespace

// A member above 4 GiB: read whole, its neighbours extracted; a destination that cannot hold
// what the entries to extract declare refuses the run before anything is written.
TEST(ForeignArchive, Zip64MemberAbove4GiB) {
    Folder gen;
    const qint64 size = (qint64(4) << 30) + (1 << 20);
    const QString archive = zip64Archive(gen, size);
    const Tool listed = run("unzip", {"-l", archive});   // the unzip tool reads it so too
    ASSERT_EQ(listed.exitCode, 0);
    ASSERT_TRUE(listed.out.contains(QString::number(size))) << listed.out.toStdString();

    // Listed with its size; its small member extracts alone.
    Folder dest;
    cUnzip u;
    u.setZipFile(archive);
    u.setUnzipFolder(dest.path());
    u.Directory();
    ASSERT_EQ(u.FileCount(), 2);
    EXPECT_EQ(u.FileSize(2), size);
    u.setFileSelected(2, false);
    EXPECT_TRUE(u.Unzip());
    EXPECT_EQ(dest.tree(), QStringList({"pequeno.txt"}));
    EXPECT_EQ(dest.read("pequeno.txt"), QByteArray("pequeno"));

    // A real small file system: refused whole (50), nothing written, the reason said.
    TestSupport::FullDisk disk(1 << 20);
    if (!disk.mounted()) GTEST_SKIP() << "no small file system can be mounted here";
    QStringList said;
    cUnzip full;
    QObject::connect(&full, &cUnzip::Progress, [&](int32_t, const QString& m) { said << m; });
    full.setZipFile(archive);
    full.setUnzipFolder(disk.path());
    EXPECT_FALSE(full.Unzip());
    EXPECT_EQ(full.lastResult(), 50);
    EXPECT_TRUE(QDir(disk.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    EXPECT_EQ(said.filter("bytes free").size(), 1) << said.join('|').toStdString();
}

namespace {

// ZipCrypto entries made by the zip tool in UTC, timed in the hours that clocks skip in Lisbon
// (2024-03-31 01:30) and New York (2024-03-10 02:30), and one in an ordinary hour. The zip tool
// checks the password against the time (its entries carry a data descriptor).
void writeGapArchive(const QString& dir) {
    ASSERT_EQ(python("import os, subprocess, sys\n"
                     "env = dict(os.environ, TZ='UTC')\n"
                     "names = [('lisboa.txt', '202403310130'), ('novaiorque.txt', '202403100230'), ('normal.txt', '202407011200')]\n"
                     "for name, stamp in names:\n"
                     "    open(name, 'w').write('conteudo de ' + name)\n"
                     "    subprocess.run(['touch', '-t', stamp, name], env=env, check=True)\n"
                     "subprocess.run(['zip', '-q', '-P', 'segredo', 'gap.zip'] + [n for n, _ in names], env=env, check=True)\n",
                     {}, dir)
                  .exitCode,
              0);
}

} // namespace

// In every time zone the password is checked against the recorded DOS time, as the unzip tool
// does: each zone runs in a child process of its own.
TEST(ForeignArchive, ZipCryptoTimedInADaylightSavingGapOpensInEveryZone) {
    Folder gen;
    writeGapArchive(gen.path());
    QList<QStringList> zones;
    for (const char* tz : {"Europe/Lisbon", "America/New_York", "UTC", "Australia/Lord_Howe"})
        zones << QStringList{QStringLiteral("TZ=") + tz, "VELTRIX_ZIP_GAP_ARCHIVE=" + gen("gap.zip")};
    EXPECT_EQ(TestSupport::runSelves("ForeignArchiveZone.ZipCryptoInOneZone", zones), QList<int>(zones.size(), 0));
}

// The child of ZipCryptoTimedInADaylightSavingGapOpensInEveryZone, under its TZ.
VELTRIX_CHILD_TEST(ForeignArchiveZone, ZipCryptoInOneZone) {
    const QString archive = qEnvironmentVariable("VELTRIX_ZIP_GAP_ARCHIVE");
    Folder ours, tool;
    ASSERT_EQ(run("unzip", {"-q", "-P", "segredo", archive, "-d", tool.path()}).exitCode, 0) << qgetenv("TZ").constData();
    int asked = 0;
    cUnzip u;
    QObject::connect(&u, &cUnzip::PasswordRequest, [&](QString& p, bool&) {
        ++asked;
        p = "segredo";
    });
    u.setZipFile(archive);
    u.setUnzipFolder(ours.path());
    EXPECT_TRUE(u.Unzip()) << qgetenv("TZ").constData();
    EXPECT_EQ(u.lastResult(), 0);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(ours.tree(), tool.tree());
    const struct Case { const char* name; QDateTime recorded; } cases[] = {
        {"lisboa.txt", QDateTime(QDate(2024, 3, 31), QTime(1, 30))},
        {"novaiorque.txt", QDateTime(QDate(2024, 3, 10), QTime(2, 30))},
        {"normal.txt", QDateTime(QDate(2024, 7, 1), QTime(12, 0))},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ours.read(c.name), tool.read(c.name)) << c.name;
        // The file's time is the recorded local time (moved by the gap where it falls in one),
        // not a day apart.
        EXPECT_LE(std::abs(QFileInfo(ours(c.name)).lastModified().secsTo(c.recorded)), 3600) << c.name;
    }
}

// Deflate64 members as 7-Zip writes them (matches farther than 32 KiB and longer than 258 bytes
// included), plain and with ZipCrypto; damaged data fails that entry, writing nothing of it.
TEST(ForeignArchive, Deflate64MembersOf7Zip) {
    Folder src;
    QByteArray block;
    quint32 x = 12345;
    for (int i = 0; i < 40000; ++i) {
        x = x * 1103515245u + 12345u;
        block.append(char(x >> 24));
    }
    const QByteArray far = block + block + block.left(30000) + block;   // repeats 40000 bytes back
    const QByteArray runs = QByteArray(200000, 'z') + "meio" + QByteArray(70000, 'y');
    src.write("longe.bin", far);
    src.write("repetido.txt", runs);
    src.write("curto.txt", "pouco texto");
    const QStringList members{"longe.bin", "repetido.txt", "curto.txt"};
    ASSERT_EQ(run("7z", QStringList{"a", "-tzip", "-mm=Deflate64", "-bd", "-bso0", "d64.zip"} + members, src.path()).exitCode, 0);
    ASSERT_EQ(run("7z", QStringList{"a", "-tzip", "-mm=Deflate64", "-psenha", "-bd", "-bso0", "d64p.zip"} + members, src.path()).exitCode, 0);
    ASSERT_TRUE(run("zipinfo", {"-v", src("d64.zip")}).out.contains("enhanced-64k"));

    const struct Case { const char* archive; const char* password; } cases[] = {{"d64.zip", ""}, {"d64p.zip", "senha"}};
    for (const Case& c : cases) {
        Folder dest;
        cUnzip u;
        QObject::connect(&u, &cUnzip::PasswordRequest, [&](QString& p, bool&) { p = c.password; });
        u.setZipFile(src(c.archive));
        u.setUnzipFolder(dest.path());
        EXPECT_TRUE(u.Unzip()) << c.archive;
        EXPECT_EQ(u.lastResult(), 0) << c.archive;
        EXPECT_TRUE(dest.read("longe.bin") == far) << c.archive;
        EXPECT_TRUE(dest.read("repetido.txt") == runs) << c.archive;
        EXPECT_EQ(dest.read("curto.txt"), QByteArray("pouco texto")) << c.archive;
        cUnzip l;
        l.setZipFile(src(c.archive));
        l.Directory();
        ASSERT_EQ(l.FileCount(), 3);
        for (int i = 1; i <= 3; ++i)
            if (l.Filename(i) != "curto.txt") EXPECT_EQ(l.FileCompressionMethod(i), "Def64") << l.Filename(i).toStdString();
    }

    // A flipped byte inside the first member's data: that member fails (2), the others extract.
    QByteArray damaged = fileBytes(src("d64.zip"));
    const qsizetype at = damaged.indexOf("longe.bin") + 9 + 2000;   // in its data, past the local header
    damaged[at] = char(damaged[at] ^ 0x55);
    Folder dest;
    cUnzip u;
    u.setZipFile(src.write("damaged.zip", damaged));
    u.setUnzipFolder(dest.path());
    EXPECT_FALSE(u.Unzip());
    EXPECT_EQ(u.lastResult(), 2);
    EXPECT_EQ(dest.tree(), QStringList({"curto.txt", "repetido.txt"}));
}
