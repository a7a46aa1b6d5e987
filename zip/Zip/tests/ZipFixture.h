#pragma once
// Shared pieces of the zip tests: a private folder per test, files written and read back, and
// the outside tools (zip, unzip, zipinfo, 7z, python3's zipfile) that check our archives and
// make theirs.
#include <QByteArray>
#include <QDir>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace ZipTest {

struct Tool {
    int exitCode = -1;
    QString out;
};

// Runs a program (argument list, no shell) in `cwd`.
Tool run(const QString& program, const QStringList& args, const QString& cwd = {});
// Runs a python3 script with arguments; its standard output.
Tool python(const QString& script, const QStringList& args = {}, const QString& cwd = {});

class Folder {
public:
    Folder();
    QString path() const { return m_dir.path(); }
    QString operator()(const QString& rel) const { return m_dir.path() + QLatin1Char('/') + rel; }
    // Writes rel (making its folders); returns the full path.
    QString write(const QString& rel, const QByteArray& bytes) const;
    QByteArray read(const QString& rel) const;
    bool exists(const QString& rel) const;
    // Every path below the folder, relative, sorted ("/" after folders), links marked "@".
    QStringList tree() const;

private:
    QTemporaryDir m_dir;
};

QByteArray fileBytes(const QString& path);
// Names in an archive, in order, through python3's zipfile.
QStringList entryNames(const QString& archive);
// One entry's content through python3's zipfile (password as Windows-1252 bytes when given).
QByteArray entryBytes(const QString& archive, const QString& name, const QString& password = {});
// The archive comment's bytes, through python3's zipfile.
QByteArray archiveComment(const QString& archive);

} // namespace ZipTest
