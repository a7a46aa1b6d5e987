// Extracted files committed in batches, one sync per file system of a batch.
#include "CommitPool.h"
#include "ArchiveSupport.h"

#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ZipSupport {

namespace {

// Syncs the file system that holds `folder`; 0 or the system's error number.
std::function<void(const QString&)> g_seenSync;

int syncFileSystem(const QString& folder) {
    if (g_seenSync) g_seenSync(folder);
    const int fd = ::open(fileName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int rc = ::syncfs(fd) == 0 ? 0 : errno;
    ::close(fd);
    return rc;
}

void syncFolder(const QString& folder) {
    const int fd = ::open(fileName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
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

CommitPool::~CommitPool() { finish(); }

void CommitPool::add(std::unique_ptr<VBA::AtomicFile> file, time_t mtime, const QString& key) {
    file->setSyncOnCommit(false);
    m_pending.insert(key);
    m_batch.push_back(Task{std::move(file), mtime});
    if (g_held.fetch_add(1) + 1 >= heldLimit()) flush();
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

void CommitPool::flush() {
    if (m_batch.empty()) return;
    // The data of every file in the batch reaches the disk before any of them is renamed: each
    // file system the batch writes to is synced once (the error number of its sync by device).
    std::map<dev_t, int> synced;
    std::vector<int> errs;
    errs.reserve(m_batch.size());
    QString lastFolder;   // files of one folder come one after the other
    for (const Task& task : m_batch) {
        const QString folder = QFileInfo(task.file->path()).absolutePath();
        if (!errs.empty() && folder == lastFolder) {
            errs.push_back(errs.back());
            continue;
        }
        lastFolder = folder;
        struct stat st;
        if (::stat(fileName(folder).constData(), &st) != 0) {
            errs.push_back(errno);
            continue;
        }
        const auto [it, first] = synced.try_emplace(st.st_dev, 0);
        if (first) it->second = syncFileSystem(folder);
        errs.push_back(it->second);
    }
    for (size_t i = 0; i < m_batch.size(); ++i) {
        Task& task = m_batch[i];
        if (const int err = errs[i]) {
            m_failures.append(Failure{task.file->path(), QString::fromLocal8Bit(std::strerror(err))});
            task.file->cancel();
        } else if (!task.file->commit()) {
            m_failures.append(Failure{task.file->path(), task.file->errorString()});
        } else {
            const struct timespec times[2] = {{task.mtime, 0}, {task.mtime, 0}};
            ::utimensat(AT_FDCWD, fileName(task.file->path()).constData(), times, AT_SYMLINK_NOFOLLOW);
            m_renamedIn.insert(QFileInfo(task.file->path()).absolutePath());
        }
    }
    g_held -= m_batch.size();
    m_batch.clear();
    m_pending.clear();
}

QList<CommitPool::Failure> CommitPool::finish() {
    flush();
    // The renames; a failure here leaves complete files.
    for (const QString& folder : std::as_const(m_renamedIn)) syncFolder(folder);
    m_renamedIn.clear();
    return std::exchange(m_failures, {});
}

namespace testing {
void onFileSystemSync(std::function<void(const QString&)> seen) { g_seenSync = std::move(seen); }
} // namespace testing

} // namespace ZipSupport
