// Writing changed rows back to their table.
#include "RowWriter.h"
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

namespace ADODB::detail {

RowWriter::RowWriter(Driver& d, RowStore& st, int timeout) : drv(d), s(st), table(d.quoteIdentifier(st.table))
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

RowWriter::~RowWriter() { drv.endWrites(); }

bool RowWriter::write(long long r, std::vector<std::pair<int, VBA::Variant>>& generated)
{
    int autoField = -1;
    if (!plan(r, &autoField)) return true;
    spell();
    const long long count = drv.executeCached(statement(), params(r, shape));
    if (shape[0] != 'I') return count > 0;
    if (autoField >= 0) generated.emplace_back(autoField, insertedId());
    return true;
}

bool RowWriter::writeInRuns(const RowList& rows, GeneratedByRow& generated)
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

bool RowWriter::writeRuns(const RowList& rows, GeneratedByRow& generated)
{
    if (s.keyFields.empty()) return false;
    s.spellMeta();   // the runs read the rows' states straight from it
    const size_t n = size_t(s.ncols());
    // Rows alike at a glance: the same kind of change, the same fields edited. The columns check
    // the rest of each row's statement as they are filled.
    auto glance = [&](const RowMeta& m) -> std::pair<int, uint64_t> {
        if (m.status & adRecNew) return {1, 0};
        if (m.status & adRecDeleted) return {2, 0};
        if (m.original < 0) return {0, 0};   // needs no statement
        return {3, s.edited[size_t(m.original)]};
    };
    size_t glancedTo = 0;
    for (size_t i = 0; i < rows.size();) {
        int autoField = -1;
        if (!plan(rows[i], &autoField)) {
            ++i;
            continue;
        }
        spell();
        const int runStatement = statement();
        if (autoField >= 0) {
            if (drv.executeCached(runStatement, params(rows[i], shape)) != 1) return false;
            generated[i].emplace_back(autoField, insertedId());
            ++i;
            continue;
        }
        if (i >= glancedTo) {
            const RowMeta* meta = s.meta.data();
            const auto first = glance(meta[rows[i]]);
            const size_t last = std::min(rows.size(), i + ParamArray::MaxRows);
            glancedTo = i + 1;
            while (glancedTo < last && glance(meta[rows[glancedTo]]) == first) ++glancedTo;
        }
        // What each row of the run must hold for this statement: the set values (changed ones
        // for an update), the WHERE values as read (Null where it compares with Null); an update
        // leaves its other edited fields as read, an insert its other fields empty.
        const char kind = shape[0];
        const uint64_t edited = kind == 'U' ? s.edited[size_t(planned)] : 0;
        paramSources.clear();
        checkSources.clear();
        for (size_t f = 0; f < n; ++f) {
            const int field = int(f);
            if (shape[f + 1] == 's')
                paramSources.push_back(RunSource{field, false, kind == 'U' ? RunSource::Changed : RunSource::NotNull});
            else if (kind == 'I' ? bool(belongs[f]) : (use[f] & Settable) && (edited & RowStore::fieldBit(field)))
                checkSources.push_back(RunSource{field, false, kind == 'I' ? RunSource::Null : RunSource::Unchanged});
        }
        for (size_t f = 0; shape.size() > n + 1 && f < n; ++f) {
            if (shape[n + 1 + f] == 'v') paramSources.push_back(RunSource{int(f), true, RunSource::NotNull});
            else if (shape[n + 1 + f] == 'n') checkSources.push_back(RunSource{int(f), true, RunSource::Null});
        }
        const RunRows run{rows.list() ? rows.list() + i : nullptr, rows.first() + (long long)i, s.meta.data(), n, &s.cells, &s.originals};
        const size_t took = values.fill(paramSources, checkSources, run, glancedTo - i);
        if (took == 0) {
            // A value that goes in no array: the row alone.
            if (drv.executeCached(runStatement, params(rows[i], shape)) != 1) return false;
            ++i;
            continue;
        }
        if (drv.executeCachedArray(runStatement, values) != (long long)took) return false;
        i += took;
    }
    return true;
}

bool RowWriter::plan(long long r, int* autoField)
{
    const RowStore& s = this->s;
    const RowMeta m = s.metaOf(r);
    const int n = s.ncols();
    planned = m.original;
    if (m.status & adRecNew) {
        shape.assign(size_t(n) + 1, '-');
        shape[0] = 'I';
        for (int f = 0; f < n; ++f) {
            if (!belongs[size_t(f)]) continue;
            const bool empty = s.cells.isNullOrEmpty(s.index(r, f));
            if (s.columns[f].autoIncrement && empty) *autoField = f;
            if (!empty) shape[size_t(f) + 1] = 's';
        }
        return true;
    }
    const int o = m.original;
    const size_t at = s.index(r, 0);
    // The values as read: kept apart once changed.
    const CellVector& read = o >= 0 ? s.originals : s.cells;
    const size_t readAt = o >= 0 ? size_t(o) * size_t(n) : at;
    if (n <= MaskedFields) {
        // The fields as bits: only the edited ones are compared, only the WHERE ones looked at.
        // The shape is spelled out from them when a statement is needed.
        uint64_t whereBits = whereAlwaysMask, setBits = 0;
        if (m.status & adRecDeleted) {
            key.kind = 'D';
        } else {
            key.kind = 'U';
            if (o < 0) return false;   // nothing differs from what was read
            for (uint64_t e = s.edited[size_t(o)] & settableMask; e; e &= e - 1) {
                const int f = std::countr_zero(e);
                if (!s.cells.same(at + size_t(f), read, readAt + size_t(f))) setBits |= uint64_t(1) << f;
            }
            if (!setBits) return false;
            whereBits |= whereIfSetMask & setBits;
        }
        uint64_t nulls = 0;
        for (uint64_t w = whereBits; w; w &= w - 1) {
            const int f = std::countr_zero(w);
            if (read.isNullOrEmpty(readAt + size_t(f))) nulls |= uint64_t(1) << f;
        }
        key.set = setBits;
        key.nulls = nulls;
        shape.clear();
        return true;
    }
    shape.assign(size_t(2 * n + 1), '-');
    char* const set = shape.data() + 1;
    char* const where = set + n;
    if (m.status & adRecDeleted) {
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
            anyChange = true;
        }
        if (!anyChange) return false;
    }
    // The row is found by its key (plus the original values of the changed columns), or by
    // all its original values when the table has no key.
    for (int f = 0; f < n; ++f) {
        const uint8_t u = use[size_t(f)];
        if (!(u & WhereAlways) && !((u & WhereIfSet) && set[f] == 's')) continue;
        where[f] = read.isNullOrEmpty(readAt + size_t(f)) ? 'n' : 'v';
    }
    return true;
}

void RowWriter::spell()
{
    if (!shape.empty()) return;
    const int n = s.ncols();
    shape.assign(size_t(2 * n + 1), '-');
    shape[0] = key.kind;
    for (uint64_t b = key.set; b; b &= b - 1) shape[size_t(std::countr_zero(b)) + 1] = 's';
    const uint64_t where = whereAlwaysMask | (key.kind == 'U' ? whereIfSetMask & key.set : 0);
    for (uint64_t b = where; b; b &= b - 1) {
        const int f = std::countr_zero(b);
        shape[size_t(n + 1 + f)] = key.nulls >> f & 1 ? 'n' : 'v';
    }
}

const std::vector<VBA::Variant>& RowWriter::params(long long r, const std::string& shape)
{
    const size_t n = size_t(s.ncols());
    const int o = s.metaOf(r).original;
    const CellVector& read = o >= 0 ? s.originals : s.cells;
    const size_t readAt = o >= 0 ? size_t(o) * n : s.index(r, 0);
    variants.clear();
    for (size_t f = 0; f < n; ++f)
        if (shape[f + 1] == 's') variants.push_back(s.cells.get(s.index(r, 0) + f));
    for (size_t f = 0; shape.size() > n + 1 && f < n; ++f)
        if (shape[n + 1 + f] == 'v') variants.push_back(read.get(readAt + f));
    return variants;
}

VBA::Variant RowWriter::insertedId()
{
    const long long id = drv.lastInsertId();
    return id >= INT32_MIN && id <= INT32_MAX ? VBA::Variant(int(id)) : VBA::Variant(double(id));
}

int RowWriter::statement()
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
void settleRows(RowStore& s, const RowList& rows, const GeneratedByRow& generated)
{
    std::vector<long long> deleted;
    s.spellMeta();
    RowMeta* const meta = s.meta.data();
    for (const auto& [i, values] : generated)
        if (!(meta[size_t(rows[i])].status & adRecDeleted))
            for (const auto& [f, v] : values) s.set(rows[i], f, v);
    long long dropped = 0;
    auto settleRow = [&](long long r) {
        RowMeta& m = meta[size_t(r)];
        if (m.status & adRecDeleted) [[unlikely]] {
            deleted.push_back(r);
            return;
        }
        // The values as read go once no row refers to them (below).
        dropped += m.original >= 0;
        m.original = -1;
        m.status = adRecUnmodified;
    };
    if (rows.isRange())
        for (long long r = rows.first(), end = r + (long long)rows.size(); r < end; ++r) settleRow(r);
    else
        for (const long long r : rows) settleRow(r);
    if (dropped && (s.keptOriginals -= dropped) == 0) {
        s.originals.clear();
        s.edited.clear();
    }
    s.removeRows(deleted);
}

} // namespace ADODB::detail
