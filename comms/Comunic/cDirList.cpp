/*
 * Fills and searches the listing: Add turns raw attribute bits into flags and appends an entry,
 * and the two Item overloads return the shared entry itself, not a copy.
 */
#include "cDirList.h"
#include "VbError.h"

namespace vexCom {

void cDirList::Add(int32_t lAttrib, VBA::Date dtCreationTime, VBA::Date dtLastAccessTime, VBA::Date dtLastWriteTime,
                   int32_t lFileSize, const QString& sFilename) {
    auto item = std::make_shared<cDirItem>();
    // Each flag tests its own bit, so one mask may set several: 0x21 gives ReadOnly and Archive,
    // 0x10 only Directory.
    item->ReadOnly = lAttrib & 0x1;
    item->Hidden = lAttrib & 0x2;
    item->System = lAttrib & 0x4;
    item->Directory = lAttrib & 0x10;
    item->Archive = lAttrib & 0x20;
    item->Normal = lAttrib & 0x80;
    item->Temporary = lAttrib & 0x100;
    item->Compressed = lAttrib & 0x800;
    item->Offline = lAttrib & 0x1000;
    item->CreationTime = dtCreationTime;
    item->LastAccessTime = dtLastAccessTime;
    item->LastWriteTime = dtLastWriteTime;
    item->FileSize = lFileSize;
    item->Filename = sFilename;
    m_items.append(std::move(item));
}

cDirList::Item_t cDirList::Item(int Index) const {
    if (Index < 1 || Index > m_items.size()) VBA::Raise(VBA::errSubscriptOutOfRange);
    return m_items[Index - 1];
}

// Scans from the front, so a lookup costs time in proportion to the list.
cDirList::Item_t cDirList::Item(const QString& Index) const {
    for (const Item_t& i : m_items)
        if (i->Filename.compare(Index, Qt::CaseInsensitive) == 0) return i;
    VBA::Raise(VBA::errInvalidProcedureCall);
}

} // namespace vexCom
