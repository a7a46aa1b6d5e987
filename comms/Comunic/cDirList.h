#pragma once
// A remote folder listing: entries in the server's order, each also found by its name without
// regard to case (the first of two names that differ only by case wins).
#include "DateTime.h"
#include <QList>
#include <QString>
#include <cstdint>
#include <memory>

namespace vexCom {

// One listed entry: the attribute bits, the three times as local dates, the low 32 bits of the
// size and the name.
class cDirItem {
public:
    bool ReadOnly = false;     // 0x1
    bool Hidden = false;       // 0x2
    bool System = false;       // 0x4
    bool Directory = false;    // 0x10
    bool Archive = false;      // 0x20
    bool Normal = false;       // 0x80
    bool Temporary = false;    // 0x100
    bool Compressed = false;   // 0x800
    bool Offline = false;      // 0x1000
    VBA::Date CreationTime;
    VBA::Date LastAccessTime;
    VBA::Date LastWriteTime;
    int32_t FileSize = 0;
    QString Filename;
};

class cDirList {
public:
    using Item_t = std::shared_ptr<cDirItem>;

    void Add(int32_t lAttrib, VBA::Date dtCreationTime, VBA::Date dtLastAccessTime, VBA::Date dtLastWriteTime,
             int32_t lFileSize, const QString& sFilename);
    // Position from 1; error 9 outside 1..Count.
    Item_t Item(int Index) const;
    // By name without regard to case; error 5 when no entry has it.
    Item_t Item(const QString& Index) const;
    int Count() const { return int(m_items.size()); }
    void Clear() { m_items.clear(); }

    auto begin() const { return m_items.cbegin(); }
    auto end() const { return m_items.cend(); }

private:
    QList<Item_t> m_items;
};

} // namespace vexCom
