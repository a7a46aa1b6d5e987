// Extracted files committed on a few worker threads.
#include "CommitPool.h"
#include "ArchiveSupport.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace ZipSupport {

CommitPool::~CommitPool() {
    finish();
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    for (std::thread& t : m_threads) t.join();
}

void CommitPool::add(std::unique_ptr<VBA::AtomicFile> file, time_t mtime, const QString& key) {
    std::unique_lock lock(m_mutex);
    if (m_threads.empty())
        for (int i = 0; i < kWorkers; ++i) m_threads.emplace_back([this] { work(); });
    m_idle.wait(lock, [this] { return m_queue.size() < kQueued; });
    m_pending.insert(key);
    m_queue.push_back(Task{std::move(file), mtime, key});
    lock.unlock();
    m_wake.notify_one();
}

bool CommitPool::pending(const QStringList& keyParts) {
    std::lock_guard lock(m_mutex);
    if (m_pending.isEmpty()) return false;
    QString key;
    for (const QString& part : keyParts) {
        key += key.isEmpty() ? part : QLatin1Char('/') + part;
        if (m_pending.contains(key)) return true;
    }
    return false;
}

QList<CommitPool::Failure> CommitPool::finish() {
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_queue.empty() && m_busy == 0; });
    return std::exchange(m_failures, {});
}

void CommitPool::work() {
    for (;;) {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        if (m_queue.empty()) return;
        Task task = std::move(m_queue.front());
        m_queue.pop_front();
        ++m_busy;
        lock.unlock();
        m_idle.notify_all();

        const bool ok = task.file->commit();
        Failure failure;
        if (ok) {
            const struct timespec times[2] = {{task.mtime, 0}, {task.mtime, 0}};
            ::utimensat(AT_FDCWD, fileName(task.file->path()).constData(), times, AT_SYMLINK_NOFOLLOW);
        } else {
            failure = Failure{task.file->path(), task.file->errorString()};
        }
        task.file.reset();

        lock.lock();
        if (!ok) m_failures.append(failure);
        m_pending.remove(task.key);
        --m_busy;
        lock.unlock();
        m_idle.notify_all();
    }
}

} // namespace ZipSupport
