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

// One stored entry of an archive built byte by byte, as other tools write them: the name's bytes
// as given, the general purpose flags (0x0800: the name is UTF-8) and the DOS time and date.
struct RawEntry {
    QByteArray name;
    QByteArray data;
    quint16 flags = 0;
    quint16 dosTime = 0;
    quint16 dosDate = (46 << 9) | (1 << 5) | 1;   // 2026-01-01
};
QByteArray storedArchive(const QList<RawEntry>& entries);
quint16 dosDate(int year, int month, int day);
quint16 dosTime(int hour, int minute, int second);

} // namespace ZipTest
