// Whole-or-nothing file writes: temporary file, checked writes, fsync, rename, folder fsync.
#include "AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VBA {

namespace {

std::atomic<qint64> g_failAfter{-1};

QString systemError(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// Unbuffered writes to a file descriptor; the first failure sticks, so commit() sees it even
// when the writer ignored a short count.
class FdDevice : public QIODevice {
public:
    explicit FdDevice(int fd) : m_fd(fd) { QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
    ~FdDevice() override { closeFd(); }
    bool isSequential() const override { return true; }
    int fd() const { return m_fd; }
    int failure() const { return m_errno; }
    int closeFd() {
        if (m_fd < 0) return 0;
        const int rc = ::close(m_fd);
        m_fd = -1;
        return rc == 0 ? 0 : errno;
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 len) override {
        if (m_errno) return -1;
        qint64 done = 0;
        while (done < len) {
            qint64 chunk = len - done;
            const qint64 limit = g_failAfter.load();
            if (limit >= 0) {
                if (m_written >= limit) { m_errno = ENOSPC; break; }
                chunk = qMin(chunk, limit - m_written);
            }
            const ssize_t n = ::write(m_fd, data + done, size_t(chunk));
            if (n < 0) {
                if (errno == EINTR) continue;
                m_errno = errno;
                break;
            }
            done += n;
            m_written += n;
        }
        if (m_errno) {
            setErrorString(systemError(m_errno));
            return -1;
        }
        return done;
    }

private:
    int m_fd;
    int m_errno = 0;
    qint64 m_written = 0;
};

} // namespace

bool isRegularOrAbsent(const QString& path) {
    struct stat st;
    const QByteArray p = QFile::encodeName(path);
    if (::stat(p.constData(), &st) != 0) {
        if (errno != ENOENT) return false;
        // A dangling link is refused too: writing would create a file somewhere else.
        struct stat lst;
        return ::lstat(p.constData(), &lst) != 0;
    }
    return S_ISREG(st.st_mode);
}

bool isRegularFile(const QString& path) {
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

AtomicFile::AtomicFile(const QString& path) : m_path(path) {}

AtomicFile::~AtomicFile() { cancel(); }

bool AtomicFile::open() {
    cancel();
    m_error.clear();
    m_errno = 0;
    m_committed = false;
    if (m_path.isEmpty()) {
        m_error = QStringLiteral("no file name");
        m_errno = ENOENT;
        return false;
    }
    const QFileInfo info(m_path);
    if (m_replaceLinks && info.isSymLink()) {
        m_target = info.absoluteFilePath();
    } else {
        if (!isRegularOrAbsent(m_path)) {
            m_error = QStringLiteral("'%1' is not a regular file").arg(m_path);
            m_errno = ENOTSUP;
            return false;
        }
        m_target = info.isSymLink() ? info.canonicalFilePath() : info.absoluteFilePath();
    }
    const QFileInfo target(m_target);
    if (!target.absoluteDir().exists()) {
        m_error = QStringLiteral("the folder of '%1' does not exist").arg(m_path);
        m_errno = ENOENT;
        return false;
    }
    QByteArray templ = QFile::encodeName(target.absolutePath() + QLatin1String("/.") + target.fileName()
                                         + QLatin1String(".XXXXXX"));
    const int fd = ::mkstemp(templ.data());
    if (fd < 0) {
        m_errno = errno;
        m_error = QStringLiteral("cannot write '%1': %2").arg(m_path, systemError(m_errno));
        return false;
    }
    m_tempPath = QFile::decodeName(templ);
    m_device = std::make_unique<FdDevice>(fd);
    return true;
}

QIODevice* AtomicFile::device() { return m_device.get(); }

bool AtomicFile::commit() {
    auto* dev = static_cast<FdDevice*>(m_device.get());
    if (!dev) {
        if (m_error.isEmpty()) {
            m_error = QStringLiteral("'%1' was not opened for writing").arg(m_path);
            m_errno = EBADF;
        }
        return false;
    }
    auto fail = [&](int err) {
        m_errno = err;
        m_error = QStringLiteral("cannot write '%1': %2").arg(m_path, systemError(err));
        cancel();
        return false;
    };
    if (dev->failure()) return fail(dev->failure());
    const QByteArray target = QFile::encodeName(m_target);
    unsigned mode;
    if (m_mode) {
        mode = *m_mode;
    } else {
        struct stat st;
        const int found = m_replaceLinks ? ::lstat(target.constData(), &st) : ::stat(target.constData(), &st);
        if (found == 0 && S_ISREG(st.st_mode)) {
            mode = st.st_mode & 07777;
        } else {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            mode = 0666 & ~mask;
        }
    }
    if (::fchmod(dev->fd(), mode) != 0) return fail(errno);
    if (m_syncOnCommit && ::fsync(dev->fd()) != 0) return fail(errno);
    if (const int err = dev->closeFd()) return fail(err);
    if (::rename(QFile::encodeName(m_tempPath).constData(), target.constData()) != 0) return fail(errno);
    m_tempPath.clear();
    m_device.reset();
    m_committed = true;
    if (!m_syncOnCommit) return true;
    // The rename itself is made durable by syncing the folder; a failure here leaves the new
    // file in place, which is what the caller asked for.
    const int dirFd = ::open(QFile::encodeName(QFileInfo(m_target).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

void AtomicFile::cancel() {
    m_device.reset();
    if (!m_tempPath.isEmpty()) {
        ::unlink(QFile::encodeName(m_tempPath).constData());
        m_tempPath.clear();
    }
}

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* why, std::optional<unsigned> mode) {
    AtomicFile file(path);
    if (mode) file.setMode(*mode);
    bool ok = file.open();
    if (ok) {
        file.device()->write(bytes);   // a failed write sticks and fails the commit
        ok = file.commit();
    }
    if (!ok && why) *why = file.errorString();
    return ok;
}

namespace testing {
void failWritesAfter(qint64 bytes) { g_failAfter.store(bytes < 0 ? -1 : bytes); }
} // namespace testing

} // namespace VBA
