// Extracted files written unnamed and named in batches once their own data is on disk.
#include "CommitPool.h"
#include "ArchiveSupport.h"
#include "FileSizeSignal.h"

#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace ZipSupport {

namespace {

std::function<void(const QString&)> g_seenSync;

void seen(const QByteArray& path) {
    if (g_seenSync) g_seenSync(QFile::decodeName(path));
}

QByteArray folderOf(const QByteArray& path) {
    const qsizetype cut = path.lastIndexOf('/');
    return cut < 0 ? QByteArray(".") : cut == 0 ? QByteArray("/") : path.left(cut);
}

// A hidden name beside `target` that nothing holds yet is tried with `make`, which returns 0 or
// the system's error number (EEXIST: try another name).
template <class F> int besideTarget(const QByteArray& target, QByteArray* name, F&& make) {
    const qsizetype cut = target.lastIndexOf('/');
    QByteArray stem = target.mid(cut + 1);
    if (stem.size() > 200) stem = QByteArray::number(qHash(stem), 16);
    const QByteArray head = target.left(cut + 1) + '.' + stem + '.' + QByteArray::number(::getpid()) + '-';
    for (int attempt = 0; attempt < 100; ++attempt) {
        *name = head + QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".tmp";
        const int err = make(*name);
        if (err != EEXIST) return err;
    }
    return EEXIST;
}

// Files held open (one descriptor each) by the batches of every job in the process: jobs on
// several threads share one budget, so that together they never run out of descriptors.
std::atomic<size_t> g_held{0};

// The most files the batches may hold open at once.
size_t heldLimit() {
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 4096;
    return std::clamp<size_t>(size_t(limit.rlim_cur / 4), 16, 4096);
}

} // namespace

ExtractedFile::ExtractedFile(const QString& target, bool sizeLimited)
    : m_path(target), m_target(fileName(target)), m_sizeLimited(sizeLimited) {}

ExtractedFile::~ExtractedFile() { drop(); }

QString ExtractedFile::errorString() const { return QString::fromLocal8Bit(std::strerror(m_errno ? m_errno : EIO)); }

bool ExtractedFile::open() {
    drop();
    m_errno = 0;
    m_fd = ::open(folderOf(m_target).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (m_fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // No unnamed files here: a hidden temporary name, renamed over the target.
        const int err = besideTarget(m_target, &m_tempName, [&](const QByteArray& name) {
            m_fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            return m_fd < 0 ? errno : 0;
        });
        if (err != 0) m_tempName.clear();
        errno = err;
    }
    if (m_fd < 0) {
        m_errno = errno;
        return false;
    }
    return true;
}

bool ExtractedFile::write(const char* data, qint64 n) {
    if (m_errno) return false;
    if (!m_sizeLimited) return writeAll(data, n);
    VBA::detail::FileSizeSignalHeld held;
    if (writeAll(data, n)) return true;
    if (m_errno == EFBIG) held.raised();
    return false;
}

bool ExtractedFile::writeAll(const char* data, qint64 n) {
    qint64 done = 0;
    while (done < n) {
        const ssize_t r = ::write(m_fd, data + done, size_t(n - done));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            m_errno = errno;
            return false;
        }
        done += r;
    }
    return true;
}

void ExtractedFile::stamp(time_t mtime) {
    const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
    if (m_fd >= 0) ::futimens(m_fd, times);
}

int ExtractedFile::commit(bool* linkByFd) {
    if (m_errno) return m_errno;
    if (m_fd < 0) return EBADF;
    // A file replaced keeps its mode, as the atomic writer keeps it.
    const auto keepMode = [&] {
        struct stat st;
        if (::lstat(m_target.constData(), &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(m_fd, st.st_mode & 07777);
    };
    int err = 0;
    if (m_tempName.isEmpty()) {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd);
        // The descriptor itself names the file where the system lets its opener do so (Linux
        // 6.10 on); elsewhere its entry under /proc does, and the pool stops trying.
        int rc = -1;
        if (*linkByFd) {
            rc = ::linkat(m_fd, "", AT_FDCWD, m_target.constData(), AT_EMPTY_PATH);
            if (rc != 0 && (errno == ENOENT || errno == EPERM || errno == EINVAL)) *linkByFd = false;
        }
        if (!*linkByFd) rc = ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, m_target.constData(), AT_SYMLINK_FOLLOW);
        if (rc != 0) {
            err = errno;
            if (err == EEXIST) {
                // The target is there: the file is named beside it, then renamed over it.
                keepMode();
                err = besideTarget(m_target, &m_tempName, [&](const QByteArray& name) {
                    return ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
                });
                if (err != 0) m_tempName.clear();
            }
        }
    } else {
        keepMode();
    }
    if (err == 0 && !m_tempName.isEmpty()) {
        if (::rename(m_tempName.constData(), m_target.constData()) != 0) err = errno;
        else m_tempName.clear();
    }
    if (err != 0) return err;
    const int fd = std::exchange(m_fd, -1);
    return ::close(fd) == 0 ? 0 : errno;
}

void ExtractedFile::drop() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    if (!m_tempName.isEmpty()) ::unlink(m_tempName.constData());
    m_tempName.clear();
}

namespace {

// Files handed to the committing thread at once.
constexpr size_t kBatch = 64;

} // namespace

class CommitPool::Committer {
public:
    ~Committer() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        if (m_thread.joinable()) m_thread.join();
    }

    void submit(std::vector<Task> batch) {
        {
            std::lock_guard lock(m_mutex);
            m_queue.push_back(std::move(batch));
            if (!m_thread.joinable()) m_thread = std::thread([this] { run(); });
        }
        m_wake.notify_one();
    }

    // The batches whose data is on disk, in order; with `all`, once every batch handed over is.
    std::vector<std::vector<Task>> ready(bool all) {
        std::unique_lock lock(m_mutex);
        if (all) m_idle.wait(lock, [&] { return m_queue.empty() && !m_busy; });
        return std::exchange(m_ready, {});
    }

private:
    void run() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return m_stop || !m_queue.empty(); });
            if (m_queue.empty()) return;   // stopped
            std::vector<Task> batch = std::move(m_queue.front());
            m_queue.pop_front();
            m_busy = true;
            lock.unlock();
            sync(batch);
            lock.lock();
            m_ready.push_back(std::move(batch));
            m_busy = false;
            if (m_queue.empty()) m_idle.notify_all();
        }
    }

    // The data of every file in the batch reaches the disk before any of them is named. On a
    // file system whose journal commits in order (ext4, XFS), the data written and waited for is
    // enough: the name is committed after the blocks and size of its file, and the commit
    // flushes the disk's cache first; the folder's sync in finish() makes it all durable. Elsewhere
    // each file is synced (a sync per file on ext4 would flush the disk's cache once a file).
    static void sync(std::vector<Task>& batch) {
        for (const Task& task : batch)
            if (!task.file->m_errno && task.file->m_fd >= 0) ::sync_file_range(task.file->m_fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        QByteArray lastFolder;
        bool ordered = false;
        for (size_t i = 0; i < batch.size(); ++i) {
            ExtractedFile& f = *batch[i].file;
            if (f.m_errno) continue;
            const QByteArray folder = folderOf(f.m_target);
            if (i == 0 || folder != lastFolder) {
                lastFolder = folder;
                struct statfs fs;
                ordered = ::fstatfs(f.m_fd, &fs) == 0 && (fs.f_type == EXT4_SUPER_MAGIC || fs.f_type == XFS_SUPER_MAGIC);
            }
            seen(f.m_target);
            const int rc = ordered ? ::sync_file_range(f.m_fd, 0, 0, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                                                         SYNC_FILE_RANGE_WAIT_AFTER)
                                   : ::fdatasync(f.m_fd);
            if (rc != 0) batch[i].err = errno;
            else f.stamp(batch[i].mtime);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake, m_idle;
    std::deque<std::vector<Task>> m_queue;
    std::vector<std::vector<Task>> m_ready;
    bool m_busy = false;
    bool m_stop = false;
    std::thread m_thread;
};

CommitPool::CommitPool() : m_committer(std::make_unique<Committer>()), m_heldLimit(heldLimit()) {
    struct rlimit limit;
    m_sizeLimited = ::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur != RLIM_INFINITY;
}

CommitPool::~CommitPool() { finish(); }

void CommitPool::add(std::unique_ptr<ExtractedFile> file, time_t mtime, const QString& key) {
    m_pending.insert(key);
    m_batch.push_back(Task{std::move(file), mtime});
    const bool full = g_held.fetch_add(1) + 1 >= m_heldLimit;
    if (m_batch.size() < kBatch && !full) return;
    submit();
    name(m_committer->ready(full));
}

void CommitPool::name(std::vector<std::vector<Task>> batches) {
    QByteArray lastFolder;
    for (std::vector<Task>& batch : batches) {
        for (Task& task : batch) {
            ExtractedFile& f = *task.file;
            const int err = task.err ? task.err : f.commit(&m_linkByFd);
            if (err != 0) {
                m_failures.append(Failure{f.path(), QString::fromLocal8Bit(std::strerror(err))});
                f.drop();
            } else if (QByteArray folder = folderOf(f.m_target); folder != lastFolder) {
                m_namedIn.insert(folder);
                lastFolder = std::move(folder);
            }
        }
        g_held -= batch.size();
        batch.clear();
    }
}

bool CommitPool::pending(const QStringList& keyParts) const {
    if (m_pending.isEmpty()) return false;
    QString key;
    for (const QString& part : keyParts) {
        key += key.isEmpty() ? part : QLatin1Char('/') + part;
        if (m_pending.contains(key)) return true;
    }
    return false;
}

void CommitPool::submit() {
    if (m_batch.empty()) return;
    m_committer->submit(std::exchange(m_batch, {}));
}

QList<CommitPool::Failure> CommitPool::finish() {
    submit();
    name(m_committer->ready(true));
    m_pending.clear();
    // The new names; a failure here leaves complete files.
    for (const QByteArray& folder : std::as_const(m_namedIn)) {
        seen(folder);
        const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) continue;
        ::fsync(fd);
        ::close(fd);
    }
    m_namedIn.clear();
    return std::exchange(m_failures, {});
}

namespace testing {
void onSync(std::function<void(const QString&)> seenSync) { g_seenSync = std::move(seenSync); }
} // namespace testing

} // namespace ZipSupport
