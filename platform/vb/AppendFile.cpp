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
    const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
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
    detail::FileSizeSignalHeld held;   // past the file-size limit: EFBIG, as on a full disk
    qint64 done = 0;
    while (done < block.size()) {
        const ssize_t n = ::write(fd, block.constData() + done, size_t(block.size() - done));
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
