#pragma once
// The outside zip component that New_Zip drives: a new archive, a password with its encryption
// setting, files appended, the archive written and closed, the last error's text, and events
// around the write. Over libzip.
//
// Setting 1 encrypts every entry with AES-256 (WinZip AES); 0 (the default) encrypts nothing.
// The write is whole or nothing: a failure, a handler's abort or a handler's error leaves an
// existing archive as it was. Files are stored under their names alone (recursion adds the path
// below the pattern's folder), deflated at level 6, names as UTF-8 with the flag set.
#include <QObject>
#include <QString>
#include <QStringList>
#include <exception>

namespace ZipComponent {

class ZipWriter : public QObject {
    Q_OBJECT
public:
    explicit ZipWriter(QObject* parent = nullptr) : QObject(parent) {}

    // Starts a new archive to be written at `path` (nothing is written yet). 1, or 0 for no path.
    int NewZip(const QString& path);
    void SetPassword(const QString& password) { m_password = password; }
    // 0 none, 1 AES-256.
    void SetEncryption(int setting) { m_encryption = setting; }
    // Appends the files a name or wildcard pattern ("*", "?") gives; 1 when some were found.
    // A name that gives nothing makes the write fail.
    int AppendFiles(const QString& pattern, bool recurse);
    // Writes the archive in place of any file at the path; 1 when written.
    int WriteZipAndClose();
    QString LastErrorText() const { return m_lastError; }

signals:
    void WriteBegin();
    void WriteEnd();
    // Percent of the write done; a handler that sets abort to non-zero stops it.
    void WritePercentDone(int percentDone, int& abort);

private:
    struct File { QString path; QString name; };
    QString m_path;
    QString m_password;
    int m_encryption = 0;
    QList<File> m_files;
    QStringList m_missing;
    QString m_lastError;
    bool m_abort = false;
    int m_lastPercent = -1;
    std::exception_ptr m_handlerError;

    friend struct WriterCallbacks;
};

} // namespace ZipComponent
