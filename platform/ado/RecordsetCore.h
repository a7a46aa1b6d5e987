#pragma once
// The rows behind a Recordset (shared by its clones) and one recordset's cursor over them.
#include "ConnectionImpl.h"
#include "Recordset.h"
#include "RowView.h"
#include <algorithm>
#include <atomic>
#include <vector>

namespace ADODB::detail {

// Sources of the errors the recordset and its fields raise.
inline const QString kRecordsetSource = QStringLiteral("ADODB.Recordset");
inline const QString kFieldSource = QStringLiteral("ADODB.Field");
inline const QString kCursorEngine = QStringLiteral("Microsoft Cursor Engine");

using Row = long long;

// Table and field names are equal without regard to case; names of other lengths never are.
inline bool sameName(const QString& a, const QString& b)
{
    return a.size() == b.size() && (a == b || a.compare(b, Qt::CaseInsensitive) == 0);
}

struct RowMeta {
    int status = adRecUnmodified;
    int original = -1;       // index into RowStore::originals, -1 when unchanged since read
    long long id = 0;        // bookmark; 0 for a row removed and not yet compacted away
};

struct RecordsetCore;

// Store rows in ascending order, taken one by one: kept as a first row and a count while each
// follows the one before, as a list from the first that does not.
class RowList {
public:
    void push_back(long long r)
    {
        if (m_list.empty() && m_count > 0 && r == m_first + (long long)m_count) [[likely]] {
            ++m_count;
            return;
        }
        add(r);
    }
    // Rows first .. first + count - 1.
    void append(long long first, size_t count)
    {
        if (m_count == 0 || (m_list.empty() && first == m_first + (long long)m_count)) {
            if (m_count == 0) m_first = first;
            m_count += count;
            return;
        }
        for (size_t i = 0; i < count; ++i) add(first + (long long)i);
    }
    void reserve(size_t n) { m_hint = n; }   // at most n rows: the room a list is given
    size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    long long operator[](size_t i) const { return m_list.empty() ? m_first + (long long)i : m_list[i]; }
    // The rows as a list, or null while they follow one another from first().
    const long long* list() const { return m_list.empty() ? nullptr : m_list.data(); }
    long long first() const { return m_first; }
    bool isRange() const { return m_list.empty(); }

    struct Iterator {
        const RowList* rows;
        size_t i;
        long long operator*() const { return (*rows)[i]; }
        Iterator& operator++() { ++i; return *this; }
        bool operator!=(const Iterator& o) const { return i != o.i; }
    };
    Iterator begin() const { return {this, 0}; }
    Iterator end() const { return {this, m_count}; }

private:
    void add(long long r);   // the first row, a row that does not follow, any row of a list
    long long m_first = 0;
    size_t m_count = 0, m_hint = 0;
    std::vector<long long> m_list;
};

struct RowStore {
    QList<ColumnInfo> columns;
    CellVector cells;                           // row-major
    std::vector<RowMeta> meta;                  // per row, or empty while all `plainRows` are as read
    long long plainRows = 0;                    // rows as read, the id of each its position + 1
    CellVector originals;                       // values as read of the changed rows, ncols() each
    std::vector<uint64_t> edited;               // per row of `originals`: fields edited since (bit 63: 63 on)
    long long keptOriginals = 0;                // rows whose meta refers to `originals`
    long long nextId = 1;
    long long dropped = 0;                      // rows removed, still taking their place
    bool fabricated = false;                    // Fields.Append + Open with no source
    QString table;                              // base table written back to
    std::vector<int> keyFields;                 // fields of the table's primary key
    std::vector<RecordsetCore*> cores;          // recordsets over these rows

    int ncols() const { return int(columns.size()); }
    long long nrows() const { return plainRows ? plainRows : Row(meta.size()); }
    RowMeta metaOf(long long row) const { return plainRows ? RowMeta{adRecUnmodified, -1, row + 1} : meta[size_t(row)]; }
    RowMeta& metaAt(long long row)
    {
        if (plainRows) spellMeta();
        return meta[size_t(row)];
    }
    void spellMeta();
    size_t index(long long row, int col) const { return size_t(row * ncols() + col); }
    VBA::Variant at(long long row, int col) const { return cells.get(index(row, col)); }
    void set(long long row, int col, const VBA::Variant& v) { cells.set(index(row, col), v); }
    std::vector<VBA::Variant> row(long long r) const;
    void setRow(long long r, const std::vector<VBA::Variant>& values);
    long long appendRow();
    // Removes the rows (ascending); views and the row being edited follow. Several rows go in
    // one pass at once; a single row stays in place, out of every view, until the rows removed
    // so outnumber the rest, and they go together.
    void removeRows(const std::vector<long long>& rows);
    void removeRow(long long row) { removeRows({row}); }
    bool isDropped(long long row) const { return !plainRows && meta[size_t(row)].id == 0; }
    // Values as read (or as last written back).
    std::vector<VBA::Variant> originalRow(long long row) const;
    VBA::Variant originalAt(long long row, int col) const
    {
        const int o = metaOf(row).original;
        return o >= 0 ? originals.get(size_t(o) * size_t(ncols()) + size_t(col)) : at(row, col);
    }
    // Whether a cell still holds its value as read; whether that value is Null or Empty.
    bool unchanged(long long row, int col) const
    {
        const int o = metaOf(row).original;
        return o < 0 || cells.same(index(row, col), originals, size_t(o) * size_t(ncols()) + size_t(col));
    }
    bool originalIsNull(long long row, int col) const
    {
        const int o = metaOf(row).original;
        return o >= 0 ? originals.isNullOrEmpty(size_t(o) * size_t(ncols()) + size_t(col)) : cells.isNullOrEmpty(index(row, col));
    }
    void keepOriginal(long long row, const std::vector<VBA::Variant>& values);
    // Marks the fields of a changed row that differ from `before` (the row before an edit).
    void markEdited(long long row, const std::vector<VBA::Variant>& before);
    static uint64_t fieldBit(int col) { return uint64_t(1) << std::min(col, 63); }
    void dropOriginal(long long row);
    long long find(long long id) const;

private:
    void compact();   // the rows removed go, the rest move down
};

struct SourceInfo {
    QString text;
    long options = adCmdUnspecified;
    QList<BoundParam> params;
    bool procedure = false;
};

struct RecordsetCore {
    Recordset* owner = nullptr;
    std::atomic<int> cursorWatchers{0};   // connections to the owner's currentRowChanged, or more
    std::shared_ptr<RowStore> store = std::make_shared<RowStore>();
    RowView view;                      // visible store rows, in order
    long long pos = 0;                 // index into view; -1 BOF, view.size() EOF
    bool onDeleted = false;
    EditModeEnum editMode = adEditNone;
    long long editRow = -1;
    long long posBeforeAdd = 0;
    std::vector<VBA::Variant> editBackup;
    int state = adStateClosed;
    CursorLocationEnum cursorLocation = adUseServer;
    CursorTypeEnum cursorType = adOpenForwardOnly;
    LockTypeEnum lockType = adLockReadOnly;
    bool lockSet = false;
    long maxRecords = 0;
    VBA::Variant filter = VBA::Variant(QString());
    QString sort;
    ConnectionPtr connection;
    SourceInfo source;

    RecordsetCore();
    ~RecordsetCore();
    void attach(std::shared_ptr<RowStore> s);

    void requireOpen() const;
    void requireCurrent() const;
    void requireUpdatable() const;
    long long currentStoreRow() const;
    bool immediate() const;

    void rebuildView();
    void notifyReset();
    void notifyOthers();
};

} // namespace ADODB::detail
