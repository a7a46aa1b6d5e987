// cPopupMenu: stored menus and their file (see cPopupMenu.h and pcStoreMenu.h).
#include "AtomicFile.h"
#include "MenuCaption.h"
#include "VbError.h"
#include "cPopupMenu.h"
#include "pcStoreMenu.h"
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <cerrno>
#include <dlfcn.h>

namespace Quarnel_UITools {

namespace {

const char kFileMagic[] = "tavoNewMenu";   // 11 bytes, no terminator in the file

[[noreturn]] void raiseStoreError(long number, const QString& description = {}) {
    VBA::Raise(number, cPopupMenu::ErrorSource(), description);
}

// Either argument is enough. When both are given, the callers use the device and ignore the name.
void requireFileOrDevice(QIODevice* iFile, const QString& sFile) {
    if (!iFile && sFile.isEmpty())
        raiseStoreError(VBA::errSubscriptOutOfRange,
                        QStringLiteral("Invalid call to RestoreFromFile; specify file name or handle."));
}

// Keys are compared exactly, including case. The result is a zero-based position, or -1 when the
// key is not stored.
qint32 findSnapshot(const QList<std::shared_ptr<pcStoreMenu>>& snapshots, const QString& key) {
    for (qint32 i = 0; i < snapshots.size(); ++i) {
        if (snapshots[i]->Key() == key) return i;
    }
    return -1;
}

// The first record whose parent is not an earlier record, as it was when the menu was built (a
// missing parent, or one further on, which a loop of parents needs), or 0.
qint32 recordWithBadParent(const QList<tMenuItem>& items) {
    for (qint32 i = 0; i < items.size(); ++i) {
        const qint32 parent = items[i].lParentIndex;
        // The index i counts from 0 but parents count from 1, so i is also the number of the
        // record just before this one. The third record (i = 2) may name parent 0, 1 or 2; naming
        // 3 or more makes the function return 3.
        if (parent != 0 && (parent < 1 || parent > i)) return i + 1;
    }
    return 0;
}

// Every record's caption parses.
bool restorable(const QList<tMenuItem>& items) {
    for (qint32 i = 0; i < items.size(); ++i) {
        try {
            // The parse goes into a throwaway item, so Restore learns of a bad caption while the
            // present menu is still whole.
            tMenuItem scratch;
            MenuCaption::ParseCaption(scratch, items[i].sInputCaption);
        } catch (const VBA::Error&) {
            return false;
        }
    }
    return true;
}

} // namespace

// Errors carry the file name of the library that holds this very function, looked up with dladdr.
// If the lookup fails, the source is just ".cPopupMenu".
QString cPopupMenu::ErrorSource() {
    Dl_info info{};
    QString base;
    if (dladdr(reinterpret_cast<void*>(&cPopupMenu::ErrorSource), &info) && info.dli_fname)
        base = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).completeBaseName();
    // "libveltrix_uitools.so" gives "libveltrix_uitools"
    return base + QStringLiteral(".cPopupMenu");
}

void cPopupMenu::Store(const QString& sKey) {
    // Cleared first and set again at the end, so a store that throws midway does not leave the key
    // marked as current.
    m_sCurrentlyRestoredKey.clear();
    const bool hidden = !m_bShowInfrequent;
    // The infrequent items are switched on while the copy is made and off again afterwards, so the
    // snapshot is taken from the menu in its full state.
    if (hidden) SetShowInfrequent(true);
    qint32 at = findSnapshot(m_snapshots, sKey);
    // A known key has its snapshot overwritten in place, keeping its position in the list; a new
    // key is appended.
    if (at < 0) {
        m_snapshots.append(std::make_shared<pcStoreMenu>());
        at = qint32(m_snapshots.size()) - 1;
    }
    m_snapshots[at]->setKey(sKey);
    m_snapshots[at]->SetItems(m_items, Count());
    if (hidden) SetShowInfrequent(false);
    m_sCurrentlyRestoredKey = sKey;
    m_bRestoredKeyStale = false;
}

void cPopupMenu::Restore(const QString& sKey) {
    // Restoring the key that is already current does nothing, unless the menu was marked stale
    // since.
    if (sKey == m_sCurrentlyRestoredKey && !m_bRestoredKeyStale) return;
    const qint32 at = findSnapshot(m_snapshots, sKey);
    // All checks come before Clear. A bad parent raises an error, while an unknown key or an
    // unparsable caption is traced and returns quietly; in each case the present menu is left
    // standing.
    if (at >= 0) {
        const QList<tMenuItem>& items = m_snapshots[at]->Items();
        if (const qint32 bad = recordWithBadParent(items))   // the menu stays as it is
            raiseStoreError(VBA::errSubscriptOutOfRange,
                            QStringLiteral("Subscript out of range: item %1 of the stored menu '%2' names parent %3")
                                .arg(QString::number(bad), sKey, QString::number(items[bad - 1].lParentIndex)));
    }
    if (at < 0 || !restorable(m_snapshots[at]->Items())) {
        TraceMessage(QStringLiteral("Failed to restore..."));
        return;
    }
    // Holds its own reference, so the snapshot outlives the rebuild even if the stored list
    // changes meanwhile.
    const std::shared_ptr<pcStoreMenu> snapshot = m_snapshots[at];
    Clear();
    m_sCurrentlyRestoredKey.clear();
    const bool hidden = !m_bShowInfrequent;
    if (hidden) SetShowInfrequent(true);
    {
        // Chevron work is put off while the items are added. The guard ends the deferral even if
        // RestoreInto throws, and does so before the infrequent items are hidden again.
        DeferredChevrons(true);
        struct Done {
            cPopupMenu& m;
            ~Done() { m.DeferredChevrons(false); }
        } done{*this};
        snapshot->RestoreInto(*this);
    }
    if (hidden) SetShowInfrequent(false);
    // Recorded after the rebuild has finished, so a restore that failed partway is not taken for a
    // finished one.
    m_sCurrentlyRestoredKey = sKey;
    m_bRestoredKeyStale = false;
}

VBA::Variant cPopupMenu::StoreToFile(QIODevice* iFile, const QString& sFile) {
    requireFileOrDevice(iFile, sFile);
    if (m_snapshots.isEmpty()) raiseStoreError(VBA::errSubscriptOutOfRange, QStringLiteral("No stored menus to save"));

    // The stream is 11 magic bytes, a 4-byte little-endian count and then the snapshots in list
    // order. Three menus give the count bytes 03 00 00 00. RestoreFromFile reads in the same
    // order, so both must change together.
    const auto writeAll = [this](QIODevice& out) {
        char count[4];
        qToLittleEndian(qint32(m_snapshots.size()), count);
        if (out.write(kFileMagic, 11) != 11 || out.write(count, 4) != 4)
            raiseStoreError(75, out.errorString().isEmpty() ? QString() : out.errorString());
        for (const auto& snapshot : std::as_const(m_snapshots)) {
            if (!snapshot->Serialise(out)) raiseStoreError(VBA::errSubscriptOutOfRange, snapshot->LastError());
        }
    };

    if (iFile) {   // the caller's device: written where it stands, left open
        if (!iFile->isOpen() || !iFile->isWritable()) raiseStoreError(VBA::errBadFileName);
        writeAll(*iFile);
        return {};
    }
    VBA::AtomicFile file(sFile);
    if (!file.open()) raiseStoreError(VBA::errPathFileAccess, file.errorString());
    // A write the disk refused is the disk's error (61 full, else 75), as for every other file.
    const auto raiseFileError = [&](int err, const QString& why) {
        raiseStoreError(err == ENOSPC ? 61L : long(VBA::errPathFileAccess), why);
    };
    try {
        writeAll(*file.device());
    } catch (const VBA::Error&) {
        // If the file itself recorded a write failure, that error replaces the one from writeAll;
        // otherwise the original goes on. Either way commit is not reached.
        if (const int err = file.writeFailure())
            raiseFileError(err, QStringLiteral("cannot write '%1': %2").arg(sFile, file.device()->errorString()));
        throw;
    }
    if (!file.commit()) raiseFileError(file.errorNumber(), file.errorString());
    return {};
}

VBA::Variant cPopupMenu::RestoreFromFile(QIODevice* iFile, const QString& sFile) {
    requireFileOrDevice(iFile, sFile);
    QFile own;
    QIODevice* in = iFile;
    if (!in) {
        // A missing file and a path that is not a regular file get different errors, both before
        // an open is tried.
        if (!QFileInfo::exists(sFile)) raiseStoreError(VBA::errFileNotFound);
        if (!VBA::isRegularFile(sFile)) raiseStoreError(VBA::errPathFileAccess);
        own.setFileName(sFile);
        if (!own.open(QIODevice::ReadOnly)) raiseStoreError(VBA::errPathFileAccess, own.errorString());
        in = &own;
    } else if (!in->isOpen() || !in->isReadable()) {
        raiseStoreError(VBA::errBadFileName);
    }

    const QByteArray magic = in->read(11);
    // A stream shorter than the magic raises 62, while one of full length with other bytes is
    // reported as not a menu file.
    if (magic.size() != 11) raiseStoreError(62);
    if (magic != QByteArray(kFileMagic, 11))
        raiseStoreError(VBA::errSubscriptOutOfRange, QStringLiteral("Not a cNewMenu file stream."));
    const QByteArray countBytes = in->read(4);
    if (countBytes.size() != 4) raiseStoreError(62);
    const qint32 count = qFromLittleEndian<qint32>(countBytes.constData());
    // A count of zero or less succeeds without touching the menu or the stored snapshots.
    if (count <= 0) return VBA::Variant(true);

    // Every block is read before anything changes.
    QList<std::shared_ptr<pcStoreMenu>> read;
    for (qint32 i = 0; i < count; ++i) {
        auto snapshot = std::make_shared<pcStoreMenu>();
        if (!snapshot->Deserialise(*in)) raiseStoreError(VBA::errSubscriptOutOfRange, snapshot->LastError());
        read.append(std::move(snapshot));
    }
    // The file's snapshots replace the stored ones, they are not merged. The menu is left cleared,
    // and an entry is built again when Restore is called with its key.
    Clear();
    m_snapshots = std::move(read);
    return VBA::Variant(true);
}

} // namespace Quarnel_UITools
