// Filter conditions, range search, exports and pages of the grid, on an in-memory recordset.
#include "GridColumns.h"
#include "GridExport.h"
#include "GridFilter.h"
#include "GridPrint.h"
#include "GridSearch.h"
#include "TestSupport.h"
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace DDSharpGridOLEDB2;

namespace {

// Nome: "Alfa", "beta", Null, "Gama", "delta"; Qtd: 5, 10, 15, Null, 25.
ADODB::RecordsetPtr linhas() {
    auto rs = ADODB::Recordset::create();
    rs->Fields()->Append(QStringLiteral("Nome"), ADODB::adVarWChar, 20, ADODB::adFldIsNullable | ADODB::adFldMayBeNull);
    rs->Fields()->Append(QStringLiteral("Qtd"), ADODB::adInteger, 4, ADODB::adFldIsNullable | ADODB::adFldMayBeNull);
    rs->Open();
    // The two arrays run in parallel: index i fills row i of both columns. Nome has its Null in
    // row 2 and Qtd in row 3, so an expected row list also shows which column was tested.
    const VBA::Variant nomes[] = {"Alfa", "beta", VBA::Variant::Null(), "Gama", "delta"};
    const VBA::Variant qtds[] = {5, 10, 15, VBA::Variant::Null(), 25};
    for (int i = 0; i < 5; ++i) {
        rs->AddNew();
        rs->setValue(QStringLiteral("Nome"), nomes[i]);
        rs->setValue(QStringLiteral("Qtd"), qtds[i]);
        rs->Update();
    }
    return rs;
}

class GridFilterTest : public ::testing::Test {
protected:
    // Each test gets a fresh grid on a fresh recordset, so conditions, hidden rows and print
    // settings attached to one grid don't reach the next test.
    void SetUp() override { grid.setDataSource(linhas()); }
    SGFilterConditions& f() { return SGFilterConditions::of(grid); }
    SGGrid grid;
};

} // namespace

TEST_F(GridFilterTest, NoValueComparesAsNothingAndNegationKeepsIt) {
    // A null QString as the value matches the row whose Nome is Null, which is row 2.
    f().Add(QStringLiteral("a"), QStringLiteral("Nome"), sgFilterEqual, QString());
    EXPECT_EQ(f().VisibleRows(), std::vector<int>{2});
    f().Clear();
    // All four names contain an "a", so the negated condition drops them. Null contains nothing,
    // the plain test fails there, and its negation keeps row 2.
    f().Add(QStringLiteral("a"), QStringLiteral("Nome"), sgFilterContains | sgFilterNot, QStringLiteral("a"));
    EXPECT_EQ(f().VisibleRows(), std::vector<int>{2});
    f().Clear();
    // The comparison is numeric: as text, "5" would sort after "10" and row 0 would stay. Rows 1,
    // 2 and 4 hold 10, 15 and 25; the Null in row 3 does not pass.
    f().Add(QStringLiteral("q"), QStringLiteral("Qtd"), sgFilterGreaterOrEqual, QStringLiteral("10"));
    EXPECT_EQ(f().VisibleRows(), (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(grid.RowCount(), 5);                  // filtered rows stay in the grid
    EXPECT_TRUE(grid.isRowHidden(0));
    EXPECT_TRUE(f().RowFilteredOut(3));
}

TEST_F(GridFilterTest, BadConditionsAreRefused) {
    f().Add(QStringLiteral("a"), QStringLiteral("Nome"), sgFilterEqual, QStringLiteral("x"));
    // The key alone makes a duplicate: column and value differ here, and error 457 is still
    // raised.
    EXPECT_VB_ERROR(f().Add(QStringLiteral("a"), QStringLiteral("Qtd"), sgFilterEqual, QStringLiteral("1")), 457);
    EXPECT_VB_ERROR(f().Add(QStringLiteral("b"), QStringLiteral("Nada"), sgFilterEqual, QStringLiteral("1")), 9);
    EXPECT_VB_ERROR(f().Add(QStringLiteral("b"), QStringLiteral("Nome"), 7, QStringLiteral("1")), 5);
    // The unclosed group makes the pattern invalid. It is refused when the condition is added, not
    // later when rows are tested.
    EXPECT_VB_ERROR(f().Add(QStringLiteral("b"), QStringLiteral("Nome"), sgFilterMatchesRegExp, QStringLiteral("(")), 5);
    EXPECT_VB_ERROR(f().Remove(QStringLiteral("b")), 9);
    EXPECT_VB_ERROR(f().setOption(17, 0), 5);
    // The refused calls left nothing behind: the one valid condition is still the whole
    // collection.
    EXPECT_EQ(f().Count(), 1);
}

TEST_F(GridFilterTest, CaseOptionAndRebinding) {
    // Letter case is ignored until the option is set, so ^[a-c] matches both "Alfa" and "beta".
    f().Add(QStringLiteral("a"), QStringLiteral("Nome"), sgFilterMatchesRegExp, QStringLiteral("^[a-c]"));
    EXPECT_EQ(f().VisibleRows(), (std::vector<int>{0, 1}));
    // Setting the option filters again with the condition already there; no new Add is needed.
    // "Alfa" then drops out for its capital A.
    f().setOption(sgFilterOptionCase, sgFilterMatchCase);
    EXPECT_EQ(f().VisibleRows(), std::vector<int>{1});
    EXPECT_EQ(f().Option(sgFilterOptionCase), sgFilterMatchCase);
    // Other rows: no conditions, every row shown.
    grid.setDataSource(linhas());
    EXPECT_EQ(f().Count(), 0);
    EXPECT_EQ(f().VisibleRowCount(), 5);
    for (int r = 0; r < 5; ++r) EXPECT_FALSE(grid.isRowHidden(r));
}

TEST_F(GridFilterTest, RangeSearch) {
    // The bounds are compared as text: "beta" sorts after "b" and before "bz".
    EXPECT_EQ(FindRowBetween(grid, QStringLiteral("Nome"), QStringLiteral("b"), QStringLiteral("bz")), 1);
    // The column is found whatever the case of its name.
    EXPECT_EQ(FindRowBetween(grid, QStringLiteral("nome"), QStringLiteral("G"), QStringLiteral("Gz")), 3);
    // The last argument is the row to start from. Without it "Alfa" in row 0 would be found; from
    // row 2 the Null is passed over and "Gama" in row 3 is the first hit.
    EXPECT_EQ(FindRowBetween(grid, QStringLiteral("Nome"), QStringLiteral("a"), QStringLiteral("z"), 2), 3);
    // Numbers are searched by their text as well: "25" lies between "2" and "2z", while 5, 10 and
    // 15 do not.
    EXPECT_EQ(FindRowBetween(grid, QStringLiteral("Qtd"), QStringLiteral("2"), QStringLiteral("2z")), 4);
    EXPECT_EQ(FindRowBetween(grid, QStringLiteral("Nome"), QStringLiteral("x"), QStringLiteral("xz")), -1);
    EXPECT_VB_ERROR(FindRowBetween(grid, QStringLiteral("Nada"), QStringLiteral("a"), QStringLiteral("b")), 9);
}

TEST_F(GridFilterTest, ExportsAndPagesShowWhatTheGridShows) {
    QTemporaryDir dir;
    // Column 0 is the row header, so 2 is Qtd. Hiding it must keep its values out of both the
    // export and the pages.
    grid.Columns(2).setHidden(true);
    f().Add(QStringLiteral("a"), QStringLiteral("Nome"), sgFilterContains, QStringLiteral("a"));   // Alfa beta Gama delta
    const QString htm = dir.filePath(QStringLiteral("t.htm"));
    // The limits are row numbers of the grid, not positions among the visible rows. Of rows 1 to
    // 3, row 2 is filtered out, which leaves "beta" and "Gama"; counted by visible position,
    // "delta" would have come along.
    ExportToHTML(grid, htm, 1, 3, 0);                // rows 1 to 3, no heading row
    QFile file(htm);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    EXPECT_FALSE(html.contains(QStringLiteral("<thead>")));
    EXPECT_FALSE(html.contains(QStringLiteral("Alfa")));
    EXPECT_TRUE(html.contains(QStringLiteral("<td>beta</td>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<td>Gama</td>")));
    EXPECT_FALSE(html.contains(QStringLiteral("delta")));
    EXPECT_FALSE(html.contains(QStringLiteral("10")));
    // A first row beyond the last one is refused with error 5 and not taken as an empty export.
    EXPECT_VB_ERROR(ExportToFile(grid, dir.filePath(QStringLiteral("t.csv")), 1, 0), 5);

    SGPrintSettings& print = SGPrintSettings::of(grid);
    print.PageHeader = QStringLiteral("Título");
    auto pages = print.Pages();
    ASSERT_EQ(pages->pageCount(), 1);
    // The page text is the header and then one line per visible row: the filtered Null row and the
    // hidden Qtd column are absent.
    EXPECT_EQ(pages->pageText(0), QStringLiteral("Título\nAlfa\nbeta\nGama\ndelta"));
    EXPECT_VB_ERROR(print.PrintPreview(), 91);       // no viewer to render into
    // Hiding a column does not remove it: the count is still the row header, Nome and Qtd.
    EXPECT_EQ(SGColumns(&grid).Count(), 3);
    EXPECT_EQ(SGColumns(&grid)[QStringLiteral("Qtd")].Index(), 2);
}
