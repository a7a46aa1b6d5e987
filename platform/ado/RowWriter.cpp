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
    const long long count = drv.executeCached(statement(), params());
    if (shape[0] != 'I') return count > 0;
    if (autoField >= 0) generated.emplace_back(autoField, insertedId());
    return true;
}

bool RowWriter::writeInRuns(const std::vector<long long>& rows, GeneratedByRow& generated)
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

bool RowWriter::writeRuns(const std::vector<long long>& rows, GeneratedByRow& generated)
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

bool RowWriter::plan(long long r, int* autoField)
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

const std::vector<VBA::Variant>& RowWriter::params()
{
    variants.clear();
    for (const CellRef& c : values) variants.push_back(c.cells->get(c.index));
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

} // namespace ADODB::detail
