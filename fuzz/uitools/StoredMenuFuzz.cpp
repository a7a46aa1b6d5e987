// The stored-menu file reader on any bytes: never crashes; a failure changes neither the menu nor
// its snapshots; what it accepts is written back and read again to the same bytes, and every
// snapshot it read can be restored.
#include "../FuzzGui.h"
#include "Text1252.h"
#include "VbError.h"
#include "cPopupMenu.h"
#include <QBuffer>
#include <QtEndian>
#include <cstdlib>

using Quarnel_UITools::cPopupMenu;

namespace {
QByteArray storedBytes(cPopupMenu& m) {
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    try {
        m.StoreToFile(&out);
    } catch (const VBA::Error&) {
        return {};
    }
    return out.data();
}

bool readBytes(cPopupMenu& m, const QByteArray& bytes) {
    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    try {
        m.RestoreFromFile(&in);
        return true;
    } catch (const VBA::Error&) {
        return false;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    cPopupMenu m;
    m.AddItem(QStringLiteral("Keep"));
    m.Store(QStringLiteral("kept"));
    const QByteArray before = storedBytes(m);
    if (!readBytes(m, bytes)) {
        if (m.Count() != 1 || storedBytes(m) != before) std::abort();
        return 0;
    }
    const QByteArray written = storedBytes(m);
    cPopupMenu again;
    if (!readBytes(again, written) || storedBytes(again) != written) std::abort();
    // Restore every snapshot by its key (read from the blocks just written; a text that happens
    // to hold the block mark only gives one more key to try).
    for (qsizetype at = written.indexOf("cStoreMenu"); at >= 0; at = written.indexOf("cStoreMenu", at + 1)) {
        qsizetype p = at + 10;
        if (p + 4 > written.size()) break;
        const qint32 versionLength = qFromLittleEndian<qint32>(written.constData() + p);
        p += 4 + qMax(0, versionLength);
        if (versionLength < 0 || p + 4 > written.size()) continue;
        const qint32 keyLength = qFromLittleEndian<qint32>(written.constData() + p);
        if (keyLength < 0 || p + 4 + keyLength > written.size()) continue;
        again.Restore(VBA::Cp1252::decode(written.mid(p + 4, keyLength)));
    }
    return 0;
}
