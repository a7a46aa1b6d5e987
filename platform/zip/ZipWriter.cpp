// The zip component's archive writer over libzip.
#include "ZipWriter.h"
#include "ArchiveSupport.h"
#include "Text1252.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <map>
#include <sys/stat.h>
#include <vector>

namespace ZipComponent {

// libzip calls both functions during archive.close(), with the ZipWriter as their state. progress
// reports to the handlers and records a wish to stop in m_abort; cancel is what passes it on to
// libzip, since progress itself returns nothing.
struct WriterCallbacks {
    static void progress(zip_t*, double done, void* state) {
        auto* w = static_cast<ZipWriter*>(state);
        // The fraction is cut to a whole percent, so 0.237 gives 23, and a percent equal to the
        // last one reported is skipped. After an abort no handler is called again.
        const int percent = int(done * 100.0);
        if (percent == w->m_lastPercent || w->m_abort) return;
        w->m_lastPercent = percent;
        int abort = 0;
        // An exception must not unwind through libzip's C code, so it is kept in m_handlerError
        // and the write is cancelled instead.
        try {
            emit w->WritePercentDone(percent, abort);
        } catch (...) {
            // Raised again once libzip has let go of the write.
            w->m_handlerError = std::current_exception();
            abort = 1;
        }
        if (abort) w->m_abort = true;
    }
    static int cancel(zip_t*, void* state) { return static_cast<ZipWriter*>(state)->m_abort ? 1 : 0; }
};

// Drops the files, misses and error text of the previous archive. The password and the encryption
// setting are left alone and apply to the next archive too.
int ZipWriter::NewZip(const QString& path) {
    m_files.clear();
    m_missing.clear();
    m_lastError.clear();
    m_path = ZipSupport::slashes(path);
    if (m_path.trimmed().isEmpty()) {
        m_lastError = QStringLiteral("NewZip: no archive path");
        return 0;
    }
    return 1;
}

int ZipWriter::AppendFiles(const QString& pattern, bool recurse) {
    const QString path = ZipSupport::slashes(pattern);
    const int cut = path.lastIndexOf(QLatin1Char('/'));
    // The folder to search: "a.txt" gives ".", "/a.txt" gives "/" and "docs/a.txt" gives "docs".
    const QString dir = cut < 0 ? QStringLiteral(".") : (cut == 0 ? QStringLiteral("/") : path.left(cut));
    const QString namePattern = path.mid(cut + 1);
    const qsizetype before = m_files.size();
    struct stat st;
    // Without recursion, a regular file that exists under the exact text is taken as it stands, so
    // a file really named "a*.txt" does not pull in its neighbours.
    const bool literal = ::stat(ZipSupport::fileName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
    if (!recurse && (literal || !ZipSupport::hasWildcards(namePattern))) {
        if (literal) m_files.append(File{path, namePattern});   // wildcard characters and all
    } else {
        QDirIterator it(dir, QDir::Files | QDir::NoDotAndDotDot,
                        recurse ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
        QStringList found;
        while (it.hasNext()) {
            const QString path = it.next();
            if (ZipSupport::wildMatch(namePattern, it.fileName(), true, true, true)) found.append(path);
        }
        // Sorted so that the order of the entries does not depend on the order in which the folder
        // is read.
        found.sort();
        const QDir base(dir);
        // With the folder "docs", the file "docs/sub/a.txt" is stored as "sub/a.txt" when
        // recursing. Without recursion the bare file name is used.
        for (const QString& path : found)
            m_files.append(File{path, recurse ? base.relativeFilePath(path) : QFileInfo(path).fileName()});
    }
    if (m_files.size() == before) {
        // Remembered so that WriteZipAndClose refuses the archive even when the caller ignores
        // this 0.
        m_missing.append(pattern);
        m_lastError = QStringLiteral("AppendFiles: nothing found for '%1'").arg(pattern);
        return 0;
    }
    return 1;
}

int ZipWriter::WriteZipAndClose() {
    if (m_path.isEmpty()) {
        m_lastError = QStringLiteral("WriteZip: NewZip was not called");
        return 0;
    }
    if (!m_missing.isEmpty()) {
        m_lastError = QStringLiteral("WriteZip: files not found: %1").arg(m_missing.join(QStringLiteral(", ")));
        return 0;
    }
    if (m_files.isEmpty()) {
        m_lastError = QStringLiteral("WriteZip: no files to write");
        return 0;
    }
    struct stat st;
    if (::stat(ZipSupport::fileName(m_path).constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        m_lastError = QStringLiteral("WriteZip: '%1' is not a regular file").arg(m_path);
        return 0;
    }
    // One entry a name: a file appended twice is stored once, two files under one name are
    // refused (as the zip tool refuses them with names alone), never one silently dropped.
    std::vector<std::pair<File, struct stat>> files;   // each with its status, taken once
    // Maps an entry name to the device and inode of its file. Comparing these rather than the
    // paths recognises one file reached by two spellings, such as "docs/a.txt" and "./docs/a.txt".
    std::map<QString, std::pair<dev_t, ino_t>> seen;
    for (const File& f : std::as_const(m_files)) {
        struct stat fs = {};
        ::stat(ZipSupport::fileName(f.path).constData(), &fs);
        const auto [it, added] = seen.emplace(f.name, std::make_pair(fs.st_dev, fs.st_ino));
        if (added) {
            files.emplace_back(f, fs);
        } else if (it->second != std::make_pair(fs.st_dev, fs.st_ino)) {
            m_lastError = QStringLiteral("WriteZip: two files under one name '%1'").arg(f.name);
            return 0;
        }
    }
    ZipSupport::WritableArchive archive;
    int err = 0;
    if (!archive.open(m_path, ZIP_CREATE | ZIP_TRUNCATE, &err)) {
        zip_error_t e;
        zip_error_init_with_code(&e, err);
        m_lastError = QStringLiteral("WriteZip: cannot create '%1': %2").arg(m_path, QString::fromUtf8(zip_error_strerror(&e)));
        zip_error_fini(&e);
        return 0;
    }
    zip_t* za = archive.get();
    const QByteArray password = VBA::Cp1252::encode(m_password);
    for (const auto& [f, fs] : files) {
        QString why;
        zip_source_t* src = ZipSupport::fileSource(za, f.path, ZipSupport::LineEnds::Keep, {}, &why, archive.deflater());
        if (!src) {
            m_lastError = QStringLiteral("WriteZip: ") + why;
            return 0;
        }
        const bool encrypt = m_encryption == 1 && !password.isEmpty();
        if (ZipSupport::addFileEntry(za, f.name.toUtf8(), src, -1, fs, encrypt ? ZIP_EM_AES_256 : ZIP_EM_NONE,
                                     password.constData()) < 0) {
            m_lastError = QStringLiteral("WriteZip: ") + QString::fromUtf8(zip_strerror(za));
            return 0;
        }
    }
    m_abort = false;
    // -1 is no real percent, so a first report of 0 still reaches the handlers.
    m_lastPercent = -1;
    m_handlerError = nullptr;
    zip_register_progress_callback_with_state(za, 0.01, &WriterCallbacks::progress, nullptr, this);
    zip_register_cancel_callback_with_state(za, &WriterCallbacks::cancel, nullptr, this);
    emit WriteBegin();
    // libzip writes the archive inside this call, so the handlers run before it returns. The three
    // members reset above must be fresh by then.
    const bool written = archive.close(&err);
    // Raised before the result is looked at, so the caller gets the handler's own error rather
    // than the "aborted" text. The exchange empties the member, so the error is not raised twice.
    if (m_handlerError) std::rethrow_exception(std::exchange(m_handlerError, nullptr));
    if (!written) {
        zip_error_t e;
        zip_error_init_with_code(&e, err);
        m_lastError = err == ZIP_ER_CANCELLED ? QStringLiteral("WriteZip: aborted")
                                              : QStringLiteral("WriteZip: cannot write '%1': %2").arg(m_path, QString::fromUtf8(zip_error_strerror(&e)));
        zip_error_fini(&e);
        return 0;
    }
    emit WriteEnd();
    return 1;
}

} // namespace ZipComponent
