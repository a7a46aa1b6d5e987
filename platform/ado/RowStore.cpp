// The recordset's rows: cells, row states, originals, bookmarks.
#include "Recordset.h"
#include "Command.h"
#include "Connection.h"
#include "RecordsetCore.h"
#include "RecordsetFilter.h"
#include <algorithm>
#include <bit>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>

namespace ADODB {

using namespace detail;

// --- RowStore

namespace detail {

// Keeps the rows that recordsets share and ties each recordset's view to them. Rows just read need
// no RowMeta; spellMeta writes it out at the first change, and after that ids, states and
// references to the originals are looked up per row. Removing rows clears their ids and either
// hides a single one or compacts the store, which renumbers the views and edit rows of the cores
// registered in `cores`. RecordsetCore enters and leaves that list as it is made, attached and
// destroyed, and rebuildView derives its visible rows from the store, the filter and the sort.
long long RowStore::appendRow()
{
    const long long r = nrows();
    // While plainRows is set, nrows() ignores meta, so an entry pushed without this would not
    // count.
    spellMeta();
    cells.resize(cells.size() + size_t(ncols()), VBA::Variant::Null());
    meta.push_back(RowMeta{adRecUnmodified, -1, nextId++});
    return r;
}

// An empty m_list means the rows are still a range. The first row that breaks it copies the range
// out: after 5 and 6, a 9 makes the list 5, 6, 9.
void RowList::add(long long r)
{
    if (m_count == 0) {
        m_first = r;
        m_count = 1;
        return;
    }
    if (m_list.empty()) {
        m_list.reserve(std::max(m_hint, m_count + 1));
        for (size_t i = 0; i < m_count; ++i) m_list.push_back(m_first + (long long)i);
    }
    m_list.push_back(r);
    ++m_count;
}

void RowStore::removeRows(const std::vector<long long>& rows)
{
    if (rows.empty()) return;
    // Must come before the entries are overwritten below: that loses the reference to the
    // originals, and keptOriginals would never reach 0.
    for (long long r : rows) dropOriginal(r);
    spellMeta();
    for (long long r : rows) meta[size_t(r)] = RowMeta{adRecUnmodified, -1, 0};
    dropped += Row(rows.size());
    // `dropped` is still part of nrows(): of 4 rows, the second removed gives 4 > 4 and waits, the
    // third gives 6 > 4 and compacts.
    if (rows.size() > 1 || 2 * dropped > nrows()) {
        compact();
        return;
    }
    // Until then its values kept apart (long texts, bytes) are let go.
    for (int col = 0; col < ncols(); ++col) set(rows.front(), col, VBA::Variant::Null());
    // Only on this path; compact() takes the rows out of the views through renumber.
    for (RecordsetCore* c : cores) c->view.eraseRow(int(rows.front()));
}

void RowStore::compact()
{
    // Each row's new number, -1 for those removed.
    std::vector<int> to(meta.size());
    std::vector<long long> gone;
    gone.reserve(size_t(dropped));
    int kept = 0;
    for (size_t r = 0; r < meta.size(); ++r) {
        if (meta[r].id == 0) {
            gone.push_back(Row(r));
            to[r] = -1;
        } else {
            // The entry moves down with its `original` index, which stays valid because the
            // originals themselves are not moved.
            meta[size_t(kept)] = meta[r];
            to[r] = kept++;
        }
    }
    meta.resize(size_t(kept));
    cells.eraseGroups(size_t(ncols()), gone);
    dropped = 0;
    for (RecordsetCore* c : cores) {
        c->view.renumber(to);
        // A row removed while edited: the row that came after it.
        if (c->editRow >= 0 && c->editRow < Row(to.size())) {
            // With rows 1 and 2 of five gone, `to` is 0, -1, -1, 1, 2, and an edit of row 1 moves
            // to new row 1, formerly row 3. With none after it, the result is one past the last
            // row.
            size_t r = size_t(c->editRow);
            while (r < to.size() && to[r] < 0) ++r;
            c->editRow = r < to.size() ? to[r] : kept;
        }
    }
}

std::vector<VBA::Variant> RowStore::originalRow(long long row) const
{
    const int o = metaOf(row).original;
    if (o < 0) return this->row(row);
    std::vector<VBA::Variant> out;
    out.reserve(size_t(ncols()));
    for (int c = 0; c < ncols(); ++c) out.push_back(originals.get(size_t(o) * size_t(ncols()) + size_t(c)));
    return out;
}

std::vector<VBA::Variant> RowStore::row(long long r) const
{
    std::vector<VBA::Variant> out;
    out.reserve(size_t(ncols()));
    for (int c = 0; c < ncols(); ++c) out.push_back(at(r, c));
    return out;
}

void RowStore::setRow(long long r, const std::vector<VBA::Variant>& values)
{
    for (int c = 0; c < ncols(); ++c) set(r, c, values[size_t(c)]);
}

// Needs one value per column, as the index is worked out from the size: with 3 columns and 6
// values kept, the next row is number 2.
void RowStore::keepOriginal(long long row, const std::vector<VBA::Variant>& values)
{
    RowMeta& m = metaAt(row);
    // The first values kept stay, so later edits of the row do not replace what was read.
    if (m.original >= 0) return;
    m.original = int(originals.size() / size_t(std::max(1, ncols())));
    for (const VBA::Variant& v : values) originals.push_back(v);
    edited.push_back(0);
    ++keptOriginals;
}

// Does nothing unless keepOriginal came first. Bits are only added, so a field set back to its old
// value stays marked.
void RowStore::markEdited(long long row, const std::vector<VBA::Variant>& before)
{
    const int o = metaOf(row).original;
    if (o < 0) return;
    // A change of type alone counts as an edit, even where the values are equal.
    for (int c = 0; c < ncols(); ++c)
        if (!cells.equals(index(row, c), before[size_t(c)]) || cells.varType(index(row, c)) != before[size_t(c)].varType())
            edited[size_t(o)] |= fieldBit(c);
}

void RowStore::dropOriginal(long long row)
{
    if (metaOf(row).original < 0) return;
    RowMeta& m = metaAt(row);
    m.original = -1;
    // Compact once nothing refers to the kept rows any more.
    if (--keptOriginals == 0) {
        originals.clear();
        edited.clear();
    }
}

long long RowStore::find(long long id) const
{
    if (plainRows) return id >= 1 && id <= plainRows ? id - 1 : -1;
    // Rows removed carry id 0, so a search for 0 would find one of them.
    if (id < 1) return -1;
    for (size_t i = 0; i < meta.size(); ++i)
        if (meta[i].id == id) return Row(i);
    return -1;
}

// Gives each row the id it had implicitly, its position + 1, so bookmarks taken earlier still
// hold. nextId is not advanced here and must already lie past these ids.
void RowStore::spellMeta()
{
    if (!plainRows) return;
    meta.resize(size_t(plainRows));
    for (size_t i = 0; i < meta.size(); ++i) meta[i].id = Row(i) + 1;
    plainRows = 0;
}

RecordsetCore::RecordsetCore() { store->cores.push_back(this); }

// The store may live on with other recordsets and would otherwise keep a pointer to this one.
RecordsetCore::~RecordsetCore()
{
    auto& c = store->cores;
    c.erase(std::remove(c.begin(), c.end(), this), c.end());
}

void RecordsetCore::attach(std::shared_ptr<RowStore> s)
{
    // `c` belongs to the old store, which the assignment below may destroy, so it is not used
    // after that.
    auto& c = store->cores;
    c.erase(std::remove(c.begin(), c.end(), this), c.end());
    store = std::move(s);
    store->cores.push_back(this);
}

void RecordsetCore::requireOpen() const
{
    if (state != adStateOpen) raiseAdo(adErrObjectClosed, kRecordsetSource);
}

void RecordsetCore::requireCurrent() const
{
    requireOpen();
    // Tested before the position, so that a deleted row gets its own error.
    if (onDeleted)
        raiseAdo(hresultNumber(0x80040E23u), kCursorEngine, QStringLiteral("Row handle referred to a deleted row or a row marked for deletion."));
    if (pos < 0 || pos >= Row(view.size())) raiseAdo(adErrNoCurrentRecord, kRecordsetSource);
}

void RecordsetCore::requireUpdatable() const
{
    if (lockType == adLockReadOnly)
        raiseAdo(adErrFeatureNotAvailable, kRecordsetSource);
}

// Turns the cursor's position in the view into a row number of the store; the two differ once rows
// are filtered, sorted or removed.
long long RecordsetCore::currentStoreRow() const
{
    requireCurrent();
    return view[size_t(pos)];
}

// True only with a connection, a base table and an optimistic or pessimistic lock; batch locking
// gives false.
bool RecordsetCore::immediate() const
{
    return connection && !store->table.isEmpty() && (lockType == adLockOptimistic || lockType == adLockPessimistic);
}

// Errors in the filter or sort are raised before view.assign, so the old view and position survive
// them.
void RecordsetCore::rebuildView()
{
    std::vector<int> rows;
    rows.reserve(size_t(store->nrows()));
    std::shared_ptr<const FilterNode> criteria;
    int group = adFilterNone;
    if (filter.isString()) {
        const QString text = std::get<QString>(filter.raw());
        if (!text.trimmed().isEmpty()) criteria = parseFilter(text, store->columns);
    } else if (!filter.isNull() && !filter.isEmpty()) {
        // A number selects by row state. Values other than the two tested below let through every
        // row not deleted.
        group = int(VBA::CLng(filter));
    }
    for (long long r = 0; r < store->nrows(); ++r) {
        const long st = store->metaOf(r).status;
        if ((st & adRecDeleted) || store->isDropped(r)) continue;
        if (criteria && !evalFilter(*criteria, *store, r)) continue;
        if (group == adFilterPendingRecords && !(st & (adRecNew | adRecModified))) continue;
        if (group == adFilterConflictingRecords && !(st & adRecConcurrencyViolation)) continue;
        rows.push_back(int(r));
    }
    if (!sort.trimmed().isEmpty()) {
        const auto keys = parseSort(sort, store->columns);
        const RowStore& s = *store;
        // Stable, so rows with equal keys stay in store order.
        std::stable_sort(rows.begin(), rows.end(), [&](long long a, long long b) {
            for (const auto& k : keys) {
                QStringView ta, tb;
                // Two texts are compared in place, without making a Variant for each; other cells
                // go through compareValues.
                const int c = s.cells.textAt(s.index(a, k.field), &ta) && s.cells.textAt(s.index(b, k.field), &tb)
                                  ? ta.compare(tb, Qt::CaseInsensitive)
                                  : compareValues(s.at(a, k.field), s.at(b, k.field));
                if (c != 0) return k.descending ? c > 0 : c < 0;
            }
            return false;
        });
    }
    view.assign(std::move(rows));
    // In an empty view 0 equals view.size(), so this is EOF and requireCurrent raises.
    pos = 0;
    onDeleted = false;
}

void RecordsetCore::notifyReset()
{
    if (owner) emit owner->rowsReset();
}

// For changes made through one recordset that the others over the same store must show; this one
// is left out.
void RecordsetCore::notifyOthers()
{
    for (RecordsetCore* c : store->cores)
        if (c != this && c->owner) emit c->owner->rowsReset();
}

} // namespace detail

} // namespace ADODB
