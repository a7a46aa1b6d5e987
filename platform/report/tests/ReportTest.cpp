// Computing reports: pages, groups, totals, subreports, parameters, logon and PDF export.
#include "AdoSources.h"
#include "CRAXDRT.h"
#include "Compiled.h"
#include "FieldDefFile.h"
#include "Locale.h"
#include "P2smon.h"
#include "PeakMemory.h"
#include "ReportErrors.h"
#include "ReportFixtures.h"
#include "TestSupport.h"
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <map>

using namespace ReportEngine;
using namespace ReportFixtures;

namespace {

QString data(const QString& name) { return QDir(TestSupport::dataDir()).filePath(name); }

// Expected figures worked out straight from the sales list, apart from the engine, so a test can
// compare the two. The map keeps regions in QString order, which gives the tests Centro, Norte,
// Sul, the order in which the groups are expected to print. In each pair, first is the quantity
// and second the value.
struct Totals {
    std::map<QString, std::pair<long long, VBA::Currency>> byRegion;
    long long qtd = 0;
    VBA::Currency valor;
};

// One pass fills both levels. The map index creates a region at its first sale with a zero
// quantity, so each region present has at least one sale behind it, and an empty list gives an
// empty map.
Totals totalsOf(const std::vector<Sale>& list) {
    Totals t;
    for (const Sale& s : list) {
        auto& r = t.byRegion[s.regiao];
        r.first += s.qtd;
        r.second += s.valor;
        t.qtd += s.qtd;
        t.valor += s.valor;
    }
    return t;
}

// Works on its own copy, since replace edits in place. Just the blank character is merged; line
// ends and form feeds stay, so a needle can't match across two lines.
QString oneSpace(QString s) {
    static const QRegularExpression blanks(QStringLiteral(" +"));
    return s.replace(blanks, QStringLiteral(" "));
}

// Positions of `needles` in `text`, each searched after the previous one; -1 when missing.
// Runs of blanks count as one (pdftotext spaces texts by their positions).
int inOrder(const QString& textIn, const QStringList& needles) {
    // Text and needles go through the same merging, otherwise a needle with two blanks could not
    // match. Example: "a  b c" with {"a b", "c"} becomes "a b c"; the first match ends at 3, the
    // second at 5, and 5 is returned.
    const QString text = oneSpace(textIn);
    int at = 0;
    for (const QString& needle : needles) {
        const QString n = oneSpace(needle);
        const int i = text.indexOf(n, at);
        if (i < 0) return -1;
        // The search goes on after the match, so a needle listed twice must stand twice in the
        // text. The formula test relies on this for its two "120,5000".
        at = i + n.size();
    }
    // The end of the last match, so a result above 0 means that every needle was found. An empty
    // needle list gives 0 and fails the callers' "greater than 0" check.
    return at;
}

// GoogleTest builds a new fixture for each test, so locale and folder start afresh and file names
// can be used again from test to test.
class ReportTest : public ::testing::Test {
protected:
    // Held for the whole test because the expected texts are Portuguese in form: decimal comma,
    // point for thousands, day-month-year dates.
    VBA::ScopedLocale pt{VBA::LocaleProfile::portuguese()};
    // Deleted with its content when the fixture goes, so tests leave their databases and PDF files
    // here without removing them.
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }

    // Exports to a PDF file in the temporary folder and gives its text.
    QString exportPdf(const CRAXDRT::ReportPtr& r, const QString& name) {
        // The options belong to the report and stay set after the export, so a second call on the
        // same report just changes the name. An error from Export passes through to the test;
        // tests that expect a failure call Export themselves.
        r->ExportOptions()->FormatType = CRAXDRT::crEFTPortableDocFormat;
        r->ExportOptions()->DestinationType = CRAXDRT::crEDTDiskFile;
        r->ExportOptions()->DiskFileName = path(name);
        r->Export(false);
        return pdfText(path(name));
    }
};

} // namespace

// ---- the engine on rows given as they are --------------------------------------------------------

TEST_F(ReportTest, ListingBreaksPagesRepeatsHeadersAndTotalsGroups) {
    // Enough rows for a first, a middle and a last page, which the check for at least three pages
    // below makes certain.
    const auto list = sales(150);
    const Totals totals = totalsOf(list);
    auto cr = loadReport(data("vendas.rpt"));
    RunInput in;
    in.tables.push_back(std::make_shared<StaticTableSource>(salesRows(list)));
    // The run takes page set-up, summary and print date from its input, so the template's own
    // values are copied over by hand.
    in.page = cr->def->page;
    in.summary = cr->def->summary;
    // A fixed date makes the "Impresso em" text at the foot predictable.
    in.printDate = VBA::DateSerial(2025, 6, 30);
    auto pages = runReport(*cr, in);

    const int n = pages->pageCount();
    // Stops the test here, because the checks below index into the pages and their texts.
    ASSERT_GE(n, 3);
    QString all;
    for (int p = 0; p < n; ++p) {
        const QStringList texts = pages->pageTexts(p);
        SCOPED_TRACE(p);
        // Page header on every page, report header on the first only, page N of M at the foot.
        EXPECT_EQ(texts.contains("Vendas por região"), p == 0);
        // The page header is looked up instead of taken as the first text, since on page 1 the
        // report title may come before it.
        const int ph = texts.indexOf("Listagem de Vendas");
        ASSERT_GE(ph, 0);
        EXPECT_EQ(texts.mid(ph, 5), QStringList({"Listagem de Vendas", "Data", "Vendedor", "Qtd", "Valor"}));
        // p counts from 0 and the printed number from 1: with 4 pages, p = 0 gives "Página 1 de
        // 4". The total stands on the first page too, so the texts can't be final until the page
        // count is known.
        EXPECT_EQ(texts.last(), QStringLiteral("Página %1 de %2").arg(p + 1).arg(n));
        EXPECT_EQ(texts[texts.size() - 2], QStringLiteral("Impresso em 30-06-2025"));
        // A page that starts inside a group repeats its header under the page header.
        if (p > 0) {
            // The page header has five texts, ph to ph + 4, so ph + 5 is the first one below it.
            EXPECT_TRUE(texts[ph + 5].startsWith("Região: ")) << texts[ph + 5].toStdString();
        }
        // Line ends between texts and pages keep a needle from matching across two neighbouring
        // texts.
        all += texts.join('\n') + '\n';
    }
    QStringList order;
    // Each region adds its header, its first and last rows and its total. A seller is followed by
    // the first three letters of the region in capitals, "(NOR)" for Norte. A region with one row
    // would ask for that row twice, so the data needs at least two in each.
    for (const auto& [region, t] : totals.byRegion) {
        order << "Região: " + region;
        std::vector<Sale> rows;
        for (const Sale& s : list)
            if (s.regiao == region) rows.push_back(s);
        // Stable, so sales of the same date keep the order of the list; the engine is expected to
        // break ties in the same way.
        std::stable_sort(rows.begin(), rows.end(), [](const Sale& a, const Sale& b) { return a.data < b.data; });
        // First and last rows of the group, in date order.
        for (const Sale* s : {&rows.front(), &rows.back()})
            order << s->data.toString("dd-MM-yyyy") << s->vendedor + " (" + region.left(3).toUpper() + ")" << QString::number(s->qtd)
                  << money(s->valor);
        order << "Total " + region << grouped(t.first) << money(t.second);
    }
    order << "Total geral" << grouped(totals.qtd) << money(totals.valor) << "Registos: 150";
    EXPECT_GT(inOrder(all, order), 0) << all.toStdString();

    // Each comparison adds 0 or 1. 150 details show that no row is lost or repeated at a page
    // break, and 3 footers that a header repeated on a new page doesn't count as a new group.
    int details = 0, footers = 0;
    for (const BandRecord& b : pages->bands()) {
        details += b.area == AreaKind::Details;
        footers += b.area == AreaKind::GroupFooter;
    }
    EXPECT_EQ(details, 150);
    EXPECT_EQ(footers, 3);
}

// A recordset's rows are read where the recordset keeps them: sorted (texts ignoring case first),
// grouped (texts exactly) and printed as the same values given as they are, its filter applied.
TEST_F(ReportTest, RecordsetRowsPrintAsTheSameRowsGivenAsValues) {
    // The sales get seven spellings of region in turn. With 60 rows the first four spellings get 9
    // rows each and the other three 8.
    auto list = sales(60);
    const QString longName = QString(5000, QChar(u'n'));   // kept apart from the recordset's short texts
    const QStringList regions = {"norte", "Norte", "NORTE", "Sul", "sul", longName, longName.toUpper()};
    for (size_t i = 0; i < list.size(); ++i) list[i].regiao = regions[int(i % size_t(regions.size()))];
    ADODB::RecordsetPtr rs = ADODB::Recordset::create();
    auto fields = rs->Fields();
    fields->Append("Id", ADODB::adInteger);
    // Wide enough for the 5,000 letters of the long name.
    fields->Append("Regiao", ADODB::adVarWChar, 6000);
    fields->Append("Vendedor", ADODB::adVarWChar, 40);
    fields->Append("Data", ADODB::adDate);
    fields->Append("Qtd", ADODB::adInteger);
    fields->Append("Valor", ADODB::adCurrency);
    rs->Open();
    // The recordset is filled from the very values that the static source gives, so a difference
    // in print can only come from how rows are read.
    RowSet rows = salesRows(list);
    for (size_t i = 0; i < list.size(); ++i) {
        rs->AddNew();
        for (int c = 0; c < 6; ++c) rs->setValue(rows.columns[c], rows.rows[i][size_t(c)]);
        rs->Update();
    }
    // Leaves the cursor on the first record, where the check at the end of each case expects to
    // find it.
    rs->MoveFirst();
    // The same condition twice: as a filter for the recordset and as a number for the plain list.
    // For "Qtd > 4" a sale of 4 is left out and one of 5 kept on both sides.
    const struct { const char* filter; int qtdAbove; } cases[] = {{"", 0}, {"Qtd > 4", 4}};
    auto cr = loadReport(data("vendas.rpt"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        rs->setFilter(QString::fromLatin1(c.filter));
        std::vector<Sale> kept;
        for (const Sale& s : list)
            if (s.qtd > c.qtdAbove) kept.push_back(s);
        // Page texts of the two runs: index 0 for rows given as values, index 1 for the recordset.
        QList<QStringList> texts[2];
        for (int k = 0; k < 2; ++k) {
            // A new input for each run, with the same page, summary and print date, so that the
            // source of the rows is the one difference.
            RunInput in;
            if (k == 0) in.tables.push_back(std::make_shared<StaticTableSource>(salesRows(kept)));
            else in.tables.push_back(std::make_shared<RecordsetTableSource>(rs));
            in.page = cr->def->page;
            in.summary = cr->def->summary;
            in.printDate = VBA::DateSerial(2025, 6, 30);
            auto pages = runReport(*cr, in);
            for (int p = 0; p < pages->pageCount(); ++p) texts[k] << pages->pageTexts(p);
        }
        // Compared page by page, so the page breaks must agree as well as the values.
        EXPECT_EQ(texts[1], texts[0]);
        ASSERT_FALSE(texts[0].isEmpty());
        // One group a spelling: "norte", "Norte" and "NORTE" are three groups, one after the other.
        QString all;
        for (const QStringList& page : texts[0]) all += page.join(QChar(u'|'));
        for (const QString& r : {QStringLiteral("norte"), QStringLiteral("Norte"), QStringLiteral("NORTE")})
            EXPECT_TRUE(all.contains(QStringLiteral("Região: ") + r)) << r.toStdString();
        // The engine must read the rows without using the caller's cursor, which still stands on
        // the first row that the filter lets through.
        EXPECT_EQ(rs->AbsolutePosition(), 1) << "the cursor does not move";
    }
    rs->Close();
}

TEST_F(ReportTest, EmptyDataStillGivesOnePageWithZeroTotals) {
    auto cr = loadReport(data("vendas.rpt"));
    RunInput in;
    // The source is there but has no rows, which is not the same as no source at all; the next
    // test shows that a run without sources is an error.
    in.tables.push_back(std::make_shared<StaticTableSource>(salesRows({})));
    in.page = cr->def->page;
    auto pages = runReport(*cr, in);
    ASSERT_EQ(pages->pageCount(), 1);
    const QStringList texts = pages->pageTexts(0);
    // Totals over no rows must print as zeros in their own formats, "0" for the quantity and
    // "0,00" for the value, and not as blanks. The page count works too.
    EXPECT_GT(inOrder(texts.join('\n'), {"Total geral", "0", "0,00", "Registos: 0", "Página 1 de 1"}), 0) << texts.join('|').toStdString();
}

TEST_F(ReportTest, MissingFieldInDataAndMissingSourceAreClearErrors) {
    auto cr = loadReport(data("vendas.rpt"));
    RunInput in;
    RowSet rows = salesRows(sales(3));
    // Renames the column in place and leaves its values alone. The engine finds fields by name, so
    // "Valor" is missing although its data is still in the sixth column.
    rows.columns[5] = "Montante";
    in.tables.push_back(std::make_shared<StaticTableSource>(rows));
    try {
        // The failure line after this call is reached only when no error is raised.
        runReport(*cr, in);
        ADD_FAILURE() << "no error";
    } catch (const VBA::Error& e) {
        EXPECT_EQ(e.Number(), errData);
        EXPECT_TRUE(e.Description().contains("os dados da tabela 'Vendas' não têm o campo 'Valor'")) << e.what();
    }
    // An input without table sources gives the same error number as a missing field, so a caller
    // has one number to handle.
    EXPECT_VB_ERROR(runReport(*cr, RunInput{}), errData);
}

// ---- the object model over real data --------------------------------------------------------

TEST_F(ReportTest, SqliteListingExportsToPdf) {
    const auto list = sales(150);
    const Totals totals = totalsOf(list);
    createSalesDatabase(path("vendas.mdb"), list);
    CRAXDRT::Application app;
    CRAXDRT::ReportPtr r = app.OpenReport(data("vendas.rpt"));
    EXPECT_EQ(r->ReportTitle(), QStringLiteral("Vendas por região"));
    // Collections of the object model count from 1, as in VBA.
    CRAXDRT::DatabaseTable* t = r->Database()->Tables()->Item(1);
    EXPECT_EQ(t->Name(), QStringLiteral("Vendas"));
    t->setLocation(path("vendas.mdb"));
    t->ConnectionProperties()->Item("Database Password")->setValue(QString());
    EXPECT_TRUE(t->TestConnectivity());

    const QString text = exportPdf(r, "vendas.pdf");
    // The page count comes from the object model and is compared with what the PDF file shows, so
    // both ways of running the report must agree.
    const int n = r->render()->pageCount();
    ASSERT_GE(n, 3);
    // The report title must come once before the footers, and the footers must run from 1 to n in
    // turn.
    QStringList order = {"Vendas por região"};
    for (int p = 1; p <= n; ++p) order << QStringLiteral("Página %1 de %2").arg(p).arg(n);
    EXPECT_GT(inOrder(text, order), 0) << text.toStdString();
    // A search of its own from the start of the text, because where footers fall among the groups
    // depends on the page breaks.
    QStringList totalsOrder;
    for (const auto& [region, tot] : totals.byRegion) {
        totalsOrder << "Região: " + region;
        totalsOrder << "Total " + region << grouped(tot.first) << money(tot.second);
    }
    totalsOrder << "Total geral" << grouped(totals.qtd) << money(totals.valor) << "Registos: 150";
    EXPECT_GT(inOrder(text, totalsOrder), 0) << text.toStdString();
    // pdftotext ends each page with a form feed, so their number is the number of pages.
    EXPECT_EQ(text.count("\f"), n);

    // An existing file is replaced by a complete new one.
    const QByteArray before = [&] { QFile f(path("vendas.pdf")); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    // Turning the paper makes the second file differ from the first, so equal bytes would mean
    // that the old file was left in place.
    r->setPaperOrientation(CRAXDRT::crLandscape);
    exportPdf(r, "vendas.pdf");
    QFile f(path("vendas.pdf"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray after = f.readAll();
    EXPECT_NE(before, after);
    EXPECT_TRUE(after.startsWith("%PDF"));
    // A PDF ends with this mark, perhaps followed by a line end, hence the trim. Start and end
    // marks together show that the file was written to its end.
    EXPECT_TRUE(after.trimmed().endsWith("%%EOF"));
    // A4 is 210 x 297 mm; 297 / 25.4 * 72 is 841.89 points and 210 gives 595.28. The pattern takes
    // 841 or 842 for the width, and the long side first means landscape.
    const QString info = TestSupport::runProgram("pdfinfo", {path("vendas.pdf")});
    EXPECT_TRUE(info.contains(QRegularExpression("Page size:\\s+84[12][.\\d]* x 595[.\\d]* pts \\(A4\\)"))) << info.toStdString();
}

// A summary of many rows read from a file (sorted and grouped, the details not printed): from
// 60,000 rows to 300,000 its peak grows by a few tens of bytes a row.
TEST_F(ReportTest, ManyRowsExportWithinAFewBytesARow) {
    QFile in(data("vendas.rpt"));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QByteArray json = in.readAll();
    // Must match the template's text to the blank. If the template is laid out anew, the assertion
    // below stops the test; without it the replacement would do nothing and the details would
    // print.
    const QByteArray details = "\"details\": [\n      {\"height\": 240, ";
    ASSERT_TRUE(json.contains(details));
    json.replace(details, details + "\"suppress\": true, ");
    QFile out(path("resumo.rpt"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(json);
    // Closed before the report opens it, so that the whole text is on disk.
    out.close();

    // Peak growth in kilobytes, by thousands of rows.
    std::map<int, long> grown;
    for (const int thousands : {60, 300}) {
        const QString db = path(QStringLiteral("muitas-%1.mdb").arg(thousands));
        {
            // The connection lives in an inner block, so it is closed and released before the peak
            // is measured.
            ADODB::ConnectionPtr c = createAccessDatabase(db);
            c->Execute("CREATE TABLE Seed (n LONG, Regiao TEXT(30), Vendedor TEXT(40), Data DATETIME, Valor CURRENCY)");
            const QStringList regions = {"Norte", "Centro", "Sul"};
            const QStringList sellers = {"Ana Silva", "Bruno Costa", "Carla Dias", "Duarte Reis", "Eva Matos"};
            // One transaction for the 600 inserts, instead of a commit after each.
            c->BeginTrans();
            for (int n = 0; n < 600; ++n)
                c->Execute(QStringLiteral("INSERT INTO Seed VALUES (%1, '%2', '%3', #2024-01-01# + %4, %5)")
                               .arg(n).arg(regions[n % 3], sellers[n % 5]).arg(n % 365).arg(n * 12.5));
            c->CommitTrans();
            c->Execute("CREATE TABLE Vendas (Id LONG PRIMARY KEY, Regiao TEXT(30), Vendedor TEXT(40), Data DATETIME, Qtd LONG, Valor CURRENCY)");
            // The join of Seed with itself makes the rows: 60 * 1000 / 600 = 100 rows of a times
            // 600 of b give 60,000, and 500 times 600 give 300,000. Ids stay unique because b.n is
            // below 1000. MOD binds before the plus, so Qtd runs from 1 to 9.
            c->Execute(QStringLiteral("INSERT INTO Vendas SELECT a.n * 1000 + b.n, a.Regiao, b.Vendedor, a.Data, 1 + b.n MOD 9, a.Valor "
                                      "FROM Seed a, Seed b WHERE a.n < %1").arg(thousands * 1000 / 600));
            c->Close();
        }
        CRAXDRT::ReportPtr r = CRAXDRT::Application().OpenReport(path("resumo.rpt"));
        r->Database()->Tables()->Item(1)->setLocation(db);
        // Restarted after the database is filled and the report opened, so that the export alone
        // counts.
        const long before = TestSupport::restartPeak();
        const QString text = exportPdf(r, "resumo.pdf");
        grown[thousands] = TestSupport::peakGrowth(before);
        EXPECT_GT(inOrder(text, {"Região: Centro", "Total Centro", "Região: Norte", "Região: Sul", "Total geral",
                                 QStringLiteral("Registos: %1.000").arg(thousands)}), 0) << text.toStdString();
    }
    // The difference of the two sizes cancels fixed costs and leaves the cost of 240,000 rows. The
    // limit of 64 bytes a row is 64 * 240,000 / 1024 = 15,000 KB. Where the peak can't be put down
    // to this program, just the texts are checked.
    if (TestSupport::kPeakIsOurs)
        EXPECT_LT((grown[300] - grown[60]) * 1024.0 / 240000, 64.0) << grown[60] << " KB, then " << grown[300] << " KB";
}

TEST_F(ReportTest, RecordsetFeedsTheFirstTableAndWritesItsFieldFile) {
    // The sixteen fields a tint formula prints, names with blanks and parentheses included.
    ADODB::RecordsetPtr rs = ADODB::Recordset::create();
    auto fields = rs->Fields();
    // The order of the fields counts: the file written from them is compared with the fixture
    // index by index.
    fields->Append("Contador", ADODB::adInteger);
    for (const char* name : {"Sistema", "Origem", "Cor", "Nuances", "Propor  o", "Binder"}) fields->Append(name, ADODB::adVarWChar, 50);
    fields->Append("Quantidade", ADODB::adCurrency);
    fields->Append("Unidade", ADODB::adVarWChar, 50);
    fields->Append("Codigo", ADODB::adVarWChar, 20);
    fields->Append("Descricao", ADODB::adVarWChar, 50);
    for (const char* name : {"QtdAcu(g)", "Qtd(g)", "Vol(ml)", "VolAcu(ml)", "Venda"}) fields->Append(name, ADODB::adDouble);
    rs->Open();
    const QStringList codes = {"AX1", "BK2", "RD3"};
    const double grams[] = {120.5, 30.25, 4.125};
    const double sale[] = {10.5, 3.2, 0.85};
    // Running total of the grams: 120.5, then 150.75, then 154.875, which the report prints with
    // four decimals.
    double acc = 0;
    for (int i = 0; i < 3; ++i) {
        acc += grams[i];
        rs->AddNew();
        rs->setValue("Contador", i);
        rs->setValue("Sistema", QStringLiteral("Sistema A"));
        rs->setValue("Origem", QStringLiteral("Fábrica"));
        rs->setValue("Cor", QStringLiteral("Azul"));
        rs->setValue("Nuances", QStringLiteral(" Sem Nuances "));
        rs->setValue("Propor  o", QStringLiteral("Propor  o 1-1"));
        rs->setValue("Binder", QStringLiteral("Aquoso"));
        rs->setValue("Quantidade", VBA::Currency::fromLong(5));
        rs->setValue("Unidade", QStringLiteral("Litros "));
        rs->setValue("Codigo", codes[i]);
        rs->setValue("Descricao", "Pigmento " + codes[i]);
        rs->setValue("QtdAcu(g)", acc);
        rs->setValue("Qtd(g)", grams[i]);
        rs->setValue("Vol(ml)", grams[i] / 1.2);
        rs->setValue("VolAcu(ml)", acc / 1.2);
        rs->setValue("Venda", sale[i]);
    }
    // One Update is enough after the loop: in ADO, AddNew saves the record still being added
    // before it starts another, so just the last one is pending here.
    rs->Update();
    rs->MoveFirst();

    // The field file of this recordset is the one the template names.
    EXPECT_EQ(p2smon::CreateFieldDefFile(rs, path("formulacao.ttx"), true), 1);
    const QList<FieldDef> written = readFieldDefFile(path("formulacao.ttx"));
    const QList<FieldDef> fixture = readFieldDefFile(data("formulacao.ttx"));
    // The sizes must agree first, as the loop uses one index for both lists.
    ASSERT_EQ(written.size(), fixture.size());
    for (int i = 0; i < written.size(); ++i) {
        EXPECT_EQ(written[i].name, fixture[i].name);
        EXPECT_EQ(written[i].type, fixture[i].type) << fixture[i].name.toStdString();
    }
    // The last argument says whether an existing file may be replaced. The call above wrote the
    // file, so the same path with false must fail.
    EXPECT_VB_ERROR(p2smon::CreateFieldDefFile(rs, path("formulacao.ttx"), false), VBA::errFileAlreadyExists);

    CRAXDRT::Application app;
    CRAXDRT::ReportPtr r = app.OpenReport(data("formulacao.rpt"));
    r->Database()->Tables()->Item(1)->SetDataSource(rs, 3);
    rs->MoveLast();   // the report reads every row, wherever the cursor stands
    const QString text = exportPdf(r, "formula.pdf");
    // The first row shows 120,5000 twice because quantity and running total are still equal there.
    // The sale total is 10.50 + 3.20 + 0.85 = 14.55.
    EXPECT_GT(inOrder(text, {"Formulação", "Sistema A / Fábrica / Azul / Sem Nuances", "Propor  o 1-1 - Aquoso", "Quantidade: 5,00 Litros",
                             "AX1", "Pigmento AX1", "120,5000", "120,5000", "10,50",
                             "BK2", "30,2500", "150,7500", "3,20",
                             "RD3", "4,1250", "154,8750", "0,85",
                             "Total", "14,55", "Página 1 de 1"}), 0)
        << text.toStdString();
    // The cursor was put on the last of three rows before the export and must still be there.
    EXPECT_EQ(rs->AbsolutePosition(), 3);
    EXPECT_VB_ERROR(r->Database()->Tables()->Item(1)->SetDataSource(rs, 2), VBA::errInvalidProcedureCall);
}

// Placeholders of the message texts inside names ("%1", "%0", "%2") are written and read back as
// they are, and a message that names such a file keeps its line and reason.
TEST_F(ReportTest, FieldFileNamesHoldingPlaceholdersReadBackAsWritten) {
    // With QString::arg, a name put into a text becomes part of it, and a "%1" inside the name
    // would be filled by the next arg call. These names would come out changed if a text were
    // built that way. Sizes are set for the String fields and 0 for the others.
    const QList<FieldDef> fields{{"a%1b", ColumnType::String, 12}, {"%0", ColumnType::Long, 0},
                                 {"%2%1", ColumnType::String, 7}, {"c%3", ColumnType::Number, 0}};
    const QDir folder(path("pasta %1"));
    ASSERT_TRUE(folder.mkpath("."));
    const QString file = folder.filePath("campos %1.ttx");
    writeFieldDefFile(file, fields, true);
    const QList<FieldDef> back = readFieldDefFile(file);
    ASSERT_EQ(back.size(), fields.size());
    for (int i = 0; i < back.size(); ++i) {
        EXPECT_EQ(back[i].name, fields[i].name);
        EXPECT_EQ(back[i].type, fields[i].type) << fields[i].name.toStdString();
        EXPECT_EQ(back[i].size, fields[i].size) << fields[i].name.toStdString();
    }
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("d\tnada\r\n");
    f.close();
    try {
        readFieldDefFile(file);
        ADD_FAILURE() << "an unknown type was read";
    } catch (const VBA::Error& e) {
        EXPECT_EQ(e.Number(), errFieldDefFile);
        EXPECT_TRUE(e.Description().startsWith(file + QStringLiteral(": linha 7: tipo desconhecido 'nada'"))) << e.what();
    }
}

TEST_F(ReportTest, SubreportsFollowTheirMainRowAndLogOnLikeTheMainReport) {
    ADODB::ConnectionPtr c = createAccessDatabase(path("encomendas.mdb"));
    c->Execute("CREATE TABLE Clientes (Id LONG PRIMARY KEY, Nome TEXT(40))");
    c->Execute("CREATE TABLE Encomendas (Id LONG PRIMARY KEY, ClienteId LONG, Artigo TEXT(40), Valor CURRENCY)");
    // Names are chosen so that their order, 2, 3, 1, differs from the order of the ids; the report
    // is expected to print customers by name. Customer 3 gets no orders.
    insertRows(c, "INSERT INTO Clientes VALUES (?, ?)", {{1, "Zulmira Lopes"}, {2, "Alberto Neves"}, {3, "Maria Pinto"}});
    // Orders of customers 1 and 2 alternate, so a subreport that ignored its main row would show
    // the wrong ones. The totals are 12.50 + 3.00 = 15.50 for customer 1 and 7.25 + 20.00 = 27.25
    // for customer 2.
    insertRows(c, "INSERT INTO Encomendas VALUES (?, ?, ?, ?)",
               {{10, 1, "Tinta branca", VBA::Currency::fromDouble(12.5)}, {11, 2, "Verniz", VBA::Currency::fromDouble(7.25)},
                {12, 1, "Diluente", VBA::Currency::fromDouble(3)}, {13, 2, "Primário", VBA::Currency::fromDouble(20)}});
    c->Close();

    // The Application is a temporary, gone at the end of this statement, so an open report must
    // not depend on it.
    CRAXDRT::ReportPtr r = CRAXDRT::Application().OpenReport(data("encomendas.rpt"));
    // Logon as the runners do it: the main tables, then every subreport object's tables.
    int subreports = 0;
    // Shared by the main report and its subreports, whose tables are reached through a Database
    // object of the same type.
    auto logOn = [&](CRAXDRT::Database* db) {
        for (int i = 1; i <= db->Tables()->Count(); ++i) db->Tables()->Item(i)->setLocation(path("encomendas.mdb"));
    };
    logOn(r->Database());
    for (int a = 1; a <= r->Areas()->Count(); ++a) {
        CRAXDRT::Area* area = r->Areas()->Item(a);
        for (int s = 1; s <= area->Sections()->Count(); ++s) {
            CRAXDRT::Section* section = area->Sections()->Item(s);
            for (int o = 1; o <= section->ReportObjects()->Count(); ++o) {
                CRAXDRT::ReportObject* obj = section->ReportObjects()->Item(o);
                // Other kinds of object must be skipped, since asking them for a subreport raises
                // an error, as checked below.
                if (obj->Kind() != CRAXDRT::crSubreportObject) continue;
                ++subreports;
                EXPECT_EQ(obj->SubreportName(), QStringLiteral("Encomendas"));
                CRAXDRT::ReportPtr sub = obj->OpenSubreport();
                // Both ways must give the same object, not a copy, or the location set on one
                // would not reach the one that is printed. The name is found whatever its case.
                EXPECT_EQ(sub, r->OpenSubreport("encomendas"));
                EXPECT_EQ(sub->Database()->Tables()->Item(1)->Name(), QStringLiteral("Encomendas"));
                logOn(sub->Database());
            }
        }
    }
    EXPECT_EQ(subreports, 1);
    EXPECT_VB_ERROR(r->OpenSubreport("Nada"), VBA::errSubscriptOutOfRange);
    EXPECT_EQ(r->Areas()->Item(1)->Sections()->Count(), 0);   // no report header here
    // 438 is the VBA error for an object that doesn't support the property or method.
    EXPECT_VB_ERROR(r->Areas()->Item(2)->Sections()->Item(1)->ReportObjects()->Item(1)->OpenSubreport(), 438);

    const QString text = exportPdf(r, "encomendas.pdf");
    // Customer 3 still gets the subreport's heading and a total of 0,00, so an empty subreport
    // prints and isn't left out.
    EXPECT_GT(inOrder(text, {"Cliente 2: Alberto Neves", "11", "Verniz", "7,25", "13", "Primário", "20,00", "Total do cliente", "27,25",
                             "Cliente 3: Maria Pinto", "Encomenda", "Total do cliente", "0,00",
                             "Cliente 1: Zulmira Lopes", "10", "Tinta branca", "12,50", "12", "Diluente", "3,00", "Total do cliente", "15,50",
                             "Clientes: 3"}), 0)
        << text.toStdString();
    // Cuts out the part between customer 3 and customer 1, which relies on the order checked just
    // above, and looks for a row that belongs to customer 2.
    EXPECT_FALSE(text.mid(text.indexOf("Maria Pinto"), text.indexOf("Zulmira") - text.indexOf("Maria Pinto")).contains("Verniz"));
}

TEST_F(ReportTest, SubreportRunsAcrossPages) {
    ADODB::ConnectionPtr c = createAccessDatabase(path("muitas.mdb"));
    c->Execute("CREATE TABLE Clientes (Id LONG PRIMARY KEY, Nome TEXT(40))");
    c->Execute("CREATE TABLE Encomendas (Id LONG PRIMARY KEY, ClienteId LONG, Artigo TEXT(40), Valor CURRENCY)");
    // A single customer puts all 150 orders into one subreport, so the page break must fall inside
    // it.
    insertRows(c, "INSERT INTO Clientes VALUES (?, ?)", {{1, "Único"}});
    std::vector<VBA::VariantArray> rows;
    // A value of 1 each makes the total equal the number of rows, 150,00.
    for (int i = 1; i <= 150; ++i) rows.push_back({i, 1, QStringLiteral("Artigo %1").arg(i), VBA::Currency::fromLong(1)});
    insertRows(c, "INSERT INTO Encomendas VALUES (?, ?, ?, ?)", rows);
    c->Close();
    CRAXDRT::ReportPtr r = CRAXDRT::Application().OpenReport(data("encomendas.rpt"));
    r->Database()->Tables()->Item(1)->setLocation(path("muitas.mdb"));
    // The subreport's table has a location of its own, so it is set as well as the main one.
    r->OpenSubreport("Encomendas")->Database()->Tables()->Item(1)->setLocation(path("muitas.mdb"));
    auto pages = r->render();
    ASSERT_GE(pages->pageCount(), 2);
    QStringList order;
    for (int i = 1; i <= 150; ++i) order << QStringLiteral("Artigo %1").arg(i);
    order << "Total do cliente" << "150,00";
    QString all;
    for (int p = 0; p < pages->pageCount(); ++p) all += pages->pageTexts(p).join('\n') + '\n';
    EXPECT_GT(inOrder(all, order), 0);
    // Index 1 is the second page: it must open with the main report's header although it starts in
    // the middle of a subreport.
    EXPECT_TRUE(pages->pageTexts(1).first() == "Clientes e encomendas");   // page header again
}

TEST_F(ReportTest, ParametersOfEachTypeSelectRows) {
    ADODB::ConnectionPtr c = createAccessDatabase(path("artigos.mdb"));
    c->Execute("CREATE TABLE Artigos (Codigo TEXT(10) PRIMARY KEY, Nome TEXT(40), Preco CURRENCY, Peso DOUBLE, Activo YESNO, "
               "Criado DATETIME, Alterado DATETIME)");
    // A VBA date is a day number with the time as its fraction, so 12 hours add 0.5 and 18 hours
    // add 0.75.
    auto when = [](int y, int m, int d, int h = 0) { return VBA::Date{VBA::DateSerial(y, m, d).serial + h / 24.0}; };
    insertRows(c, "INSERT INTO Artigos VALUES (?, ?, ?, ?, ?, ?, ?)",
               {{"A1", "Tinta", VBA::Currency::fromDouble(12.5), 1.5, true, when(2023, 5, 1), when(2024, 1, 10, 12)},
                {"A2", "Verniz", VBA::Currency::fromDouble(8), 0.75, true, when(2023, 6, 1), when(2024, 2, 1, 9)},
                {"A3", "Primário", VBA::Currency::fromDouble(30), 5.0, true, when(2023, 7, 1), when(2024, 3, 1)},
                {"A4", "Diluente", VBA::Currency::fromDouble(4.5), 1.0, false, when(2023, 8, 1), when(2024, 1, 5)},
                {"A5", "Massa", VBA::Currency::fromDouble(15), 2.0, true, when(2022, 1, 1), when(2024, 1, 5)},
                {"A6", "Esmalte", VBA::Currency::fromDouble(18), 1.2, true, when(2023, 9, 1), when(2024, 1, 31, 18)}});
    c->Close();

    CRAXDRT::ReportPtr r = CRAXDRT::Application().OpenReport(data("parametros.rpt"));
    r->Database()->Tables()->Item(1)->setLocation(path("artigos.mdb"));
    CRAXDRT::ParameterFieldDefinitions* params = r->ParameterFields();
    ASSERT_EQ(params->Count(), 7);
    // The report's own order, with the members the runners read.
    QStringList prompts;
    // The prompts start with two digits, but the collection keeps the report's order and isn't
    // sorted by them: the first item is 03, the second 02.
    for (int i = 1; i <= params->Count(); ++i) prompts << params->Item(i)->Prompt();
    EXPECT_EQ(prompts, QStringList({"03Preço mínimo", "02Peso máximo", "05Só activos", "01Criado desde", "04Códigos", "06Alterado até",
                                    "07Excluir o nome"}));
    // Type numbers by position; a vector index is one less than the item number. The fifth and
    // seventh parameters share a type, though just the fifth is checked to take several values.
    const std::vector<int> types = {8, 7, 9, 10, 12, 16, 12};
    for (int i = 1; i <= 7; ++i) EXPECT_EQ(params->Item(i)->ValueType(), types[size_t(i - 1)]);
    EXPECT_EQ(params->Item(3)->NumberOfDefaultValues(), 2);
    EXPECT_EQ(VBA::CBool(params->Item(3)->GetNthDefaultValue(1)), true);
    EXPECT_TRUE(params->Item(5)->EnableMultipleValues());
    // The name comes back in the form used inside formulas, with braces and question mark, while
    // the error message below uses the bare name.
    EXPECT_EQ(params->Item(5)->Name(), QStringLiteral("{?Codigos}"));
    EXPECT_VB_ERROR(params->Item(3)->GetNthDefaultValue(3), VBA::errSubscriptOutOfRange);

    // No value and no default: a clear error, no prompting.
    try {
        // Parameter 1 has no current value either, but it has a default, so the error names
        // PesoMax.
        r->render();
        ADD_FAILURE() << "no error";
    } catch (const VBA::Error& e) {
        EXPECT_EQ(e.Number(), errParameterValue);
        EXPECT_TRUE(e.Description().contains("'PesoMax' (02Peso máximo) não tem valor")) << e.what();
    }

    params->Item(1)->AddCurrentValue(QStringLiteral("5,00"));                 // currency, read as the locale writes it
    params->Item(2)->AddCurrentValue(2.0);                                     // number
    params->Item(3)->AddCurrentValue(true);                                    // boolean
    params->Item(4)->AddCurrentValue(VBA::DateSerial(2023, 1, 1));            // date
    for (const char* code : {"A1", "A2", "A3", "A4", "A5"}) params->Item(5)->AddCurrentValue(QString(code));
    // The limit is 10:00 on the day A2 was changed at 09:00. A2 passes only if the time counts;
    // with the limit cut to midnight it would fall out of the second run.
    params->Item(6)->AddCurrentValue(when(2024, 2, 1, 10));                   // date and time
    params->Item(7)->AddCurrentValue(QStringLiteral("Verniz"));                // bound into the SQL command
    QString text = exportPdf(r, "artigos.pdf");
    // A1 (12,50) passes; A2 is excluded by the command; A3 too heavy; A4 inactive; A5 too old;
    // A6 not among the codes.
    EXPECT_GT(inOrder(text, {"A1", "Tinta", "12,50", "1,5", "Seleccionados: 1"}), 0) << text.toStdString();
    for (const char* absent : {"Verniz", "Primário", "Diluente", "Massa", "Esmalte"}) EXPECT_FALSE(text.contains(absent)) << absent;

    // New values: the cleared parameters take their first default.
    params->Item(2)->ClearCurrentValueAndRange();
    // Text is converted to the parameter's number type. At 10, the weight of A3, 5.0, is allowed,
    // so in this run its change date alone keeps it out.
    params->Item(2)->AddCurrentValue(QStringLiteral("10"));
    // AddCurrentValue adds to the list and doesn't replace, so a single-value parameter must be
    // cleared before it gets another value.
    params->Item(7)->ClearCurrentValueAndRange();
    // With a minimum price of 1.00, A1 at 12.50 and A2 at 8.00 both pass.
    params->Item(1)->ClearCurrentValueAndRange();   // default 1.00
    text = exportPdf(r, "artigos2.pdf");
    EXPECT_GT(inOrder(text, {"A1", "12,50", "A2", "Verniz", "8,00", "Seleccionados: 2"}), 0) << text.toStdString();
    EXPECT_FALSE(text.contains("A3"));   // changed after the date and time asked for

    // A value that doesn't fit the type, and two values for a single-value parameter.
    EXPECT_VB_ERROR(params->Item(2)->AddCurrentValue(QStringLiteral("muito")), VBA::errTypeMismatch);
    // Both values are accepted here, and the error comes when the report runs, unlike a value of
    // the wrong type, which is refused when added.
    params->Item(7)->AddCurrentValue(QStringLiteral("a"));
    params->Item(7)->AddCurrentValue(QStringLiteral("b"));
    EXPECT_VB_ERROR(r->render(), errParameterValue);
}

TEST_F(ReportTest, EachOpenReportIsIndependentAndPageSetUpReadsBack) {
    CRAXDRT::Application app;
    CRAXDRT::ReportPtr a = app.OpenReport(data("parametros.rpt"));
    CRAXDRT::ReportPtr b = app.OpenReport(data("parametros.rpt"));
    ASSERT_NE(a, b);
    // Set on one report and counted on both, to show that two reports from the same template share
    // no parameter values.
    a->ParameterFields()->Item(2)->AddCurrentValue(3.0);
    EXPECT_EQ(a->ParameterFields()->Item(2)->NumberOfCurrentValues(), 1);
    EXPECT_EQ(b->ParameterFields()->Item(2)->NumberOfCurrentValues(), 0);
    a->Database()->Tables()->Item(1)->setLocation("/tmp/x.mdb");
    // The template's location comes back as an absolute path in the template's folder, untouched
    // by the change made to the other report.
    EXPECT_EQ(b->Database()->Tables()->Item(1)->Location(), QDir(TestSupport::dataDir()).absoluteFilePath("artigos.mdb"));

    // The numbers are the Windows codes for paper: 9 is A4 and 8 is A3. For orientation, 1 is
    // portrait and 2 landscape.
    EXPECT_EQ(a->PaperSize(), 9);
    EXPECT_EQ(a->PaperOrientation(), 1);
    a->setPaperSize(CRAXDRT::crPaperA3);
    a->setPaperOrientation(CRAXDRT::crLandscape);
    // Four different margins, so that a setter writing to the wrong side shows up.
    a->setTopMargin(1000);
    a->setBottomMargin(1100);
    a->setLeftMargin(1200);
    a->setRightMargin(1300);
    a->setPaperSource(7);
    a->SelectPrinter("CUPS", "Escritório", "ipp://127.0.0.1");
    EXPECT_EQ(a->PaperSize(), 8);
    EXPECT_EQ(a->PaperOrientation(), 2);
    EXPECT_EQ(a->TopMargin(), 1000);
    EXPECT_EQ(a->BottomMargin(), 1100);
    EXPECT_EQ(a->LeftMargin(), 1200);
    EXPECT_EQ(a->RightMargin(), 1300);
    EXPECT_EQ(a->PaperSource(), 7);
    EXPECT_EQ(a->DriverName(), QStringLiteral("CUPS"));
    EXPECT_EQ(a->PrinterName(), QStringLiteral("Escritório"));
    EXPECT_EQ(a->PortName(), QStringLiteral("ipp://127.0.0.1"));
    EXPECT_EQ(b->PaperSize(), 9);
    EXPECT_VB_ERROR(a->setPaperSize(4), VBA::errInvalidProcedureCall);
    EXPECT_VB_ERROR(a->setPaperOrientation(3), VBA::errInvalidProcedureCall);
    EXPECT_VB_ERROR(a->setLeftMargin(-1), VBA::errInvalidProcedureCall);
    // The refused size must leave the last accepted one, A3, in place.
    EXPECT_EQ(a->PaperSize(), 8);

    // Late binding reaches the same members by name.
    EXPECT_EQ(a->property("PaperSize").toInt(), 8);
    // setProperty returns true only for a declared property; for an unknown name Qt adds a dynamic
    // one and returns false. The true result therefore shows that the name is known to the
    // meta-object.
    EXPECT_TRUE(a->setProperty("ReportTitle", QStringLiteral("Outro")));
    EXPECT_EQ(a->ReportTitle(), QStringLiteral("Outro"));
    // The return type given to invokeMethod must match the declared one by name. The pointer must
    // be the same object that the direct call gives.
    CRAXDRT::Database* db = nullptr;
    EXPECT_TRUE(QMetaObject::invokeMethod(a.get(), "database", Q_RETURN_ARG(CRAXDRT::Database*, db)));
    EXPECT_EQ(db, a->Database());
}

TEST_F(ReportTest, LogonBuildsConnectionsWithoutStoringPasswords) {
    CRAXDRT::ReportPtr r = CRAXDRT::Application().OpenReport(data("vendas.rpt"));
    CRAXDRT::DatabaseTable* t = r->Database()->Tables()->Item(1);
    auto props = t->ConnectionProperties();
    EXPECT_EQ(props->Count(), 6);
    // Property names are found whatever their case: "provider" here, "Provider" further down.
    EXPECT_EQ(VBA::CStr(props->Item("provider")->Value()), QStringLiteral("Microsoft.Jet.OLEDB.4.0"));
    EXPECT_VB_ERROR(props->Item("Nada"), VBA::errSubscriptOutOfRange);

    // Access: the file and the database password.
    t->setLocation("C:\\Dados\\vendas;1.mdb");
    props->Item("Database Password")->setValue(QStringLiteral("se;gredo"));
    // The text is parsed back and not compared as a whole, so the test doesn't depend on the
    // quoting used. The semicolons inside path and password must not split the values, and
    // backslashes come back as slashes.
    auto parts = ADODB::ConnectionStringParts::parse(t->connectionString());
    EXPECT_EQ(parts.value("Data Source"), QStringLiteral("C:/Dados/vendas;1.mdb"));
    EXPECT_EQ(parts.value("Jet OLEDB:Database Password"), QStringLiteral("se;gredo"));
    // A file that isn't there gives false and not an error.
    EXPECT_FALSE(t->TestConnectivity());

    // ODBC: the connection text, with the password added when given.
    t->setConnectBufferString("DSN=Vendas;UID=joao");
    // Setting the connection text drops the file path, so the table doesn't point to two sources
    // at once.
    EXPECT_EQ(t->Location(), QString());
    // A closing brace ends a braced value in ODBC text and has to be doubled inside it, so this
    // password shows whether the value is escaped.
    props->Item("Password")->setValue(QStringLiteral("x}y"));
    parts = ADODB::ConnectionStringParts::parse(t->connectionString());
    EXPECT_EQ(parts.value("DSN"), QStringLiteral("Vendas"));
    EXPECT_EQ(parts.value("UID"), QStringLiteral("joao"));
    EXPECT_EQ(parts.value("PWD"), QStringLiteral("x}y"));

    // SQL Server through the properties, in the runners' order.
    for (auto [k, v] : std::vector<std::pair<const char*, const char*>>{
             {"Provider", "SQLOLEDB"}, {"Data Source", "127.0.0.1,1"}, {"User ID", "sa"}, {"Password", "pw"}, {"Initial Catalog", "Empresa"}})
        props->Item(k)->setValue(QString(v));
    // Setting the properties takes the table from the ODBC text to a connection built from
    // provider, server and database.
    parts = ADODB::ConnectionStringParts::parse(t->connectionString());
    EXPECT_EQ(parts.value("Provider"), QStringLiteral("SQLOLEDB"));
    EXPECT_EQ(parts.value("Data Source"), QStringLiteral("127.0.0.1,1"));
    EXPECT_EQ(parts.value("Initial Catalog"), QStringLiteral("Empresa"));
    EXPECT_EQ(parts.value("User ID"), QStringLiteral("sa"));
    EXPECT_EQ(parts.value("Password"), QStringLiteral("pw"));

    // The arguments replace the server and database set through the properties: the first goes to
    // Data Source, the second to Initial Catalog.
    t->SetLogOnInfo("srv", "Outra", "ana", "pw2");
    parts = ADODB::ConnectionStringParts::parse(t->connectionString());
    EXPECT_EQ(parts.value("Data Source"), QStringLiteral("srv"));
    EXPECT_EQ(parts.value("Initial Catalog"), QStringLiteral("Outra"));
}

TEST_F(ReportTest, ExportRefusesBadRequestsAndKeepsTheOldFile) {
    // Few enough rows to fit on one page, which the page range checks at the end depend on.
    createSalesDatabase(path("vendas.mdb"), sales(10));
    CRAXDRT::ReportPtr r = CRAXDRT::Application().OpenReport(data("vendas.rpt"));
    r->Database()->Tables()->Item(1)->setLocation(path("vendas.mdb"));
    // The same options object is used for every export below, so each setting stays until it is
    // changed.
    CRAXDRT::ExportOptions* eo = r->ExportOptions();
    EXPECT_EQ(eo->FormatType, 31);   // the template's export defaults
    // A name of blanks alone counts as no name, and the message must say which option is at fault.
    eo->DiskFileName = "  ";
    try {
        r->Export(false);
        ADD_FAILURE() << "no error";
    } catch (const VBA::Error& e) {
        EXPECT_EQ(e.Number(), errExport);
        EXPECT_TRUE(e.Description().contains("DiskFileName")) << e.what();
    }
    // The folder doesn't exist: the export must fail and not create the file.
    eo->DiskFileName = path("nao/existe/x.pdf");
    EXPECT_VB_ERROR(r->Export(false), errExport);
    EXPECT_FALSE(QFile::exists(path("nao/existe/x.pdf")));

    // A run that fails leaves an existing file as it was.
    QFile old(path("velho.pdf"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("conteúdo antigo");
    old.close();
    eo->DiskFileName = path("velho.pdf");
    // The target is a valid file and the data source is not, so the run fails while an older file
    // stands at the target.
    r->Database()->Tables()->Item(1)->setLocation(path("nao-existe.mdb"));
    EXPECT_ANY_THROW(r->Export(false));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("conteúdo antigo"));
    old.close();
    // The filter matches part of a name, so a partly written file with "velho" in its name would
    // make the count 2.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).filter("velho").size(), 1);   // no temporary file left

    r->Database()->Tables()->Item(1)->setLocation(path("vendas.mdb"));
    eo->FormatType = 14;
    EXPECT_VB_ERROR(r->Export(false), errExport);
    eo->FormatType = 31;
    // The report has one page, so a range from 2 to 5 selects nothing and is refused.
    eo->PDFExportAllPages = false;
    eo->PDFFirstPageNumber = 2;
    eo->PDFLastPageNumber = 5;
    EXPECT_VB_ERROR(r->Export(false), errExport);
    // Pages 1 to 1 are a valid range, and this export replaces the old file that the failed runs
    // left alone.
    eo->PDFFirstPageNumber = eo->PDFLastPageNumber = 1;
    r->Export(false);
    EXPECT_TRUE(pdfText(path("velho.pdf")).contains("Página 1 de 1"));
}

TEST_F(ReportTest, JoinsGrowingSectionsPageBreaksAndPictures) {
    // Saved in the folder where the template is written below, because the template names the
    // picture by a relative path.
    QImage red(40, 20, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(path("red.png")));
    // Receives a PNG image in memory, to be used as the binary field of the first order; the red
    // picture comes from a file, so both kinds of source are covered.
    QByteArray blue;
    {
        QImage img(10, 10, QImage::Format_RGB32);
        img.fill(Qt::blue);
        QBuffer buf(&blue);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "PNG");
    }
    // The note field ends at 300 + 240 = 540 and "Fim" starts at 560, so a note that grows must
    // push "Fim" down. The second details section prints for order 2 alone and breaks the page
    // after it. The page header is suppressed on page 1.
    QByteArray json = R"json({"version": 1,
      "tables": [
        {"name": "Encomendas", "fields": [{"name": "Id", "type": "Long"}, {"name": "ClienteId", "type": "Long"},
                                          {"name": "Nota", "type": "Memo"}, {"name": "Foto", "type": "Binary"}]},
        {"name": "Clientes", "fields": [{"name": "Id", "type": "Long"}, {"name": "Nome", "type": "String"}]}],
      "links": [{"from": "Encomendas.ClienteId", "to": "Clientes.Id", "join": "leftOuter"}],
      "sort": [{"field": "{Encomendas.Id}"}],
      "sections": {
        "pageHeader": [{"height": 300, "suppressWhen": "PageNumber = 1",
                        "objects": [{"type": "text", "text": "Continuação", "left": 0, "top": 0, "width": 3000, "height": 300}]}],
        "details": [
          {"height": 600, "objects": [
            {"type": "field", "value": "ToText({Encomendas.Id}, 0) & \" \" & IIf(IsNull({Clientes.Nome}), \"(sem cliente)\", {Clientes.Nome})",
             "left": 0, "top": 0, "width": 4000, "height": 300},
            {"type": "field", "value": "{Encomendas.Nota}", "canGrow": true, "left": 0, "top": 300, "width": 1500, "height": 240},
            {"type": "text", "text": "Fim", "left": 0, "top": 560, "width": 1000, "height": 40},
            {"type": "picture", "value": "{Encomendas.Foto}", "left": 5000, "top": 0, "width": 300, "height": 300}]},
          {"height": 200, "suppressWhen": "{Encomendas.Id} <> 2", "newPageAfter": true,
           "objects": [{"type": "text", "text": "Quebra", "left": 0, "top": 0, "width": 1000, "height": 200}]}],
        "reportFooter": [{"height": 1000, "objects": [
            {"type": "picture", "file": "red.png", "left": 0, "top": 0, "width": 1000, "height": 1000},
            {"type": "box", "left": 2000, "top": 0, "width": 500, "height": 500, "fill": "#00FF00"}]}]}})json";
    QFile f(path("juntas.rpt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(json);
    f.close();
    auto cr = loadReport(path("juntas.rpt"));
    // Area 2 holds the two details sections; they share one base name and are told apart by a
    // letter at the end.
    ASSERT_EQ(cr->def->areas[2].sections.size(), 2);
    EXPECT_EQ(cr->def->areas[2].sections[1].name, QStringLiteral("DetailSection1b"));
    RowSet orders;
    // Order 2 points to customer 99, who isn't in the client rows, and so tests the outer join.
    // Orders 2 and 3 have no picture.
    orders.columns = {"Id", "ClienteId", "Nota", "Foto"};
    orders.rows = {{1, 10, QStringLiteral("curta"), blue},
                   {2, 99, QStringLiteral("uma nota bem mais comprida que precisa de várias linhas"), VBA::Variant::Null()},
                   {3, 10, VBA::Variant::Null(), VBA::Variant::Null()}};
    RowSet clients;
    // The columns stand in the other order than in the template, so they must be matched by name.
    clients.columns = {"Nome", "Id"};
    clients.rows = {{QStringLiteral("Ana"), 10}};
    RunInput in;
    // One source for each table, in the order in which the template lists the tables.
    in.tables = {std::make_shared<StaticTableSource>(orders), std::make_shared<StaticTableSource>(clients)};
    in.page = cr->def->page;
    auto pages = runReport(*cr, in);
    // Orders 1 and 2 stand on the first page, then comes the forced break, then order 3 and the
    // report footer.
    ASSERT_EQ(pages->pageCount(), 2);
    const QStringList p1 = pages->pageTexts(0), p2 = pages->pageTexts(1);
    EXPECT_EQ(p1.first(), QStringLiteral("1 Ana"));
    EXPECT_TRUE(p1.contains("2 (sem cliente)"));
    EXPECT_EQ(p1.last(), QStringLiteral("Quebra"));
    EXPECT_FALSE(p1.contains("Continuação"));
    // The page header condition is worked out for each page: left out on page 1, printed here.
    EXPECT_EQ(p2.mid(0, 2), QStringList({"Continuação", "3 Ana"}));

    // The long note wraps, and what lies below it moves down.
    double lastNoteLine = 0, fimAfterNote = 0;
    int images = 0;
    for (const PageItem& it : pages->pageItems(0)) {
        if (it.kind == PageItem::Image) ++images;
        if (it.kind != PageItem::Text) continue;
        // The first and last pieces of the wrapped note are known by their words; the greater
        // lower edge is where the note ends.
        if (it.text.startsWith("uma") || it.text.endsWith("linhas")) lastNoteLine = std::max(lastNoteLine, it.y2);
        // "Fim" prints once for each order. The one of order 1 comes while no note line has been
        // seen and is passed over; the first one after the note is kept.
        if (it.text == "Fim" && lastNoteLine > 0 && fimAfterNote == 0) fimAfterNote = it.y1;
    }
    // Just order 1 has a picture on this page; a null picture adds no item.
    EXPECT_EQ(images, 1);
    EXPECT_GT(lastNoteLine, 0);
    // One page unit of tolerance for rounding.
    EXPECT_GE(fimAfterNote, lastNoteLine - 1);

    // The pictures and the filled box are painted where they belong.
    QImage sheet(pages->pageSize().toSize() / 15, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    // Fifteen page units make one pixel, the same ratio used for the size of the sheet.
    painter.scale(1.0 / 15, 1.0 / 15);
    pages->paintPage(1, painter);
    painter.end();
    // The footer's height on the page depends on what prints above it, so it is taken from the
    // picture item. Order 3 has no photo, so the footer's picture is the only one on this page.
    double pictureTop = 0;
    for (const PageItem& it : pages->pageItems(1))
        if (it.kind == PageItem::Image) pictureTop = it.y1;
    // The section's left edge is at 567. The picture is 1000 wide, so 567 + 500 is its middle, at
    // pixel 71. The box runs from 2000 to 2500, so 567 + 2250 is its middle, at pixel 187.
    EXPECT_EQ(sheet.pixelColor(int((567 + 500) / 15.0), int((pictureTop + 200) / 15.0)), QColor(Qt::red));
    EXPECT_EQ(sheet.pixelColor(int((567 + 2250) / 15.0), int((pictureTop + 250) / 15.0)), QColor(Qt::green));

    // An inner join drops the order without a client.
    json.replace("leftOuter", "inner");
    // Compiled from the changed text in memory; the file on disk keeps the outer join.
    auto inner = CompiledReport::compile(readTemplate(json, path("juntas.rpt")));
    // The same input is run again, so the join type is the one thing that differs.
    EXPECT_FALSE(runReport(*inner, in)->pageTexts(0).contains("2 (sem cliente)"));
}
