/*
 * Keeps a grid's filter conditions and hides the rows that fail them. Adding, removing, clearing
 * or changing the case option leads to evaluate, which tests the rows against the conditions, has
 * showRows update the view, stores the outcome in m_out and m_outCount and emits Changed. The
 * query methods read that stored outcome, so after cell values change they answer from the last
 * evaluation until Apply runs. A model reset discards conditions and outcome together.
 */
#include "GridFilter.h"
#include "Locale.h"
#include "VbError.h"
#include <QHeaderView>

namespace DDSharpGridOLEDB2 {

namespace {
const char* const kSource = "SGGrid";

bool knownOperator(int op) {
    switch (op) {
    case sgFilterLess: case sgFilterLessOrEqual: case sgFilterGreater: case sgFilterGreaterOrEqual:
    case sgFilterEqual: case sgFilterContains: case sgFilterMatchesRegExp:
        return true;
    default:
        return false;
    }
}

// Turns a three-way comparison into the operator's answer. The default stands for equality, since
// passes handles the contains and regular expression operators before coming here.
bool holds(int op, int cmp) {
    switch (op) {
    case sgFilterLess: return cmp < 0;
    case sgFilterLessOrEqual: return cmp <= 0;
    case sgFilterGreater: return cmp > 0;
    case sgFilterGreaterOrEqual: return cmp >= 0;
    default: return cmp == 0;
    }
}

int sign(double d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); }
} // namespace

SGFilterConditions& SGFilterConditions::of(SGGrid& grid) {
    // The object is found again by its type among the grid's direct children, so the first call
    // creates it and later calls share it. The grid, as its parent, deletes it.
    if (auto* f = grid.findChild<SGFilterConditions*>(QString(), Qt::FindDirectChildrenOnly)) return *f;
    return *new SGFilterConditions(grid);
}

SGFilterConditions::SGFilterConditions(SGGrid& grid) : QObject(&grid), m_grid(grid) {
    // Other rows: the conditions were about the old ones.
    connect(grid.recordsetModel(), &QAbstractItemModel::modelReset, this, [this] { reset(); });
}

void SGFilterConditions::reset() {
    // Noted before anything is cleared, so that a reset of a grid without conditions or hidden
    // rows emits nothing.
    const bool had = !m_conditions.empty() || m_outCount > 0;
    m_conditions.clear();
    // The view keeps rows hidden by their number across a reset: show them again.
    if (m_outCount > 0) {
        // An empty vector reads as "no row filtered out". It must be shown before m_out is
        // cleared, because showRows finds the rows to unhide by comparing with m_out.
        const std::vector<char> none;
        showRows(none);
    }
    m_out.clear();
    m_outCount = 0;
    if (had) emit Changed();
}

void SGFilterConditions::showRows(const std::vector<char>& out) {
    // Only the rows whose state changes are touched, with the heading's updates held back:
    // hiding rows one by one with updates on would lay the heading out after each of them.
    QHeaderView* rowsHeading = m_grid.verticalHeader();
    const bool updates = rowsHeading->updatesEnabled();
    rowsHeading->setUpdatesEnabled(false);
    // The two vectors may differ in length, and a row beyond the end of either counts as not
    // filtered out. The longer length makes sure that a row hidden earlier is still visited.
    const size_t rows = std::max(out.size(), m_out.size());
    for (size_t r = 0; r < rows; ++r) {
        const char was = r < m_out.size() ? m_out[r] : 0;
        const char now = r < out.size() ? out[r] : 0;
        if (was != now) m_grid.setRowHidden(int(r), now != 0);
    }
    // Puts back the earlier state instead of switching updates on, so a caller that had them off
    // keeps them off.
    rowsHeading->setUpdatesEnabled(updates);
    m_grid.viewport()->update();
}

int SGFilterConditions::find(const QString& key) const {
    for (size_t i = 0; i < m_conditions.size(); ++i)
        if (m_conditions[i].key == key) return int(i);
    return -1;
}

void SGFilterConditions::compile(Condition& c) const {
    // Cleared first because setOption compiles existing conditions again.
    c.number.reset();
    c.date.reset();
    if (c.op == sgFilterMatchesRegExp) {
        c.regex = QRegularExpression(c.value, m_matchCase ? QRegularExpression::NoPatternOption
                                                          : QRegularExpression::CaseInsensitiveOption);
        if (!c.regex.isValid())
            VBA::Raise(VBA::errInvalidProcedureCall, kSource,
                       QStringLiteral("Expressão inválida: %1").arg(c.regex.errorString()));
        c.regex.optimize();
    } else if (c.op != sgFilterContains) {
        // Both readings are kept where the value allows them; passes picks one by the type of each
        // cell. When neither fits, the comparison is made on text.
        c.number = VBA::Locale::parseDouble(c.value);
        if (auto d = VBA::Locale::parseDate(c.value)) c.date = d->serial;
    }
}

void SGFilterConditions::Add(const QString& key, const QString& columnKey, int op, const QString& value) {
    if (Exists(key)) VBA::Raise(VBA::errKeyAlreadyAssociated, kSource);
    Condition c;
    c.key = key;
    // The negation flag is split off the operator: 16390 is 16384 + 6, a negated sgFilterEqual.
    c.negate = (op & sgFilterNot) != 0;
    c.op = op & ~sgFilterNot;
    if (!knownOperator(c.op)) VBA::Raise(VBA::errInvalidProcedureCall, kSource);
    // Grid columns count the row header as 0 and model columns start after it, so grid column 3 is
    // section 2. The row header itself gives -1 and is refused with error 9.
    c.section = m_grid.Columns(columnKey).Index() - 1;
    if (c.section < 0) VBA::Raise(VBA::errSubscriptOutOfRange, kSource);
    c.value = value;
    // Compiled before it is stored, so an invalid regular expression raises while the set of
    // conditions is still unchanged.
    compile(c);
    m_conditions.push_back(std::move(c));
    evaluate();
}

void SGFilterConditions::Remove(const QString& key) {
    const int i = find(key);
    if (i < 0) VBA::Raise(VBA::errSubscriptOutOfRange, kSource);
    m_conditions.erase(m_conditions.begin() + i);
    evaluate();
}

void SGFilterConditions::Clear() {
    m_conditions.clear();
    evaluate();
}

void SGFilterConditions::Apply(int) { evaluate(); }

int SGFilterConditions::Option(int code) const {
    if (code != sgFilterOptionCase) VBA::Raise(VBA::errInvalidProcedureCall, kSource);
    return m_matchCase ? sgFilterMatchCase : sgFilterIgnoreCase;
}

void SGFilterConditions::setOption(int code, int value) {
    if (code != sgFilterOptionCase) VBA::Raise(VBA::errInvalidProcedureCall, kSource);
    // A value other than sgFilterMatchCase means ignoring case. Setting the current state again
    // returns without evaluating or emitting Changed.
    const bool matchCase = value == sgFilterMatchCase;
    if (matchCase == m_matchCase) return;
    m_matchCase = matchCase;
    // A regular expression carries its case option inside it and has to be rebuilt; the plain text
    // comparisons read m_matchCase each time.
    for (auto& c : m_conditions) compile(c);
    evaluate();
}

bool SGFilterConditions::passes(const Condition& c, int row) const {
    const RecordsetModel& model = *m_grid.recordsetModel();
    const VBA::Variant v = model.value(row, c.section);
    const Qt::CaseSensitivity cs = m_matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // A string cell is compared by its raw value, other types by the text the model displays.
    auto text = [&]() -> QString {
        if (const auto* s = std::get_if<QString>(&v.raw())) return *s;
        return model.text(row, c.section);
    };
    bool result;
    switch (c.op) {
    case sgFilterContains:
        result = text().contains(c.value, cs);
        break;
    case sgFilterMatchesRegExp:
        result = c.regex.match(text()).hasMatch();
        break;
    default: {
        int cmp;
        // A cell without a value equals an empty condition value and is less than a filled one: it
        // passes "less than 10" but fails "greater than 10".
        if (v.isNull() || v.isEmpty()) cmp = c.value.isEmpty() ? 0 : -1;     // no value sorts first
        else if (c.number && v.isNumeric()) cmp = sign(VBA::CDbl(v) - *c.number);
        else if (c.date && v.varType() == VBA::vbDate) cmp = sign(std::get<VBA::Date>(v.raw()).serial - *c.date);
        else cmp = text().compare(c.value, cs);
        result = holds(c.op, cmp);
    }
    }
    // Negation comes last, so a cell without a value passes a negated "equal to 10".
    return c.negate ? !result : result;
}

void SGFilterConditions::evaluate() {
    const int rows = m_grid.RowCount();
    std::vector<char> out(size_t(rows), 0);
    int outCount = 0;
    if (!m_conditions.empty()) {
        for (int r = 0; r < rows; ++r) {
            for (const auto& c : m_conditions) {
                // The conditions are joined by "and". Stopping at the first failure also counts
                // the row once in outCount, however many conditions it fails.
                if (!passes(c, r)) { out[size_t(r)] = 1; ++outCount; break; }
            }
        }
    }
    // The view is updated while m_out still holds the previous outcome, which showRows needs to
    // find the changed rows. Changed comes last, so its listeners read the new outcome.
    showRows(out);
    m_out = std::move(out);
    m_outCount = outCount;
    emit Changed();
}

bool SGFilterConditions::RowFilteredOut(int row) const {
    // Row numbers outside the last evaluation, negative ones included, count as not filtered out.
    return row >= 0 && size_t(row) < m_out.size() && m_out[size_t(row)] != 0;
}

int SGFilterConditions::VisibleRowCount() const { return m_grid.RowCount() - m_outCount; }

std::vector<int> SGFilterConditions::VisibleRows() const {
    const int rows = m_grid.RowCount();
    std::vector<int> v;
    v.reserve(size_t(rows - m_outCount));
    for (int r = 0; r < rows; ++r)
        if (!RowFilteredOut(r)) v.push_back(r);
    return v;
}

} // namespace DDSharpGridOLEDB2
