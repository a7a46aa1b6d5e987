#pragma once
// Extracted files that are written and wait for their rename. A file is renamed over its target
// only once its data is on disk, yet files are not synced one by one: a batch of written files
// is made durable by one sync of each file system they are on, then renamed, and the folders that took
// renames are synced when the job finishes. A batch ends when the batches of all jobs together
// hold a quarter of the process's descriptors (at most 4096). A crash leaves each target
// complete or as it was (at worst a hidden temporary file beside it); a failed commit leaves the
// target as it was.
#include "AtomicFile.h"
#include <QList>
#include <QSet>
#include <QString>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

namespace ZipSupport {

class CommitPool {
public:
    struct Failure {
        QString path;
        QString why;
    };

    CommitPool() = default;
    ~CommitPool();   // commits what waits
    CommitPool(const CommitPool&) = delete;
    CommitPool& operator=(const CommitPool&) = delete;

    // Takes `file` (written, not committed) to be renamed with its batch; its target then gets
    // `mtime`. `key` names the target for pending().
    void add(std::unique_ptr<VBA::AtomicFile> file, time_t mtime, const QString& key);
    // Whether a file under `key`, or under one of the keys its leading parts make, is waiting.
    bool pending(const QStringList& keyParts) const;
    // Commits every file added and makes the renames durable; the failures since the last call.
    QList<Failure> finish();

private:
    struct Task {
        std::unique_ptr<VBA::AtomicFile> file;
        time_t mtime = 0;
    };
    void flush();

    std::vector<Task> m_batch;
    QSet<QString> m_pending;
    QList<Failure> m_failures;
    QSet<QString> m_renamedIn;   // folders whose renames are not synced yet
};

namespace testing {
// Called with a folder of each file system a batch syncs, before its sync; empty to stop. For
// tests only.
void onFileSystemSync(std::function<void(const QString& folder)> seen);
} // namespace testing

} // namespace ZipSupport
