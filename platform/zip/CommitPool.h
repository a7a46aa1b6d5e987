#pragma once
// Extracted files that are written and wait to be named. A file is written unnamed in its
// target's folder (O_TMPFILE; a hidden temporary name where the file system has no unnamed
// files) and gets its name only once its data is on disk. The files added go in batches to a
// thread of the pool's own, which starts their writeback and waits for their data (their own
// files only, never the whole file system, whose other data is not ours) while the next ones are
// written; the extracting thread names the files of the batches done as it hands over the next
// ones, and the rest in finish(), which then syncs the folders that took names. The batches of
// all jobs together hold at most a quarter of the process's descriptors (at most 4096); a job
// that reaches that waits for its batches. A crash leaves each target complete or as it was (an
// unnamed file leaves nothing; a replaced target at worst a hidden temporary file beside it); a
// failed commit leaves the target as it was.
#include <QList>
#include <QSet>
#include <QString>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

namespace ZipSupport {

// One file being extracted to `target` (a link at the target name is replaced, never followed).
// Past the process's file-size limit a write fails with EFBIG, as on a full disk; without
// `sizeLimited` (CommitPool::sizeLimited()) no limit is looked for.
class ExtractedFile {
public:
    explicit ExtractedFile(const QString& target, bool sizeLimited = true);
    ~ExtractedFile();   // not committed: nothing is left
    ExtractedFile(const ExtractedFile&) = delete;
    ExtractedFile& operator=(const ExtractedFile&) = delete;

    // False with errorString() when the folder takes no file.
    bool open();
    // False once a write failed (the failure sticks and fails the commit).
    bool write(const char* data, qint64 n);
    QString path() const { return m_path; }
    QString errorString() const;

private:
    friend class CommitPool;
    bool writeAll(const char* data, qint64 n);
    void stamp(time_t mtime);
    // 0 or the system's error number. `linkByFd`: whether the system names a file by its
    // descriptor alone (cleared when it does not).
    int commit(bool* linkByFd);
    void drop();

    QString m_path;
    QByteArray m_target;
    QByteArray m_tempName;   // the named temporary file, where no unnamed one could be made
    int m_fd = -1;
    int m_errno = 0;
    bool m_sizeLimited = true;
};

class CommitPool {
public:
    struct Failure {
        QString path;
        QString why;
    };

    CommitPool();
    ~CommitPool();   // commits what waits
    CommitPool(const CommitPool&) = delete;
    CommitPool& operator=(const CommitPool&) = delete;

    // Takes `file` (written, not committed) to be named with its batch; its target then gets
    // `mtime`. `key` names the target for pending().
    void add(std::unique_ptr<ExtractedFile> file, time_t mtime, const QString& key);
    // Whether a file under `key`, or under one of the keys its leading parts make, was added
    // since the last finish().
    bool pending(const QStringList& keyParts) const;
    // Commits every file added and makes the names durable; the failures since the last call.
    QList<Failure> finish();
    // Whether the process had a file-size limit when the pool was made.
    bool sizeLimited() const { return m_sizeLimited; }

private:
    struct Task {
        std::unique_ptr<ExtractedFile> file;
        time_t mtime = 0;
        int err = 0;   // of the sync
    };
    void submit();
    // Names the files of batches whose data is on disk.
    void name(std::vector<std::vector<Task>> batches);

    // Commits the batches handed to it, in order, on a thread of its own.
    class Committer;
    std::unique_ptr<Committer> m_committer;
    size_t m_heldLimit;
    bool m_sizeLimited = true;
    bool m_linkByFd = true;
    std::vector<Task> m_batch;   // not handed over yet
    QSet<QString> m_pending;
    QList<Failure> m_failures;
    QSet<QByteArray> m_namedIn;   // folders whose new names are not synced yet
};

namespace testing {
// Called with every file and folder the pool syncs, before its sync, on the thread that syncs
// it; empty to stop. For tests only.
void onSync(std::function<void(const QString& path)> seen);
} // namespace testing

} // namespace ZipSupport
