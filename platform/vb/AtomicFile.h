#pragma once
// The one writer of every file the suite writes: whole or not at all.
//
// The bytes go to a temporary file in the target's folder; commit() checks every write,
// flushes, syncs the file, renames it over the target and syncs the folder. Any failure on the
// way (a full disk included) leaves the old file byte for byte as it was and gives false with a
// reason; the caller raises its own error from it. A target that exists and is not a regular
// file (a device, a FIFO, a folder) is refused before anything is opened. A link to a regular
// file is followed: the file it points to is replaced, the link stays; with setReplaceLinks a link
// at the target name (dangling or not) is itself replaced by the new file and never followed.
//
// The new file keeps the mode of the file it replaces; a new target gets 0666 less the umask,
// unless a mode is given (0600 for files that hold secrets). The umask is applied by the kernel
// when the temporary file is created: it is never set to be read.
//
// The temporary file is ".<name>.<pid>-<host>-<random>.tmp". A write that starts removes the
// temporary files that writers which died in the middle of a write (killed, power lost) left in
// the same folder: those whose process no longer runs on this host, with the "-journal", "-wal"
// and "-shm" files a database engine may have kept beside one (see temporaryPath).
//
// A file-size limit (RLIMIT_FSIZE) fails the write with EFBIG like a full disk; it does not kill
// the program.
#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <memory>
#include <optional>

namespace VBA {

class AtomicFile {
public:
    explicit AtomicFile(const QString& path);
    ~AtomicFile();                          // an uncommitted temporary file is removed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Forces the mode of the written file (instead of keeping the old file's).
    void setMode(unsigned mode) { m_mode = mode; }
    // A link at the target name is replaced instead of followed (for files unpacked from outside
    // input, which must never land where a planted link points).
    void setReplaceLinks(bool on) { m_replaceLinks = on; }
    // Leaves the syncs of the file and its folder out of commit(), for a job that writes many
    // files and makes them durable together before it renames them (ZipSupport::CommitPool).
    void setSyncOnCommit(bool on) { m_syncOnCommit = on; }

    // Creates the temporary file; false (see errorString) when the target is not a regular
    // file or the folder takes no file.
    bool open();
    // Where to write between open() and commit(); unbuffered, seekable, failed writes remembered.
    QIODevice* device();
    // Flush, check, sync, rename, sync the folder. False leaves the target untouched.
    bool commit();
    // Drops the temporary file.
    void cancel();

    // The temporary file between open() and commit(), for a writer that fills it by name (a
    // database engine writing its own file); it is removed with this object unless committed.
    QString temporaryPath() const { return m_tempPath; }

    // The system's error number of the first write to device() that failed (ENOSPC, EFBIG, ...),
    // 0 while none has; for a writer that stops at its first failure, before commit().
    int writeFailure() const;

    QString errorString() const { return m_error; }
    // The system's error number of the failed step (ENOSPC, EACCES, ...); ENOTSUP when the
    // target is refused for not being a regular file, 0 after success.
    int errorNumber() const { return m_errno; }
    QString path() const { return m_path; }

private:
    QString m_path;
    QString m_target;   // the file that is really replaced (a link's file)
    QString m_tempPath;
    std::optional<unsigned> m_mode;
    std::unique_ptr<QIODevice> m_device;
    QString m_error;
    int m_errno = 0;
    bool m_committed = false;
    bool m_replaceLinks = false;
    bool m_modeFromUmask = false;   // the temporary file was created with the umask's mode
    bool m_syncOnCommit = true;
};

// Holds an exclusive advisory lock (flock) on ".<name>.lock" beside `path` (beside the file a
// link points to) from construction to destruction, so read, change and replace of one file by
// several processes or threads follow each other and lose nothing. The lock file is removed
// again when released. Construction waits for the lock up to `waitMs` (a holder that was
// stopped or hangs must not stop every other writer for good); locked() is false when the
// lock file cannot be made or the wait ran out (errorNumber tells why: ETIMEDOUT for the wait),
// and the caller's write would fail there too.
class FileLock {
public:
    static constexpr int DefaultWaitMs = 30000;
    explicit FileLock(const QString& path, int waitMs = DefaultWaitMs);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool locked() const { return m_fd >= 0; }
    int errorNumber() const { return m_errno; }
    QString errorString() const;

private:
    QByteArray m_lockPath;
    int m_fd = -1;
    int m_errno = 0;
    int m_waitMs = 0;
};

// Writes `bytes` as the whole file `path`. False with `why` (when given) on any failure.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* why = nullptr,
                         std::optional<unsigned> mode = std::nullopt);

// A path that is absent or names a regular file (links followed).
bool isRegularOrAbsent(const QString& path);
// A path that names an existing regular file (links followed). Readers open nothing else.
bool isRegularFile(const QString& path);

namespace testing {
// Makes every atomic write fail once `bytes` bytes have been written to the file, as a full disk
// does (ENOSPC); a negative value ends the injection. For tests only.
void failWritesAfter(qint64 bytes);
// How many folders are remembered as looked through for dead writers' temporary files.
size_t foldersRemembered();
} // namespace testing

} // namespace VBA
