// WinZip AES archives as 7-Zip writes them (AE-2: the CRC field zero, the HMAC authenticating
// the data): extracted with the right password, a wrong one told by the password check alone,
// damaged data reported as damaged and never as a wrong password.
#include "ZipFixture.h"
#include "cUnzip.h"

#include <QFile>
#include <QRandomGenerator>

using namespace ZipTest;
using vex_zip::cUnzip;

namespace {

QByteArray someText(int size) {
    QByteArray out;
    QRandomGenerator rng(54);
    while (out.size() < size) out += "linha " + QByteArray::number(rng.bounded(100000)) + " de texto com tinta\n";
    out.truncate(size);
    return out;
}

struct Extraction {
    bool ok = false;
    int result = -1;
    int asked = 0;
};

Extraction extract(const QString& archive, const QString& dest, const QStringList& answers, bool test = false) {
    cUnzip u;
    u.setZipFile(archive);
    u.setUnzipFolder(dest);
    u.setTestZip(test);
    Extraction e;
    QObject::connect(&u, &cUnzip::PasswordRequest, [&](QString& p, bool&) {
        p = e.asked < answers.size() ? answers[e.asked] : answers.last();
        ++e.asked;
    });
    e.ok = u.Unzip();
    e.result = u.lastResult();
    return e;
}

// Where the data of entry `name` starts in `archive` (after its local header).
qint64 dataOffset(const QString& archive, const QString& name) {
    const Tool t = python("import sys, zipfile, struct\n"
                          "z = zipfile.ZipFile(sys.argv[1]); i = z.getinfo(sys.argv[2]); f = open(sys.argv[1], 'rb')\n"
                          "f.seek(i.header_offset); h = f.read(30); n, e = struct.unpack('<HH', h[26:30])\n"
                          "print(i.header_offset + 30 + n + e)\n",
                          {archive, name});
    return t.exitCode == 0 ? t.out.trimmed().toLongLong() : -1;
}

void flipByte(const QString& path, qint64 at, uchar mask = 0x5A) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(at));
    char c = 0;
    ASSERT_TRUE(f.getChar(&c));
    ASSERT_TRUE(f.seek(at));
    ASSERT_TRUE(f.putChar(char(uchar(c) ^ mask)));
}

} // namespace

TEST(AesArchive, SevenZipAe2ExtractsAndTellsWrongPasswordsByTheirCheckAlone) {
    Folder src;
    const QByteArray texto = someText(300000);
    src.write("texto.txt", texto);
    src.write("curto.txt", "abc");
    const struct Kind {
        const char* what;
        const char* level;
        const char* methods;   // as the entries record them under the AES method 99 (7-Zip stores tiny files)
    } kinds[] = {{"deflated", "-mx=5", "0 8"}, {"stored", "-mx=0", "0 0"}};
    for (const Kind& k : kinds) {
        const QString archive = src(QStringLiteral("%1.zip").arg(k.what));
        ASSERT_EQ(run("7z", {"a", "-tzip", "-bso0", "-bsp0", "-pcerta", "-mem=AES256", k.level, archive, "texto.txt", "curto.txt"},
                      src.path())
                      .exitCode,
                  0);
        // The archive is AE-2: method 99, a CRC field of zero and version 2 for every entry.
        const Tool info = python("import sys, zipfile, struct\n"
                                 "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
                                 "    e = i.extra; p = e.find(b'\\x01\\x99')\n"
                                 "    print(i.compress_type, i.CRC, struct.unpack('<H', e[p+4:p+6])[0])\n"
                                 "print(*[struct.unpack('<H', i.extra[i.extra.find(b'\\x01\\x99')+9:][:2])[0] for i in zipfile.ZipFile(sys.argv[1]).infolist()])\n",
                                 {archive});
        ASSERT_EQ(info.exitCode, 0);
        EXPECT_EQ(info.out, QStringLiteral("99 0 2\n99 0 2\n%1\n").arg(QLatin1String(k.methods))) << k.what;

        const struct Case {
            const char* what;
            QStringList answers;
            bool test;
            int result;
            int asked;
            QStringList files;
        } cases[] = {
            {"right password", {"certa"}, false, 0, 1, {"curto.txt", "texto.txt"}},
            {"right password, tested", {"certa"}, true, 0, 1, {}},
            {"right at the second try", {"errada", "certa"}, false, 0, 2, {"curto.txt", "texto.txt"}},
            {"wrong three times for each entry", {"x", "y", "z"}, false, 82, 6, {}},
        };
        for (const Case& c : cases) {
            Folder dest;
            const Extraction e = extract(archive, dest.path(), c.answers, c.test);
            EXPECT_EQ(e.result, c.result) << k.what << ": " << c.what;
            EXPECT_EQ(e.ok, c.result == 0) << k.what << ": " << c.what;
            EXPECT_EQ(e.asked, c.asked) << k.what << ": " << c.what;
            EXPECT_EQ(dest.tree(), c.files) << k.what << ": " << c.what;
            if (!c.files.isEmpty()) {
                EXPECT_EQ(dest.read("texto.txt"), texto) << k.what;
                EXPECT_EQ(dest.read("curto.txt"), QByteArray("abc")) << k.what;
            }
        }

        // One byte changed in the encrypted data: the entry is damaged (the HMAC tells), the
        // password is not asked again and the other entry extracts.
        const QString damaged = src(QStringLiteral("%1-damaged.zip").arg(k.what));
        ASSERT_TRUE(QFile::copy(archive, damaged));
        const qint64 at = dataOffset(damaged, "texto.txt");
        ASSERT_GT(at, 0);
        flipByte(damaged, at + 16 + 2 + 5000);
        for (bool test : {false, true}) {
            Folder dest;
            const Extraction e = extract(damaged, dest.path(), {"certa"}, test);
            EXPECT_EQ(e.result, 2) << k.what << test;
            EXPECT_EQ(e.asked, 1) << k.what << test;
            EXPECT_EQ(dest.tree(), test ? QStringList() : QStringList({"curto.txt"})) << k.what;
        }
    }
}

// A ZipCrypto entry whose CRC does not match its data (the check byte passes): a damaged entry,
// reported as such after one right password, as the unzip tool reports it.
TEST(AesArchive, CrcErrorIsADamagedEntryNotAWrongPassword) {
    Folder src;
    src.write("a.txt", someText(20000));
    ASSERT_EQ(run("zip", {"-q", "-P", "certa", "p.zip", "a.txt"}, src.path()).exitCode, 0);
    // The low byte of the CRC, in the local header and in the central directory (the check byte
    // is made from the CRC's high byte or the time).
    const QByteArray bytes = fileBytes(src("p.zip"));
    const qsizetype central = bytes.indexOf(QByteArray("PK\x01\x02", 4));
    ASSERT_GT(central, 0);
    flipByte(src("p.zip"), 14);
    flipByte(src("p.zip"), central + 16);
    EXPECT_NE(run("unzip", {"-t", "-P", "certa", src("p.zip")}).exitCode, 0);
    Folder dest;
    const Extraction e = extract(src("p.zip"), dest.path(), {"certa"});
    EXPECT_EQ(e.result, 2);
    EXPECT_EQ(e.asked, 1);
    EXPECT_EQ(dest.tree(), QStringList());
}
