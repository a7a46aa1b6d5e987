#pragma once
// Extracted files that are written and wait for their sync and rename. A few are committed at
// once on worker threads, so the disk's syncs overlap each other and the inflating of the next
// entries; every file is still synced before it replaces its target, and a failed commit leaves
// the target as it was.
#include "AtomicFile.h"
#include <QList>
#include <QSet>
#include <QString>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ZipSupport {

class CommitPool {
public:
    struct Failure {
        QString path;
        QString why;
    };

    CommitPool() = default;
    ~CommitPool();
    CommitPool(const CommitPool&) = delete;
    CommitPool& operator=(const CommitPool&) = delete;

    // Commits `file` (its target then gets `mtime`); `key` names the target for pending().
    void add(std::unique_ptr<VBA::AtomicFile> file, time_t mtime, const QString& key);
    // Whether a file under `key`, or under one of the keys its leading parts make, is waiting.
    bool pending(const QStringList& keyParts);
    // Waits until every file added is committed; the failures since the last call.
    QList<Failure> finish();

private:
    struct Task {
        std::unique_ptr<VBA::AtomicFile> file;
        time_t mtime = 0;
        QString key;
    };
    void work();

    static constexpr int kWorkers = 4;
    static constexpr size_t kQueued = 8;
    std::mutex m_mutex;
    std::condition_variable m_wake, m_idle;
    std::deque<Task> m_queue;
    int m_busy = 0;
    bool m_stop = false;
    std::vector<std::thread> m_threads;
    QSet<QString> m_pending;
    QList<Failure> m_failures;
};

} // namespace ZipSupport
