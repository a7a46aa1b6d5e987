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

namespace {
const QString kSource = QStringLiteral("ADODB.Recordset");
const QString kFieldSource = QStringLiteral("ADODB.Field");
const QString kCursorEngine = QStringLiteral("Microsoft Cursor Engine");
}

// --- RowStore

namespace detail {

long long RowStore::appendRow()
{
    const long long r = nrows();
    spellMeta();
    cells.resize(cells.size() + size_t(ncols()), VBA::Variant::Null());
    meta.push_back(RowMeta{adRecUnmodified, -1, nextId++});
    return r;
}

void RowStore::removeRows(const std::vector<long long>& rows)
{
    if (rows.empty()) return;
    for (long long r : rows) dropOriginal(r);
    spellMeta();
    cells.eraseGroups(size_t(ncols()), rows);
    auto gone = rows.begin();
    size_t to = size_t(rows.front());
    for (size_t from = to; from < meta.size(); ++from) {
        if (gone != rows.end() && Row(from) == *gone) { ++gone; continue; }
        meta[to++] = meta[from];
    }
    meta.resize(to);
    // A row's new index: less the removed rows before it.
    auto below = [&](long long r) { return Row(std::lower_bound(rows.begin(), rows.end(), r) - rows.begin()); };
    for (RecordsetCore* c : cores) {
        auto& v = c->view;
        size_t kept = 0;
        for (int r : v) {
            const long long n = below(r);
            if (n < Row(rows.size()) && rows[size_t(n)] == r) continue;
            v[kept++] = int(r - n);
        }
        v.resize(kept);
        if (c->editRow > rows.front()) c->editRow -= below(c->editRow);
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

void RowStore::keepOriginal(long long row, const std::vector<VBA::Variant>& values)
{
    RowMeta& m = metaAt(row);
    if (m.original >= 0) return;
    m.original = int(originals.size() / size_t(std::max(1, ncols())));
    for (const VBA::Variant& v : values) originals.push_back(v);
    edited.push_back(0);
    ++keptOriginals;
}

void RowStore::markEdited(long long row, const std::vector<VBA::Variant>& before)
{
    const int o = metaOf(row).original;
    if (o < 0) return;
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
    for (size_t i = 0; i < meta.size(); ++i)
        if (meta[i].id == id) return Row(i);
    return -1;
}

void RowStore::spellMeta()
{
    if (!plainRows) return;
    meta.resize(size_t(plainRows));
    for (size_t i = 0; i < meta.size(); ++i) meta[i].id = Row(i) + 1;
    plainRows = 0;
}

RecordsetCore::RecordsetCore() { store->cores.push_back(this); }

RecordsetCore::~RecordsetCore()
{
    auto& c = store->cores;
    c.erase(std::remove(c.begin(), c.end(), this), c.end());
}

void RecordsetCore::attach(std::shared_ptr<RowStore> s)
{
    auto& c = store->cores;
    c.erase(std::remove(c.begin(), c.end(), this), c.end());
    store = std::move(s);
    store->cores.push_back(this);
}

void RecordsetCore::requireOpen() const
{
    if (state != adStateOpen) raiseAdo(adErrObjectClosed, kSource);
}

void RecordsetCore::requireCurrent() const
{
    requireOpen();
    if (onDeleted)
        raiseAdo(hresultNumber(0x80040E23u), kCursorEngine, QStringLiteral("Row handle referred to a deleted row or a row marked for deletion."));
    if (pos < 0 || pos >= Row(view.size())) raiseAdo(adErrNoCurrentRecord, kSource);
}

void RecordsetCore::requireUpdatable() const
{
    if (lockType == adLockReadOnly)
        raiseAdo(adErrFeatureNotAvailable, kSource);
}

long long RecordsetCore::currentStoreRow() const
{
    requireCurrent();
    return view[size_t(pos)];
}

bool RecordsetCore::immediate() const
{
    return connection && !store->table.isEmpty() && (lockType == adLockOptimistic || lockType == adLockPessimistic);
}

void RecordsetCore::rebuildView()
{
    view.clear();
    view.reserve(size_t(store->nrows()));
    std::shared_ptr<const FilterNode> criteria;
    int group = adFilterNone;
    if (filter.isString()) {
        const QString text = std::get<QString>(filter.raw());
        if (!text.trimmed().isEmpty()) criteria = parseFilter(text, store->columns);
    } else if (!filter.isNull() && !filter.isEmpty()) {
        group = int(VBA::CLng(filter));
    }
    for (long long r = 0; r < store->nrows(); ++r) {
        const long st = store->metaOf(r).status;
        if (st & adRecDeleted) continue;
        if (criteria && !evalFilter(*criteria, *store, r)) continue;
        if (group == adFilterPendingRecords && !(st & (adRecNew | adRecModified))) continue;
        if (group == adFilterConflictingRecords && !(st & adRecConcurrencyViolation)) continue;
        view.push_back(int(r));
    }
    if (!sort.trimmed().isEmpty()) {
        const auto keys = parseSort(sort, store->columns);
        const RowStore& s = *store;
        std::stable_sort(view.begin(), view.end(), [&](long long a, long long b) {
            for (const auto& k : keys) {
                QStringView ta, tb;
                const int c = s.cells.textAt(s.index(a, k.field), &ta) && s.cells.textAt(s.index(b, k.field), &tb)
                                  ? ta.compare(tb, Qt::CaseInsensitive)
                                  : compareValues(s.at(a, k.field), s.at(b, k.field));
                if (c != 0) return k.descending ? c > 0 : c < 0;
            }
            return false;
        });
    }
    pos = 0;
    onDeleted = false;
}

void RecordsetCore::notifyReset()
{
    if (owner) emit owner->rowsReset();
}

void RecordsetCore::notifyOthers()
{
    for (RecordsetCore* c : store->cores)
        if (c != this && c->owner) emit c->owner->rowsReset();
}

} // namespace detail

// --- Field

namespace {
const ColumnInfo& column(const std::shared_ptr<RecordsetCore>& c, int i) { return c->store->columns[i]; }
}

QString Field::Name() const { return column(m_core, m_index).name; }
DataTypeEnum Field::Type() const { return column(m_core, m_index).type; }
long Field::DefinedSize() const { return column(m_core, m_index).definedSize; }
long Field::Attributes() const { return column(m_core, m_index).attributes; }
int Field::Precision() const { return column(m_core, m_index).precision; }
int Field::NumericScale() const { return column(m_core, m_index).scale; }

long Field::ActualSize() const
{
    const VBA::Variant v = Value();
    if (v.isNull() || v.isEmpty()) return 0;
    if (v.isString()) return long(std::get<QString>(v.raw()).size());
    if (v.isByteArray()) return long(std::get<QByteArray>(v.raw()).size());
    return DefinedSize();
}

VBA::Variant Field::Value() const
{
    const RecordsetCore& c = *m_core;
    const long long r = c.state == adStateOpen && !c.onDeleted && c.pos >= 0 && c.pos < Row(c.view.size())
                            ? c.view[size_t(c.pos)] : c.currentStoreRow();   // raises
    const size_t i = c.store->index(r, m_index);
    QStringView text;
    if (!c.store->cells.textAt(i, &text)) return c.store->cells.get(i);
    // A walk over the rows reads text after text: the copy handed out shares m_text, whose
    // buffer is written again only once that copy is gone.
    if (m_text.isDetached() && m_text.capacity() >= text.size() && !m_text.isNull()) {
        m_text.resize(text.size());
        std::memcpy(static_cast<void*>(m_text.data()), text.data(), size_t(text.size()) * sizeof(QChar));
    } else {
        m_text = text.toString();
    }
    return VBA::Variant(m_text);
}

void Field::setValue(const VBA::Variant& in)
{
    RecordsetCore& c = *m_core;
    const long long r = c.currentStoreRow();
    c.requireUpdatable();
    const ColumnInfo& col = column(m_core, m_index);
    VBA::Variant v;
    try {
        v = coerce(in, col.type, col.scale);
    } catch (const ProviderError& e) {
        VBA::Raise(e.records.first().number, kCursorEngine, e.records.first().description);
    }
    if (v.isNull() && c.store->fabricated && !(col.attributes & (adFldIsNullable | adFldMayBeNull)))
        VBA::Raise(Provider::ErrorsOccurred, kCursorEngine,
                   QStringLiteral("Multiple-step operation generated errors. Check each status value. "
                                  "(field '%1' does not accept Null)").arg(col.name));
    if (v.isString() && isTextType(col.type) && !isLongType(col.type) && col.definedSize > 0 &&
        std::get<QString>(v.raw()).size() > col.definedSize)
        VBA::Raise(Provider::TextTooLong, kCursorEngine,
                   QStringLiteral("The text is too long for field '%1': %2 characters, at most %3.")
                       .arg(col.name, QString::number(std::get<QString>(v.raw()).size()), QString::number(col.definedSize)));
    if (isBinaryType(col.type) && !isLongType(col.type) && v.isByteArray() && col.definedSize > 0 &&
        std::get<QByteArray>(v.raw()).size() > col.definedSize)
        VBA::Raise(Provider::TextTooLong, kCursorEngine,
                   QStringLiteral("The data is too long for field '%1'.").arg(col.name));
    if (c.editMode == adEditNone) {
        c.editMode = adEditInProgress;
        c.editRow = r;
        c.editBackup = c.store->row(r);
    }
    c.store->set(r, m_index, v);
    if (c.owner) emit c.owner->rowChanged(int(c.pos));
}

VBA::Variant Field::OriginalValue() const
{
    RecordsetCore& c = *m_core;
    const long long r = c.currentStoreRow();
    if (c.store->metaOf(r).original >= 0) return c.store->originalAt(r, m_index);
    if (c.editMode == adEditInProgress && c.editRow == r) return c.editBackup[size_t(m_index)];
    if (c.store->metaOf(r).status & adRecNew) return VBA::Variant::Null();
    return c.store->at(r, m_index);
}

VBA::Variant Field::UnderlyingValue() const { return OriginalValue(); }

void Field::AppendChunk(const VBA::Variant& data)
{
    const VBA::Variant cur = m_chunkOffset == 0 ? VBA::Variant::Null() : Value();
    if (data.isByteArray()) {
        QByteArray b = cur.isByteArray() ? cur.bytes() : QByteArray();
        b += data.bytes();
        setValue(VBA::Variant(b));
        m_chunkOffset = long(b.size());
    } else {
        const QString s = (cur.isNull() ? QString() : VBA::CStr(cur)) + VBA::CStr(data);
        setValue(VBA::Variant(s));
        m_chunkOffset = long(s.size());
    }
}

VBA::Variant Field::GetChunk(long length)
{
    const VBA::Variant v = Value();
    if (v.isNull()) return v;
    if (v.isByteArray()) {
        const QByteArray b = v.bytes();
        if (m_chunkOffset >= b.size()) { m_chunkOffset = 0; return VBA::Variant::Null(); }
        const QByteArray part = b.mid(m_chunkOffset, length);
        m_chunkOffset += long(part.size());
        return VBA::Variant(part);
    }
    const QString s = VBA::CStr(v);
    if (m_chunkOffset >= s.size()) { m_chunkOffset = 0; return VBA::Variant::Null(); }
    const QString part = s.mid(m_chunkOffset, length);
    m_chunkOffset += long(part.size());
    return VBA::Variant(part);
}

// --- Fields

long Fields::Count() const { return long(m_core->store->columns.size()); }

int Fields::indexOf(const QString& name) const
{
    const auto& cols = m_core->store->columns;
    for (int i = 0; i < cols.size(); ++i)
        if (cols[i].name.compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

FieldPtr Fields::Item(int index) const
{
    if (index < 0 || index >= Count()) raiseAdo(adErrItemNotFound, QStringLiteral("ADODB.Fields"));
    if (m_fields.size() != Count()) {
        m_fields.clear();
        m_fields.resize(Count());
    }
    FieldPtr& f = m_fields[index];
    if (!f) f = std::make_shared<Field>(m_core, index);
    return f;
}

FieldPtr Fields::Item(const QString& name) const
{
    const int i = indexOf(name);
    if (i < 0)
        raiseAdo(adErrItemNotFound, QStringLiteral("ADODB.Fields"),
                 adoText(adErrItemNotFound) + QStringLiteral(" ('%1')").arg(name));
    return Item(i);
}

void Fields::Append(const QString& name, DataTypeEnum type, long definedSize, long attributes, const VBA::Variant&)
{
    if (m_core->state == adStateOpen) raiseAdo(adErrObjectOpen, QStringLiteral("ADODB.Fields"));
    if (name.isEmpty()) raiseAdo(adErrInvalidArgument, QStringLiteral("ADODB.Fields"));
    if (indexOf(name) >= 0) raiseAdo(adErrObjectInCollection, QStringLiteral("ADODB.Fields"));
    ColumnInfo c;
    c.name = name;
    c.type = type;
    c.definedSize = definedSize > 0 ? definedSize : defaultSize(type);
    long attr = attributes == adFldUnspecified ? 0 : attributes;
    attr |= adFldUpdatable | adFldUnknownUpdatable;
    if (defaultSize(type) > 0 && !isLongType(type) && !isTextType(type) && !isBinaryType(type)) attr |= adFldFixed;
    if (isLongType(type)) attr |= adFldLong;
    c.attributes = attr;
    if (type == adNumeric || type == adDecimal) { c.precision = 18; c.scale = 4; }
    m_core->store->columns.append(c);
    m_core->store->fabricated = true;
    reset();
}

void Fields::Delete(const VBA::Variant& index)
{
    if (m_core->state == adStateOpen) raiseAdo(adErrObjectOpen, QStringLiteral("ADODB.Fields"));
    const int i = index.isString() ? indexOf(VBA::CStr(index)) : int(VBA::CLng(index));
    if (i < 0 || i >= Count()) raiseAdo(adErrItemNotFound, QStringLiteral("ADODB.Fields"));
    m_core->store->columns.removeAt(i);
    reset();
}

void Fields::reset() { m_fields.clear(); }

// --- writing rows back

namespace {

// Writes rows back to their table. Statements of the same shape (which columns are set, which
// originals are Null) are built once per writer and prepared once by the driver.
// The values the database filled in (autoincrement fields), by position in the rows written.
using GeneratedByRow = std::map<size_t, std::vector<std::pair<int, VBA::Variant>>>;

struct RowWriter {
    RowWriter(Driver& d, RowStore& st, int timeout) : drv(d), s(st), table(d.quoteIdentifier(st.table))
    {
        for (int f = 0; f < s.ncols(); ++f) {
            const ColumnInfo& c = s.columns[f];
            quoted.push_back(drv.quoteIdentifier(c.baseColumn.isEmpty() ? c.name : c.baseColumn));
            const bool mine = !c.baseTable.isEmpty() && c.baseTable.compare(s.table, Qt::CaseInsensitive) == 0;
            const bool comparable = !isLongType(c.type) && c.type != adSingle && c.type != adVariant;
            const bool key = std::find(s.keyFields.begin(), s.keyFields.end(), f) != s.keyFields.end();
            belongs.push_back(mine);
            // What the statements do with each field: set when changed (not an autoincrement
            // field), compared in WHERE always (the key; every comparable field without one) or
            // when set.
            uint8_t u = 0;
            if (mine && !c.autoIncrement) u |= Settable;
            if (s.keyFields.empty() ? mine && comparable : key) u |= WhereAlways;
            if (!s.keyFields.empty() && comparable) u |= WhereIfSet;
            use.push_back(u);
            if (f < MaskedFields) {
                if (u & Settable) settableMask |= uint64_t(1) << f;
                if (u & WhereAlways) whereAlwaysMask |= uint64_t(1) << f;
                if (u & WhereIfSet) whereIfSetMask |= uint64_t(1) << f;
            }
        }
        drv.beginWrites(timeout);
    }
    ~RowWriter() { drv.endWrites(); }
    RowWriter(const RowWriter&) = delete;
    RowWriter& operator=(const RowWriter&) = delete;

    // Writes one row; false when the row was not found (changed or deleted meanwhile).
    // `generated` gets the value of an autoincrement field filled by the database.
    bool write(long long r, std::vector<std::pair<int, VBA::Variant>>& generated)
    {
        int autoField = -1;
        if (!plan(r, &autoField)) return true;
        const long long count = drv.executeCached(statement(), params());
        if (shape[0] != 'I') return count > 0;
        if (autoField >= 0) generated.emplace_back(autoField, insertedId());
        return true;
    }

    // Writes the rows in runs (below) inside the open transaction. When that is not sure of every
    // row it is rolled back and begun again, `generated` is emptied, and false is returned: the
    // rows are then written one by one, which finds each conflict.
    bool writeInRuns(const std::vector<long long>& rows, GeneratedByRow& generated)
    {
        std::optional<ProviderError> failed;
        try {
            if (writeRuns(rows, generated)) return true;
        } catch (const ProviderError& e) {
            failed = e;
        }
        try {
            drv.rollback();
        } catch (const ProviderError&) {
            if (failed) throw *failed;
            throw;
        }
        drv.begin();
        generated.clear();
        return false;
    }

private:
    // Writes the rows in order, a run of rows with statements of one shape in one execute with
    // parameter arrays. The driver gives only the rows the whole run affected, so this is sure of
    // every row only when each statement can touch one row at most (the table has a key): false
    // when some statement did not touch exactly one row (which one is not known) or the table has
    // no key. Rows whose key is read back go alone.
    bool writeRuns(const std::vector<long long>& rows, GeneratedByRow& generated)
    {
        if (s.keyFields.empty()) return false;
        int runStatement = -1;
        std::string runShape;
        run.reset(0);
        auto flush = [&] {
            if (run.rows() == 0) return true;
            const long long n = (long long)run.rows();
            const bool all = drv.executeCachedArray(runStatement, run) == n;
            run.clear();
            return all;
        };
        for (size_t i = 0; i < rows.size(); ++i) {
            int autoField = -1;
            if (!plan(rows[i], &autoField)) continue;
            if (autoField >= 0) {
                if (!flush() || drv.executeCached(statement(), params()) != 1) return false;
                generated[i].emplace_back(autoField, insertedId());
                continue;
            }
            if (shape == runShape && run.add(values)) continue;
            if (!flush()) return false;
            runShape = shape;
            runStatement = statement();
            run.reset(values.size(), rows.size() - i);
            // A value that goes in no array: the row alone.
            if (!run.add(values) && drv.executeCached(runStatement, params()) != 1) return false;
        }
        return flush();
    }

    // The statement row `r` needs: `shape` and the cells of its parameters (`values`). False
    // when it needs none. `autoField` gets the autoincrement field of a new row the database fills.
    bool plan(long long r, int* autoField)
    {
        const RowStore& s = this->s;
        const long st = s.metaOf(r).status;
        const int n = s.ncols();
        values.clear();
        shape.resize(size_t(2 * n + 1));
        std::memset(shape.data(), '-', shape.size());
        if (st & adRecNew) {
            shape[0] = 'I';
            shape.resize(size_t(n) + 1);
            for (int f = 0; f < n; ++f) {
                if (!belongs[size_t(f)]) continue;
                const bool empty = s.cells.isNullOrEmpty(s.index(r, f));
                if (s.columns[f].autoIncrement && empty) *autoField = f;
                if (empty) continue;
                shape[f + 1] = 's';
                values.push_back(s.cellAt(r, f));
            }
            return true;
        }
        char* const set = shape.data() + 1;
        char* const where = set + n;
        const int o = s.metaOf(r).original;
        const size_t at = s.index(r, 0);
        // The values as read: kept apart once changed.
        const CellVector& read = o >= 0 ? s.originals : s.cells;
        const size_t readAt = o >= 0 ? size_t(o) * size_t(n) : at;
        if (n <= MaskedFields) {
            // The fields as bits: only the edited ones are compared, only the WHERE ones looked at.
            uint64_t whereBits = whereAlwaysMask;
            if (st & adRecDeleted) {
                shape[0] = 'D';
            } else {
                shape[0] = 'U';
                if (o < 0) return false;   // nothing differs from what was read
                uint64_t setBits = 0;
                for (uint64_t m = s.edited[size_t(o)] & settableMask; m; m &= m - 1) {
                    const int f = std::countr_zero(m);
                    if (s.cells.same(at + size_t(f), read, readAt + size_t(f))) continue;
                    set[f] = 's';
                    values.push_back(CellRef{&s.cells, at + size_t(f)});
                    setBits |= uint64_t(1) << f;
                }
                if (!setBits) return false;
                whereBits |= whereIfSetMask & setBits;
            }
            for (uint64_t m = whereBits; m; m &= m - 1) {
                const int f = std::countr_zero(m);
                if (read.isNullOrEmpty(readAt + size_t(f))) where[f] = 'n';
                else { where[f] = 'v'; values.push_back(CellRef{&read, readAt + size_t(f)}); }
            }
            return true;
        }
        if (st & adRecDeleted) {
            shape[0] = 'D';
        } else {
            shape[0] = 'U';
            if (o < 0) return false;   // nothing differs from what was read
            const uint64_t edited = s.edited[size_t(o)];
            bool anyChange = false;
            for (int f = 0; f < n; ++f) {
                if (!(use[size_t(f)] & Settable) || !(edited & RowStore::fieldBit(f)) ||
                    s.cells.same(at + size_t(f), read, readAt + size_t(f)))
                    continue;
                set[f] = 's';
                values.push_back(CellRef{&s.cells, at + size_t(f)});
                anyChange = true;
            }
            if (!anyChange) return false;
        }
        // The row is found by its key (plus the original values of the changed columns), or by
        // all its original values when the table has no key.
        for (int f = 0; f < n; ++f) {
            const uint8_t u = use[size_t(f)];
            if (!(u & WhereAlways) && !((u & WhereIfSet) && set[f] == 's')) continue;
            if (read.isNullOrEmpty(readAt + size_t(f))) where[f] = 'n';
            else { where[f] = 'v'; values.push_back(CellRef{&read, readAt + size_t(f)}); }
        }
        return true;
    }

    // The values of the planned row's parameters, for a statement of its own.
    const std::vector<VBA::Variant>& params()
    {
        variants.clear();
        for (const CellRef& c : values) variants.push_back(c.cells->get(c.index));
        return variants;
    }

    VBA::Variant insertedId()
    {
        const long long id = drv.lastInsertId();
        return id >= INT32_MIN && id <= INT32_MAX ? VBA::Variant(int(id)) : VBA::Variant(double(id));
    }

    // The driver's statement for `shape`.
    int statement()
    {
        if (lastStatement >= 0 && shape == lastShape) return lastStatement;
        lastShape = shape;
        auto it = cache.find(shape);
        if (it != cache.end()) return lastStatement = it->second;
        const int n = s.ncols();
        QStringList sets, cols, marks, conditions;
        for (int f = 0; f < n; ++f) {
            if (shape[f + 1] != 's') continue;
            sets << quoted[size_t(f)] + QStringLiteral(" = ?");
            cols << quoted[size_t(f)];
            marks << QStringLiteral("?");
        }
        if (shape.size() > size_t(n) + 1)
            for (int f = 0; f < n; ++f) {
                const char w = shape[size_t(n + 1 + f)];
                if (w == 'n') conditions << quoted[size_t(f)] + QStringLiteral(" IS NULL");
                else if (w == 'v') conditions << quoted[size_t(f)] + QStringLiteral(" = ?");
            }
        QString sql;
        switch (shape[0]) {
        case 'I':
            sql = cols.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table)
                                 : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, cols.join(u','), marks.join(u','));
            break;
        case 'D':
            sql = QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, conditions.join(QStringLiteral(" AND ")));
            break;
        default:
            sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(table, sets.join(u','), conditions.join(QStringLiteral(" AND ")));
        }
        return lastStatement = cache.emplace(shape, drv.prepareCached(sql)).first->second;
    }

    Driver& drv;
    RowStore& s;
    QString table;
    std::vector<QString> quoted;
    std::vector<bool> belongs;
    enum : uint8_t { Settable = 1, WhereAlways = 2, WhereIfSet = 4 };
    std::vector<uint8_t> use;
    // The same as bits, for tables of up to MaskedFields fields (the edited masks give a bit of
    // its own to each of these).
    static constexpr int MaskedFields = 63;
    uint64_t settableMask = 0, whereAlwaysMask = 0, whereIfSetMask = 0;
    std::unordered_map<std::string, int> cache;
    // Reused from row to row.
    std::string shape, lastShape;
    int lastStatement = -1;
    std::vector<CellRef> values;        // the set values, then the WHERE values
    std::vector<VBA::Variant> variants;
    ParamArray run;                     // rows of one shape sent together
};

[[noreturn]] void raiseConflict(ConnectionImpl& ci, int count)
{
    ci.raise(ProviderError(Provider::RowChanged,
                           count > 1 ? QStringLiteral("Row cannot be located for updating. Some values may have been changed since it was last read. (%1 rows)").arg(count)
                                     : QStringLiteral("Row cannot be located for updating. Some values may have been changed since it was last read."),
                           {}, 0));
}

// Marks a written row as read again.
void settle(RowStore& s, long long r, const std::vector<std::pair<int, VBA::Variant>>& generated)
{
    for (const auto& [f, v] : generated) s.set(r, f, v);
    s.dropOriginal(r);
    s.metaAt(r).status = adRecUnmodified;
}

// Settles written rows (ascending, with the values read back for each, or none): the deleted
// ones go in one pass.
void settleRows(RowStore& s, const std::vector<long long>& rows, const GeneratedByRow& generated)
{
    static const std::vector<std::pair<int, VBA::Variant>> none;
    std::vector<long long> deleted;
    for (size_t i = 0; i < rows.size(); ++i) {
        const long long r = rows[i];
        if (s.metaOf(r).status & adRecDeleted) { deleted.push_back(r); continue; }
        const auto g = generated.find(i);
        settle(s, r, g == generated.end() ? none : g->second);
    }
    s.removeRows(deleted);
}

} // namespace

// --- Recordset

RecordsetPtr Recordset::create() { return RecordsetPtr(new Recordset()); }

Recordset::Recordset() : Recordset(std::make_shared<RecordsetCore>()) {}

Recordset::Recordset(std::shared_ptr<RecordsetCore> core) : m_core(std::move(core))
{
    m_core->owner = this;
    m_fields = std::make_shared<ADODB::Fields>(m_core);
}

Recordset::~Recordset() { m_core->owner = nullptr; }

namespace {

void fillStore(RecordsetCore& c, ResultSet&& rows, Driver* drv)
{
    auto s = std::make_shared<RowStore>();
    s->columns = std::move(rows.columns);
    s->cells = std::move(rows.cells);
    s->plainRows = rows.rows;
    s->nextId = rows.rows + 1;
    // The table changes are written to: the first column read from a table.
    for (const auto& col : s->columns)
        if (!col.baseTable.isEmpty()) { s->table = col.baseTable; break; }
    if (drv && !s->table.isEmpty()) {
        const QStringList pk = drv->primaryKey(s->table);
        std::vector<int> keys;
        for (const QString& k : pk) {
            int found = -1;
            for (int f = 0; f < s->ncols(); ++f) {
                const ColumnInfo& col = s->columns[f];
                if (col.baseTable.compare(s->table, Qt::CaseInsensitive) == 0 &&
                    (col.baseColumn.isEmpty() ? col.name : col.baseColumn).compare(k, Qt::CaseInsensitive) == 0) { found = f; break; }
            }
            if (found < 0) { keys.clear(); break; }   // key not fully selected: compare all values
            keys.push_back(found);
        }
        s->keyFields = keys;
        for (int f : keys) s->columns[f].key = true;
    }
    c.attach(std::move(s));
}

QString tableName(const QString& text)
{
    QString t = text.trimmed();
    if (t.startsWith(u'[') && t.endsWith(u']')) t = t.mid(1, t.size() - 2);
    return t;
}

bool looksLikeTable(const QString& text)
{
    const QString t = text.trimmed();
    if (t.startsWith(u'[') && t.endsWith(u']') && !t.mid(1, t.size() - 2).contains(u']')) return true;
    for (QChar ch : t)
        if (!(ch.isLetterOrNumber() || ch == u'_' || ch == u'.')) return false;
    return !t.isEmpty();
}

} // namespace

void Recordset::Open(const VBA::Variant& source, const ConnectionPtr& activeConnection, CursorTypeEnum cursorType,
                     LockTypeEnum lockType, long options)
{
    if (auto cmd = source.object<Command>()) {
        Open(cmd, cursorType, lockType);
        return;
    }
    RecordsetCore& c = *m_core;
    if (c.state == adStateOpen) raiseAdo(adErrObjectOpen, kSource);
    if (cursorType != adOpenUnspecified) c.cursorType = cursorType;
    if (lockType != adLockUnspecified) { c.lockType = lockType; c.lockSet = true; }
    if (activeConnection) c.connection = activeConnection;
    const QString text = (source.isEmpty() || source.isNull()) ? QString() : VBA::CStr(source);
    if (text.isEmpty()) {
        if (c.store->columns.isEmpty())
            raiseAdo(adErrInvalidArgument, kSource, QStringLiteral("A recordset without a source needs its fields appended first."));
        // In memory: the fields defined with Fields.Append, no rows yet.
        auto s = std::make_shared<RowStore>();
        s->columns = c.store->columns;
        s->fabricated = true;
        c.attach(s);
        if (!c.lockSet) c.lockType = adLockBatchOptimistic;
        c.cursorType = adOpenStatic;
        c.connection.reset();
        c.source = {};
    } else {
        SourceInfo si;
        si.text = text;
        si.options = options;
        c.source = si;
        Requery();
        return;
    }
    c.state = adStateOpen;
    c.filter = VBA::Variant(QString());
    c.rebuildView();
    m_fields->reset();
    c.notifyReset();
}

void Recordset::Open(const CommandPtr& command, CursorTypeEnum cursorType, LockTypeEnum lockType)
{
    RecordsetCore& c = *m_core;
    if (!command) raiseAdo(adErrInvalidArgument, kSource);
    if (c.state == adStateOpen) raiseAdo(adErrObjectOpen, kSource);
    if (cursorType != adOpenUnspecified) c.cursorType = cursorType;
    if (lockType != adLockUnspecified) { c.lockType = lockType; c.lockSet = true; }
    if (command->ActiveConnection()) c.connection = command->ActiveConnection();
    SourceInfo si;
    si.text = command->CommandText();
    si.options = command->CommandType();
    si.procedure = command->CommandType() == adCmdStoredProc;
    for (const auto& p : command->Parameters()->items())
        si.params.append(BoundParam{p->Name(), p->Type(), p->Direction(), p->Size(), p->Precision(), p->NumericScale(),
                                    coerce(p->Value(), p->Type(), p->NumericScale())});
    c.source = si;
    Requery();
}

void Recordset::Requery(long)
{
    RecordsetCore& c = *m_core;
    if (c.source.text.isEmpty()) {
        if (c.state == adStateOpen) { c.rebuildView(); c.notifyReset(); }
        return;
    }
    if (!c.connection) raiseAdo(adErrInvalidConnection, kSource);
    ConnectionImpl& ci = c.connection->impl();
    Driver& drv = ci.requireOpen();
    const long type = commandTypeOf(c.source.options);
    ResultSet rows;
    const int timeout = c.connection->CommandTimeout();
    const bool gaveRows = ci.call([&] {
        long long affected = 0;
        if (type == adCmdStoredProc || c.source.procedure)
            return drv.callProcedure(c.source.text, c.source.params, timeout, &rows, &affected);
        QString sql = c.source.text;
        if (type == adCmdTable || type == adCmdTableDirect ||
            ((type == adCmdUnspecified || type == adCmdUnknown) && drv.isAccess() && looksLikeTable(sql)))
            sql = QStringLiteral("SELECT * FROM ") + drv.quoteIdentifier(tableName(sql));
        return drv.execute(sql, c.source.params, timeout, &rows, &affected, int(c.maxRecords));
    });
    ci.publishInfo();
    if (!gaveRows) return;   // an action statement: it ran, and the recordset stays closed
    try {
        fillStore(c, std::move(rows), &drv);
    } catch (const ProviderError& e) {
        ci.raise(e);
    }
    if (!c.lockSet) c.lockType = adLockReadOnly;
    if (c.cursorLocation == adUseClient) c.cursorType = adOpenStatic;
    c.state = adStateOpen;
    c.editMode = adEditNone;
    c.filter = VBA::Variant(QString());
    c.rebuildView();
    m_fields->reset();
    c.notifyReset();
}

void Recordset::Close()
{
    RecordsetCore& c = *m_core;
    c.requireOpen();
    auto s = std::make_shared<RowStore>();
    s->columns = c.store->columns;
    s->fabricated = c.store->fabricated;
    c.attach(s);
    c.state = adStateClosed;
    c.editMode = adEditNone;
    c.view.clear();
    c.pos = 0;
    c.notifyReset();
}

RecordsetPtr Recordset::Clone(LockTypeEnum lockType)
{
    RecordsetCore& c = *m_core;
    c.requireOpen();
    auto core = std::make_shared<RecordsetCore>();
    core->attach(c.store);
    core->state = adStateOpen;
    core->cursorLocation = c.cursorLocation;
    core->cursorType = c.cursorType;
    core->lockType = lockType == adLockUnspecified ? c.lockType : lockType;
    core->lockSet = true;
    core->connection = c.connection;
    core->source = c.source;
    core->rebuildView();
    return RecordsetPtr(new Recordset(core));
}

ConnectionPtr Recordset::ActiveConnection() const { return m_core->connection; }
void Recordset::setActiveConnection(const ConnectionPtr& conn) { m_core->connection = conn; }
CursorLocationEnum Recordset::CursorLocation() const { return m_core->cursorLocation; }
void Recordset::setCursorLocation(CursorLocationEnum l)
{
    if (m_core->state == adStateOpen) raiseAdo(adErrObjectOpen, kSource);
    m_core->cursorLocation = l;
}
CursorTypeEnum Recordset::CursorType() const { return m_core->cursorType; }
void Recordset::setCursorType(CursorTypeEnum t)
{
    if (m_core->state == adStateOpen) raiseAdo(adErrObjectOpen, kSource);
    m_core->cursorType = t;
}
LockTypeEnum Recordset::LockType() const { return m_core->lockType; }
void Recordset::setLockType(LockTypeEnum t)
{
    if (m_core->state == adStateOpen) raiseAdo(adErrObjectOpen, kSource);
    if (t == adLockUnspecified) return;
    m_core->lockType = t;
    m_core->lockSet = true;
}
QString Recordset::Source() const { return m_core->source.text; }
void Recordset::setSource(const QString& s)
{
    if (m_core->state == adStateOpen) raiseAdo(adErrObjectOpen, kSource);
    m_core->source = SourceInfo{s, adCmdUnspecified, {}, false};
}
int Recordset::State() const { return m_core->state; }
long Recordset::MaxRecords() const { return m_core->maxRecords; }
void Recordset::setMaxRecords(long n)
{
    if (m_core->state == adStateOpen) raiseAdo(adErrObjectOpen, kSource);
    m_core->maxRecords = n;
}
EditModeEnum Recordset::EditMode() const
{
    m_core->requireOpen();
    return m_core->editMode;
}
long Recordset::Status() const
{
    const long long r = m_core->currentStoreRow();
    return m_core->store->metaOf(r).status;
}

bool Recordset::EOF_() const
{
    m_core->requireOpen();
    return m_core->view.empty() || m_core->pos >= Row(m_core->view.size());
}

bool Recordset::BOF() const
{
    m_core->requireOpen();
    return m_core->view.empty() || m_core->pos < 0;
}

long Recordset::RecordCount() const
{
    m_core->requireOpen();
    return long(m_core->view.size());
}

long Recordset::AbsolutePosition() const
{
    m_core->requireOpen();
    if (m_core->view.empty()) return adPosUnknown;
    if (m_core->pos < 0) return adPosBOF;
    if (m_core->pos >= Row(m_core->view.size())) return adPosEOF;
    return long(m_core->pos + 1);
}

namespace {
// Ends an edit before the cursor moves, as ADO does.
void finishEdit(Recordset& rs, RecordsetCore& c)
{
    if (c.editMode != adEditNone) rs.Update();
}
void moved(RecordsetCore& c)
{
    c.onDeleted = false;
    if (c.owner) emit c.owner->currentRowChanged(c.pos >= 0 && c.pos < Row(c.view.size()) ? int(c.pos) : -1);
}
} // namespace

void Recordset::setAbsolutePosition(long position)
{
    RecordsetCore& c = *m_core;
    c.requireOpen();
    if (position < 1 || position > long(c.view.size())) raiseAdo(adErrInvalidArgument, kSource);
    finishEdit(*this, c);
    c.pos = position - 1;
    moved(c);
}

VBA::Variant Recordset::Bookmark() const
{
    const long long r = m_core->currentStoreRow();
    return VBA::Variant(double(m_core->store->metaOf(r).id));
}

void Recordset::setBookmark(const VBA::Variant& bookmark)
{
    RecordsetCore& c = *m_core;
    c.requireOpen();
    long long id = 0;
    try { id = static_cast<long long>(VBA::CDbl(bookmark)); } catch (const VBA::Error&) { raiseAdo(adErrInvalidArgument, kSource); }
    const long long r = c.store->find(id);
    const auto it = std::find(c.view.begin(), c.view.end(), r);
    if (r < 0 || it == c.view.end())
        raiseAdo(adErrInvalidArgument, kSource, QStringLiteral("The bookmark is not valid."));
    finishEdit(*this, c);
    c.pos = it - c.view.begin();
    moved(c);
}

void Recordset::MoveFirst()
{
    RecordsetCore& c = *m_core;
    c.requireOpen();
    finishEdit(*this, c);
    if (c.view.empty()) raiseAdo(adErrNoCurrentRecord, kSource);
    c.pos = 0;
    moved(c);
}

void Recordset::MoveLast()
{
    RecordsetCore& c = *m_core;
    c.requireOpen();
    finishEdit(*this, c);
    if (c.view.empty()) raiseAdo(adErrNoCurrentRecord, kSource);
    c.pos = Row(c.view.size()) - 1;
    moved(c);
}

void Recordset::MoveNext()
{
    RecordsetCore& c = *m_core;
    c.requireOpen();
    finishEdit(*this, c);
    if (c.onDeleted) { moved(c); return; }   // the row after the deleted one took its place
    if (c.pos >= Row(c.view.size())) raiseAdo(adErrNoCurrentRecord, kSource);
    ++c.pos;
    moved(c);
}

void Recordset::MovePrevious()
{
    RecordsetCore& c = *m_core;
    c.requireOpen();
    finishEdit(*this, c);
    if (c.pos < 0 || c.view.empty()) raiseAdo(adErrNoCurrentRecord, kSource);
    --c.pos;
    moved(c);
}

void Recordset::Move(long numRecords, const VBA::Variant& start)
{
    RecordsetCore& c = *m_core;
    c.requireOpen();
    finishEdit(*this, c);
    long long from = c.pos;
    if (!start.isEmpty()) {
        const long s = VBA::CLng(start);
        if (s == adBookmarkFirst) from = 0;
        else if (s == adBookmarkLast) from = Row(c.view.size()) - 1;
        else if (s != adBookmarkCurrent) {
            setBookmark(start);
            from = c.pos;
        }
    }
    if (numRecords == 0) { c.pos = from; moved(c); return; }
    if ((numRecords < 0 && from < 0) || (numRecords > 0 && from >= Row(c.view.size())))
        raiseAdo(adErrNoCurrentRecord, kSource);
    c.pos = std::clamp<long long>(from + numRecords, -1, Row(c.view.size()));
    moved(c);
}

void Recordset::Find(const QString& criteria, long skipRecords, SearchDirectionEnum direction, const VBA::Variant& start)
{
    RecordsetCore& c = *m_core;
    c.requireOpen();
    const auto node = parseFilter(criteria, c.store->columns);
    if (node->kind != FilterNode::Compare)
        raiseAdo(adErrInvalidArgument, kSource, QStringLiteral("Find takes one comparison."));
    finishEdit(*this, c);
    long long p = c.pos;
    if (!start.isEmpty()) {
        const long s = VBA::CLng(start);
        if (s == adBookmarkFirst) p = 0;
        else if (s == adBookmarkLast) p = Row(c.view.size()) - 1;
        else if (s != adBookmarkCurrent) { setBookmark(start); p = c.pos; }
    }
    const long long n = Row(c.view.size());
    const int step = direction == adSearchBackward ? -1 : 1;
    for (p += step * skipRecords; p >= 0 && p < n; p += step)
        if (evalFilter(*node, *c.store, c.view[size_t(p)])) break;
    c.pos = direction == adSearchBackward ? std::max<long long>(p, -1) : std::min(p, n);
    moved(c);
}

FieldsPtr Recordset::Fields() const { return m_fields; }
FieldPtr Recordset::Fields(int index) const { return m_fields->Item(index); }
FieldPtr Recordset::Fields(const QString& name) const { return m_fields->Item(name); }
VBA::Variant Recordset::value(const QString& fieldName) const { return m_fields->Item(fieldName)->Value(); }
void Recordset::setValue(const QString& fieldName, const VBA::Variant& v) { m_fields->Item(fieldName)->setValue(v); }

void Recordset::AddNew()
{
    RecordsetCore& c = *m_core;
    c.requireOpen();
    c.requireUpdatable();
    finishEdit(*this, c);
    const long long r = c.store->appendRow();
    c.store->metaAt(r).status = adRecNew;
    c.posBeforeAdd = c.pos;
    c.view.push_back(int(r));
    c.pos = Row(c.view.size()) - 1;
    c.onDeleted = false;
    c.editMode = adEditAdd;
    c.editRow = r;
    c.editBackup.clear();
    if (c.owner) emit rowInserted(int(c.pos));
    c.notifyOthers();
    moved(c);
}

void Recordset::AddNew(const QStringList& fieldNames, const VBA::VariantArray& values)
{
    if (fieldNames.size() != values.size()) raiseAdo(adErrInvalidArgument, kSource);
    AddNew();
    for (qsizetype i = 0; i < fieldNames.size(); ++i) setValue(fieldNames[i], values[i]);
    Update();
}

void Recordset::Update(const QStringList& fieldNames, const VBA::VariantArray& values)
{
    if (fieldNames.size() != values.size()) raiseAdo(adErrInvalidArgument, kSource);
    for (qsizetype i = 0; i < fieldNames.size(); ++i) setValue(fieldNames[i], values[i]);
    Update();
}

void Recordset::Update()
{
    RecordsetCore& c = *m_core;
    c.requireOpen();
    if (c.editMode == adEditNone) return;
    RowStore& s = *c.store;
    const long long r = c.editRow;
    const long statusBefore = s.metaOf(r).status;
    const bool hadOriginal = s.metaOf(r).original >= 0;
    if (c.editMode == adEditInProgress) {
        const bool changed = c.editBackup != s.row(r);
        if (!changed) { c.editMode = adEditNone; return; }
        if (!(s.metaOf(r).status & adRecNew)) {
            s.keepOriginal(r, c.editBackup);
            s.markEdited(r, c.editBackup);
            s.metaAt(r).status = adRecModified;
        }
    }
    if (c.immediate()) {
        // Written at once; when that fails the edit stays in progress as it was.
        auto undo = [&] {
            s.metaAt(r).status = statusBefore;
            if (!hadOriginal) s.dropOriginal(r);
        };
        ConnectionImpl& ci = c.connection->impl();
        Driver& drv = ci.requireOpen();
        RowWriter w(drv, s, c.connection->CommandTimeout());
        std::vector<std::pair<int, VBA::Variant>> generated;
        bool found = false;
        try {
            found = ci.call([&] { return w.write(r, generated); });
        } catch (...) {
            undo();
            throw;
        }
        if (!found) {
            undo();
            raiseConflict(ci, 1);
        }
        settle(s, r, generated);
    }
    c.editMode = adEditNone;
    c.editBackup.clear();
    if (c.owner) emit rowChanged(int(c.pos));
    c.notifyOthers();
}

void Recordset::CancelUpdate()
{
    RecordsetCore& c = *m_core;
    c.requireOpen();
    if (c.editMode == adEditAdd) {
        const long long viewIndex = c.pos;
        c.store->removeRow(c.editRow);
        c.editMode = adEditNone;
        c.pos = std::min<long long>(c.posBeforeAdd, Row(c.view.size()));
        if (c.owner) emit rowRemoved(int(viewIndex));
        c.notifyOthers();
        moved(c);
        return;
    }
    if (c.editMode == adEditInProgress) {
        c.store->setRow(c.editRow, c.editBackup);
        c.editMode = adEditNone;
        if (c.owner) emit rowChanged(int(c.pos));
    }
}

void Recordset::Delete(AffectEnum affect)
{
    RecordsetCore& c = *m_core;
    c.requireOpen();
    c.requireUpdatable();
    if (affect != adAffectCurrent) {
        // Every row of the filtered view.
        const std::vector<int> rows = c.view;
        for (long long i = Row(rows.size()) - 1; i >= 0; --i) {
            c.pos = std::find(c.view.begin(), c.view.end(), rows[size_t(i)]) - c.view.begin();
            c.onDeleted = false;
            Delete(adAffectCurrent);
        }
        return;
    }
    if (c.editMode == adEditAdd) { CancelUpdate(); return; }
    if (c.editMode == adEditInProgress) CancelUpdate();
    const long long r = c.currentStoreRow();
    RowStore& s = *c.store;
    const long long viewIndex = c.pos;
    if (s.metaOf(r).status & adRecNew) {
        s.removeRow(r);
    } else if (c.immediate()) {
        ConnectionImpl& ci = c.connection->impl();
        Driver& drv = ci.requireOpen();
        RowWriter w(drv, s, c.connection->CommandTimeout());
        std::vector<std::pair<int, VBA::Variant>> generated;
        s.metaAt(r).status |= adRecDeleted;
        bool found = false;
        try {
            found = ci.call([&] { return w.write(r, generated); });
        } catch (...) {
            s.metaAt(r).status &= ~adRecDeleted;
            throw;
        }
        if (!found) {
            s.metaAt(r).status &= ~adRecDeleted;
            raiseConflict(ci, 1);
        }
        s.removeRow(r);
    } else {
        s.metaAt(r).status = (s.metaOf(r).status & ~adRecModified) | adRecDeleted;
        c.view.erase(c.view.begin() + viewIndex);
        for (RecordsetCore* other : s.cores)
            if (other != &c) {
                auto& v = other->view;
                v.erase(std::remove(v.begin(), v.end(), r), v.end());
            }
    }
    c.onDeleted = true;
    if (c.owner) emit rowRemoved(int(viewIndex));
    c.notifyOthers();
}

namespace {
// Rows with changes not yet written, in store order: the current one, those of the filter, or all.
std::vector<long long> pendingRows(RecordsetCore& c, AffectEnum affect)
{
    const RowStore& s = *c.store;
    auto pending = [&](long long r) { return (s.metaOf(r).status & (adRecNew | adRecModified | adRecDeleted)) != 0; };
    std::vector<long long> rows;
    rows.reserve(size_t(s.nrows()));
    if (affect == adAffectCurrent) {
        const long long r = c.currentStoreRow();
        if (pending(r)) rows.push_back(r);
    } else if (affect == adAffectGroup) {
        for (long long r : c.view) if (pending(r)) rows.push_back(r);
        std::sort(rows.begin(), rows.end());
    } else {
        for (long long r = 0; r < s.nrows(); ++r) if (pending(r)) rows.push_back(r);
    }
    return rows;
}
} // namespace

void Recordset::UpdateBatch(AffectEnum affect)
{
    RecordsetCore& c = *m_core;
    c.requireOpen();
    if (c.editMode != adEditNone) Update();
    RowStore& s = *c.store;
    const std::vector<long long> rows = pendingRows(c, affect);
    if (rows.empty()) return;
    if (s.table.isEmpty()) {
        if (!s.fabricated)
            VBA::Raise(Provider::Unspecified, kCursorEngine, QStringLiteral("Insufficient base table information for updating or refreshing."));
        // Rows built in memory: the changes are simply accepted.
        settleRows(s, rows, {});
        c.notifyReset();
        return;
    }
    if (!c.connection) raiseAdo(adErrInvalidConnection, kSource);
    ConnectionImpl& ci = c.connection->impl();
    Driver& drv = ci.requireOpen();
    RowWriter w(drv, s, c.connection->CommandTimeout());
    GeneratedByRow generated;
    std::vector<long long> conflicts;
    ci.call([&] {
        drv.begin();
        try {
            if (!drv.sendsArrays() || !w.writeInRuns(rows, generated))
                for (size_t i = 0; i < rows.size(); ++i) {
                    std::vector<std::pair<int, VBA::Variant>> g;
                    if (!w.write(rows[i], g)) conflicts.push_back(rows[i]);
                    if (!g.empty()) generated[i] = std::move(g);
                }
            if (!conflicts.empty()) drv.rollback();
            else drv.commit();
        } catch (...) {
            if (drv.transactionDepth() > 0) {
                try { drv.rollback(); } catch (...) {}
            }
            throw;
        }
    });
    for (long long r = 0; r < s.nrows(); ++r) s.metaAt(r).status &= ~adRecConcurrencyViolation;
    if (!conflicts.empty()) {
        for (long long r : conflicts) s.metaAt(r).status |= adRecConcurrencyViolation;
        raiseConflict(ci, int(conflicts.size()));
    }
    settleRows(s, rows, generated);
    if (c.owner) emit rowsReset();
    c.notifyOthers();
}

void Recordset::CancelBatch(AffectEnum affect)
{
    RecordsetCore& c = *m_core;
    c.requireOpen();
    if (c.editMode != adEditNone) CancelUpdate();
    RowStore& s = *c.store;
    const std::vector<long long> rows = pendingRows(c, affect);
    std::vector<long long> added;
    for (long long r : rows) {
        RowMeta& m = s.metaAt(r);
        if (m.status & adRecNew) { added.push_back(r); continue; }
        if (m.original >= 0) {
            s.setRow(r, s.originalRow(r));
            s.dropOriginal(r);
        }
        m.status = adRecUnmodified;
    }
    s.removeRows(added);
    c.rebuildView();
    c.notifyReset();
    c.notifyOthers();
}

VBA::Variant Recordset::Filter() const { return m_core->filter; }

void Recordset::setFilter(const VBA::Variant& criteria)
{
    RecordsetCore& c = *m_core;
    c.requireOpen();
    finishEdit(*this, c);
    const VBA::Variant saved = c.filter;
    if (criteria.isString() || criteria.isEmpty() || criteria.isNull()) {
        const QString text = criteria.isString() ? std::get<QString>(criteria.raw()) : QString();
        if (!text.trimmed().isEmpty()) parseFilter(text, c.store->columns);   // 3001 before anything changes
        c.filter = VBA::Variant(text);
    } else {
        const long group = VBA::CLng(criteria);
        if (group != adFilterNone && group != adFilterPendingRecords && group != adFilterAffectedRecords &&
            group != adFilterFetchedRecords && group != adFilterConflictingRecords)
            raiseAdo(adErrInvalidArgument, kSource);
        c.filter = (group == adFilterNone) ? VBA::Variant(QString()) : VBA::Variant(int(group));
    }
    try {
        c.rebuildView();
    } catch (...) {
        c.filter = saved;
        c.rebuildView();
        throw;
    }
    c.notifyReset();
}

QString Recordset::Sort() const { return m_core->sort; }

void Recordset::setSort(const QString& sortFields)
{
    RecordsetCore& c = *m_core;
    c.requireOpen();
    parseSort(sortFields, c.store->columns);
    finishEdit(*this, c);
    c.sort = sortFields;
    c.rebuildView();
    c.notifyReset();
}

int Recordset::rowCount() const { return m_core->state == adStateOpen ? int(m_core->view.size()) : 0; }
int Recordset::columnCount() const { return int(m_core->store->columns.size()); }

VBA::Variant Recordset::value(int row, int column) const
{
    const RecordsetCore& c = *m_core;
    c.requireOpen();
    if (row < 0 || row >= Row(c.view.size())) raiseAdo(adErrNoCurrentRecord, kSource);
    if (column < 0 || column >= c.store->ncols()) raiseAdo(adErrItemNotFound, kSource);
    return c.store->at(c.view[size_t(row)], column);
}

bool Recordset::textAt(int row, int column, QStringView* out) const
{
    const RecordsetCore& c = *m_core;
    if (c.state != adStateOpen || row < 0 || row >= Row(c.view.size()) || column < 0 || column >= c.store->ncols())
        return false;
    return c.store->cells.textAt(c.store->index(c.view[size_t(row)], column), out);
}

bool Recordset::orderAt(int row, int column, OrderValue* out) const
{
    const RecordsetCore& c = *m_core;
    if (c.state != adStateOpen || row < 0 || row >= Row(c.view.size()) || column < 0 || column >= c.store->ncols())
        return false;
    return c.store->cells.orderAt(c.store->index(c.view[size_t(row)], column), out);
}

void Recordset::setValue(int row, int column, const VBA::Variant& v)
{
    setCurrentRow(row);
    m_fields->Item(column)->setValue(v);
    Update();
}

int Recordset::currentRow() const
{
    const RecordsetCore& c = *m_core;
    if (c.state != adStateOpen || c.pos < 0 || c.pos >= Row(c.view.size())) return -1;
    return int(c.pos);
}

void Recordset::setCurrentRow(int row)
{
    RecordsetCore& c = *m_core;
    c.requireOpen();
    if (row < 0 || row >= Row(c.view.size())) raiseAdo(adErrInvalidArgument, kSource);
    if (row == c.pos && !c.onDeleted) return;
    finishEdit(*this, c);
    c.pos = row;
    moved(c);
}

long Recordset::rowStatus(int row) const
{
    const RecordsetCore& c = *m_core;
    c.requireOpen();
    if (row < 0 || row >= Row(c.view.size())) raiseAdo(adErrNoCurrentRecord, kSource);
    return c.store->metaOf(c.view[size_t(row)]).status;
}

namespace detail {

RecordsetPtr makeRecordset(ResultSet&& rows, bool gaveRows, const ConnectionPtr& connection, const QString& source)
{
    RecordsetPtr rs = Recordset::create();
    RecordsetCore& c = *rs->core();
    c.connection = connection;
    c.source = SourceInfo{source, adCmdUnspecified, {}, false};
    if (!gaveRows) return rs;   // closed, as ADO returns for action statements
    fillStore(c, std::move(rows), connection ? connection->impl().driver.get() : nullptr);
    c.lockType = adLockReadOnly;
    c.lockSet = true;
    c.state = adStateOpen;
    c.rebuildView();
    return rs;
}

} // namespace detail

} // namespace ADODB
