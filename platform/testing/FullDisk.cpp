/*
 * Gives a test a folder where writes run out of room, by a small tmpfs or by a failure injected
 * into the atomic writer. The constructor picks one way, and m_mounted tells seeding and the
 * destructor which one to handle. The injected limit is set outside the object, so the destructor
 * has to lift it.
 */
#include "FullDisk.h"
#include "AtomicFile.h"
#include <QDir>
#include <QFile>
#include <sys/mount.h>
#include <unistd.h>

namespace TestSupport {

FullDisk::FullDisk(qint64 room) : m_room(room) {
    const QByteArray dir = QFile::encodeName(m_dir.path());
    const QByteArray options = "size=" + QByteArray::number(room) + ",mode=0700";
    m_mounted = ::geteuid() == 0 && !qEnvironmentVariableIsSet("VELTRIX_TEST_NO_MOUNT") &&
                ::mount("tmpfs", dir.constData(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, options.constData()) == 0;
    if (!m_mounted) VBA::testing::failWritesAfter(room);
}

FullDisk::~FullDisk() {
    if (m_mounted) ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    else VBA::testing::failWritesAfter(-1);
}

QStringList FullDisk::strayFiles(const QStringList& keep) const {
    QStringList stray = QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& k : keep) stray.removeAll(k);
    return stray;
}

void FullDisk::seed(const QString& name, const QByteArray& bytes) {
    // The injected limit is lifted so that the seed itself gets written, then set again to the
    // room left.
    if (!m_mounted) VBA::testing::failWritesAfter(-1);
    QString why;
    const bool ok = VBA::writeFileAtomically(filePath(name), bytes, &why);
    // Rounded up to whole pages: 1 byte takes 4096, 5000 bytes take 8192.
    m_room -= (bytes.size() + 4095) / 4096 * 4096;   // the pages a tmpfs gives the file
    if (!m_mounted) VBA::testing::failWritesAfter(qMax<qint64>(m_room, 0));
    if (!ok) qFatal("cannot seed %s: %s", qPrintable(name), qPrintable(why));
}

} // namespace TestSupport
