#pragma once
// What a report run holds between fetching its rows and laying out its pages: the joined rows of
// a report (BaseData), a view of them in print order with its groups (View), and the formula
// context over a row or a view's position (Context). Internal to the report engine.
#include "Run.h"
#include <map>
#include <memory>
#include <tuple>
#include <vector>

namespace ReportEngine {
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


// The key that joins a row to the rows of another table or a subreport: the values of `columns`;
// *hasNull when one of them is Null or Empty (such a row joins nothing).
QString joinKey(const BaseData& base, Row row, const std::vector<int>& columns, bool* hasNull);
// The rows of a report (or subreport): every table fetched, joined and selected.
std::shared_ptr<BaseData> fetchBase(const CompiledReport& cr, const RunInput& in);

} // namespace runimpl
} // namespace ReportEngine
