// Directory and Unzip of the unzip driver over any bytes taken as an archive (seeded from the
// test fixtures in corpus/): never a crash, and after every run the sandbox holds only the
// archive, the extraction folder (with whatever it likes below it, but no link other than the one
// planted there) and the untouched outside file. Entry names with "..", "/", "\", drives, links
// and entries through links all come up in the seeds.
//
// The first input byte picks the options: bit 0 folder names, bit 1 overwriting, bit 2 spaces to
// underscores, bit 3 text conversion; the rest is the archive.
#include "cUnzip.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdlib>

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char name[] = "fuzz_zip_unzip";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    if (size < 1) return 0;
    const uint8_t flags = data[0];

    QTemporaryDir sandbox;
    const QString root = sandbox.path();
    const QString archive = root + QStringLiteral("/a.zip");
    const QString dest = root + QStringLiteral("/dest");
    const QString outside = root + QStringLiteral("/outside.txt");
    {
        QFile f(archive);   // the input as it came, written by the harness
        check(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(data + 1), qint64(size - 1));
        QFile o(outside);
        check(o.open(QIODevice::WriteOnly));
        o.write("outside");
    }
    check(QDir().mkpath(dest));
    check(QFile::link(outside, dest + QStringLiteral("/planted")));   // a link an entry may try to use

    vex_zip::cUnzip u;
    u.setZipFile(archive);
    u.setUnzipFolder(dest);
    u.setUseFolderNames(flags & 1);
    u.setOverwriteExisting(flags & 2);
    u.setSpaceToUnderScore(flags & 4);
    u.setConvertCRToCRLF(flags & 8);
    QObject::connect(&u, &vex_zip::cUnzip::PasswordRequest, [](QString& p, bool&) { p = QStringLiteral("pw"); });
    u.Directory();
    const int listed = u.FileCount();
    for (int i = 1; i <= listed; ++i) {
        (void)u.Filename(i);
        (void)u.FilePackedSize(i);
    }
    if (listed > 1) u.setFileSelected(1, false);
    u.Unzip();

    check(bytesOf(outside) == "outside");
    const QStringList top = QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    check(top == QStringList({QStringLiteral("a.zip"), QStringLiteral("dest"), QStringLiteral("outside.txt")}));
    QDirIterator it(dest, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink()) check(info.filePath() == dest + QStringLiteral("/planted") && info.symLinkTarget() == outside);
    }
    return 0;
}
