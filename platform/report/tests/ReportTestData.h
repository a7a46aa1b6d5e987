#pragma once
// The test report "artigos.rpt" and the database it reads: `n` articles, always the same.
// Shared with the report viewer's tests.
#include "CRAXDRT.h"
#include <QDate>
#include <QString>

namespace ReportTestData {

struct Article {
    QString codigo, nome;
    QDate data;
    int qtd = 0;
    VBA::Currency preco;
    bool activo = false;
};
Article article(int i);

// Writes the "Access" database file `path` with the table Artigos of `n` articles.
void createDatabase(const QString& path, int n);
// The report, its table pointed at `database`.
CRAXDRT::ReportPtr openReport(const QString& database);

} // namespace ReportTestData
