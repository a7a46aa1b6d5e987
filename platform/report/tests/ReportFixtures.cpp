/*
 * Builds the fixed sales data the report tests run on, and the texts they expect in the output.
 * The same list of sales can become a RowSet in memory or a table Vendas in a database file, with
 * the columns in the same order, so results from both can be compared. The number helpers write
 * amounts on their own, without the formatting code under test.
 */
#include "ReportFixtures.h"
#include "Adox.h"
#include "AdoSources.h"
#include <QFile>
#include <QProcess>

namespace ReportFixtures {

std::vector<Sale> sales(int n) {
    static const QStringList regions = {"Norte", "Centro", "Sul"};
    static const QStringList sellers = {"Ana Silva", "Bruno Costa", "Carla Dias", "Duarte Reis", "Eva Matos"};
    std::vector<Sale> list;
    for (int i = 0; i < n; ++i) {
        Sale s;
        s.id = i + 1;
        s.regiao = regions[i % 3];
        // The seller changes every three sales while the region changes with each, so 15 sales
        // cover every pair of region and seller.
        s.vendedor = sellers[(i / 3) % 5];
        // 7 and 365 share no factor, so the first 365 sales fall on different days, all within
        // 2024.
        s.data = QDate(2024, 1, 1).addDays((i * 7) % 365);
        s.qtd = 1 + i % 9;
        // Widened to 64 bits before multiplying, so a large i can't overflow. Sale 1 gives (1237 +
        // 50) * 100 = 128700, which is 12.87.
        s.valor = VBA::Currency::fromRaw((int64_t(i) * 1237 % 100000 + 50) * 100);
        list.push_back(s);
    }
    return list;
}

ReportEngine::RowSet salesRows(const std::vector<Sale>& list) {
    ReportEngine::RowSet rs;
    rs.columns = {"Id", "Regiao", "Vendedor", "Data", "Qtd", "Valor"};
    for (const Sale& s : list)
        rs.rows.push_back({s.id, s.regiao, s.vendedor, VBA::Date::fromQDate(s.data), s.qtd, s.valor});
    return rs;
}

ADODB::ConnectionPtr createAccessDatabase(const QString& path) {
    // An old file would bring its tables along, and CREATE TABLE would then fail.
    QFile::remove(path);
    return ADOX::Catalog::create()->Create(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1").arg(path));
}

void insertRows(const ADODB::ConnectionPtr& c, const QString& sql, const std::vector<VBA::VariantArray>& rows) {
    c->BeginTrans();
    for (const auto& row : rows) {
        ADODB::CommandPtr cmd = ADODB::Command::create();
        cmd->setActiveConnection(c);
        cmd->setCommandText(sql);
        // Markers are filled by position, so each row follows the column order of the INSERT.
        for (const auto& v : row) cmd->Parameters()->Append(ReportEngine::adoParameter(v));
        cmd->Execute();
    }
    c->CommitTrans();
}

void createSalesDatabase(const QString& path, const std::vector<Sale>& list) {
    ADODB::ConnectionPtr c = createAccessDatabase(path);
    c->Execute(QStringLiteral("CREATE TABLE Vendas (Id LONG PRIMARY KEY, Regiao TEXT(30), Vendedor TEXT(40), Data DATETIME, "
                              "Qtd LONG, Valor CURRENCY)"));
    std::vector<VBA::VariantArray> rows;
    for (const Sale& s : list)
        rows.push_back({s.id, s.regiao, s.vendedor, VBA::Date::fromQDate(s.data), s.qtd, s.valor});
    insertRows(c, QStringLiteral("INSERT INTO Vendas (Id, Regiao, Vendedor, Data, Qtd, Valor) VALUES (?, ?, ?, ?, ?, ?)"), rows);
    c->Close();
}

QString pdfText(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString grouped(long long n) {
    QString digits = QString::number(n < 0 ? -n : n);
    // Works from the right so that earlier inserts don't shift later places: 1234567 becomes
    // 1234.567, then 1.234.567.
    for (int i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, '.');
    return n < 0 ? "-" + digits : digits;
}

QString money(VBA::Currency c) {
    // Rounds four decimals to cents, halves away from zero. The sign is then taken from the cents,
    // so raw -10 gives "0,00" without a minus.
    const int64_t cents = (c.raw() + (c.raw() >= 0 ? 50 : -50)) / 100;
    const int64_t a = cents < 0 ? -cents : cents;
    return (cents < 0 ? "-" : "") + grouped(a / 100) + "," + QString::number(a % 100).rightJustified(2, '0');
}

} // namespace ReportFixtures
