#pragma once
// The column filters of one extraction: for every column of the grid (named by its key) the
// filter value, whether it has a filter, the operation and whether letter case counts, each
// kept in a one-row in-memory recordset; and the conditions put on the grid for them.
#include "ADODB.h"
#include "SGGrid.h"
#include <QPointer>
#include <QStringList>

namespace vex_listas {

class crmVwLstXRptFiltros {
public:
    crmVwLstXRptFiltros() = default;
    // Removes every condition from the grid (failures ignored).
    ~crmVwLstXRptFiltros();
    crmVwLstXRptFiltros(const crmVwLstXRptFiltros&) = delete;
    crmVwLstXRptFiltros& operator=(const crmVwLstXRptFiltros&) = delete;

    // The twelve operation tokens and their descriptions, index 0 to 11.
    void GetTokens(QStringList& sTokens, QStringList& sTokensDescr) const;
    // Keeps the grid and builds the filter state for its present columns.
    void DynamicGridSet(DDSharpGridOLEDB2::SGGrid* grid);
    DDSharpGridOLEDB2::SGGrid* DynamicGrid() const { return m_grid; }

    bool HaveFilter(const QString& sColkey);
    bool HaveFilters();
    QString GetFilter(const QString& sColkey);
    // The stored operation token and case flag of a column ("" / False without a filter).
    QString GetOperacao(const QString& sColkey);
    bool GetDiferenciarCase(const QString& sColkey);

    void DynamicGridSetFilter(const QString& sColkey, const QString& sFiltro, const QString& sOperacao,
                              bool bDiferenciarCase);
    void DynamicGridResetFilter(const QString& sColkey);
    void DynamicGridResetAllFilter();

    void XtremReportSetFilter(const QString&, const QString&, const QString&, bool) {}
    void XtremReportResetFilter(const QString&) {}
    void XtremReportResetAllFilter() {}

private:
    struct ColumnState {
        VBA::Variant filtro, temFiltro, operacao, diferenciarCase;
    };
    void buildState();
    void moveFirstAll();
    int columnPosition(const QString& key) const;
    ColumnState readState(const QString& key) const;
    void writeState(const QString& key, const ColumnState& s);
    void removeCondition(const QString& key);

    QPointer<DDSharpGridOLEDB2::SGGrid> m_grid;
    ADODB::RecordsetPtr rsFiltros, rsTemFiltro, rsOperacoes, rsDiferenciarCase;
};

} // namespace vex_listas
