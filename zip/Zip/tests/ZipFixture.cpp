// Shared pieces of the zip tests.
#include "ZipFixture.h"
#include "TestSupport.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace ZipTest {

Tool run(const QString& program, const QStringList& args, const QString& cwd) {
    QProcess p;
    if (!cwd.isEmpty()) p.setWorkingDirectory(cwd);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(program, args);
    Tool t;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return t;
    }
    t.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    t.out = QString::fromUtf8(p.readAllStandardOutput());
    return t;
}

Tool python(const QString& script, const QStringList& args, const QString& cwd) {
    return run(TestSupport::python(), QStringList{QStringLiteral("-c"), script} + args, cwd);
}

Folder::Folder() { EXPECT_TRUE(m_dir.isValid()); }

QString Folder::write(const QString& rel, const QByteArray& bytes) const {
    const QString full = (*this)(rel);
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile f(full);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << full.toStdString();
    f.write(bytes);
    return full;
}

QByteArray Folder::read(const QString& rel) const { return fileBytes((*this)(rel)); }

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
        if (info.isSymLink()) rel += QLatin1Char('@');
        else if (info.isDir()) rel += QLatin1Char('/');
        out.append(rel);
    }
    out.sort();
    return out;
}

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

} // namespace ZipTest
