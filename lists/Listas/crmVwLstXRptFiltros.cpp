/*
 * Keeps one filter per grid column and applies it to the grid. The state lives in four recordsets
 * of a single row, with a field for each column key: the text, a flag that a filter exists, the
 * operation token and the case flag. DynamicGridSet must come first, as it creates them; the
 * getters then read only this state, while setting or resetting a filter also changes the grid's
 * conditions and heading picture. Both sides must stay in step, which is why a failed change is
 * rolled back.
 */
#include "crmVwLstXRptFiltros.h"
#include "GridFilter.h"
#include "GridPictures.h"
#include "VbError.h"

namespace vex_listas {

using namespace DDSharpGridOLEDB2;

namespace {

// Ties a token, as callers pass it and the state stores it, to a grid operator and to the way the
// typed text is altered before the grid gets it.
struct Operation {
    const char* token;
    const char* description;
    int gridOperator;
    enum Value { AsTyped, StartAnchor, EndAnchor } value;
};

// A negated operation is its positive twin with the sgFilterNot bit added, so both use the same
// value form. The order here is also the order in which GetTokens lists them.
const Operation kOperations[12] = {
    {"EQU", "é igual a", sgFilterEqual, Operation::AsTyped},
    {"NOEQU", "é diferente de", sgFilterEqual | sgFilterNot, Operation::AsTyped},
    {"MAIOR", "é maior que", sgFilterGreater, Operation::AsTyped},
    {"MAIOREQU", "é maior ou igual a", sgFilterGreaterOrEqual, Operation::AsTyped},
    {"MENOR", "é menor que", sgFilterLess, Operation::AsTyped},
    {"MENOREQU", "é menor ou igual a", sgFilterLessOrEqual, Operation::AsTyped},
    {"COMECA", "começa com", sgFilterMatchesRegExp, Operation::StartAnchor},
    {"NOCOMECA", "não começa com", sgFilterMatchesRegExp | sgFilterNot, Operation::StartAnchor},
    {"TERMINA", "termina com", sgFilterMatchesRegExp, Operation::EndAnchor},
    {"NOTERMINA", "não termina com", sgFilterMatchesRegExp | sgFilterNot, Operation::EndAnchor},
    {"CONTEM", "contém", sgFilterContains, Operation::AsTyped},
    {"NOCONTEM", "não contém", sgFilterContains | sgFilterNot, Operation::AsTyped},
};

constexpr int kFilterMark = 7;          // picture of the image list shown in a filtered heading
const QString kClass = QStringLiteral("crmVwLstXRptFiltros");

// Runs `f`; an error leaves with the member's name added to its source.
template <class F> auto traced(const char* member, F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const VBA::Error& e) {
        // An error from HaveFilter with source "X" leaves as "X", a line break and
        // "crmVwLstXRptFiltrosHaveFilter". The number and the rest of the error come from e.
        VBA::ReRaise(e, e.Source() + QStringLiteral("\r\n") + kClass + QLatin1String(member));
    }
}

const Operation* findOperation(const QString& token) {
    for (const auto& o : kOperations)
        if (token == QLatin1String(o.token)) return &o;
    return nullptr;
}

// The value handed to the grid: anchored for the "begins with" and "ends with" operations.
QString gridValue(const Operation& op, const QString& value) {
    // For the text "ab", COMECA gives "^ab" and TERMINA gives "ab$"; their negated forms give the
    // same patterns, as the negation is in the operator.
    switch (op.value) {
    case Operation::StartAnchor: return QStringLiteral("^") + value;
    case Operation::EndAnchor: return value + QStringLiteral("$");
    default: return value;
    }
}

// Null and Empty are sorted out before the conversion and count as false, or as an empty text in
// asText.
bool asBool(const VBA::Variant& v) { return !v.isNull() && !v.isEmpty() && VBA::CBool(v); }
QString asText(const VBA::Variant& v) { return v.isNull() || v.isEmpty() ? QString() : VBA::CStr(v); }

} // namespace

crmVwLstXRptFiltros::~crmVwLstXRptFiltros() {
    if (!m_grid) return;
    // An exception must not leave a destructor, so whatever the grid throws here is swallowed.
    try { SGFilterConditions::of(*m_grid).Clear(); } catch (...) {}
}

// The two lists run in parallel: the same index gives a token and its description.
void crmVwLstXRptFiltros::GetTokens(QStringList& sTokens, QStringList& sTokensDescr) const {
    sTokens.clear();
    sTokensDescr.clear();
    for (const auto& op : kOperations) {
        sTokens << QString::fromUtf8(op.token);
        sTokensDescr << QString::fromUtf8(op.description);
    }
}

void crmVwLstXRptFiltros::DynamicGridSet(SGGrid* grid) {
    m_grid = grid;
    buildState();
}

// Starts from new recordsets, so all filters stored before are forgotten. The fields follow the
// columns the grid has at this moment; columns added later have no state until this runs again.
void crmVwLstXRptFiltros::buildState() {
    rsFiltros = ADODB::Recordset::create();
    rsTemFiltro = ADODB::Recordset::create();
    rsOperacoes = ADODB::Recordset::create();
    rsDiferenciarCase = ADODB::Recordset::create();
    const long nullableText = ADODB::adFldIsNullable | ADODB::adFldMayBeNull;
    // Column 0 is left out: with a ColumnCount of 4, the fields are the keys of columns 1, 2 and
    // 3. Without a grid the loop adds nothing.
    for (int c = 1; m_grid && c < m_grid->ColumnCount(); ++c) {
        const QString key = m_grid->Columns(c).Key();
        rsFiltros->Fields()->Append(key, ADODB::adLongVarWChar, 255, nullableText);
        rsTemFiltro->Fields()->Append(key, ADODB::adBoolean, 32);
        rsOperacoes->Fields()->Append(key, ADODB::adLongVarWChar, 255, nullableText);
        rsDiferenciarCase->Fields()->Append(key, ADODB::adBoolean, 32);
    }
    // A grid without columns (not bound yet) has no state to keep.
    if (rsFiltros->Fields()->Count() == 0) return;
    for (const auto& rs : {rsFiltros, rsTemFiltro, rsOperacoes, rsDiferenciarCase}) {
        rs->Open();
        rs->AddNew();
        // The two flag recordsets start at false and the two text ones at Null, which together
        // mean a column with no filter.
        const bool flag = rs == rsTemFiltro || rs == rsDiferenciarCase;
        const long n = rs->Fields()->Count();
        for (int i = 0; i < n; ++i)
            rs->Fields(i)->setValue(flag ? VBA::Variant(false) : VBA::Variant::Null());
        rs->Update();
    }
}

// Puts each open recordset on its single row before it is read or written. Recordsets that
// buildState left closed for want of columns are skipped, and ones not created yet raise error 91.
void crmVwLstXRptFiltros::moveFirstAll() {
    for (const auto& rs : {rsFiltros, rsTemFiltro, rsOperacoes, rsDiferenciarCase})
        if (!rs) VBA::Raise(VBA::errObjectVariableNotSet);
        else if (rs->State() == ADODB::adStateOpen) rs->MoveFirst();
}

int crmVwLstXRptFiltros::columnPosition(const QString& key) const {
    if (!m_grid) VBA::Raise(VBA::errObjectVariableNotSet);
    for (int c = 1; c < m_grid->ColumnCount(); ++c)
        if (m_grid->Columns(c).Key() == key) return c;
    // No real column has a negative number, so callers can test for p > 0.
    return -2;
}

// The result is a snapshot that writeState can put back unchanged, which DynamicGridSetFilter uses
// to undo a change.
crmVwLstXRptFiltros::ColumnState crmVwLstXRptFiltros::readState(const QString& key) const {
    return {rsFiltros->value(key), rsTemFiltro->value(key), rsOperacoes->value(key), rsDiferenciarCase->value(key)};
}

void crmVwLstXRptFiltros::writeState(const QString& key, const ColumnState& s) {
    rsFiltros->setValue(key, s.filtro);
    rsTemFiltro->setValue(key, s.temFiltro);
    rsOperacoes->setValue(key, s.operacao);
    rsDiferenciarCase->setValue(key, s.diferenciarCase);
    for (const auto& rs : {rsFiltros, rsTemFiltro, rsOperacoes, rsDiferenciarCase}) rs->Update();
}

// Tolerating a missing condition lets callers clear a key before adding to it, whether or not the
// column was filtered.
void crmVwLstXRptFiltros::removeCondition(const QString& key) {
    try { SGFilterConditions::of(*m_grid).Remove(key); } catch (const VBA::Error&) {}   // there may be none
}

bool crmVwLstXRptFiltros::HaveFilter(const QString& sColkey) {
    return traced("HaveFilter", [&] {
        moveFirstAll();
        return asBool(rsTemFiltro->value(sColkey));
    });
}

bool crmVwLstXRptFiltros::HaveFilters() {
    return traced("HaveFilters", [&] {
        moveFirstAll();
        const long n = rsTemFiltro->Fields()->Count();
        // With no fields the loop does not run and the answer is false.
        for (int i = 0; i < n; ++i)
            if (asBool(rsTemFiltro->Fields(i)->Value())) return true;
        return false;
    });
}

QString crmVwLstXRptFiltros::GetFilter(const QString& sColkey) {
    return traced("GetFilter", [&] {
        moveFirstAll();
        return asText(rsFiltros->value(sColkey));
    });
}

QString crmVwLstXRptFiltros::GetOperacao(const QString& sColkey) {
    moveFirstAll();
    return asText(rsOperacoes->value(sColkey));
}

bool crmVwLstXRptFiltros::GetDiferenciarCase(const QString& sColkey) {
    moveFirstAll();
    return asBool(rsDiferenciarCase->value(sColkey));
}

// Stores the new state first, then replaces the column's condition and marks its heading. For "ab"
// with COMECA on a column with key "Nome", the grid gets a regular-expression condition "^ab"
// under "Nome". If a step in the grid fails, the catch block restores the state, and the error
// still reaches the caller.
void crmVwLstXRptFiltros::DynamicGridSetFilter(const QString& sColkey, const QString& sFiltro,
                                              const QString& sOperacao, bool bDiferenciarCase) {
    traced("DynamicGridSetFilter", [&] {
        moveFirstAll();
        // This call also raises error 91 when no grid is set, so it has to stay ahead of the
        // places that dereference m_grid.
        const int p = columnPosition(sColkey);
        const ColumnState before = readState(sColkey);
        SGFilterConditions& conditions = SGFilterConditions::of(*m_grid);
        // The case option is set on the condition collection and not per column, so the latest
        // filter decides it for the others too. The old value is kept for the rollback.
        const int caseBefore = conditions.Option(sgFilterOptionCase);
        writeState(sColkey, {sFiltro, true, sOperacao, bDiferenciarCase});
        try {
            const QString colKey = m_grid->Columns(p).Key();
            removeCondition(colKey);
            const Operation* op = findOperation(sOperacao);
            // An unknown token is raised inside the try block, so it takes the same rollback as a
            // failure in the grid.
            if (!op) VBA::Raise(VBA::errInvalidProcedureCall);
            conditions.Add(colKey, colKey, op->gridOperator, gridValue(*op, sFiltro));
            conditions.setOption(sgFilterOptionCase, bDiferenciarCase ? sgFilterMatchCase : sgFilterIgnoreCase);
            SetHeadingPicture(*m_grid, p, kFilterMark, sgPicAlignRight);
        } catch (const VBA::Error&) {
            // A filter that could not be applied is not kept: the column goes back to what it had.
            writeState(sColkey, before);
            // With p at -2 the key matched no column, so there is nothing in the grid to undo.
            if (p > 0) {
                const QString colKey = m_grid->Columns(p).Key();
                removeCondition(colKey);
                // A column that was filtered before gets its old condition back, rebuilt from the
                // saved token and text; one that was not loses its heading picture. Errors in
                // these steps are swallowed so that the first error is the one rethrown.
                if (asBool(before.temFiltro)) {
                    try {
                        if (const Operation* old = findOperation(asText(before.operacao)))
                            conditions.Add(colKey, colKey, old->gridOperator, gridValue(*old, asText(before.filtro)));
                    } catch (const VBA::Error&) {}
                } else {
                    try { SetHeadingPicture(*m_grid, p, -1); } catch (const VBA::Error&) {}
                }
                try { conditions.setOption(sgFilterOptionCase, caseBefore); } catch (const VBA::Error&) {}
            }
            throw;
        }
    });
}

void crmVwLstXRptFiltros::DynamicGridResetFilter(const QString& sColkey) {
    traced("DynamicGridResetFilter", [&] {
        moveFirstAll();
        const int p = columnPosition(sColkey);
        // This is the same content that buildState gives a new column: Null texts and false flags.
        writeState(sColkey, {VBA::Variant::Null(), false, VBA::Variant::Null(), false});
        const QString colKey = m_grid->Columns(p).Key();
        removeCondition(colKey);
        SGFilterConditions& conditions = SGFilterConditions::of(*m_grid);
        conditions.Apply(0);
        // As the option is shared, this also sets the filters left on other columns to ignore
        // case.
        conditions.setOption(sgFilterOptionCase, sgFilterIgnoreCase);
        SetHeadingPicture(*m_grid, p, -1);
    });
}

void crmVwLstXRptFiltros::DynamicGridResetAllFilter() {
    traced("DynamicGridResetAllFilter", [&] {
        moveFirstAll();
        // The headings have to be cleared before buildState, which wipes the flags that tell which
        // columns carry the mark.
        for (int c = 1; c < m_grid->ColumnCount(); ++c)
            if (asBool(rsTemFiltro->value(m_grid->Columns(c).Key()))) SetHeadingPicture(*m_grid, c, -1);
        buildState();
        SGFilterConditions::of(*m_grid).Clear();
    });
}

} // namespace vex_listas
