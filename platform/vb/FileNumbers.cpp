// Numbered files: output files created through the atomic writer, binary files written in place.
#include "FileNumbers.h"
#include "AtomicFile.h"
#include "FileSizeSignal.h"
#include "VbError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace VBA {

namespace {

// An output entry keeps fd at -1 and only holds its number. For a binary file, dev and ino record
// which file was opened, so PutBytes can tell when the path leads to another one.
struct OpenedFile {
    QString path;
    FileMode mode;
    int fd = -1;        // binary mode: open for reading and writing
    dev_t dev = 0;
    ino_t ino = 0;
};

// Guards g_files. Each public function holds it for its whole run, disk work included, so a
// descriptor cannot be closed in the middle of a put.
std::mutex g_mutex;
std::map<int, OpenedFile> g_files;

constexpr int kFirstNumber = 1;
constexpr int kLastNumber = 511;
constexpr int kLastFreeNumber = 255;

[[noreturn]] void raiseFor(long number, const QString& path, const QString& why = {}) {
    QString text = DefaultDescription(number) + QStringLiteral(": ") + path;
    if (!why.isEmpty()) text += QStringLiteral(" (%1)").arg(why);
    Raise(number, QString(), text);
}

void checkFolder(const QString& path) {
    if (!QFileInfo(path).absoluteDir().exists()) raiseFor(errPathNotFound, path);
}

void writeWhole(const QString& path, const QByteArray& bytes) {
    checkFolder(path);
    QString why;
    if (!writeFileAtomically(path, bytes, &why)) {
        checkFolder(path);   // the folder may have gone while writing
        raiseFor(errPathFileAccess, path, why);
    }
}

QString systemError(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// Opens a binary file for writing in place; a missing one is created empty.
int openInPlace(const QString& path, struct stat* st) {
    const QByteArray name = QFile::encodeName(path);
    // Checked before opening, since opening a pipe or device can block or have effects of its own.
    // A failed stat falls through, which lets O_CREAT make a missing file.
    if (::stat(name.constData(), st) == 0 && !S_ISREG(st->st_mode))
        raiseFor(errPathFileAccess, path, QStringLiteral("not a regular file"));
    int fd;
    do fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) raiseFor(errPathFileAccess, path, systemError(errno));
    // Checks again on the descriptor, because the path may have changed since the first stat. It
    // also fills st for a file just created, which OpenFile needs for dev and ino.
    if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode) || st->st_size > kMaxBinaryFileSize) {
        ::close(fd);
        raiseFor(errPathFileAccess, path, QStringLiteral("not a regular file or too large"));
    }
    return fd;
}

bool writeAllAt(int fd, const char* data, qint64 size, qint64 offset, int* err) {
    qint64 done = 0;
    while (done < size) {
        // pwrite may write less than asked, so the loop goes on from done until everything is out.
        const ssize_t n = ::pwrite(fd, data + done, size_t(size - done), off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        // A return of zero would repeat forever, so it is reported as a full disk.
        if (n <= 0) {
            *err = n < 0 ? errno : ENOSPC;
            return false;
        }
        done += n;
    }
    return true;
}

} // namespace

// The number is not reserved: until OpenFile takes it, another call returns the same one, and the
// second open then raises errFileAlreadyOpen.
int FreeFile() {
    std::lock_guard lock(g_mutex);
    for (int n = kFirstNumber; n <= kLastFreeNumber; ++n)
        if (!g_files.count(n)) return n;
    Raise(errTooManyFiles);
}

void OpenFile(const QString& path, FileMode mode, int number) {
    std::lock_guard lock(g_mutex);
    if (number < kFirstNumber || number > kLastNumber) Raise(errBadFileName);
    if (g_files.count(number)) Raise(errFileAlreadyOpen);
    if (path.isEmpty()) raiseFor(errPathFileAccess, path);
    checkFolder(path);
    OpenedFile file{path, mode};
    if (mode == FileMode::Output) {
        writeWhole(path, {});
    } else {
        struct stat st;
        file.fd = openInPlace(path, &st);
        file.dev = st.st_dev;
        file.ino = st.st_ino;
    }
    // Entered last, so an open that raises leaves the number free.
    g_files.emplace(number, std::move(file));
}

void PutBytes(int number, qint64 position, const QByteArray& bytes) {
    std::lock_guard lock(g_mutex);
    const auto it = g_files.find(number);
    if (it == g_files.end()) Raise(errBadFileName);
    OpenedFile& file = it->second;
    if (file.mode != FileMode::Binary) Raise(errBadFileMode);
    if (position < 1) Raise(errBadRecordNumber);
    const qint64 start = position - 1;
    if (start + bytes.size() > kMaxBinaryFileSize) raiseFor(errPathFileAccess, file.path, QStringLiteral("too large"));
    // The file must still be the one opened: writes to a removed or replaced one would be lost.
    struct stat st;
    if (::stat(QFile::encodeName(file.path).constData(), &st) != 0 || st.st_dev != file.dev || st.st_ino != file.ino) {
        checkFolder(file.path);
        raiseFor(errPathFileAccess, file.path, QStringLiteral("removed or replaced"));
    }
    // What the write covers of the file now, put back when the write or its sync fails.
    const qint64 oldSize = st.st_size;
    // Only bytes that exist are saved: with 10 bytes in the file, start 8 and 5 to write, that is
    // 2. A start past the end gives a negative count, bounded to 0.
    QByteArray old(qBound<qint64>(0, oldSize - start, bytes.size()), Qt::Uninitialized);
    if (!old.isEmpty() && ::pread(file.fd, old.data(), size_t(old.size()), off_t(start)) != old.size())
        raiseFor(errPathFileAccess, file.path, systemError(errno));
    int err = 0;
    {
        // Past the file-size limit: EFBIG, as on a full disk, so the roll-back below still runs.
        detail::FileSizeSignalHeld held;
        // A failed sync sets err from errno within the condition and takes the same roll-back as a
        // failed write.
        if (!writeAllAt(file.fd, bytes.constData(), bytes.size(), start, &err) || (::fdatasync(file.fd) != 0 && (err = errno))) {
            int ignored = 0;
            // The old bytes go back first, then the truncation removes any growth. Errors here go
            // to ignored, so the caller hears of the first failure.
            writeAllAt(file.fd, old.constData(), old.size(), start, &ignored);
            if (::ftruncate(file.fd, off_t(oldSize)) == 0) ::fdatasync(file.fd);
            // Without this call the destructor would unblock a pending SIGXFSZ, whose default
            // action ends the program.
            if (err == EFBIG || ignored == EFBIG) held.raised();
        }
    }
    if (err) raiseFor(errPathFileAccess, file.path, systemError(err));
}

void CloseFile(int number) {
    std::lock_guard lock(g_mutex);
    const auto it = g_files.find(number);
    if (it == g_files.end()) return;
    if (it->second.fd >= 0) ::close(it->second.fd);
    g_files.erase(it);
}

} // namespace VBA
