// cl_zip and New_Zip as a client program uses them, checked with the outside tools: archives of
// both classes pass unzip -t, list flat in zipinfo and read back equal in python3's zipfile;
// password archives open with unzip -P / zipfile (cl_zip) and 7z (New_Zip, AES); archives made by
// the zip tool extract flat through DescompactarZip, existing files kept; bad input gives False
// and leaves an existing archive as it was.
#include "New_Zip.h"
#include "TestSupport.h"
#include "ZipFixture.h"
#include "cl_zip.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <sys/wait.h>
#include <unistd.h>

using namespace ZipTest;
using VBA::BoundedArray;

namespace {

// Two text files and a binary one in different folders, one with a non-ASCII name.
struct Sources {
    Folder dir;
    QString a, b, c;
    Sources() {
        a = dir.write("docs/a.txt", "linha 1\r\nlinha 2\r\n");
        b = dir.write("docs/sub/ação.txt", QByteArray("çé") + QByteArray(3000, 'x'));
        QByteArray bin;
        for (int i = 0; i < 70000; ++i) bin.append(char((i * 7919) & 0xFF));
        c = dir.write("bin/dados.bin", bin);
    }
    BoundedArray<QString> list(long lower = 0) const { return BoundedArray<QString>({a, b, c}, lower); }
};

} // namespace

TEST(ClZip, ArchiveWithoutPasswordPassesTheTools) {
    Sources s;
    Folder out;
    QString name = out("pack.zip");
    BoundedArray<QString> files = s.list(1);
    vex_zip::cl_zip z;
    ASSERT_TRUE(z.Criar_zip(name, files));

    EXPECT_EQ(run("unzip", {"-t", name}).exitCode, 0);
    const Tool info = run("zipinfo", {"-1", name});
    EXPECT_EQ(info.out.split('\n', Qt::SkipEmptyParts), QStringList({"a.txt", "ação.txt", "dados.bin"}));
    EXPECT_EQ(entryNames(name), QStringList({"a.txt", "ação.txt", "dados.bin"}));
    EXPECT_EQ(entryBytes(name, "a.txt"), fileBytes(s.a));
    EXPECT_EQ(entryBytes(name, "ação.txt"), fileBytes(s.b));
    EXPECT_EQ(entryBytes(name, "dados.bin"), fileBytes(s.c));
    // Non-ASCII names carry the UTF-8 flag.
    const Tool flags = python("import sys, zipfile\n"
                              "print([hex(i.flag_bits & 0x800) for i in zipfile.ZipFile(sys.argv[1]).infolist()])", {name});
    EXPECT_EQ(flags.out.trimmed(), "['0x0', '0x800', '0x0']");
}

TEST(ClZip, PasswordArchiveOpensWithTheTools) {
    Sources s;
    Folder out;
    QString name = out("secreto.zip");
    BoundedArray<QString> files = s.list();
    vex_zip::cl_zip z;
    z.setPassword("  Segredo€1 ");   // trimmed only for the test; the answer is trimmed by the driver
    ASSERT_TRUE(z.Criar_zip(name, files));
    Folder x;
    // Traditional encryption checks a password against one byte, so a wrong one passes that check
    // once in 256 entries and unzip then fails on the data (exit 2) instead of refusing it (82).
    const int wrong = run("unzip", {"-q", "-P", "wrong", name, "-d", x.path()}).exitCode;
    EXPECT_TRUE(wrong == 82 || wrong == 2) << wrong;
    EXPECT_EQ(entryBytes(name, "a.txt", "Segredo€1"), fileBytes(s.a));
    EXPECT_EQ(entryBytes(name, "dados.bin", "Segredo€1"), fileBytes(s.c));

    // An ASCII password through the unzip tool itself.
    QString plain = out("p.zip");
    vex_zip::cl_zip z2;
    z2.setPassword("abc123");
    ASSERT_TRUE(z2.Criar_zip(plain, files));
    EXPECT_EQ(run("unzip", {"-t", "-P", "abc123", plain}).exitCode, 0);
    const Tool v = run("zipinfo", {"-v", plain});
    EXPECT_EQ(v.out.count("file security status:                           encrypted"), 3);
}

TEST(ClZip, BlankPasswordDoesNotEncrypt) {
    Sources s;
    Folder out;
    QString name = out("b.zip");
    BoundedArray<QString> files = s.list();
    vex_zip::cl_zip z;
    z.setPassword("   ");
    ASSERT_TRUE(z.Criar_zip(name, files));
    EXPECT_EQ(run("unzip", {"-t", name}).exitCode, 0);
    EXPECT_EQ(entryBytes(name, "a.txt"), fileBytes(s.a));
}

TEST(ClZip, EmptyListRunsTheLibraryWithNoNames) {
    Folder out;
    QString name = out("vazio.zip");
    BoundedArray<QString> none;
    vex_zip::cl_zip z;
    EXPECT_FALSE(z.Criar_zip(name, none));
    EXPECT_EQ(z.lastZip()->lastResult(), 12);   // nothing to do
    EXPECT_FALSE(QFileInfo::exists(name));
}

TEST(ClZip, ListBeyondSixteenBitIndexOverflows) {
    Folder out;
    QString name = out("x.zip");
    BoundedArray<QString> files(32760, 32767);
    for (QString& f : files) f = "nada";
    vex_zip::cl_zip z;
    EXPECT_VB_ERROR(z.Criar_zip(name, files), VBA::errOverflow);
}

TEST(ClZip, BadInputGivesFalseAndKeepsTheOldArchive) {
    Sources s;
    Folder out;
    QString name = out("old.zip");
    BoundedArray<QString> files = s.list();
    vex_zip::cl_zip z;
    ASSERT_TRUE(z.Criar_zip(name, files));
    const QByteArray before = fileBytes(name);

    BoundedArray<QString> missing({s.a, out("nao-existe.txt")});
    EXPECT_FALSE(z.Criar_zip(name, missing));
    EXPECT_EQ(z.lastZip()->lastResult(), 18);
    EXPECT_EQ(fileBytes(name), before);

    QString notZip = out.write("texto.zip", "isto não é um zip");
    BoundedArray<QString> one({s.a});
    EXPECT_FALSE(z.Criar_zip(notZip, one));
    EXPECT_EQ(out.read("texto.zip"), QByteArray("isto não é um zip"));

    QString blocked = out.write("ficheiro", "x") + "/sub/novo.zip";   // a file stands where a folder should
    EXPECT_FALSE(z.Criar_zip(blocked, one));
    EXPECT_EQ(out.tree(), QStringList({"ficheiro", "old.zip", "texto.zip"}));
}

TEST(ClZip, DescompactarZipExtractsToolArchivesFlatKeepingExistingFiles) {
    Folder src;
    src.write("pasta/um.txt", "um");
    src.write("pasta/sub/dois.txt", "dois");
    src.write("pasta/sub/ação.txt", "acção");
    src.write("pasta/vazia/.keep", "");
    ASSERT_EQ(run("zip", {"-q", "-r", "tool.zip", "pasta"}, src.path()).exitCode, 0);
    ASSERT_EQ(run("zip", {"-q", "-r", "-P", "pw", "cifrado.zip", "pasta"}, src.path()).exitCode, 0);

    Folder dest;
    dest.write("um.txt", "antigo");
    QString archive = src("tool.zip");
    QString destino = dest.path();
    vex_zip::cl_zip z;
    z.DescompactarZip(archive, destino);
    EXPECT_EQ(destino, dest.path() + "/");   // the caller's variable receives the separator
    EXPECT_EQ(dest.tree(), QStringList({".keep", "ação.txt", "dois.txt", "um.txt"}));
    EXPECT_EQ(dest.read("um.txt"), QByteArray("antigo"));
    EXPECT_EQ(dest.read("ação.txt"), QByteArray("acção"));
    EXPECT_EQ(z.lastUnzip()->lastResult(), 0);

    Folder dest2;
    QString cifrado = src("cifrado.zip");
    QString destino2 = dest2.path() + "/";
    z.setPassword("pw");
    z.DescompactarZip(cifrado, destino2);
    EXPECT_EQ(destino2, dest2.path() + "/");
    EXPECT_EQ(dest2.read("dois.txt"), QByteArray("dois"));
    EXPECT_EQ(dest2.tree().size(), 4);
}

TEST(NewZip, AesArchivePassesSevenZip) {
    Sources s;
    Folder out;
    QString name = out("aes.zip");
    BoundedArray<QString> files = s.list();
    vex_zip::New_Zip z;
    z.setPassword("chave forte");
    ASSERT_TRUE(z.Criar_zip(name, files));
    EXPECT_EQ(run("7z", {"t", "-pchave forte", name}).exitCode, 0);
    EXPECT_NE(run("7z", {"t", "-perrada", name}).exitCode, 0);
    const Tool info = run("zipinfo", {"-1", name});
    EXPECT_EQ(info.out.split('\n', Qt::SkipEmptyParts), QStringList({"a.txt", "ação.txt", "dados.bin"}));
    Folder x;
    ASSERT_EQ(run("7z", {"x", "-pchave forte", "-o" + x.path(), name}).exitCode, 0);
    EXPECT_EQ(x.read("dados.bin"), fileBytes(s.c));
}

TEST(NewZip, PlainArchiveAndBlankPassword) {
    Sources s;
    Folder out;
    BoundedArray<QString> files = s.list();
    vex_zip::New_Zip z;
    QString plain = out("plain.zip");
    ASSERT_TRUE(z.Criar_zip(plain, files));
    EXPECT_EQ(run("unzip", {"-t", plain}).exitCode, 0);
    EXPECT_EQ(entryBytes(plain, "ação.txt"), fileBytes(s.b));

    // Blanks are a password for New_Zip.
    QString blank = out("blank.zip");
    z.setPassword("  ");
    ASSERT_TRUE(z.Criar_zip(blank, files));
    EXPECT_EQ(run("7z", {"t", "-p  ", blank}).exitCode, 0);
    EXPECT_NE(run("7z", {"t", "-px", blank}).exitCode, 0);
}

TEST(NewZip, EventsAndAbort) {
    Sources s;
    Folder out;
    BoundedArray<QString> files = s.list();
    vex_zip::New_Zip z;
    QStringList seen;
    QObject::connect(&z, &vex_zip::New_Zip::WriteZipBegin, [&] { seen << "begin"; });
    QObject::connect(&z, &vex_zip::New_Zip::WriteZipEnd, [&] { seen << "end"; });
    int lastPercent = -1;
    QObject::connect(&z, &vex_zip::New_Zip::WriteZipPercentDone, [&](int32_t p, int32_t&) {
        if (seen.isEmpty() || seen.last() != "percent") seen << "percent";
        EXPECT_GT(p, lastPercent);
        lastPercent = p;
    });
    QString name = out("ev.zip");
    ASSERT_TRUE(z.Criar_zip(name, files));
    EXPECT_EQ(seen, QStringList({"begin", "percent", "end"}));
    EXPECT_EQ(lastPercent, 100);
    const QByteArray before = fileBytes(name);

    // An abort from the handler stops the write: False, Erros, the old archive kept.
    vex_zip::New_Zip y;
    QStringList errors;
    QObject::connect(&y, &vex_zip::New_Zip::Erros, [&](QString& d) { errors << d; });
    QObject::connect(&y, &vex_zip::New_Zip::WriteZipPercentDone, [&](int32_t, int32_t& abort) { abort = 1; });
    BoundedArray<QString> other({s.c, s.b});
    EXPECT_FALSE(y.Criar_zip(name, other));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_FALSE(errors[0].isEmpty());
    EXPECT_EQ(fileBytes(name), before);
}

// While an archive is written its temporary file carries the writer's pid; one left beside it by
// a writer that was killed is removed when the archive is next written.
TEST(NewZip, TemporaryFilesNameTheirWriterAndDeadOnesAreRemoved) {
    Sources s;
    BoundedArray<QString> files = s.list();
    const auto hidden = [](const QString& dir) { return QDir(dir).entryList(QDir::Files | QDir::Hidden).filter(QRegularExpression("^\\.")); };
    Folder first;
    QStringList during;
    {
        vex_zip::New_Zip z;
        QObject::connect(&z, &vex_zip::New_Zip::WriteZipPercentDone, [&](int32_t, int32_t&) {
            if (during.isEmpty()) during = hidden(first.path());
        });
        QString name = first("a.zip");
        ASSERT_TRUE(z.Criar_zip(name, files));
    }
    ASSERT_EQ(during.size(), 1) << qPrintable(during.join(' '));
    const QRegularExpressionMatch m = QRegularExpression(R"(^\.a\.zip\.(\d+)-([0-9a-f]{8})-[A-Za-z0-9]{6}\.tmp$)").match(during[0]);
    ASSERT_TRUE(m.hasMatch()) << qPrintable(during[0]);
    EXPECT_EQ(m.captured(1).toLongLong(), ::getpid());
    EXPECT_EQ(hidden(first.path()), QStringList());

    const pid_t dead = ::fork();
    if (dead == 0) ::_exit(0);
    ::waitpid(dead, nullptr, 0);
    Folder second;
    const QString left = QStringLiteral(".a.zip.%1-%2-Killed.tmp").arg(dead).arg(m.captured(2));
    second.write(left, "PK half an archive");
    vex_zip::New_Zip z;
    QString name = second("a.zip");
    ASSERT_TRUE(z.Criar_zip(name, files));
    EXPECT_EQ(hidden(second.path()), QStringList());
    EXPECT_EQ(run("unzip", {"-t", second("a.zip")}).exitCode, 0);
}

TEST(ClassesBoth, NamesWithWildcardCharactersAreTakenAsTheyAre) {
    Folder dir;
    const QString odd = dir.write("relatório[2024].txt", "odd");
    dir.write("relatório2.txt", "other");
    BoundedArray<QString> files({odd, dir("*2.txt")});
    vex_zip::cl_zip a;
    QString za = dir("a.zip");
    ASSERT_TRUE(a.Criar_zip(za, files));
    EXPECT_EQ(entryNames(za), QStringList({"relatório[2024].txt", "relatório2.txt"}));
    vex_zip::New_Zip b;
    QString zb = dir("b.zip");
    ASSERT_TRUE(b.Criar_zip(zb, files));
    EXPECT_EQ(entryNames(zb), QStringList({"relatório[2024].txt", "relatório2.txt"}));
}

TEST(NewZip, RefusalsComeBackThroughErros) {
    Sources s;
    Folder out;
    QString name = out("r.zip");
    BoundedArray<QString> seed = s.list();
    vex_zip::New_Zip z;
    ASSERT_TRUE(z.Criar_zip(name, seed));
    const QByteArray before = fileBytes(name);
    QStringList errors;
    QObject::connect(&z, &vex_zip::New_Zip::Erros, [&](QString& d) { errors << d; });

    BoundedArray<QString> missing({s.a, out("falta.txt")});
    EXPECT_FALSE(z.Criar_zip(name, missing));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains("falta.txt")) << errors[0].toStdString();
    EXPECT_EQ(fileBytes(name), before);

    QString empty;
    BoundedArray<QString> one({s.a});
    EXPECT_FALSE(z.Criar_zip(empty, one));
    EXPECT_EQ(errors.size(), 2);

    // A list whose lowest index is above 0: the run time's error reaches the caller.
    BoundedArray<QString> fromOne = s.list(1);
    EXPECT_VB_ERROR(z.Criar_zip(name, fromOne), VBA::errSubscriptOutOfRange);
    EXPECT_EQ(fileBytes(name), before);

    QString a = name, d = out.path();
    z.DescompactarZip(a, d);   // does nothing
    EXPECT_EQ(d, out.path());
    EXPECT_EQ(out.tree(), QStringList({"r.zip"}));
}

// Names alone: two files of one name in different folders are refused by both classes (as
// `zip -j` refuses them), the old archive left as it was; one file named twice is stored once.
TEST(ClassesBoth, OneNameForTwoFilesIsRefused) {
    Folder dir;
    const QString x1 = dir.write("docs/x.txt", "primeiro");
    const QString x2 = dir.write("outros/x.txt", "segundo");
    const QString y = dir.write("docs/y.txt", "y");
    const struct Case {
        const char* what;
        QStringList files;
        bool ok;
        QStringList entries;
    } cases[] = {
        {"two files, one name", {x1, y, x2}, false, {}},
        {"one file twice", {x1, y, x1}, true, {"x.txt", "y.txt"}},
    };
    for (const Case& c : cases) {
        BoundedArray<QString> files(0, long(c.files.size()) - 1);
        for (int i = 0; i < c.files.size(); ++i) files[i] = c.files[i];
        BoundedArray<QString> seed({y});
        QString a = dir("a.zip"), b = dir("b.zip");
        vex_zip::cl_zip old;
        ASSERT_TRUE(old.Criar_zip(b, seed));
        QFile::copy(b, a);
        const QByteArray before = fileBytes(a);

        vex_zip::cl_zip za;
        EXPECT_EQ(za.Criar_zip(a, files), c.ok) << c.what;
        vex_zip::New_Zip zb;
        QStringList errors;
        QObject::connect(&zb, &vex_zip::New_Zip::Erros, [&](QString& d) { errors << d; });
        EXPECT_EQ(zb.Criar_zip(b, files), c.ok) << c.what;
        if (c.ok) {
            QStringList inA = entryNames(a), inB = entryNames(b);   // cl_zip updates the old archive
            inA.sort();
            inB.sort();
            EXPECT_EQ(inA, c.entries) << c.what;
            EXPECT_EQ(inB, c.entries) << c.what;
            EXPECT_TRUE(errors.isEmpty()) << c.what;
        } else {
            EXPECT_EQ(fileBytes(a), before) << c.what;
            EXPECT_EQ(entryNames(b), QStringList({"y.txt"})) << c.what;
            ASSERT_EQ(errors.size(), 1) << c.what;
            EXPECT_TRUE(errors[0].contains("x.txt")) << errors[0].toStdString();
        }
        // The zip tool refuses the same list in the same way.
        Folder t;
        EXPECT_EQ(run("zip", QStringList{"-q", "-j", t("t.zip")} + c.files).exitCode == 0, c.ok) << c.what;
        QFile::remove(a);
        QFile::remove(b);
    }
}

// A run that fails reaches the caller as the driver's errors do: its result and last message.
TEST(ClZip, DescompactarZipReportsAFailedRun) {
    Folder src;
    src.write("a.txt", QByteArray(3000, 'a'));
    // The wrong password must fail the check byte (one random header in 256 lets it through to a
    // CRC error, a damaged entry), for the unzip tool and for us: the archive is made again until
    // it does.
    const auto refused = [&] {
        if (run("unzip", {"-tqq", "-P", "errada", "cifrado.zip"}, src.path()).exitCode != 82) return false;
        Folder scratch;
        QString archive = src("cifrado.zip"), destino = scratch.path();
        vex_zip::cl_zip z;
        z.setPassword("errada");
        try {
            z.DescompactarZip(archive, destino);
        } catch (const VBA::Error& e) {
            return e.Number() == -2147221504 + 82;
        }
        return false;
    };
    for (int attempt = 0; attempt < 20; ++attempt) {
        QFile::remove(src("cifrado.zip"));
        ASSERT_EQ(run("zip", {"-q", "-P", "certa", "cifrado.zip", "a.txt"}, src.path()).exitCode, 0);
        if (refused()) break;
    }
    ASSERT_TRUE(refused());
    src.write("notzip.zip", "PK isto não é um zip");
    const struct Case { const char* file; const char* password; long result; } cases[] = {
        {"notzip.zip", "", 9}, {"missing.zip", "", 9}, {"cifrado.zip", "errada", 82},
    };
    for (const Case& c : cases) {
        Folder dest;
        QString archive = src(c.file), destino = dest.path();
        vex_zip::cl_zip z;
        z.setPassword(c.password);
        try {
            z.DescompactarZip(archive, destino);
            ADD_FAILURE() << c.file << ": no error";
        } catch (const VBA::Error& e) {
            EXPECT_EQ(e.Number(), -2147221504 + c.result) << c.file;   // vbObjectError + the result
            EXPECT_EQ(e.Source(), "Veltrix.Zip.VBUnzip") << c.file;
            EXPECT_FALSE(e.Description().isEmpty()) << c.file;
        }
        EXPECT_EQ(destino, dest.path() + "/") << c.file;
        EXPECT_TRUE(dest.tree().isEmpty()) << c.file;
    }
    // With the right password the same archive extracts without an error.
    Folder dest;
    QString archive = src("cifrado.zip"), destino = dest.path();
    vex_zip::cl_zip z;
    z.setPassword("certa");
    z.DescompactarZip(archive, destino);
    EXPECT_EQ(dest.read("a.txt"), QByteArray(3000, 'a'));
}
