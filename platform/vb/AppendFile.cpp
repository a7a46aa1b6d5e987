// Locked, whole-block appends to logs.
#include "AppendFile.h"
#include "FileSizeSignal.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VBA {

namespace {
bool fail(QString* why, int err)
{
    if (why) *why = QString::fromLocal8Bit(std::strerror(err));
    return false;
}
} // namespace

bool appendBlock(const QString& path, const QByteArray& block, QString* why)
{
    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK: opening a FIFO must not wait for a reader before it is refused below.
    const int flags = O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK;
    // Read access is only for the last byte (below); a log that may be written but not read
    // is appended to as it is.
    int fd = ::open(name.constData(), O_RDWR | flags, 0666);
    const bool readable = fd >= 0;
    if (fd < 0 && errno == EACCES) fd = ::open(name.constData(), O_WRONLY | flags, 0666);
    if (fd < 0) return fail(why, errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(why, errno);
    if (!S_ISREG(st.st_mode)) return fail(why, ENOTSUP);
    while (::flock(fd, LOCK_EX) != 0)
        if (errno != EINTR) return fail(why, errno);
    // Under the lock the end of the file is where this block starts.
    if (::fstat(fd, &st) != 0) return fail(why, errno);
    const off_t start = st.st_size;
    // A writer killed in the middle of its block left the file ending inside a line: this block
    // starts on a line of its own, with the line end it uses itself.
    QByteArray lead;
    if (start > 0 && readable && block.endsWith('\n')) {
        char last = 0;
        if (::pread(fd, &last, 1, start - 1) != 1) return fail(why, errno ? errno : EIO);
        if (last != '\n') lead = block.endsWith("\r\n") ? QByteArray("\r\n") : QByteArray("\n");
    }
    const QByteArray whole = lead.isEmpty() ? block : lead + block;
    detail::FileSizeSignalHeld held;   // past the file-size limit: EFBIG, as on a full disk
    qint64 done = 0;
    while (done < whole.size()) {
        const ssize_t n = ::write(fd, whole.constData() + done, size_t(whole.size() - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            if (err == EFBIG) held.raised();
            // No half block stays behind; the earlier blocks are untouched.
            if (::ftruncate(fd, start) != 0) {}
            return fail(why, err);
        }
        done += n;
    }
    return true;   // the lock goes with the descriptor
}

} // namespace VBA
