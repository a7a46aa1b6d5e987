/*
 * Checks how ini files are read and rewritten through Cl_ini, how Cl_Seg scrambles text by
 * shifting character codes, and how the Parametros functions store connection settings on top of
 * both. A typical test prepares a file as raw bytes, sets its path with setPercurso, calls Ler or
 * Escrever, and compares the bytes on disk as well as the value read back. The path has to be set
 * first, since without one both operations raise an error. Failures are told apart by their Visual
 * Basic error number. Environment variables carry the writer processes' arguments and the
 * scrambler's shift.
 */
#include "Cl_Seg.h"
#include "FullDisk.h"
#include "Cl_ini.h"
#include "Parametros.h"
#include "TestSupport.h"
#include "Text1252.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

using namespace vex_geral;

namespace {

// A file that can't be opened gives a marker instead of an empty array, so a comparison with an
// empty file's content doesn't pass by accident.
QByteArray bytesOf(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray("<missing>");
    return f.readAll();
}

// Opens without the Text flag, so the line breaks under test reach the disk unchanged. The file is
// closed when f goes out of scope, before the code under test opens it. A failed ASSERT leaves
// only this helper, and the calling test goes on.
void writeBytes(const QString& path, const QByteArray& b) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(b);
}

// Owner, group and other bits (the "user" bits of Qt repeat the owner's).
QFileDevice::Permissions mode(const QString& path) { return QFile::permissions(path) & QFileDevice::Permissions(0x7077); }
// Equals 0600 as mode() reports it. The ReadUser and WriteUser bits are left out because the mask
// in mode() removes them, and with them here no comparison would match.
const QFileDevice::Permissions kPrivate = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QString fixture(const QString& name) { return TestSupport::dataDir() + "/ini/" + name; }

// ---------------------------------------------------------------------------------------------
// Rewrites, byte for byte.

struct Rewrite {
    const char* input;     // fixture, or nullptr for a missing file
    // The names and the value are UTF-8 literals, decoded before use, so accented ones such as
    // Secção reach Cl_ini as proper characters.
    const char* grupo;
    const char* chave;
    const char* valor;
    const char* expected;  // fixture
};

const Rewrite kRewrites[] = {
    {nullptr, "Secção", "Chave", "valor com espaços ", "new.expected"},
    {"base.ini", "mySQL", "Port", "3307", "base_port.expected"},
    {"base.ini", "mySQL", "User", "root", "base_newkey.expected"},
    {"base.ini", "Api Next", "Login", "adm", "base_newsection.expected"},
    {"base.ini", "LIGAÇÃO", "servidor", "SRV2", "base_accents.expected"},
    {"bracket.ini", "S", "k", "2", "bracket.expected"},
    {"valuebracket.ini", "s", "K", "2", "valuebracket.expected"},
    {"messy.ini", "A", "key", "y", "messy.expected"},
    {"nolastbreak.ini", "S", "b", "3", "nolastbreak.expected"},
    {"headerlast.ini", "S", "a", "1", "headerlast.expected"},
    {"lf.ini", "T", "b", "5", "lf.expected"},
    {"cr.ini", "S", "a", "9", "cr.expected"},
    {"otherkey.ini", "A", "k", "a", "otherkey_in_a.expected"},
    {"onlyb.ini", "A", "k", "a", "onlyb_new_a.expected"},
    {"capitals.ini", "Ligação", "Autenticação", "1", "capitals.expected"},
    {"reopen.ini", "S", "C", "4", "reopen.expected"},
};

class IniRewrites : public ::testing::TestWithParam<Rewrite> {};

// One write is checked in two independent ways: against the expected bytes, which shows that the
// rest of the file was kept, and through Ler, which shows that the reader finds what the writer
// stored. The trailing blank in the first row's value has to survive both.
TEST_P(IniRewrites, MatchTheExpectedFileAndReadBack) {
    const Rewrite& r = GetParam();
    QTemporaryDir tmp;
    const QString path = tmp.path() + "/settings.ini";
    // With a null input nothing is copied, so the path doesn't exist and Escrever has to create
    // the file itself.
    if (r.input) {
        ASSERT_TRUE(QFile::copy(fixture(QString::fromUtf8(r.input)), path));
    }
    Cl_ini ini;
    ini.setPercurso(path);
    const QString g = QString::fromUtf8(r.grupo), k = QString::fromUtf8(r.chave), v = QString::fromUtf8(r.valor);
    // A completed write returns false. Refusals arrive as raised errors, so this result must not
    // be read as a success flag.
    EXPECT_FALSE(ini.Escrever(g, k, v));
    EXPECT_EQ(bytesOf(path), bytesOf(fixture(QString::fromUtf8(r.expected))));
    EXPECT_EQ(ini.Ler(g, k), v);
    // Writing the same again changes nothing.
    ini.Escrever(g, k, v);
    EXPECT_EQ(bytesOf(path), bytesOf(fixture(QString::fromUtf8(r.expected))));
}

// GoogleTest wants unique names made of letters, digits and underscores, so the name is the part
// of the expected file before its first dot: base_port.expected becomes base_port.
INSTANTIATE_TEST_SUITE_P(Files, IniRewrites, ::testing::ValuesIn(kRewrites), [](const auto& info) {
    return QString::fromUtf8(info.param.expected).section('.', 0, 0).toStdString();
});

// ---------------------------------------------------------------------------------------------
// Reads.

TEST(Ini, ReadsKeepValuesAsStored) {
    // The sample puts a key ahead of any section, blanks around values and before an equals sign,
    // a value containing an equals sign, accented names and a section that appears twice.
    QTemporaryDir tmp;
    const QString path = tmp.path() + "/r.ini";
    // The literal is UTF-8 in the source; encoding it to Windows-1252 gives the one-byte accents
    // that Cl_ini reads.
    writeBytes(path, VBA::Cp1252::encode(
        "solto=0\r\n[mySQL]\r\nport= 3306 \r\nhost =x\r\nUser=a=b\r\n[LIGAÇÃO]\r\nServidor=Sé\r\n"
        "[mySQL]\r\nUser=second\r\nextra=e\r\n"));
    Cl_ini ini;
    ini.setPercurso(path);
    // Names match without regard to case, so MySQL finds [mySQL], while the blanks on both sides
    // of the value are returned untouched.
    EXPECT_EQ(ini.Ler("MySQL", "Port"), QStringLiteral(" 3306 "));
    EXPECT_EQ(ini.Ler("mySQL", "host"), QString());           // a blank before "="
    // The repeated section also holds User=second, but the first match in the file wins.
    EXPECT_EQ(ini.Ler("mySQL", "user"), QStringLiteral("a=b")); // the first "=" ends the key
    // Ignoring case has to cover Ç and Ã too; folding only A to Z would miss this section.
    EXPECT_EQ(ini.Ler("ligação", "servidor"), QStringLiteral("Sé"));
    EXPECT_EQ(ini.Ler("mySQL", "extra"), QStringLiteral("e"));  // a second header reopens it
    EXPECT_EQ(ini.Ler("mySQL", "solto"), QString());            // before any section
    // An unknown section gives an empty string, not an error, so a caller can't tell it from a key
    // stored with no value.
    EXPECT_EQ(ini.Ler("nenhuma", "x"), QString());
}

// The same key k stands in both sections, so a reader that failed to split lines at a lone LF or
// CR, or lost track of the header, would return the wrong value. The CR sample also ends without a
// line break, which must not cost it its last key.
TEST(Ini, ReadsLfAndCrFiles) {
    QTemporaryDir tmp;
    for (const QByteArray& content : {QByteArray("[S]\nk=v\n[T]\nk=t\n"), QByteArray("[S]\rk=v\r[T]\rk=t")}) {
        const QString path = tmp.path() + "/e.ini";
        writeBytes(path, content);
        Cl_ini ini;
        ini.setPercurso(path);
        EXPECT_EQ(ini.Ler("s", "K"), QStringLiteral("v"));
        EXPECT_EQ(ini.Ler("T", "k"), QStringLiteral("t"));
    }
}

// Even a read creates a missing file: Ler returns an empty string and leaves zero bytes with mode
// 0600. The write that follows must not widen that mode.
TEST(Ini, MissingFileIsCreatedEmptyAndPrivate) {
    QTemporaryDir tmp;
    const QString path = tmp.path() + "/novo.ini";
    Cl_ini ini;
    ini.setPercurso(path);
    EXPECT_EQ(ini.Ler("a", "b"), QString());
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_EQ(QFile(path).size(), 0);
    EXPECT_EQ(mode(path), kPrivate);
    ini.Escrever("a", "b", "c");
    EXPECT_EQ(mode(path), kPrivate);
}

// Reading changes nothing of any file (mode, times, bytes); a write makes a read-only file
// writable by its owner and keeps the rest of its mode.
TEST(Ini, ReadingChangesNothingAndAWriteClearsTheReadOnlyMark) {
    // afterWrite is the starting mode with the owner's write bit 0200 added: 0444 becomes 0644 and
    // 0440 becomes 0640, while 0644 and 0600 already have it and stay the same.
    struct Case {
        unsigned mode, afterWrite;
    };
    for (const Case c : {Case{0444, 0644}, Case{0400, 0600}, Case{0440, 0640}, Case{0644, 0644}, Case{0600, 0600}}) {
        SCOPED_TRACE(c.mode);
        QTemporaryDir tmp;
        const QString path = tmp.path() + "/ro.ini";
        const QByteArray before = "[S]\r\nk=1\r\n";
        writeBytes(path, before);
        const QByteArray name = QFile::encodeName(path);
        // Sets the exact mode after the file is written, so the umask in force at creation has no
        // influence on the case.
        ASSERT_EQ(::chmod(name.constData(), c.mode), 0);
        struct stat was {}, now {};
        ASSERT_EQ(::stat(name.constData(), &was), 0);
        Cl_ini ini;
        ini.setPercurso(path);
        EXPECT_EQ(ini.Ler("S", "k"), QStringLiteral("1"));
        EXPECT_EQ(ini.Ler("T", "x"), QString());
        ASSERT_EQ(::stat(name.constData(), &now), 0);
        // The mask drops the file type bits that st_mode also carries, leaving only what chmod can
        // set.
        EXPECT_EQ(now.st_mode & 07777, c.mode);
        // The same inode shows that the read didn't replace the file with a copy.
        EXPECT_EQ(now.st_ino, was.st_ino);
        // The change time also moves on a chmod, so this catches a reader that makes the file
        // writable for a moment and then puts the mode back. Nanoseconds are compared because the
        // whole test can run within one second.
        EXPECT_EQ(now.st_ctim.tv_sec, was.st_ctim.tv_sec);
        EXPECT_EQ(now.st_ctim.tv_nsec, was.st_ctim.tv_nsec);
        EXPECT_EQ(now.st_mtim.tv_nsec, was.st_mtim.tv_nsec);
        EXPECT_EQ(bytesOf(path), before);
        ini.Escrever("S", "k", "2");
        ASSERT_EQ(::stat(name.constData(), &now), 0);
        EXPECT_EQ(now.st_mode & 07777, c.afterWrite);
        EXPECT_EQ(bytesOf(path), QByteArray("[S]\r\nk=2\r\n"));
        // Hidden entries are listed too, so a temporary or lock file with a leading dot would show
        // up here.
        EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"ro.ini"});
    }
}

// Two processes write 300 keys each into one file at the same time, into one section and each
// into its own: every key is kept.
TEST(Ini, TwoProcessesWritingAtOnceKeepEveryKey) {
    // If a rewrite read the file, and the other process wrote its own version before the first one
    // was stored, that other key would vanish. The test provokes this by letting both processes
    // rewrite the whole time.
    QTemporaryDir tmp;
    const QString path = tmp.path() + "/partilhado.ini";
    writeBytes(path, "[Comum]\r\ninicio=1\r\n");
    // Starts this test program twice, with only the child test selected, and hands over the path
    // and a writer name through the environment. Exit code 0 from both means that no writer
    // failed.
    const QList<int> codes = TestSupport::runSelves(
        "Ini.OneOfTwoWriters", {{"VELTRIX_INI_WRITER=" + path, "VELTRIX_INI_WRITER_NAME=a"},
                                {"VELTRIX_INI_WRITER=" + path, "VELTRIX_INI_WRITER_NAME=b"}});
    EXPECT_EQ(codes, (QList<int>{0, 0}));
    Cl_ini ini;
    ini.setPercurso(path);
    // Counts the losses, so that a broken lock gives one number instead of hundreds of failure
    // messages.
    int lost = 0;
    for (const char* who : {"a", "b"}) {
        for (int i = 0; i < 300; ++i) {
            const QString key = QStringLiteral("%1%2").arg(who).arg(i);
            const QString value = QStringLiteral("v%1").arg(i);
            // Must choose the section just as the child does: odd numbers in Comum, even ones in
            // the writer's own. For writer a, a7=v7 is sought in Comum and a8=v8 in Proprio_a.
            if (ini.Ler(i % 2 ? "Comum" : QStringLiteral("Proprio_%1").arg(who), key) != value) ++lost;
        }
    }
    EXPECT_EQ(lost, 0);
    // The key that was there before the writers started has to survive their rewrites as well.
    EXPECT_EQ(ini.Ler("Comum", "inicio"), QStringLiteral("1"));
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"partilhado.ini"});
}

// The writer that TwoProcessesWritingAtOnceKeepEveryKey starts twice.
VELTRIX_CHILD_TEST(Ini, OneOfTwoWriters) {
    // Each process has its own Cl_ini, so nothing in memory orders the two writers; they meet only
    // at the file.
    const QString path = qEnvironmentVariable("VELTRIX_INI_WRITER");
    const QString who = qEnvironmentVariable("VELTRIX_INI_WRITER_NAME");
    Cl_ini ini;
    ini.setPercurso(path);
    // Switching sections on each step mixes changes to the shared section with changes elsewhere
    // in the file. The writer's name is part of the key, so the two never overwrite each other's
    // values and a missing key can only be a lost one.
    for (int i = 0; i < 300; ++i)
        ini.Escrever(i % 2 ? QStringLiteral("Comum") : QStringLiteral("Proprio_%1").arg(who), QStringLiteral("%1%2").arg(who).arg(i),
                     QStringLiteral("v%1").arg(i));
}

// ---------------------------------------------------------------------------------------------
// Refusals and errors: a clear error and the file as it was.

TEST(Ini, RefusedWritesLeaveTheFileAsItWas) {
    // The refused texts couldn't be stored in the one-line, Windows-1252 form of the file without
    // changing its structure or their own content. They raise 5, and a single comparison at the
    // end covers them together.
    QTemporaryDir tmp;
    const QString path = tmp.path() + "/s.ini";
    const QByteArray before = "[S]\r\nk=1\r\n";
    writeBytes(path, before);
    Cl_ini ini;
    ini.setPercurso(path);
    // Written as it stands, this value would end its line and add a section [T] with a key x.
    EXPECT_VB_ERROR(ini.Escrever("S", "k", "a\r\n[T]\r\nx=1"), 5);
    EXPECT_VB_ERROR(ini.Escrever("S", "k", "a\nb"), 5);
    // A line break is refused in the key and in the section name as well, even as the last
    // character.
    EXPECT_VB_ERROR(ini.Escrever("S", "k\r", "a"), 5);
    EXPECT_VB_ERROR(ini.Escrever("S\n", "k", "a"), 5);
    // Omega has no code in Windows-1252, so storing it would need a substitute character and the
    // value wouldn't read back the same.
    EXPECT_VB_ERROR(ini.Escrever("S", "k", QStringLiteral("Ω")), 5);
    // The line would start with a bracket and could be taken for a section header on the next
    // read.
    EXPECT_VB_ERROR(ini.Escrever("S", "[T]", "a"), 5);
    EXPECT_EQ(bytesOf(path), before);
}

// The leading control character isn't trimmed, so the first line is no header and its k=old
// belongs to no section. Escrever therefore appends a new [S], set off by a blank line, instead of
// changing the old key. The tab at the end of the value is kept for the same reason.
TEST(Ini, ControlCharactersAtTheEndsAreKept) {
    QTemporaryDir tmp;
    const QString path = tmp.path() + "/t.ini";
    writeBytes(path, "\x01[S]\r\nk=old\r\n");
    Cl_ini ini;
    ini.setPercurso(path);
    ini.Escrever("S", "k", "new\t");
    EXPECT_EQ(bytesOf(path), QByteArray("\x01[S]\r\nk=old\r\n\r\n[S]\r\nk=new\t\r\n"));
    EXPECT_EQ(ini.Ler("S", "k"), QStringLiteral("new\t"));
}

// Error 75 stands for a path that can't be used as a file, here none set at all or a folder, and
// 76 for a missing folder on the way. A missing file alone is no error, since it is created.
TEST(Ini, FileErrors) {
    QTemporaryDir tmp;
    Cl_ini ini;
    EXPECT_VB_ERROR(ini.Ler("a", "b"), 75);
    EXPECT_VB_ERROR(ini.Escrever("a", "b", "c"), 75);
    ini.setPercurso(tmp.path() + "/sem/pasta.ini");
    EXPECT_VB_ERROR(ini.Ler("a", "b"), 76);
    EXPECT_VB_ERROR(ini.Escrever("a", "b", "c"), 76);
    ini.setPercurso(tmp.path());
    EXPECT_VB_ERROR(ini.Ler("a", "b"), 75);
}

// A file up to the limit is read and written; past it both operations refuse it with 75 and
// leave it as it was, and a write that would take a file past it is refused the same way.
TEST(Ini, FilesPastTheLimitAreRefused) {
    // Sizes are exact: the file first fills the limit to the last byte and is then made one byte
    // too long.
    QTemporaryDir tmp;
    const QString path = tmp.filePath("s.ini");
    QByteArray fits = "[S]\r\nk=1\r\n";
    // The first section takes 10 bytes, and x= with its line break takes 4, so the filler is
    // MaxBytes - 14 characters long and the file ends exactly at MaxBytes.
    fits += "x=" + QByteArray(TrataIni::MaxBytes - fits.size() - 4, 'y') + "\r\n";
    ASSERT_EQ(fits.size(), TrataIni::MaxBytes);
    writeBytes(path, fits);
    Cl_ini ini;
    ini.setPercurso(path);
    EXPECT_EQ(ini.Ler("S", "k"), QStringLiteral("1"));
    EXPECT_EQ(ini.Ler("S", "x").size(), TrataIni::MaxBytes - 14);
    // Replacing 1 with 22 makes the file one byte longer than allowed; replacing it with 2 below
    // keeps the length and passes.
    EXPECT_VB_ERROR(ini.Escrever("S", "k", "22"), 75);
    EXPECT_EQ(bytesOf(path), fits);
    ini.Escrever("S", "k", "2");
    EXPECT_EQ(ini.Ler("S", "k"), QStringLiteral("2"));

    const QByteArray over = fits + "z";
    writeBytes(path, over);
    // Catches the error as a value, because here the description is checked along with the number.
    const TestSupport::Raised read = TestSupport::raised([&] { ini.Ler("S", "k"); });
    EXPECT_EQ(read.number, 75);
    EXPECT_TRUE(read.description.contains("larger than 1048576 bytes")) << qPrintable(read.description);
    EXPECT_VB_ERROR(ini.Escrever("S", "k", "3"), 75);
    EXPECT_EQ(bytesOf(path), over);
}

// A full disk: error 75 and the old file byte for byte, for reads that create and for rewrites.
TEST(Ini, AFullDiskRaises75AndKeepsTheOldFile) {
    // The disk holds 8192 bytes and the new value is 6000 characters long. The old file can only
    // survive if it is left alone until the new content is completely stored.
    TestSupport::FullDisk disk(8192);
    const QByteArray before = "[S]\r\nk=1\r\n";
    disk.seed("s.ini", before);
    Cl_ini ini;
    ini.setPercurso(disk.filePath("s.ini"));
    // Small enough for a buffered writer to take it whole and fail only when it flushes.
    EXPECT_VB_ERROR(ini.Escrever("S", "k", QString(6000, 'v')), 75);
    // The password variant has to meet the same failure with the same result, not just the plain
    // write.
    EXPECT_VB_ERROR(ini.EscreverPassword("S", "p", QString(6000, 'v')), 75);
    EXPECT_EQ(bytesOf(disk.filePath("s.ini")), before);
    EXPECT_EQ(ini.Ler("S", "k"), QStringLiteral("1"));
    // A partly written copy must be removed after the failure; left behind, it would go on filling
    // the disk.
    EXPECT_EQ(disk.strayFiles({"s.ini"}), QStringList());
}

// Not a regular file: 75 before anything is opened, so a FIFO never blocks and a device is
// never replaced by a file.
TEST(Ini, OnlyRegularFilesAreReadOrWritten) {
    // Three kinds of path are tried: a FIFO, a device where one can be made, and a link whose
    // target is missing. The checks after the loop look at the entries themselves, to show that
    // none was replaced.
    QTemporaryDir tmp;
    const QString fifo = tmp.path() + "/fifo.ini";
    // Opening a FIFO for reading normally waits for a writer, so an implementation that opened
    // first and checked later would hang this test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QStringList paths{fifo};
    const QString device = tmp.path() + "/null.ini";
    // Creating a device node usually needs root. When it fails, the device is left out of the list
    // and the check after the loop is passed over.
    if (::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0) paths << device;
    const QString dangling = tmp.path() + "/dangling.ini";
    // An existence test that follows links reports this path as missing, which would lead to
    // creating the target. The last line of the test checks that this didn't happen.
    ASSERT_EQ(::symlink("nowhere", QFile::encodeName(dangling).constData()), 0);
    paths << dangling;
    for (const QString& path : paths) {
        SCOPED_TRACE(qPrintable(path));
        Cl_ini ini;
        ini.setPercurso(path);
        EXPECT_VB_ERROR(ini.Ler("a", "b"), 75);
        EXPECT_VB_ERROR(ini.Escrever("a", "b", "c"), 75);
        // The settings functions and the plain text reader have to keep the same rule, not only
        // Cl_ini.
        EXPECT_VB_ERROR(Parametros::GravarMySql_Password(path, "pw"), 75);
        EXPECT_VB_ERROR(VBA::Cp1252::readText(path), 75);
    }
    struct stat st;
    // lstat describes the entry itself without following a link, so a FIFO swapped for a link
    // would be noticed.
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    if (paths.contains(device)) {
        ASSERT_EQ(::lstat(QFile::encodeName(device).constData(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
    EXPECT_FALSE(QFile::exists(tmp.path() + "/nowhere"));
}

// A rewrite that stores a scrambled password makes the file private; other keys keep the mode.
TEST(Ini, StoringAPasswordMakesTheFilePrivate) {
    QTemporaryDir tmp;
    const QString f = tmp.path() + "/shared.ini";
    writeBytes(f, "[mySQL]\r\nHost=h\r\n");
    const auto shared = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    QFile::setPermissions(f, shared);
    // Storing the user name isn't treated as secret, so the file stays readable by group and
    // others.
    Parametros::GravarMySql_User(f, "root");
    EXPECT_EQ(mode(f), shared);
    Parametros::GravarMySql_Password(f, "pw");
    EXPECT_EQ(mode(f), kPrivate);
    // A later ordinary write keeps the narrowed mode; it must not bring back the wider one.
    Parametros::GravarMySql_Host(f, "outro");
    EXPECT_EQ(mode(f), kPrivate);
    EXPECT_EQ(Parametros::LerMySql_Password(f), QStringLiteral("pw"));

    // The file is opened up again before each call, so the private mode seen afterwards is the
    // work of that very function. GravarLigacao_Password takes a group as well and is therefore
    // called separately below.
    for (auto gravar : {&Parametros::GravarNext_Password, &Parametros::GravarMySql_Password}) {
        QFile::setPermissions(f, shared);
        gravar(f, "x");
        EXPECT_EQ(mode(f), kPrivate);
    }
    QFile::setPermissions(f, shared);
    Parametros::GravarLigacao_Password(f, "x", Parametros::GrupoLigacao);
    EXPECT_EQ(mode(f), kPrivate);
    QFile::setPermissions(f, shared);
    Cl_ini ini;
    ini.setPercurso(f);
    // Starts as true, so the false checked below must have come from the call.
    bool result = true;
    // Called by name through Qt's meta-object system, with the text already scrambled by Cl_Seg.
    ASSERT_TRUE(QMetaObject::invokeMethod(&ini, "EscreverPassword", Q_RETURN_ARG(bool, result), Q_ARG(QString, "G"),
                                          Q_ARG(QString, "Password"), Q_ARG(QString, Cl_Seg().Encripta("y"))));
    EXPECT_FALSE(result);
    EXPECT_EQ(mode(f), kPrivate);
}

// Positions are limited to the range of a 16-bit Visual Basic Integer. The filler lines are 31
// bytes long, so after [A] and 1291 of them [Z] starts at offset 40026, and changing its key
// raises 6, Overflow, before the file is touched.
TEST(Ini, PositionsBeyond32767Overflow) {
    QTemporaryDir tmp;
    const QString path = tmp.path() + "/big.ini";
    QByteArray big = "[A]\r\n";
    while (big.size() < 40000) big += "chave=valor valor valor valor\r\n";
    const QByteArray before = big + "[Z]\r\nk=1\r\n";
    writeBytes(path, before);
    Cl_ini ini;
    ini.setPercurso(path);
    EXPECT_VB_ERROR(ini.Escrever("Z", "k", "2"), 6);
    EXPECT_EQ(bytesOf(path), before);
    // Early in the file, and a new section: fine.
    ini.Escrever("A", "novo", "1");
    ini.Escrever("Y", "k", "1");
    EXPECT_EQ(ini.Ler("A", "novo"), QStringLiteral("1"));
    EXPECT_EQ(ini.Ler("Y", "k"), QStringLiteral("1"));
    // Reading has no such limit: this key lies beyond 40000 and is still found.
    EXPECT_EQ(ini.Ler("Z", "k"), QStringLiteral("1"));
}

// Uses the property and the methods through their names as strings, so renaming one in Cl_ini
// would still compile and fail only here.
TEST(Ini, ByName) {
    QTemporaryDir tmp;
    Cl_ini ini;
    // An undeclared name would merely add a dynamic property and leave the real path unset, and
    // the write below would then raise 75.
    ini.setProperty("percurso", tmp.path() + "/n.ini");
    bool result = true;
    ASSERT_TRUE(QMetaObject::invokeMethod(&ini, "Escrever", Q_RETURN_ARG(bool, result), Q_ARG(QString, "G"),
                                          Q_ARG(QString, "V"), Q_ARG(QString, "x")));
    EXPECT_FALSE(result);
    QString v;
    ASSERT_TRUE(QMetaObject::invokeMethod(&ini, "Ler", Q_RETURN_ARG(QString, v), Q_ARG(QString, "g"), Q_ARG(QString, "v")));
    EXPECT_EQ(v, QStringLiteral("x"));
}

// ---------------------------------------------------------------------------------------------
// Scrambler.

TEST(Seg, ShiftsEveryCodeByTheSameAmount) {
    // Empty text is allowed and stays empty in both directions.
    Cl_Seg seg;
    EXPECT_EQ(seg.Encripta(QString()), QString());
    EXPECT_EQ(seg.Desencripta(QString()), QString());
    const QString pw = QStringLiteral("Palavra-Passe çÇ€ 123");
    const QString s = seg.Encripta(pw);
    ASSERT_EQ(s.size(), pw.size());
    // Codes are compared in Windows-1252, not in Unicode: the euro sign is U+20AC but has the code
    // 128, and it is this code that the shift is added to.
    const QByteArray a = VBA::Cp1252::encode(pw), b = VBA::Cp1252::encode(s);
    // Codes above 127 would be negative as signed char; the cast to uchar keeps the differences
    // right.
    for (int i = 0; i < a.size(); ++i)
        EXPECT_EQ(int(uchar(b[i])) - int(uchar(a[i])), Cl_Seg::Shift());
    EXPECT_NE(s, pw);
    EXPECT_EQ(seg.Desencripta(s), pw);

    // Every code whose shifted code stays in range comes back.
    QByteArray all;
    // Stops at the last code that can be shifted without passing 255; with a shift of 3 that would
    // be 252.
    for (int c = 0; c + Cl_Seg::Shift() <= 255; ++c) all += char(c);
    const QString every = VBA::Cp1252::decode(all);
    EXPECT_EQ(seg.Desencripta(seg.Encripta(every)), every);
}

// A code that would leave the range 0 to 255 is refused, not wrapped round: 255 can't be shifted
// up and 0 can't be shifted down. Text longer than 32767 characters raises 6, and exactly 32767
// still passes.
TEST(Seg, Refusals) {
    Cl_Seg seg;
    EXPECT_VB_ERROR(seg.Encripta(QString("ab") + QChar(0xFF)), 5);
    EXPECT_VB_ERROR(seg.Desencripta(QString("ab") + QChar(0)), 5);
    EXPECT_VB_ERROR(seg.Encripta(QStringLiteral("Ω")), 5);
    EXPECT_VB_ERROR(seg.Encripta(QString(32768, 'a')), 6);
    EXPECT_EQ(seg.Encripta(QString(32767, 'a')).size(), 32767);
}

// The shift is looked up on each call, since seg exists before the variable is set and still
// follows it: with 3, abc becomes def. Zero would leave the text readable, so it counts as no
// setting and the default applies.
TEST(Seg, ShiftIsASetting) {
    Cl_Seg seg;
    EXPECT_EQ(Cl_Seg::Shift(), Cl_Seg::DefaultShift);
    qputenv("VELTRIX_SEG_SHIFT", "3");
    EXPECT_EQ(seg.Encripta("abc"), QStringLiteral("def"));
    qputenv("VELTRIX_SEG_SHIFT", "0");
    EXPECT_EQ(Cl_Seg::Shift(), Cl_Seg::DefaultShift);
    // Left in place, the variable would change the scrambled text in later tests of the same
    // process.
    qunsetenv("VELTRIX_SEG_SHIFT");
}

// ---------------------------------------------------------------------------------------------
// Settings keys.

TEST(Parametros, ConnectionGroupAndSharedAuthentication) {
    // Server, user, company and password belong to the group passed in, whereas the authentication
    // setting takes no group and is shared by them.
    QTemporaryDir tmp;
    const QString f = tmp.path() + "/conf.ini";
    using namespace Parametros;
    GravarLigacao_Servidor(f, "SRV-A", "Ligação");
    GravarLigacao_Servidor(f, "SRV-B", "Relatorios");
    GravarLigacao_Autenticacao(f, "1");
    GravarLigacao_Password(f, "s3gr;do", "Relatorios");
    GravarLigacao_Username(f, "sa", "Relatorios");
    GravarLigacao_Empresa(f, "EMP01", "Relatorios");
    EXPECT_EQ(LerLigacao_Servidor(f, "Ligação"), QStringLiteral("SRV-A"));
    EXPECT_EQ(LerLigacao_Servidor(f, "Relatorios"), QStringLiteral("SRV-B"));
    EXPECT_EQ(LerLigacao_Username(f, "Relatorios"), QStringLiteral("sa"));
    EXPECT_EQ(LerLigacao_Empresa(f, "Relatorios"), QStringLiteral("EMP01"));
    EXPECT_EQ(LerLigacao_Password(f, "Relatorios"), QStringLiteral("s3gr;do"));
    // Only Relatorios was given a password, and reading another group must not fall back on it.
    EXPECT_EQ(LerLigacao_Password(f, "Ligação"), QString());
    EXPECT_EQ(LerLigacao_Autenticacao(f), 1);
    Cl_ini ini;
    ini.setPercurso(f);
    // Read directly through Cl_ini, this shows that the shared setting lives in the Ligação
    // section and has no copy under Relatorios.
    EXPECT_EQ(ini.Ler("ligação", "autenticação"), QStringLiteral("1"));
    EXPECT_EQ(ini.Ler("Relatorios", "Autenticação"), QString());
    // The file holds the scrambled text; only LerLigacao_Password turns it back.
    EXPECT_EQ(ini.Ler("Relatorios", "Password"), Cl_Seg().Encripta("s3gr;do"));
    EXPECT_EQ(mode(f), kPrivate);
}

// An absent, empty or blank setting counts as 0 and blanks around a number are ignored. Other text
// raises 13, Type mismatch, and 40000 raises 6 because it doesn't fit a 16-bit Integer.
TEST(Parametros, AuthenticationValues) {
    QTemporaryDir tmp;
    const QString f = tmp.path() + "/a.ini";
    using namespace Parametros;
    EXPECT_EQ(LerLigacao_Autenticacao(f), 0);
    for (const auto& [stored, expected] : std::initializer_list<std::pair<const char*, int>>{{"", 0}, {"   ", 0}, {"0", 0}, {"1", 1}, {" 1 ", 1}}) {
        GravarLigacao_Autenticacao(f, stored);
        EXPECT_EQ(LerLigacao_Autenticacao(f), expected) << stored;
    }
    GravarLigacao_Autenticacao(f, "abc");
    EXPECT_VB_ERROR(LerLigacao_Autenticacao(f), 13);
    GravarLigacao_Autenticacao(f, "40000");
    EXPECT_VB_ERROR(LerLigacao_Autenticacao(f), 6);
}

TEST(Parametros, MySqlDefaults) {
    QTemporaryDir tmp;
    const QString f = tmp.path() + "/m.ini";
    using namespace Parametros;
    EXPECT_EQ(LerMySql_Host(f), QString());
    EXPECT_EQ(LerMySql_BaseDados(f), QString());
    EXPECT_EQ(LerMySql_User(f), QString());
    EXPECT_EQ(LerMySql_Password(f), QString());
    // Port is the only one of these settings with a default; a missing or blank value gives 3306.
    EXPECT_EQ(LerMySql_Port(f), QStringLiteral("3306"));
    GravarMySql_Port(f, "  ");
    EXPECT_EQ(LerMySql_Port(f), QStringLiteral("3306"));
    GravarMySql_Port(f, " 3307");
    // The default applies only to blank text. A real value comes back as stored, with its leading
    // blank.
    EXPECT_EQ(LerMySql_Port(f), QStringLiteral(" 3307"));
    GravarMySql_Host(f, "127.0.0.1");
    GravarMySql_BaseDados(f, "vendas");
    GravarMySql_User(f, "root");
    GravarMySql_Password(f, "pw[1]");
    EXPECT_EQ(LerMySql_Host(f), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(LerMySql_BaseDados(f), QStringLiteral("vendas"));
    EXPECT_EQ(LerMySql_User(f), QStringLiteral("root"));
    EXPECT_EQ(LerMySql_Password(f), QStringLiteral("pw[1]"));
}

TEST(Parametros, NextKeys) {
    QTemporaryDir tmp;
    const QString f = tmp.path() + "/n.ini";
    using namespace Parametros;
    GravarNext_Empresa(f, "E1");
    GravarNext_Login(f, "adm");
    GravarNext_Password(f, "Pässwörd");
    GravarNext_PercLog(f, "/var/log/next");
    GravarNext_PercWindows(f, "C:\\Next");
    EXPECT_EQ(LerNext_Empresa(f), QStringLiteral("E1"));
    EXPECT_EQ(LerNext_Login(f), QStringLiteral("adm"));
    EXPECT_EQ(LerNext_Password(f), QStringLiteral("Pässwörd"));
    EXPECT_EQ(LerNext_PercLog(f), QStringLiteral("/var/log/next"));
    EXPECT_EQ(LerNext_PercWindows(f), QStringLiteral("C:\\Next"));
    // Looks at the raw file, because reading through LerNext_Password would hide whether the text
    // was scrambled.
    const QString text = VBA::Cp1252::decode(bytesOf(f));
    EXPECT_TRUE(text.contains("\r\npassword=" + Cl_Seg().Encripta("Pässwörd") + "\r\n"));
    EXPECT_FALSE(text.contains("Pässwörd"));
    // The first section of a new file starts at the first byte, without the blank line that sets
    // off a section appended to existing content.
    EXPECT_TRUE(text.startsWith("[Api Next]\r\n"));
}

} // namespace
