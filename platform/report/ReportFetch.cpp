// Fetching a report's rows: its tables read, joined and selected, before any layout.
#include "ReportRows.h"
#include "ReportErrors.h"
#include <algorithm>
#include <numeric>

namespace ReportEngine {

// A RowSet holds its rows either in a recordset or as vectors in `rows`; where a recordset is
// present, it alone is read.
int RowSet::rowCount() const { return recordset ? recordset->rowCount() : int(rows.size()); }

// A column past the end of a row reads as Null, so rows may be shorter than the column list. The
// row itself is not checked and must lie below rowCount().
VBA::Variant RowSet::value(int row, int column) const {
    if (recordset) return column < recordset->columnCount() ? recordset->value(row, column) : VBA::Variant::Null();
    const auto& r = rows[size_t(row)];
    return size_t(column) < r.size() ? r[size_t(column)] : VBA::Variant::Null();
}

// Gives a view of the text instead of a copy, valid only while the row's string stays unchanged.
// False means "no text here" (Null included), and compareKey then tries another way.
bool RowSet::textAt(int row, int column, QStringView* out) const {
    if (recordset) return recordset->textAt(row, column, out);
    const auto& r = rows[size_t(row)];
    if (size_t(column) >= r.size()) return false;
    const auto* text = std::get_if<QString>(&r[size_t(column)].raw());
    if (!text) return false;
    *out = *text;
    return true;
}

// Reads a value as a plain number for quick sorting. False for other types, such as a 16-bit
// integer, which compareKey then leaves to sortCompare; `kind` lets it see that both sides are
// comparable.
bool RowSet::orderAt(int row, int column, ADODB::OrderValue* out) const {
    if (recordset) return recordset->orderAt(row, column, out);
    const auto& r = rows[size_t(row)];
    if (size_t(column) >= r.size()) return false;
    const auto& v = r[size_t(column)].raw();
    if (const auto* c = std::get_if<VBA::Currency>(&v)) {
        out->kind = ADODB::OrderValue::Money;
        out->money = c->raw();
    } else if (const auto* d = std::get_if<VBA::Date>(&v)) {
        out->kind = ADODB::OrderValue::Date;
        out->real = d->serial;
    } else if (const auto* x = std::get_if<double>(&v)) {
        out->kind = ADODB::OrderValue::Number;
        out->real = *x;
    } else if (const auto* i = std::get_if<int32_t>(&v)) {
        out->kind = ADODB::OrderValue::Number;
        out->real = *i;
    } else {
        return false;
    }
    return true;
}


namespace runimpl {

// ---- data ---------------------------------------------------------------------------------

std::vector<VBA::Variant> resolveParameters(const CompiledReport& cr, const RunInput& in) {
    // One entry per parameter in definition order, because command pieces and formulas look
    // parameters up by that index.
    std::vector<VBA::Variant> params;
    const ReportDef& def = *cr.def;
    for (int i = 0; i < def.parameters.size(); ++i) {
        const ParameterDef& p = def.parameters[i];
        std::vector<VBA::Variant> values = size_t(i) < in.parameterValues.size() ? in.parameterValues[size_t(i)]
                                                                                 : std::vector<VBA::Variant>{};
        // A parameter missing from the input and one given an empty list are treated alike: the
        // first default stands in, and with no default the run stops here, before any table is
        // read.
        if (values.empty()) {
            if (p.defaults.isEmpty())
                raise(errParameterValue, QStringLiteral("%1: o parâmetro '%2' (%3) não tem valor nem valor por defeito")
                                             .arg(def.file, p.name, p.prompt));
            values.push_back(p.defaults.first());
        }
        // A multiple-value parameter becomes an array even when it has one value, since requestFor
        // chooses between a list and a single marker by isArray().
        if (p.multipleValues) {
            VBA::VariantArray list;
            for (const auto& v : values) list.append(v);
            params.emplace_back(list);
        } else {
            if (values.size() > 1)
                raise(errParameterValue, QStringLiteral("%1: o parâmetro '%2' aceita um só valor e recebeu %3")
                                             .arg(def.file, p.name, QString::number(values.size())));
            params.push_back(values.front());
        }
    }
    return params;
}

FetchRequest requestFor(const CompiledReport& cr, int t, const std::vector<VBA::Variant>& params) {
    FetchRequest req;
    req.table = &cr.def->tables[t];
    for (const CommandPiece& piece : cr.commands[size_t(t)]) {
        // A negative index marks literal SQL. Values never enter the text: each adds a `?` and one
        // argument, so markers and arguments must stay in the same order.
        if (piece.parameter < 0) {
            req.sql += piece.text;
            continue;
        }
        const VBA::Variant& v = params[size_t(piece.parameter)];
        if (v.isArray()) {
            const VBA::VariantArray& list = v.array();
            // Three values give "?, ?, ?" and three arguments; an empty list gives NULL, so that a
            // list in parentheses is still well-formed SQL.
            if (list.isEmpty()) req.sql += QStringLiteral("NULL");
            for (int k = 0; k < list.size(); ++k) {
                req.sql += k ? QStringLiteral(", ?") : QStringLiteral("?");
                req.arguments.push_back(list[k]);
            }
        } else {
            req.sql += '?';
            req.arguments.push_back(v);
        }
    }
    return req;
}

// Rows of table `t`, and for each of the template's fields the column it is read from.
RowSet fetchTable(const CompiledReport& cr, int t, const RunInput& in, const std::vector<VBA::Variant>& params,
                  std::vector<int>* map) {
    const ReportDef& def = *cr.def;
    const TableDef& table = def.tables[t];
    const auto& source = size_t(t) < in.tables.size() ? in.tables[size_t(t)] : nullptr;
    if (!source)
        raise(errData, QStringLiteral("%1: a tabela '%2' não tem origem de dados").arg(def.file, table.name));
    RowSet rs = source->fetch(requestFor(cr, t, params));
    map->clear();
    for (const FieldDef& f : table.fields) {
        // Fields are matched by name, ignoring case, and the first match wins, so the source may
        // return its columns in any order. Template fields A, B over source columns b, x, a give
        // the map {2, 0}.
        int found = -1;
        for (int c = 0; c < rs.columns.size() && found < 0; ++c)
            if (rs.columns[c].compare(f.name, Qt::CaseInsensitive) == 0) found = c;
        if (found < 0)
            raise(errData, QStringLiteral("%1: os dados da tabela '%2' não têm o campo '%3'").arg(def.file, table.name, f.name));
        map->push_back(found);
    }
    return rs;
}

// Only ever sets *hasNull to true, so the caller must start it at false; the key returned with it
// is then of no use.
template <class ValueOf> QString joinKey(ValueOf&& valueOf, const std::vector<int>& columns, bool* hasNull) {
    QString key;
    for (int c : columns) {
        const VBA::Variant v = valueOf(c);
        if (v.isNull() || v.isEmpty()) { *hasNull = true; return {}; }
        key += valueKey(v);
        // The separator after each value keeps ("ab", "c") and ("a", "bc") from giving the same
        // key.
        key += QChar(0x1F);
    }
    return key;
}

// Here `columns` are report-wide column numbers, found through `places`; a column whose table has
// not been read yet gives Empty, and the row then joins nothing.
QString joinKey(const BaseData& base, Row row, const std::vector<int>& columns, bool* hasNull) {
    return joinKey([&](int c) { return base.value(row, c); }, columns, hasNull);
}

// Reads table `t` into `base`: its rows, and where each of its columns is read from.
void readTable(BaseData& base, int t, const RunInput& in) {
    const CompiledReport& cr = *base.cr;
    std::vector<int> map;
    base.tables[size_t(t)] = fetchTable(cr, t, in, base.params, &map);
    // Report columns are numbered table after table. If table 1 starts at column 4 and its field 2
    // comes from source column 7, places[6] becomes {1, 7}.
    const int offset = cr.columnBase[size_t(t)];
    for (size_t f = 0; f < map.size(); ++f) base.places[size_t(offset) + f] = {t, map[f]};
}

// The order matters: parameters feed the table commands, joins need the tables before them,
// selection needs the joined rows, and sort keys are computed only for the rows that remain.
std::shared_ptr<BaseData> fetchBase(const CompiledReport& cr, const RunInput& in) {
    auto base = std::make_shared<BaseData>();
    // Only the pointer is kept, so the compiled report must outlive the base.
    base->cr = &cr;
    base->params = resolveParameters(cr, in);
    base->printDate = in.printDate.serial != 0 ? in.printDate : VBA::Today();
    base->title = in.summary.title;
    const ReportDef& def = *cr.def;
    const size_t width = size_t(def.tables.size());
    base->width = width;
    base->tables.resize(width);
    base->places.assign(size_t(cr.columnCount), {});
    std::vector<int>& refs = base->refs;
    if (width > 0) {
        readTable(*base, 0, in);
        const int n = base->tables[0].rowCount();
        // Each row starts with -1 for the tables not joined yet. Two rows of a three-table report
        // begin as {0,-1,-1, 1,-1,-1}.
        refs.assign(size_t(n) * width, -1);
        for (int r = 0; r < n; ++r) refs[size_t(r) * width] = r;
        for (const JoinStep& step : cr.joins) {
            readTable(*base, step.table, in);
            const RowSet& rows = base->tables[size_t(step.table)];
            const int offset = cr.columnBase[size_t(step.table)];
            // The joined table is indexed by key once, then looked up for each existing row.
            // Indexes are added in ascending order, so matches come out in the order they were
            // fetched.
            QHash<QString, std::vector<int>> index;
            std::vector<int> fieldCols(step.tableFields.begin(), step.tableFields.end());
            for (int i = 0; i < rows.rowCount(); ++i) {
                bool null = false;
                const QString key = joinKey([&](int f) { return rows.value(i, base->places[size_t(offset + f)].column); },
                                            fieldCols, &null);
                if (!null) index[key].push_back(i);
            }
            // The result goes to a new vector because `row` points into `refs`, which must not
            // change during the loop.
            std::vector<int> next;
            next.reserve(refs.size());
            const size_t n = base->count();
            for (size_t i = 0; i < n; ++i) {
                const Row row = base->row(i);
                bool null = false;
                const QString key = joinKey(*base, row, step.joinedColumns, &null);
                const auto it = null ? index.constEnd() : index.constFind(key);
                if (it == index.constEnd() || it->empty()) {
                    // A left outer join keeps an unmatched row once, with -1 for this table, whose
                    // columns then read as Null; other joins drop the row.
                    if (step.leftOuter) {
                        next.insert(next.end(), row, row + width);
                        next[next.size() - width + size_t(step.table)] = -1;
                    }
                    continue;
                }
                // One copy of the row per match: {4,-1,-1} with matches 2 and 7 in table 1 gives
                // {4,2,-1} and {4,7,-1}.
                for (int m : *it) {
                    next.insert(next.end(), row, row + width);
                    next[next.size() - width + size_t(step.table)] = m;
                }
            }
            refs = std::move(next);
        }
    }
    // Made without a view, so fields, parameters and formulas work in the selection and sort keys,
    // but a summary raises errFormula.
    Context ctx(*base);
    if (!cr.selection.isEmpty()) {
        size_t kept = 0;
        const size_t n = base->count();
        for (size_t i = 0; i < n; ++i) {
            ctx.setRow(base->row(i));
            if (!isTrue(evaluate(cr.selection, ctx))) continue;
            // Kept rows move towards the front in place. `kept` never passes `i`, so no unread row
            // is overwritten: if row 1 of four fails, rows 2 and 3 move to places 1 and 2.
            if (kept != i) std::copy_n(base->row(i), width, refs.begin() + std::ptrdiff_t(kept * width));
            ++kept;
        }
        refs.resize(kept * width);
        refs.shrink_to_fit();
    }
    // Counted again after the selection, because computed keys and `sorted` use the new row
    // numbers.
    const size_t n = base->count();
    // Sort keys that are a field are read where they are; others are computed once per row.
    base->keyFields.assign(cr.sortKeys.size(), -1);
    base->keyValues.resize(cr.sortKeys.size());
    for (size_t k = 0; k < cr.sortKeys.size(); ++k) {
        const Expression& e = cr.sortKeys[k];
        if (e.root >= 0 && e.nodes[size_t(e.root)].kind == FormulaNode::Field) {
            base->keyFields[k] = e.nodes[size_t(e.root)].index;
            continue;
        }
        auto& values = base->keyValues[k];
        values.reserve(n);
        for (size_t i = 0; i < n; ++i) {
            ctx.setRow(base->row(i));
            values.push_back(evaluate(e, ctx));
        }
    }
    // Only the indexes are sorted; `refs` stays put, so row numbers in keyValues remain valid.
    base->sorted.resize(n);
    std::iota(base->sorted.begin(), base->sorted.end(), 0);
    if (!cr.sortKeys.empty()) {
        // Stable, so rows equal on every key keep their joined order. The first key that differs
        // decides, and descending just reverses the test; equal rows must return false, as
        // std::stable_sort needs a strict order.
        std::stable_sort(base->sorted.begin(), base->sorted.end(), [&](int a, int b) {
            for (size_t k = 0; k < cr.sortKeys.size(); ++k) {
                const int c = base->compareKey(k, a, b, true);
                if (c != 0) return cr.sortDescending[k] ? c > 0 : c < 0;
            }
            return false;
        });
    }
    return base;
}


} // namespace runimpl
} // namespace ReportEngine
