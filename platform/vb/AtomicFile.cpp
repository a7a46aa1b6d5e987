// Whole-or-nothing file writes: temporary file, checked writes, fsync, rename, folder fsync.
#include "AtomicFile.h"
#include "FileSizeSignal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VBA {

namespace {

std::atomic<qint64> g_failAfter{-1};

QString systemError(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

quint64 fnv1a(const QByteArray& bytes) {
    quint64 h = 14695981039346656037ull;
    for (char c : bytes) h = (h ^ uchar(c)) * 1099511628211ull;
    return h;
}

// Eight hex digits of this host's name: a pid in a temporary file's name means something only
// on the host that wrote it (a folder may be shared over the network).
const QByteArray& hostTag() {
    static const QByteArray tag = [] {
        char name[256] = {};
        ::gethostname(name, sizeof name - 1);
        return QByteArray::number(fnv1a(QByteArray(name)) & 0xffffffffu, 16).rightJustified(8, '0');
    }();
    return tag;
}

// Temporary files are ".<stem>.<pid>-<host>-<random>.tmp"; the stem is the target's name, or a
// hash of it when the name is so long that the temporary name would pass the 255-byte limit.
constexpr size_t kTempTail = 1 + 8 + 1 + 6 + 4;   // "-<host>-<random>.tmp"

QByteArray tempStem(const QByteArray& fileName) {
    if (fileName.size() <= 200) return fileName;
    return '#' + QByteArray::number(fnv1a(fileName), 16);
}

// The writer's pid in the name of a temporary file made on this host (or of the journal a
// database engine keeps beside one it fills), or 0 for any other name.
pid_t writerOf(const char* name) {
    size_t len = std::strlen(name);
    for (const char* companion : {"-journal", "-wal", "-shm"}) {
        const size_t n = std::strlen(companion);
        if (len > n && std::memcmp(name + len - n, companion, n) == 0) {
            len -= n;
            break;
        }
    }
    if (name[0] != '.' || len < 2 + 2 + kTempTail) return 0;
    const char* tail = name + len - kTempTail;
    if (tail[0] != '-' || std::memcmp(tail + 1, hostTag().constData(), 8) != 0 || tail[9] != '-'
        || std::memcmp(tail + 16, ".tmp", 4) != 0)
        return 0;
    for (int i = 10; i < 16; ++i)
        if (!std::isalnum(uchar(tail[i]))) return 0;
    const char* digits = tail;
    while (digits > name + 2 && std::isdigit(uchar(digits[-1]))) --digits;
    if (digits == tail || tail - digits > 9 || digits[-1] != '.') return 0;
    return pid_t(std::strtol(digits, nullptr, 10));
}

// When each folder was last looked through for dead writers' temporaries: the latest few only (a
// folder no longer remembered is looked through again on its next write).
using Clock = std::chrono::steady_clock;
constexpr auto kLookAgainAfter = std::chrono::seconds(1);
constexpr size_t kFoldersRemembered = 256;
struct Looks {
    std::mutex mutex;
    std::map<QByteArray, Clock::time_point> last;
};
Looks& looks() {
    static Looks l;
    return l;
}

// Whether `folder` is to be looked through now (and then remembered as looked through).
bool lookThrough(const QByteArray& folder) {
    const Clock::time_point now = Clock::now();
    Looks& l = looks();
    std::lock_guard lock(l.mutex);
    const auto found = l.last.find(folder);
    if (found != l.last.end()) {
        if (now - found->second < kLookAgainAfter) return false;
        found->second = now;
        return true;
    }
    if (l.last.size() >= kFoldersRemembered) {
        std::erase_if(l.last, [&](const auto& look) { return now - look.second >= kLookAgainAfter; });
        if (l.last.size() >= kFoldersRemembered)
            l.last.erase(std::min_element(l.last.begin(), l.last.end(),
                                          [](const auto& a, const auto& b) { return a.second < b.second; }));
    }
    l.last.emplace(folder, now);
    return true;
}

// Removes the temporary files of writers that died in the middle of a write (a pid of this host
// that runs no more). A folder is looked through at most once a second, so writing many files
// into one folder stays linear.
void removeDeadWritersTemporaries(const QByteArray& folder) {
    if (!lookThrough(folder)) return;
    DIR* dir = ::opendir(folder.constData());
    if (!dir) return;
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(dir)) {
        const pid_t pid = writerOf(entry->d_name);
        if (pid <= 0 || pid == self) continue;
        if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
        ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

int createTemporary(const QByteArray& folder, const QByteArray& fileName, mode_t mode, QByteArray* path) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const QByteArray head = folder + (folder.endsWith('/') ? "." : "/.") + tempStem(fileName) + '.'
                            + QByteArray::number(::getpid()) + '-' + hostTag() + '-';
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray random(6, 'x');
        for (char& c : random) c = letters[QRandomGenerator::global()->bounded(62)];
        *path = head + random + ".tmp";
        const int fd = ::open(path->constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// The process's umask, read without changing it (a change would race with every other thread
// that creates a file).
mode_t currentUmask() {
    mode_t mask = 022;
    if (FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            if (std::strncmp(line, "Umask:", 6) == 0) {
                mask = mode_t(std::strtoul(line + 6, nullptr, 8)) & 0777;
                break;
            }
        }
        std::fclose(f);
    }
    return mask;
}

using detail::FileSizeSignalHeld;

// Unbuffered writes to a file descriptor; the first failure sticks, so commit() sees it even
// when the writer ignored a short count.
class FdDevice : public QIODevice {
public:
    explicit FdDevice(int fd) : m_fd(fd) { QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
    ~FdDevice() override { closeFd(); }
    bool isSequential() const override { return false; }
    // A writer may go back to fill in what it wrote before (an archive's entry headers).
    bool seek(qint64 pos) override {
        if (m_errno || pos < 0) return false;
        if (::lseek(m_fd, pos, SEEK_SET) < 0) {
            m_errno = errno;
            setErrorString(systemError(m_errno));
            return false;
        }
        return QIODevice::seek(pos);
    }
    qint64 size() const override {
        struct stat st;
        return m_fd >= 0 && ::fstat(m_fd, &st) == 0 ? qint64(st.st_size) : 0;
    }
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
        FileSizeSignalHeld held;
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
                if (m_errno == EFBIG) held.raised();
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
    const QByteArray folder = QFile::encodeName(target.absolutePath());
    removeDeadWritersTemporaries(folder);
    // A new file is created with 0666 and the kernel takes the umask off; any other starts
    // private and gets its mode in commit().
    struct stat st;
    const QByteArray targetName = QFile::encodeName(m_target);
    const bool exists = (m_replaceLinks ? ::lstat(targetName.constData(), &st) : ::stat(targetName.constData(), &st)) == 0;
    m_modeFromUmask = !m_mode && !exists;
    QByteArray templ;
    const int fd = createTemporary(folder, QFile::encodeName(target.fileName()), m_modeFromUmask ? 0666 : 0600, &templ);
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

int AtomicFile::writeFailure() const {
    const auto* dev = static_cast<const FdDevice*>(m_device.get());
    return dev ? dev->failure() : 0;
}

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
    std::optional<unsigned> mode = m_mode;
    if (!mode) {
        struct stat st;
        const int found = m_replaceLinks ? ::lstat(target.constData(), &st) : ::stat(target.constData(), &st);
        if (found == 0 && S_ISREG(st.st_mode)) mode = st.st_mode & 07777;
        else if (!m_modeFromUmask) mode = 0666 & ~currentUmask();   // the old file went meanwhile
    }
    if (mode && ::fchmod(dev->fd(), *mode) != 0) return fail(errno);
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

namespace {
// Takes the lock on `fd`, trying again with growing pauses until `deadline`; 0 or an errno.
int lockUntil(int fd, Clock::time_point deadline) {
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return errno;
        const Clock::time_point now = Clock::now();
        if (now >= deadline) return ETIMEDOUT;
        const auto wait = std::min<Clock::duration>(pause, deadline - now);
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
        const timespec ts{time_t(ns / 1000000000), long(ns % 1000000000)};
        ::nanosleep(&ts, nullptr);
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
}
} // namespace

FileLock::FileLock(const QString& path, int waitMs) : m_waitMs(qMax(0, waitMs)) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(m_waitMs);
    const QFileInfo info(path);
    const QString real = info.isSymLink() ? info.canonicalFilePath() : QString();
    const QFileInfo target(real.isEmpty() ? info.absoluteFilePath() : real);
    m_lockPath = QFile::encodeName(target.absolutePath() + QLatin1String("/.") + target.fileName() + QLatin1String(".lock"));
    for (;;) {
        const int fd = ::open(m_lockPath.constData(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) {
            m_errno = errno;
            return;
        }
        if (const int err = lockUntil(fd, deadline)) {
            m_errno = err;
            ::close(fd);
            return;
        }
        // The holder before us removes the lock file before it lets go: a lock on a file that is
        // no longer there holds nothing, so take the new one.
        struct stat held, named;
        if (::fstat(fd, &held) == 0 && ::lstat(m_lockPath.constData(), &named) == 0 && held.st_dev == named.st_dev
            && held.st_ino == named.st_ino) {
            m_fd = fd;
            return;
        }
        ::close(fd);
    }
}

FileLock::~FileLock() {
    if (m_fd < 0) return;
    ::unlink(m_lockPath.constData());
    ::close(m_fd);
}

QString FileLock::errorString() const {
    if (!m_errno) return {};
    if (m_errno == ETIMEDOUT)
        return QStringLiteral("cannot lock '%1': another process has held it for more than %2 ms")
            .arg(QFile::decodeName(m_lockPath), QString::number(m_waitMs));
    return QStringLiteral("cannot lock '%1': %2").arg(QFile::decodeName(m_lockPath), systemError(m_errno));
}

namespace testing {
void failWritesAfter(qint64 bytes) { g_failAfter.store(bytes < 0 ? -1 : bytes); }
size_t foldersRemembered() {
    std::lock_guard lock(looks().mutex);
    return looks().last.size();
}
} // namespace testing

} // namespace VBA
