/*
 * Derives each row from its index alone, so a test can call article(i) again to learn what row i
 * of the database holds. createDatabase() stores those rows in a fresh file, and openReport()
 * points the report's first table at such a file, which has to exist by the time the report reads
 * it.
 */
#include "ReportTestData.h"
#include "Adox.h"
#include "ADODB.h"
#include "TestSupport.h"
#include <QDir>
#include <QFile>

namespace ReportTestData {

Article article(int i) {
    Article a;
    // Index 0 gives "A00001"; distinct indexes give distinct codes, as the primary key needs.
    a.codigo = QStringLiteral("A%1").arg(i + 1, 5, 10, QLatin1Char('0'));
    a.nome = QStringLiteral("Tinta %1 «Açores»").arg(i % 7 == 0 ? QStringLiteral("Azul & Branco") : QString::number(i));
    a.data = QDate(2024, 1, 1).addDays(i % 400);
    a.qtd = 1 + i % 9;
    // For i = 1 the raw value is (1237 + 50) * 100 = 128700, which is 12.87 with Currency's four
    // decimals. Widening i first keeps the product from overflowing int.
    a.preco = VBA::Currency::fromRaw((int64_t(i) * 1237 % 100000 + 50) * 100);
    a.activo = i % 3 != 0;
    return a;
}

void createDatabase(const QString& path, int n) {
    QFile::remove(path);
    ADODB::ConnectionPtr c =
        ADOX::Catalog::create()->Create(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1").arg(path));
    c->Execute(QStringLiteral("CREATE TABLE Artigos (Codigo TEXT(10) PRIMARY KEY, Nome TEXT(40), Data DATETIME, Qtd LONG, "
                              "Preco CURRENCY, Activo YESNO)"));
    ADODB::CommandPtr cmd = ADODB::Command::create();
    cmd->setActiveConnection(c);
    cmd->setCommandText(QStringLiteral("INSERT INTO Artigos (Codigo, Nome, Data, Qtd, Preco, Activo) VALUES (?, ?, ?, ?, ?, ?)"));
    const std::pair<const char*, ADODB::DataTypeEnum> params[] = {
        {"Codigo", ADODB::adVarWChar}, {"Nome", ADODB::adVarWChar}, {"Data", ADODB::adDate},
        {"Qtd", ADODB::adInteger}, {"Preco", ADODB::adCurrency}, {"Activo", ADODB::adBoolean},
    };
    // The placeholders are filled by position, so this order, the column list and the value array
    // must agree.
    for (const auto& [name, type] : params)
        cmd->Parameters()->Append(ADODB::Command::CreateParameter(QString::fromUtf8(name), type, ADODB::adParamInput, 40));
    c->BeginTrans();
    for (int i = 0; i < n; ++i) {
        const Article a = article(i);
        cmd->Execute(nullptr, VBA::VariantArray{a.codigo, a.nome, VBA::Date::fromQDate(a.data), a.qtd, a.preco, a.activo});
    }
    c->CommitTrans();
    c->Close();
}

CRAXDRT::ReportPtr openReport(const QString& database) {
    const QString file = QDir(TestSupport::sourceDir()).filePath(QStringLiteral("platform/report/tests/data/artigos.rpt"));
    CRAXDRT::ReportPtr r = CRAXDRT::Application().OpenReport(file);
    r->Database()->Tables()->Item(1)->setLocation(database);
    return r;
}

} // namespace ReportTestData
