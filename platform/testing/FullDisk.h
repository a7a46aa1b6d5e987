#pragma once
// A folder that fills up like a full disk: a tiny tmpfs mounted over a temporary folder when this
// process may mount one (root), else the atomic writer's injected failure (ENOSPC once `room`
// bytes of a file are written; also when VELTRIX_TEST_NO_MOUNT is set). Either way a write of
// more than `room` bytes, less the pages of the files seeded, fails there.
#include <QString>
#include <QTemporaryDir>

namespace TestSupport {

class FullDisk {
public:
    explicit FullDisk(qint64 room = 16 * 1024);
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }
    // True on a real tmpfs, false with the injected failure.
    bool mounted() const { return m_mounted; }
    // Files in the folder other than `keep` (left-over temporary files).
    QStringList strayFiles(const QStringList& keep) const;
    // Writes `bytes` as `name`, the old file of a test; its pages (4 KiB each) leave less room.
    void seed(const QString& name, const QByteArray& bytes);

private:
    QTemporaryDir m_dir;
    qint64 m_room;
    bool m_mounted = false;
};

} // namespace TestSupport
