#pragma once
// One stored menu: a key and a copy of the item records, written to and read from its block of
// the stored-menu file.
//
// The file (little-endian, texts as Windows-1252 bytes):
//   "tavoNewMenu"  count:int32  block*count
// A block:
//   "cStoreMenu"  versionLength:int32 version ("1:0,116")  keyLength:int32 key  items:int32 (0..32766)
//   then per item the 38 record fields in order: a text as a signed 16-bit byte count (0 to
//   32,767; a longer text cannot be written, a negative count fails the read) and its bytes, a
//   16-bit integer, a 32-bit integer, a Boolean as 16 bits (-1 / 0); 98 bytes plus the texts.
//
// The reader takes every length and count from the bytes it meets and allocates only what it has
// read: a short block fails with "Input past end of file".
#include "tMenuItem.h"
#include <QIODevice>
#include <QList>
#include <QString>

namespace Quarnel_UITools {

class cPopupMenu;

class pcStoreMenu {
public:
    static constexpr qint32 kMaxItems = 32766;

    QString Key() const { return m_key; }
    void setKey(const QString& key) { m_key = key; }
    QString LastError() const { return m_lastError; }
    // Copies the first `count` records; 0 or less leaves the snapshot empty.
    void SetItems(const QList<tMenuItem>& items, qint32 count);
    const QList<tMenuItem>& Items() const { return m_items; }
    // Adds the stored items to the menu through its list operations and properties.
    void RestoreInto(cPopupMenu& menu) const;
    // Writes the block; false with LastError set.
    bool Serialise(QIODevice& file);
    // Reads a block; false with LastError set. Key and items change only on success.
    bool Deserialise(QIODevice& file);

    // The block's bytes.
    QByteArray Block() const;
    // The library version the blocks carry.
    static QByteArray VersionText();

private:
    QString m_key;
    QList<tMenuItem> m_items;
    QString m_lastError;
};

} // namespace Quarnel_UITools
