#pragma once
// Data and helpers shared by the report tests (and the benchmark).
#include "ADODB.h"
#include "Run.h"
#include <QDate>
#include <QString>
#include <vector>

namespace ReportFixtures {

struct Sale {
    int id = 0;
    QString regiao, vendedor;
    QDate data;
    int qtd = 0;
    VBA::Currency valor;
};
// `n` sales over three regions and five sellers, always the same.
std::vector<Sale> sales(int n);
// The same as the rows of the template's table Vendas.
ReportEngine::RowSet salesRows(const std::vector<Sale>& list);

// A new, empty "Access" database file (SQLite) opened through ADODB.
ADODB::ConnectionPtr createAccessDatabase(const QString& path);
// Runs an INSERT with "?" markers once per row, in one transaction.
void insertRows(const ADODB::ConnectionPtr& c, const QString& sql, const std::vector<VBA::VariantArray>& rows);
// A database holding the table Vendas with the given sales.
void createSalesDatabase(const QString& path, const std::vector<Sale>& list);

// Text of a PDF file as `pdftotext -layout` gives it.
QString pdfText(const QString& path);
// 1234.5 as the Portuguese profile writes it with "#,##0.00": "1.234,50".
QString money(VBA::Currency c);
QString grouped(long long n);

} // namespace ReportFixtures
