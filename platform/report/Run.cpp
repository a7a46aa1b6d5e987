#include "Run.h"
#include "ReportErrors.h"
#include <QFontMetricsF>
#include <QImage>
#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <numeric>
#include <tuple>

namespace ReportEngine {

int RowSet::rowCount() const { return recordset ? recordset->rowCount() : int(rows.size()); }

VBA::Variant RowSet::value(int row, int column) const {
    if (recordset) return column < recordset->columnCount() ? recordset->value(row, column) : VBA::Variant::Null();
    const auto& r = rows[size_t(row)];
    return size_t(column) < r.size() ? r[size_t(column)] : VBA::Variant::Null();
}

bool RowSet::textAt(int row, int column, QStringView* out) const {
    if (recordset) return recordset->textAt(row, column, out);
    const auto& r = rows[size_t(row)];
    if (size_t(column) >= r.size()) return false;
    const auto* text = std::get_if<QString>(&r[size_t(column)].raw());
    if (!text) return false;
    *out = *text;
    return true;
}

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

// A row of a report: the row of each of its tables, -1 where an outer join found none.
using Row = const int*;

// The rows of one report (or subreport) after fetching, joining and selection. The values stay
// where the table sources keep them; a row is one row index per table.
struct BaseData {
    const CompiledReport* cr = nullptr;
    std::vector<RowSet> tables;                  // per table of the report (unread: empty)
    struct Place { int table = -1, column = 0; };
    std::vector<Place> places;                   // per column of the report: where it is read
    size_t width = 0;                            // tables per row
    std::vector<int> refs;                       // rows one after the other, `width` each
    std::vector<int> keyFields;                  // per sort key: the column it is, else -1
    std::vector<std::vector<VBA::Variant>> keyValues;   // per sort key that is no column: per row
    std::vector<int> sorted;                     // row indexes in print order
    std::vector<VBA::Variant> params;
    VBA::Date printDate;
    QString title;

    size_t count() const { return width ? refs.size() / width : 0; }
    Row row(size_t i) const { return refs.data() + i * width; }
    VBA::Variant value(Row row, int column) const {
        const Place& p = places[size_t(column)];
        if (p.table < 0) return {};
        const int r = row[size_t(p.table)];
        return r < 0 ? VBA::Variant::Null() : tables[size_t(p.table)].value(r, p.column);
    }
    // Sort key `k` of two rows compared: for sorting (texts ignore case first) or for equality.
    int compareKey(size_t k, int a, int b, bool sorting) const {
        const int column = keyFields[k];
        if (column < 0) {
            const auto& values = keyValues[k];
            return sorting ? sortCompare(values[size_t(a)], values[size_t(b)])
                           : !sameValue(values[size_t(a)], values[size_t(b)]);
        }
        const Row ra = row(size_t(a)), rb = row(size_t(b));
        const Place& p = places[size_t(column)];
        if (p.table >= 0 && ra[p.table] >= 0 && rb[p.table] >= 0) {
            const RowSet& t = tables[size_t(p.table)];
            QStringView x, y;
            if (t.textAt(ra[p.table], p.column, &x) && t.textAt(rb[p.table], p.column, &y))
                return compareTexts(x, y, sorting);
            // Numbers, money and dates of one kind, in the order sortCompare gives them.
            ADODB::OrderValue u, w;
            if (sorting && t.orderAt(ra[p.table], p.column, &u) && t.orderAt(rb[p.table], p.column, &w) &&
                u.kind == w.kind) {
                if (u.kind == ADODB::OrderValue::Money) return u.money < w.money ? -1 : (w.money < u.money ? 1 : 0);
                return u.real < w.real ? -1 : (w.real < u.real ? 1 : 0);
            }
        }
        const VBA::Variant va = value(ra, column), vb = value(rb, column);
        return sorting ? sortCompare(va, vb) : !sameValue(va, vb);
    }
};

// Rows of a base in print order, with their group ranges.
struct View {
    std::shared_ptr<BaseData> base;
    const std::vector<int>* order = nullptr;   // the base's order, or `own`
    std::vector<int> own;
    std::vector<std::vector<int>> starts;      // [level - 1]: positions where a group begins
    std::map<std::tuple<const void*, int, int, int>, VBA::Variant> aggregates;

    int size() const { return int(order->size()); }
    int rowAt(int pos) const { return (*order)[size_t(pos)]; }
    void show(const std::vector<int>& rows) { order = &rows; }
    void showOwn(std::vector<int> rows) {
        own = std::move(rows);
        order = &own;
    }

    // A group of level k begins where one of the first k sort keys changes.
    void computeGroups() {
        const int n = size();
        const int levels = base->cr->groupCount;
        starts.assign(size_t(levels), {});
        for (int p = 0; p < n; ++p) {
            int first = 0;   // the first key that differs from the previous row's
            if (p > 0) {
                const int a = rowAt(p - 1), b = rowAt(p);
                while (first < levels && base->compareKey(size_t(first), a, b, false) == 0) ++first;
            }
            for (int k = first; k < levels; ++k) starts[size_t(k)].push_back(p);
        }
    }
    // The group of `level` (1-based) at `pos`: its first position and the one after its last.
    int groupStart(int level, int pos) const {
        const auto& s = starts[size_t(level - 1)];
        return *(std::upper_bound(s.begin(), s.end(), pos) - 1);
    }
    int groupEnd(int level, int pos) const {
        const auto& s = starts[size_t(level - 1)];
        const auto next = std::upper_bound(s.begin(), s.end(), pos);
        return next == s.end() ? size() : *next;
    }
};

// Sums, counts, averages and extremes, keeping money exact and whole numbers whole.
class Accumulator {
public:
    explicit Accumulator(SummaryOp op) : m_op(op) {}
    void add(const VBA::Variant& v) {
        if (v.isNull() || v.isEmpty()) return;
        ++m_count;
        if (m_op == SummaryOp::Count) return;
        if (m_op == SummaryOp::Min || m_op == SummaryOp::Max) {
            if (m_count == 1) m_extreme = v;
            else {
                const int c = sortCompare(v, m_extreme);
                if ((m_op == SummaryOp::Min && c < 0) || (m_op == SummaryOp::Max && c > 0)) m_extreme = v;
            }
            return;
        }
        const auto& r = v.raw();
        if (auto c = std::get_if<VBA::Currency>(&r)) {
            m_anyCurrency = true;
            m_currency += *c;
        } else if (std::holds_alternative<int16_t>(r) || std::holds_alternative<int32_t>(r) ||
                   std::holds_alternative<uint8_t>(r)) {
            const long long i = VBA::CLng(v);
            m_integer += i;
            m_currency += VBA::Currency::fromLong(i);
        } else {
            m_anyDouble = true;
        }
        m_double += VBA::CDbl(v);
    }
    VBA::Variant result() const {
        switch (m_op) {
        case SummaryOp::Count: return int(m_count);
        case SummaryOp::Min: case SummaryOp::Max: return m_count ? m_extreme : VBA::Variant::Null();
        case SummaryOp::Sum:
            if (m_anyDouble) return m_double;
            if (m_anyCurrency) return m_currency;
            if (m_integer >= INT32_MIN && m_integer <= INT32_MAX) return int(m_integer);
            return double(m_integer);
        case SummaryOp::Avg:
            if (m_count == 0) return VBA::Variant::Null();
            if (!m_anyDouble && m_anyCurrency) return m_currency / VBA::Currency::fromLong(m_count);
            return m_double / double(m_count);
        }
        return {};
    }

private:
    SummaryOp m_op;
    long long m_count = 0;
    bool m_anyDouble = false, m_anyCurrency = false;
    long long m_integer = 0;
    VBA::Currency m_currency;
    double m_double = 0;
    VBA::Variant m_extreme;
};

// Formula context over a row, or over a position of a view.
class Context : public FormulaContext {
public:
    Context(const BaseData& base, View* view = nullptr) : m_base(base), m_view(view) {}

    void setRow(Row row) { m_row = row; m_pos = -1; }
    void setPos(int pos) {
        m_pos = pos;
        m_row = pos >= 0 ? m_base.row(size_t(m_view->rowAt(pos))) : nullptr;
    }
    void setPages(int page, int total) { m_page = page; m_total = total; }

    VBA::Variant field(int column) const override {
        return m_row ? m_base.value(m_row, column) : VBA::Variant::Null();
    }
    VBA::Variant parameter(int index) const override { return m_base.params[size_t(index)]; }
    VBA::Variant formula(int index) override { return evaluate(m_base.cr->formulas[size_t(index)], *this); }
    VBA::Variant summary(int index) override {
        const Expression& e = m_base.cr->summaries[size_t(index)];
        const SummaryDef& s = m_base.cr->def->summaries[index];
        return over(e, e.root, s.op, s.groupLevel);
    }
    VBA::Variant aggregate(const Expression& e, const FormulaNode& node) override {
        return over(e, node.args[0], SummaryOp(node.op), node.level);
    }
    int pageNumber() const override { return m_page; }
    int totalPageCount() const override { return m_total; }
    VBA::Date printDate() const override { return m_base.printDate; }
    QString reportTitle() const override { return m_base.title; }

private:
    const BaseData& m_base;
    View* m_view;
    Row m_row = nullptr;
    int m_pos = -1;
    int m_page = 1, m_total = 0;

    VBA::Variant over(const Expression& e, int node, SummaryOp op, int level) {
        if (!m_view) raise(errFormula, QStringLiteral("%1: um resumo não se calcula aqui").arg(e.place));
        int start = 0, end = m_view->size();
        if (level > 0) {
            if (m_pos < 0) start = end = 0;
            else {
                start = m_view->groupStart(level, m_pos);
                end = m_view->groupEnd(level, m_pos);
            }
        }
        const auto key = std::make_tuple(static_cast<const void*>(&e), node, start, end);
        auto it = m_view->aggregates.find(key);
        if (it != m_view->aggregates.end()) return it->second;
        const int savedPos = m_pos;
        const Row savedRow = m_row;
        Accumulator acc(op);
        for (int p = start; p < end; ++p) {
            setPos(p);
            acc.add(evaluateNode(e, node, *this));
        }
        m_pos = savedPos;
        m_row = savedRow;
        VBA::Variant result = acc.result();
        m_view->aggregates.emplace(key, result);
        return result;
    }
};

// ---- data ---------------------------------------------------------------------------------

std::vector<VBA::Variant> resolveParameters(const CompiledReport& cr, const RunInput& in) {
    std::vector<VBA::Variant> params;
    const ReportDef& def = *cr.def;
    for (int i = 0; i < def.parameters.size(); ++i) {
        const ParameterDef& p = def.parameters[i];
        std::vector<VBA::Variant> values = size_t(i) < in.parameterValues.size() ? in.parameterValues[size_t(i)]
                                                                                 : std::vector<VBA::Variant>{};
        if (values.empty()) {
            if (p.defaults.isEmpty())
                raise(errParameterValue, QStringLiteral("%1: o parâmetro '%2' (%3) não tem valor nem valor por defeito")
                                             .arg(def.file, p.name, p.prompt));
            values.push_back(p.defaults.first());
        }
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
        if (piece.parameter < 0) {
            req.sql += piece.text;
            continue;
        }
        const VBA::Variant& v = params[size_t(piece.parameter)];
        if (v.isArray()) {
            const VBA::VariantArray& list = v.array();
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
        int found = -1;
        for (int c = 0; c < rs.columns.size() && found < 0; ++c)
            if (rs.columns[c].compare(f.name, Qt::CaseInsensitive) == 0) found = c;
        if (found < 0)
            raise(errData, QStringLiteral("%1: os dados da tabela '%2' não têm o campo '%3'").arg(def.file, table.name, f.name));
        map->push_back(found);
    }
    return rs;
}

template <class ValueOf> QString joinKey(ValueOf&& valueOf, const std::vector<int>& columns, bool* hasNull) {
    QString key;
    for (int c : columns) {
        const VBA::Variant v = valueOf(c);
        if (v.isNull() || v.isEmpty()) { *hasNull = true; return {}; }
        key += valueKey(v);
        key += QChar(0x1F);
    }
    return key;
}

QString joinKey(const BaseData& base, Row row, const std::vector<int>& columns, bool* hasNull) {
    return joinKey([&](int c) { return base.value(row, c); }, columns, hasNull);
}

// Reads table `t` into `base`: its rows, and where each of its columns is read from.
void readTable(BaseData& base, int t, const RunInput& in) {
    const CompiledReport& cr = *base.cr;
    std::vector<int> map;
    base.tables[size_t(t)] = fetchTable(cr, t, in, base.params, &map);
    const int offset = cr.columnBase[size_t(t)];
    for (size_t f = 0; f < map.size(); ++f) base.places[size_t(offset) + f] = {t, map[f]};
}

std::shared_ptr<BaseData> fetchBase(const CompiledReport& cr, const RunInput& in) {
    auto base = std::make_shared<BaseData>();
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
        refs.assign(size_t(n) * width, -1);
        for (int r = 0; r < n; ++r) refs[size_t(r) * width] = r;
        for (const JoinStep& step : cr.joins) {
            readTable(*base, step.table, in);
            const RowSet& rows = base->tables[size_t(step.table)];
            const int offset = cr.columnBase[size_t(step.table)];
            QHash<QString, std::vector<int>> index;
            std::vector<int> fieldCols(step.tableFields.begin(), step.tableFields.end());
            for (int i = 0; i < rows.rowCount(); ++i) {
                bool null = false;
                const QString key = joinKey([&](int f) { return rows.value(i, base->places[size_t(offset + f)].column); },
                                            fieldCols, &null);
                if (!null) index[key].push_back(i);
            }
            std::vector<int> next;
            next.reserve(refs.size());
            const size_t n = base->count();
            for (size_t i = 0; i < n; ++i) {
                const Row row = base->row(i);
                bool null = false;
                const QString key = joinKey(*base, row, step.joinedColumns, &null);
                const auto it = null ? index.constEnd() : index.constFind(key);
                if (it == index.constEnd() || it->empty()) {
                    if (step.leftOuter) {
                        next.insert(next.end(), row, row + width);
                        next[next.size() - width + size_t(step.table)] = -1;
                    }
                    continue;
                }
                for (int m : *it) {
                    next.insert(next.end(), row, row + width);
                    next[next.size() - width + size_t(step.table)] = m;
                }
            }
            refs = std::move(next);
        }
    }
    Context ctx(*base);
    if (!cr.selection.isEmpty()) {
        size_t kept = 0;
        const size_t n = base->count();
        for (size_t i = 0; i < n; ++i) {
            ctx.setRow(base->row(i));
            if (!isTrue(evaluate(cr.selection, ctx))) continue;
            if (kept != i) std::copy_n(base->row(i), width, refs.begin() + std::ptrdiff_t(kept * width));
            ++kept;
        }
        refs.resize(kept * width);
        refs.shrink_to_fit();
    }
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
    base->sorted.resize(n);
    std::iota(base->sorted.begin(), base->sorted.end(), 0);
    if (!cr.sortKeys.empty()) {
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

// ---- layout -------------------------------------------------------------------------------

struct Deferred {
    int item = 0;                  // index of its text item in the block
    const CompiledObject* object = nullptr;
    std::shared_ptr<View> view;
    int pos = -1;
    double left = 0, top = 0;      // the object's box on the page
};

struct Block {
    double height = 0;
    bool newPageBefore = false, newPageAfter = false;
    std::vector<PageItem> items;
    std::vector<Deferred> deferred;
    std::vector<double> breaks;    // heights at which the block may be cut
    std::vector<BandRecord> bands;

    void translate(double dx, double dy) {
        for (auto& it : items) {
            it.x1 += dx; it.x2 += dx;
            it.y1 += dy; it.y2 += dy;
        }
        for (auto& d : deferred) {
            d.left += dx;
            d.top += dy;
        }
    }
    void append(Block&& other) {
        const int offset = int(items.size());
        for (auto& d : other.deferred) {
            d.item += offset;
            deferred.push_back(std::move(d));
        }
        std::move(other.items.begin(), other.items.end(), std::back_inserter(items));
        std::move(other.bands.begin(), other.bands.end(), std::back_inserter(bands));
    }
    // Cuts the block at `at`: what lies below moves into the returned block.
    Block split(double at) {
        Block rest;
        rest.height = height - at;
        rest.newPageAfter = newPageAfter;
        newPageAfter = false;
        height = at;
        std::vector<PageItem> kept;
        std::vector<int> newIndex(items.size(), -1);
        for (size_t i = 0; i < items.size(); ++i) {
            PageItem& it = items[i];
            if (std::min(it.y1, it.y2) < at - 0.01) {
                newIndex[i] = int(kept.size());
                kept.push_back(std::move(it));
            } else {
                it.y1 -= at;
                it.y2 -= at;
                newIndex[i] = -2 - int(rest.items.size());
                rest.items.push_back(std::move(it));
            }
        }
        items = std::move(kept);
        std::vector<Deferred> keptDeferred;
        for (auto& d : deferred) {
            const int n = newIndex[size_t(d.item)];
            if (n >= 0) {
                d.item = n;
                keptDeferred.push_back(std::move(d));
            } else {
                d.item = -2 - n;
                d.top -= at;
                rest.deferred.push_back(std::move(d));
            }
        }
        deferred = std::move(keptDeferred);
        std::vector<double> keptBreaks;
        for (double b : breaks) {
            if (b > at + 0.01) rest.breaks.push_back(b - at);
            else if (b < at - 0.01) keptBreaks.push_back(b);
        }
        breaks = std::move(keptBreaks);
        return rest;
    }
};

// Where the blocks of a walk go.
class Sink {
public:
    virtual ~Sink() = default;
    virtual void place(Block&& block) = 0;
    virtual void beforeArea(AreaKind, int /*group*/, int /*pos*/) {}
    virtual void afterArea(AreaKind, int /*group*/) {}
};

class Collector : public Sink {
public:
    void place(Block&& block) override { blocks.push_back(std::move(block)); }
    std::vector<Block> blocks;
};

struct SubData {
    std::shared_ptr<BaseData> base;
    QHash<QString, std::vector<int>> index;   // link key -> rows in print order
};

// The rows of a run, read once for all its layout passes.
struct RunData {
    std::shared_ptr<BaseData> base;
    std::map<const CompiledObject*, SubData> subs;
};

// A layout pass that hands each page on as soon as it is complete and keeps none.
struct Streaming {
    PageSink* sink = nullptr;      // null: pages are only counted
    int total = 0;                 // the page count, when known (0: not yet)
};

} // namespace runimpl

using namespace runimpl;

class PageBuilder {
public:
    PageBuilder(const CompiledReport& cr, const RunInput& in, RenderedReport& out, RunData& data,
                const Streaming* streaming = nullptr)
        : m_cr(cr), m_in(in), m_out(out), m_data(data), m_subs(data.subs), m_stream(streaming) {}

    void run() {
        const PageSetupDef& page = m_in.page;
        QSizeF size = paperSizeTwips(page.paperSize);
        if (page.orientation == 2) size.transpose();
        m_out.m_pageSize = size;
        m_out.m_paperSize = page.paperSize;
        m_out.m_orientation = page.orientation;
        m_out.m_summary = m_in.summary;
        m_left = page.leftMargin;
        if (const CompiledArea* pf = m_cr.area(AreaKind::PageFooter))
            for (const auto& s : pf->sections)
                if (!s.def->suppress) m_pfHeight += s.def->height;

        auto view = std::make_shared<View>();
        if (!m_data.base) m_data.base = fetchBase(m_cr, m_in);
        view->base = m_data.base;
        view->show(view->base->sorted);
        view->computeGroups();
        m_view = view;
        m_groupOpen.assign(size_t(m_cr.groupCount), false);

        openPage(false);
        MainSink sink(*this);
        walk(m_cr, view, sink, m_left);
        ensurePageHeader();
        closePage();
        if (m_stream) flushPage();
        else finish();
    }

    int pageCount() const { return m_page + 1; }

private:
    const CompiledReport& m_cr;
    const RunInput& m_in;
    RenderedReport& m_out;
    RunData& m_data;
    std::map<const CompiledObject*, SubData>& m_subs;
    const Streaming* m_stream;
    bool counting() const { return m_stream && !m_stream->sink; }
    // The printed values by section are kept for outputs that take them; a streamed run has none.
    bool keepsBands() const { return !m_stream; }
    std::shared_ptr<View> m_view;
    double m_left = 0;
    double m_pfHeight = 0;
    double m_y = 0, m_bodyTop = 0, m_bodyBottom = 0;
    int m_page = -1;
    int m_headerPage = -1;
    int m_pos = -1;
    int m_lastPos = -1;
    bool m_pendingBreak = false;
    std::vector<bool> m_groupOpen;
    struct Placed { int page; Deferred d; };
    std::vector<Placed> m_deferred;
    size_t m_lastPageItems = 0;
    std::vector<QFontMetricsF> m_metrics;
    std::vector<double> m_maxWidths;                   // per text style: the widest character
    std::vector<QHash<QString, double>> m_advances;   // per text style: widths measured so far
    QHash<std::pair<double, QString>, QString> m_dateTexts;   // (date, format) -> text
    QHash<QString, int> m_fileImages;
    QHash<QByteArray, int> m_blobImages;

    class MainSink : public Sink {
    public:
        explicit MainSink(PageBuilder& b) : m_b(b) {}
        void place(Block&& block) override { m_b.placeBody(std::move(block)); }
        void beforeArea(AreaKind kind, int group, int pos) override {
            m_b.m_pos = pos;
            if (kind != AreaKind::ReportHeader) m_b.ensurePageHeader();
        }
        void afterArea(AreaKind kind, int group) override {
            if (kind == AreaKind::GroupHeader) m_b.m_groupOpen[size_t(group - 1)] = true;
            if (kind == AreaKind::GroupFooter) m_b.m_groupOpen[size_t(group - 1)] = false;
        }
    private:
        PageBuilder& m_b;
    };

    // ---- styles ----

    int textStyle(const FontDef& f) {
        for (size_t i = 0; i < m_out.m_textStyles.size(); ++i)
            if (m_fonts[i] == f) return int(i);
        QFont font(f.family);
        font.setPixelSize(std::max(1, int(std::lround(f.size * 20))));
        font.setBold(f.bold);
        font.setItalic(f.italic);
        font.setUnderline(f.underline);
        font.setHintingPreference(QFont::PreferNoHinting);
        TextStyle s;
        s.font = font;
        s.color = f.color;
        QFontMetricsF fm(font);
        s.ascent = fm.ascent();
        s.lineHeight = fm.height();
        m_out.m_textStyles.push_back(s);
        m_metrics.push_back(fm);
        m_maxWidths.push_back(fm.maxWidth());
        m_advances.emplace_back();
        m_plain.emplace_back();
        m_fonts.push_back(f);
        return int(m_out.m_textStyles.size()) - 1;
    }
    std::vector<FontDef> m_fonts;

    int shapeStyle(int width, const QColor& color, const QColor& fill) {
        QPen pen(color, std::max(1, width));
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        const QBrush brush = fill.isValid() ? QBrush(fill) : QBrush(Qt::NoBrush);
        for (size_t i = 0; i < m_out.m_shapeStyles.size(); ++i)
            if (m_out.m_shapeStyles[i].pen == pen && m_out.m_shapeStyles[i].brush == brush) return int(i);
        m_out.m_shapeStyles.push_back({pen, brush});
        return int(m_out.m_shapeStyles.size()) - 1;
    }

    int imageOf(const QImage& img) {
        m_out.m_images.push_back(img);
        return int(m_out.m_images.size()) - 1;
    }

    // ---- text ----

    // The text of a field's value. Reports print the same dates over and over.
    QString textOf(const VBA::Variant& v, const QString& format) {
        const auto* d = std::get_if<VBA::Date>(&v.raw());
        if (!d) return displayText(v, format);
        const auto key = std::make_pair(d->serial, format);
        auto it = m_dateTexts.constFind(key);
        if (it != m_dateTexts.constEnd()) return *it;
        if (m_dateTexts.size() > 50000) m_dateTexts.clear();
        return *m_dateTexts.insert(key, displayText(v, format));
    }

    // Width of a line of text; reports repeat many texts (numbers, dates, names).
    double advanceOf(int style, const QString& text) {
        if (const double w = plainAdvance(style, text); w >= 0) return w;
        QHash<QString, double>& cache = m_advances[size_t(style)];
        auto it = cache.constFind(text);
        if (it != cache.constEnd()) return *it;
        if (cache.size() > 50000) cache.clear();
        const double w = m_metrics[size_t(style)].horizontalAdvance(text);
        cache.insert(text, w);
        return w;
    }

    // Numbers and dates: the sum of their characters' widths and of what the font adds or takes
    // for each pair of them (measured once per font); -1 for any other text. The first texts
    // are measured whole as well, and a font that shapes them otherwise is not used so.
    static constexpr int PlainCount = 20;
    struct PlainMeasures {
        std::array<int8_t, 128> index;   // the character's place in the set, -1 outside it
        std::array<double, PlainCount> width;
        std::array<std::array<double, PlainCount>, PlainCount> pair;
        std::atomic<int> verified{0};    // texts measured whole as well
        std::atomic<bool> usable{true};
    };
    std::vector<PlainMeasures*> m_plain;   // per text style, taken on first use

    // The measures of a font's plain characters, taken once in the process.
    static PlainMeasures* plainMeasures(const QFont& font, const QFontMetricsF& fm) {
        static std::mutex mutex;
        static std::map<QString, std::unique_ptr<PlainMeasures>> known;
        const QString key = font.key();
        std::lock_guard<std::mutex> lock(mutex);
        std::unique_ptr<PlainMeasures>& entry = known[key];
        if (entry) return entry.get();
        entry = std::make_unique<PlainMeasures>();
        PlainMeasures& p = *entry;
        p.index.fill(-1);
        static const QString plain = QStringLiteral("0123456789.,-+/:%() ");
        static_assert(PlainCount == 20);
        for (int i = 0; i < PlainCount; ++i) {
            p.index[plain[i].unicode()] = int8_t(i);
            p.width[size_t(i)] = fm.horizontalAdvance(QString(plain[i]));
        }
        for (int i = 0; i < PlainCount; ++i)
            for (int j = 0; j < PlainCount; ++j)
                p.pair[size_t(i)][size_t(j)] = fm.horizontalAdvance(QString(plain[i]) + plain[j]) - p.width[size_t(i)] - p.width[size_t(j)];
        return &p;
    }

    double plainAdvance(int style, const QString& text) {
        PlainMeasures*& measures = m_plain[size_t(style)];
        const QFontMetricsF& fm = m_metrics[size_t(style)];
        if (!measures) measures = plainMeasures(m_out.m_textStyles[size_t(style)].font, fm);
        PlainMeasures& p = *measures;
        if (!p.usable) return -1;
        double w = 0;
        int before = -1;
        for (QChar c : text) {
            const char16_t u = c.unicode();
            const int i = u < 128 ? p.index[u] : -1;
            if (i < 0) return -1;
            w += p.width[size_t(i)];
            if (before >= 0) w += p.pair[size_t(before)][size_t(i)];
            before = i;
        }
        if (p.verified < 64) {
            const double whole = fm.horizontalAdvance(text);
            if (std::abs(whole - w) > 1e-6) p.usable = false;
            ++p.verified;
            return whole;
        }
        return w;
    }

    // The longest start of `text` no wider than `width`.
    QString clipped(const QFontMetricsF& fm, const QString& text, double width, double* advance) const {
        int lo = 0, hi = text.size();
        while (lo < hi) {
            const int mid = (lo + hi + 1) / 2;
            if (fm.horizontalAdvance(text.left(mid)) <= width + 0.5) lo = mid;
            else hi = mid - 1;
        }
        *advance = fm.horizontalAdvance(text.left(lo));
        return text.left(lo);
    }

    QStringList wrap(const QFontMetricsF& fm, const QString& line, double width) const {
        QStringList out;
        QString current;
        for (const QString& word : line.split(' ')) {
            const QString candidate = current.isEmpty() ? word : current + ' ' + word;
            if (current.isEmpty() || fm.horizontalAdvance(candidate) <= width + 0.5) {
                current = candidate;
                continue;
            }
            out << current;
            current = word;
        }
        out << current;
        return out;
    }

    // Lays out `text` in the object's box at (left, top); returns the height used.
    double addText(Block& b, const ObjectDef& o, const QString& text, bool numeric, double left, double top) {
        const int style = textStyle(o.font);
        const QFontMetricsF& fm = m_metrics[size_t(style)];
        const double lineHeight = m_out.m_textStyles[size_t(style)].lineHeight;
        QStringList lines = text.contains(QChar(u'\n')) ? text.split(QChar(u'\n')) : QStringList{text};
        if (o.canGrow) {
            QStringList wrapped;
            for (const QString& l : lines) wrapped << wrap(fm, l, o.width);
            lines = wrapped;
        } else {
            const int fit = std::max(1, int((o.height + 0.5) / lineHeight));
            while (lines.size() > fit) lines.removeLast();
        }
        const Align align = o.align == Align::Default ? (numeric ? Align::Right : Align::Left) : o.align;
        for (int i = 0; i < lines.size(); ++i) {
            QString line = lines[i];
            if (line.endsWith('\r')) line.chop(1);
            if (line.isEmpty()) continue;
            double advance = 0;
            const bool mayOverflow = line.size() * m_maxWidths[size_t(style)] > o.width;
            if (align != Align::Left || mayOverflow) {
                advance = advanceOf(style, line);
                if (advance > o.width + 0.5) line = clipped(fm, line, o.width, &advance);
            }
            double x = left;
            if (align == Align::Right) x = left + o.width - advance;
            else if (align == Align::Center) x = left + (o.width - advance) / 2;
            PageItem it;
            it.kind = PageItem::Text;
            it.style = style;
            it.x1 = x;
            it.y1 = top + i * lineHeight;
            it.x2 = x + advance;
            it.y2 = it.y1 + lineHeight;
            it.text = line;
            b.items.push_back(std::move(it));
        }
        return lines.size() * lineHeight;
    }

    static bool isNumber(const VBA::Variant& v) {
        const auto& r = v.raw();
        return std::holds_alternative<int16_t>(r) || std::holds_alternative<int32_t>(r) || std::holds_alternative<double>(r) ||
               std::holds_alternative<float>(r) || std::holds_alternative<VBA::Currency>(r) || std::holds_alternative<uint8_t>(r);
    }

    // ---- sections ----

    struct Piece {
        const ObjectDef* def = nullptr;
        Block block;                   // relative to the section's top left
        double growth = 0;
    };

    Piece buildObject(const CompiledObject& co, Context& ctx, const std::shared_ptr<View>& view, int pos) {
        const ObjectDef& o = *co.def;
        Piece piece;
        piece.def = &o;
        Block& b = piece.block;
        // Counting pages: what cannot grow changes no height, so it need not be computed.
        const bool fixedSize = o.kind == ObjectKind::Text || o.kind == ObjectKind::Field || o.kind == ObjectKind::Line ||
                               o.kind == ObjectKind::Box;
        if (counting() && fixedSize && !o.canGrow) return piece;
        switch (o.kind) {
        case ObjectKind::Text: {
            const double h = addText(b, o, o.text, false, o.left, o.top);
            if (o.canGrow) piece.growth = std::max(0.0, h - o.height);
            if (keepsBands()) {
                b.bands.push_back({});
                b.bands.back().values.push_back({o.name, o.left, o.width, {}, o.text});
            }
            break;
        }
        case ObjectKind::Field: {
            if (co.value.usesPage) {
                PageItem it;
                it.kind = PageItem::Text;
                it.style = textStyle(o.font);
                it.x1 = o.left;
                it.y1 = o.top;
                it.x2 = o.left;
                it.y2 = o.top + m_out.m_textStyles[size_t(it.style)].lineHeight;
                b.deferred.push_back({int(b.items.size()), &co, view, pos, double(o.left), double(o.top)});
                b.items.push_back(std::move(it));
                break;
            }
            const VBA::Variant v = evaluate(co.value, ctx);
            const QString text = textOf(v, o.format);
            const double h = addText(b, o, text, isNumber(v), o.left, o.top);
            if (o.canGrow) piece.growth = std::max(0.0, h - o.height);
            if (keepsBands()) {
                b.bands.push_back({});
                b.bands.back().values.push_back({o.name, o.left, o.width, v, text});
            }
            break;
        }
        case ObjectKind::Line: case ObjectKind::Box: {
            PageItem it;
            it.kind = o.kind == ObjectKind::Line ? PageItem::Line : PageItem::Rect;
            it.style = shapeStyle(o.lineWidth, o.lineColor, o.kind == ObjectKind::Box ? o.fillColor : QColor());
            it.x1 = o.left;
            it.y1 = o.top;
            it.x2 = o.left + o.width;
            it.y2 = o.top + o.height;
            b.items.push_back(std::move(it));
            break;
        }
        case ObjectKind::Picture: case ObjectKind::BlobPicture: {
            int image = -1;
            QSize size;
            if (o.kind == ObjectKind::Picture) {
                auto it = m_fileImages.constFind(o.pictureFile);
                if (it == m_fileImages.constEnd()) {
                    QImage img(o.pictureFile);
                    if (img.isNull())
                        raise(errData, QStringLiteral("%1: %2: imagem não encontrada ou ilegível: %3").arg(m_cr.def->file, o.place, o.pictureFile));
                    it = m_fileImages.insert(o.pictureFile, imageOf(img));
                }
                image = *it;
            } else {
                const VBA::Variant v = evaluate(co.value, ctx);
                if (v.isByteArray()) {
                    const QByteArray bytes = v.bytes();
                    auto it = m_blobImages.constFind(bytes);
                    if (it == m_blobImages.constEnd()) {
                        QImage img = QImage::fromData(bytes);
                        it = m_blobImages.insert(bytes, img.isNull() ? -1 : imageOf(img));
                    }
                    image = *it;
                }
            }
            if (image < 0) break;
            size = m_out.m_images[size_t(image)].size();
            QRectF box(o.left, o.top, o.width, o.height);
            if (o.keepAspect && size.width() > 0 && size.height() > 0) {
                const double scale = std::min(box.width() / size.width(), box.height() / size.height());
                box.setSize(QSizeF(size.width() * scale, size.height() * scale));
            }
            PageItem it;
            it.kind = PageItem::Image;
            it.style = image;
            it.x1 = box.left();
            it.y1 = box.top();
            it.x2 = box.right();
            it.y2 = box.bottom();
            b.items.push_back(std::move(it));
            break;
        }
        case ObjectKind::Subreport: {
            std::vector<Block> blocks = subreportBlocks(co, ctx);
            double y = o.top;
            bool first = true;
            for (Block& sb : blocks) {
                if (!first) b.breaks.push_back(y);
                first = false;
                sb.translate(o.left, y);
                y += sb.height;
                for (double br : sb.breaks) b.breaks.push_back(br + (y - sb.height));
                b.append(std::move(sb));
            }
            piece.growth = std::max(0.0, (y - o.top) - o.height);
            break;
        }
        }
        return piece;
    }

    // The section's block, or nothing when it is suppressed.
    bool buildSection(const CompiledSection& cs, const std::shared_ptr<View>& view, int pos, AreaKind kind, int group,
                      double left, Block* out) {
        Context ctx(*view->base, view.get());
        ctx.setPos(pos);
        ctx.setPages(m_page + 1, 0);
        const SectionDef& s = *cs.def;
        if (s.suppress || (!cs.suppressWhen.isEmpty() && isTrue(evaluate(cs.suppressWhen, ctx)))) return false;
        std::vector<Piece> pieces;
        pieces.reserve(cs.objects.size());
        for (const CompiledObject& co : cs.objects) {
            if (co.def->suppress || (!co.suppressWhen.isEmpty() && isTrue(evaluate(co.suppressWhen, ctx)))) continue;
            pieces.push_back(buildObject(co, ctx, view, pos));
        }
        // Objects below a growing object move down with it.
        double growth = 0;
        for (Piece& p : pieces) {
            double shift = 0;
            for (const Piece& q : pieces)
                if (q.growth > 0 && &q != &p && q.def->top + q.def->height <= p.def->top) shift = std::max(shift, q.growth);
            growth = std::max(growth, shift + p.growth);
            if (shift > 0) {
                p.block.translate(0, shift);
                for (double& br : p.block.breaks) br += shift;
            }
        }
        Block& b = *out;
        b = Block{};
        b.height = s.height + growth;
        b.newPageBefore = s.newPageBefore;
        b.newPageAfter = s.newPageAfter;
        BandRecord band;
        band.area = kind;
        band.group = group;
        size_t items = 0;
        for (const Piece& p : pieces) items += p.block.items.size();
        b.items.reserve(items);
        for (Piece& p : pieces) {
            for (double br : p.block.breaks) b.breaks.push_back(br);
            for (auto& r : p.block.bands)
                for (auto& v : r.values) band.values.push_back(std::move(v));
            p.block.bands.clear();
            b.append(std::move(p.block));
        }
        if (keepsBands()) {
            std::sort(band.values.begin(), band.values.end(), [](const BandValue& x, const BandValue& y) { return x.left < y.left; });
            b.bands.push_back(std::move(band));
        }
        std::sort(b.breaks.begin(), b.breaks.end());
        b.translate(left, 0);
        return true;
    }

    void emitArea(const CompiledReport& cr, const std::shared_ptr<View>& view, AreaKind kind, int group, int pos,
                  Sink& sink, double left) {
        const CompiledArea* area = cr.area(kind, group);
        if (!area || area->sections.empty()) return;
        sink.beforeArea(kind, group, pos);
        for (const CompiledSection& cs : area->sections) {
            Block b;
            if (buildSection(cs, view, pos, kind, group, left, &b)) sink.place(std::move(b));
        }
        sink.afterArea(kind, group);
    }

    void walk(const CompiledReport& cr, const std::shared_ptr<View>& view, Sink& sink, double left) {
        const int n = view->size();
        const int groups = cr.groupCount;
        emitArea(cr, view, AreaKind::ReportHeader, 0, n > 0 ? 0 : -1, sink, left);
        for (int p = 0; p < n; ++p) {
            for (int k = 1; k <= groups; ++k)
                if (view->groupStart(k, p) == p) emitArea(cr, view, AreaKind::GroupHeader, k, p, sink, left);
            emitArea(cr, view, AreaKind::Details, 0, p, sink, left);
            for (int k = groups; k >= 1; --k)
                if (view->groupEnd(k, p) == p + 1) emitArea(cr, view, AreaKind::GroupFooter, k, p, sink, left);
        }
        emitArea(cr, view, AreaKind::ReportFooter, 0, n > 0 ? n - 1 : -1, sink, left);
    }

    // ---- subreports ----

    SubData& subData(const CompiledObject& co) {
        auto it = m_subs.find(&co);
        if (it != m_subs.end()) return it->second;
        static const RunInput none;
        const auto input = m_in.subreports.value(co.def->name.toLower());
        SubData data;
        data.base = fetchBase(*co.subreport, input ? *input : none);
        for (int r : data.base->sorted) {
            bool null = false;
            const QString key = joinKey(*data.base, data.base->row(size_t(r)), co.linkSubColumns, &null);
            if (!null) data.index[key].push_back(r);
        }
        return m_subs.emplace(&co, std::move(data)).first->second;
    }

    std::vector<Block> subreportBlocks(const CompiledObject& co, Context& mainCtx) {
        SubData& data = subData(co);
        auto view = std::make_shared<View>();
        view->base = data.base;
        if (co.linkMain.empty()) {
            view->show(data.base->sorted);
        } else {
            QString key;
            bool null = false;
            for (const Expression& e : co.linkMain) {
                const VBA::Variant v = evaluate(e, mainCtx);
                if (v.isNull() || v.isEmpty()) { null = true; break; }
                key += valueKey(v);
                key += QChar(0x1F);
            }
            view->showOwn(null ? std::vector<int>{} : data.index.value(key));
        }
        view->computeGroups();
        Collector collector;
        walk(*co.subreport, view, collector, 0);
        return std::move(collector.blocks);
    }

    // ---- pages ----

    bool bodyHasContent() const { return m_y > m_bodyTop + 0.01; }

    void put(Block&& b) {
        auto& items = m_out.m_pages[size_t(m_page)];
        const int offset = int(items.size());
        b.translate(0, m_y);
        for (auto& d : b.deferred) {
            d.item += offset;
            m_deferred.push_back({m_page, std::move(d)});
        }
        std::move(b.items.begin(), b.items.end(), std::back_inserter(items));
        if (!m_stream)
            for (auto& band : b.bands) {
                band.page = m_page;
                m_out.m_bands.push_back(std::move(band));
            }
        m_y += b.height;
        if (m_pos >= 0) m_lastPos = m_pos;
    }

    void placeBody(Block&& b) {
        if ((b.newPageBefore || m_pendingBreak) && bodyHasContent()) newPage();
        m_pendingBreak = false;
        const bool after = b.newPageAfter;
        for (;;) {
            const double room = m_bodyBottom - m_y;
            if (b.height <= room + 0.01) break;
            double at = 0;
            for (double br : b.breaks)
                if (br > 0.01 && br <= room + 0.01) at = br;
            if (at > 0) {
                Block rest = b.split(at);
                put(std::move(b));
                newPage();
                b = std::move(rest);
                continue;
            }
            if (!bodyHasContent()) break;   // taller than a page: it runs over the footer
            newPage();
        }
        put(std::move(b));
        if (after) m_pendingBreak = true;
    }

    void openPage(bool withHeader) {
        // A streamed page takes the room the one before it took.
        const size_t room = m_page >= 0 && m_stream ? m_lastPageItems : 0;
        ++m_page;
        m_out.m_pages.emplace_back();
        m_out.m_pages.back().reserve(room);
        m_y = m_in.page.topMargin;
        m_bodyBottom = m_out.m_pageSize.height() - m_in.page.bottomMargin - m_pfHeight;
        if (withHeader) {
            placePageHeader();
            // Group headers that repeat on every page of their group.
            for (int k = 1; k <= m_cr.groupCount; ++k) {
                if (!m_groupOpen[size_t(k - 1)] || !m_cr.repeatGroupHeader[size_t(k - 1)]) continue;
                const CompiledArea* gh = m_cr.area(AreaKind::GroupHeader, k);
                if (!gh) continue;
                for (const CompiledSection& cs : gh->sections) {
                    Block b;
                    if (buildSection(cs, m_view, m_pos, AreaKind::GroupHeader, k, m_left, &b)) {
                        b.bands.clear();
                        put(std::move(b));
                    }
                }
            }
        }
        m_bodyTop = m_y;
    }

    void placePageHeader() {
        m_headerPage = m_page;
        const CompiledArea* ph = m_cr.area(AreaKind::PageHeader);
        if (!ph) return;
        for (const CompiledSection& cs : ph->sections) {
            Block b;
            if (buildSection(cs, m_view, m_pos, AreaKind::PageHeader, 0, m_left, &b)) put(std::move(b));
        }
    }

    void ensurePageHeader() {
        if (m_headerPage == m_page) return;
        const bool empty = !bodyHasContent();
        placePageHeader();
        if (empty) m_bodyTop = m_y;
    }

    void closePage() {
        const CompiledArea* pf = m_cr.area(AreaKind::PageFooter);
        if (!pf) return;
        const int savedPos = m_pos;
        m_pos = m_lastPos;
        m_y = m_out.m_pageSize.height() - m_in.page.bottomMargin - m_pfHeight;
        for (const CompiledSection& cs : pf->sections) {
            Block b;
            if (buildSection(cs, m_view, m_lastPos, AreaKind::PageFooter, 0, m_left, &b)) put(std::move(b));
            else if (!cs.def->suppress) m_y += cs.def->height;
        }
        m_pos = savedPos;
    }

    void newPage() {
        closePage();
        if (m_stream) flushPage();
        openPage(true);
    }

    // Streaming: the page is complete; its page numbers are filled in, it goes to the sink and
    // its drawing is dropped.
    void flushPage() {
        m_lastPageItems = m_out.m_pages[size_t(m_page)].size();
        if (m_stream->sink) {
            for (Placed& p : m_deferred) resolve(p, m_stream->total);
            m_stream->sink->takePage(m_out, m_page);
        }
        m_deferred.clear();
        std::vector<PageItem>().swap(m_out.m_pages[size_t(m_page)]);
    }

    void resolve(Placed& p, int total) {
        Deferred& d = p.d;
        Context ctx(*d.view->base, d.view.get());
        ctx.setPos(d.pos);
        ctx.setPages(p.page + 1, total);
        const ObjectDef& o = *d.object->def;
        const VBA::Variant v = evaluate(d.object->value, ctx);
        Block tmp;
        addText(tmp, o, displayText(v, o.format), isNumber(v), d.left, d.top);
        auto& items = m_out.m_pages[size_t(p.page)];
        if (tmp.items.empty()) {
            items[size_t(d.item)].text.clear();
            return;
        }
        items[size_t(d.item)] = std::move(tmp.items.front());
    }

    // Texts that show page numbers, now that the count is known.
    void finish() {
        const int total = int(m_out.m_pages.size());
        for (Placed& p : m_deferred) resolve(p, total);
    }
};

std::shared_ptr<const RenderedReport> runReport(const CompiledReport& report, const RunInput& input) {
    if (!isKnownPaperSize(input.page.paperSize))
        raise(errData, QStringLiteral("Tamanho de papel desconhecido: %1").arg(input.page.paperSize));
    auto out = std::make_shared<RenderedReport>();
    RunData data;
    PageBuilder(report, input, *out, data).run();
    return out;
}

namespace {
bool usesTotalPages(const CompiledReport& cr) {
    for (const CompiledArea& a : cr.areas)
        for (const CompiledSection& s : a.sections)
            for (const CompiledObject& o : s.objects) {
                if (o.value.usesTotalPages) return true;
                if (o.subreport && usesTotalPages(*o.subreport)) return true;
            }
    return false;
}
} // namespace

int streamReport(const CompiledReport& report, const RunInput& input, PageSink& sink) {
    if (!isKnownPaperSize(input.page.paperSize))
        raise(errData, QStringLiteral("Tamanho de papel desconhecido: %1").arg(input.page.paperSize));
    RunData data;
    Streaming streaming;
    if (usesTotalPages(report)) {
        // The page count first, from a pass that keeps no drawing.
        RenderedReport counted;
        PageBuilder counter(report, input, counted, data, &streaming);
        counter.run();
        streaming.total = counter.pageCount();
    }
    streaming.sink = &sink;
    RenderedReport out;
    PageBuilder builder(report, input, out, data, &streaming);
    builder.run();
    return builder.pageCount();
}

} // namespace ReportEngine
