// Shared pieces of the zip tests.
#include "ZipFixture.h"
#include "TestSupport.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace ZipTest {

// Waits for the program to finish and returns its exit code and its standard output decoded as
// UTF-8. The default exitCode of -1 with empty output stands for a program that did not start or
// ran past two minutes; a crash also gives -1, but keeps what was printed.
Tool run(const QString& program, const QStringList& args, const QString& cwd) {
    QProcess p;
    if (!cwd.isEmpty()) p.setWorkingDirectory(cwd);
    // Keeps error text out of `out`, which the callers below split into names or decode as hex.
    p.setProcessChannelMode(QProcess::SeparateChannels);
    // The tools print names in the C.UTF-8 locale, present on every machine, whatever the
    // user's locale (pt_PT.UTF-8 may not be generated, and then they escape non-ASCII names).
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C.UTF-8");
    p.setProcessEnvironment(env);
    p.start(program, args);
    Tool t;
    // After the kill, the second wait lets the process really end before QProcess is destroyed.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return t;
    }
    t.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    t.out = QString::fromUtf8(p.readAllStandardOutput());
    return t;
}

// With -c, Python puts "-c" in sys.argv[0], so the first of args is sys.argv[1] in the scripts
// below.
Tool python(const QString& script, const QStringList& args, const QString& cwd) {
    return run(TestSupport::python(), QStringList{QStringLiteral("-c"), script} + args, cwd);
}

Folder::Folder() { EXPECT_TRUE(m_dir.isValid()); }

// A failed open marks the test as failed but does not stop it, and the path is returned all the
// same.
QString Folder::write(const QString& rel, const QByteArray& bytes) const {
    const QString full = (*this)(rel);
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile f(full);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << full.toStdString();
    f.write(bytes);
    return full;
}

QByteArray Folder::read(const QString& rel) const { return fileBytes((*this)(rel)); }

// exists() follows links, so a link whose target is missing needs the isSymLink() test to count as
// present.
bool Folder::exists(const QString& rel) const { return QFileInfo((*this)(rel)).exists() || QFileInfo((*this)(rel)).isSymLink(); }

QStringList Folder::tree() const {
    QStringList out;
    QDirIterator it(path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir base(path());
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        QString rel = base.relativeFilePath(info.filePath());
        // The link test comes first because isDir() follows links: a link to a folder must get
        // "@", not "/".
        if (info.isSymLink()) rel += QLatin1Char('@');
        else if (info.isDir()) rel += QLatin1Char('/');
        out.append(rel);
    }
    out.sort();
    return out;
}

// A file that can't be opened gives the same empty result as an empty file.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList entryNames(const QString& archive) {
    const Tool t = python(QStringLiteral("import sys, zipfile\n"
                                         "for n in zipfile.ZipFile(sys.argv[1]).namelist(): print(n)"),
                          {archive});
    EXPECT_EQ(t.exitCode, 0) << archive.toStdString();
    return t.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The content travels as hex because run() decodes output as UTF-8, which would damage arbitrary
// bytes: 00 FF arrives as "00ff". An empty password is not passed on, so the script uses None.
QByteArray entryBytes(const QString& archive, const QString& name, const QString& password) {
    const Tool t = python(QStringLiteral("import sys, zipfile\n"
                                         "z = zipfile.ZipFile(sys.argv[1])\n"
                                         "pw = sys.argv[3].encode('cp1252') if len(sys.argv) > 3 else None\n"
                                         "sys.stdout.write(z.read(sys.argv[2], pwd=pw).hex())"),
                          password.isEmpty() ? QStringList{archive, name} : QStringList{archive, name, password});
    EXPECT_EQ(t.exitCode, 0) << archive.toStdString() << " " << name.toStdString();
    return QByteArray::fromHex(t.out.toLatin1());
}

QByteArray archiveComment(const QString& archive) {
    const Tool t = python(QStringLiteral("import sys, zipfile\n"
                                         "sys.stdout.write(zipfile.ZipFile(sys.argv[1]).comment.hex())"),
                          {archive});
    return QByteArray::fromHex(t.out.toLatin1());
}

namespace {

// Bitwise CRC-32, low bit first. The subtraction makes a mask of all ones when the low bit is set
// and zero otherwise, so the polynomial is applied without a branch. Empty data gives 0.
quint32 crc32(const QByteArray& data) {
    quint32 crc = 0xFFFFFFFFu;
    for (char ch : data) {
        // Without the cast, a byte from 0x80 up could sign-extend where char is signed and alter
        // the upper 24 bits.
        crc ^= uchar(ch);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Zip fields are little-endian: 0x0A0B is written as 0B 0A.
void put16(QByteArray& out, quint32 v) { out.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); }
void put32(QByteArray& out, quint32 v) { put16(out, v & 0xFFFF); put16(out, v >> 16); }

} // namespace

// Seven bits of years since 1980, four of month, five of day: 2026-01-01 gives 46 * 512 + 32 + 1 =
// 23585. The arguments aren't range-checked.
quint16 dosDate(int year, int month, int day) { return quint16(((year - 1980) << 9) | (month << 5) | day); }
// Seconds are kept in steps of two, so 31 is stored as 15 and reads back as 30.
quint16 dosTime(int hour, int minute, int second) { return quint16((hour << 11) | (minute << 5) | (second / 2)); }

// Local headers with their data go to `out` while the matching directory records gather in
// `central`, which is appended at the end. Names and flags are written unchecked, so duplicates
// stay. An empty list gives just the end record.
QByteArray storedArchive(const QList<RawEntry>& entries) {
    QByteArray out, central;
    for (const RawEntry& e : entries) {
        // Taken before the header is appended, since the directory must point at its signature.
        // After a first entry with a 5-byte name and 3 bytes of data, the second starts at 30 + 5
        // + 3 = 38.
        const quint32 offset = quint32(out.size());
        const quint32 crc = crc32(e.data);
        out.append("PK\x03\x04", 4);
        put16(out, 10);   // version needed
        put16(out, e.flags);
        put16(out, 0);    // stored
        put16(out, e.dosTime);
        put16(out, e.dosDate);
        put32(out, crc);
        // Compressed and uncompressed sizes are equal because the data is stored.
        put32(out, quint32(e.data.size()));
        put32(out, quint32(e.data.size()));
        put16(out, quint32(e.name.size()));
        put16(out, 0);
        out.append(e.name).append(e.data);

        central.append("PK\x01\x02", 4);
        put16(central, 0x0014);   // made by MS-DOS, 2.0
        put16(central, 10);
        put16(central, e.flags);
        put16(central, 0);
        put16(central, e.dosTime);
        put16(central, e.dosDate);
        put32(central, crc);
        put32(central, quint32(e.data.size()));
        put32(central, quint32(e.data.size()));
        put16(central, quint32(e.name.size()));
        put16(central, 0);   // extra
        put16(central, 0);   // comment
        put16(central, 0);   // disk
        put16(central, 0);   // internal attributes
        put32(central, 0x20);   // archive bit
        put32(central, offset);
        central.append(e.name);
    }
    // Must be read before `central` is appended, while the size of `out` is still where the
    // directory starts.
    const quint32 cdOffset = quint32(out.size());
    out.append(central);
    out.append("PK\x05\x06", 4);
    put16(out, 0);
    put16(out, 0);
    // Entries on this disk, then in total; they are equal in a single-disk archive.
    put16(out, quint32(entries.size()));
    put16(out, quint32(entries.size()));
    put32(out, quint32(central.size()));
    put32(out, cdOffset);
    put16(out, 0);
    return out;
}

} // namespace ZipTest
