// Exports (.xls read back with xlrd, .htm with an HTML parser) and the print preview.
#include "LayoutCheck.h"
#include "GridFilter.h"
#include "ListasFixture.h"
#include "PageViewer.h"
#include "ScriptedServices.h"
#include "TestSupport.h"
#include "crmVwLstXRptFiltros.h"
#include "frmNewList.h"
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTest>

using namespace ListasTest;
using vex_listas::frmNewList;

namespace {

// Runs a Python script from the test data folder on the exported file and parses the JSON it
// prints. The exit code check does not stop the test: output that is not a JSON object comes back
// as an empty object, so a later count such as nrows reads as 0 and fails there.
QJsonObject readBack(const char* script, const QString& file) {
    int code = -1;
    const QString out = TestSupport::runProgram(
        TestSupport::python(), {TestSupport::dataDir() + QLatin1Char('/') + QLatin1String(script), file}, &code);
    EXPECT_EQ(code, 0) << out.toStdString();
    return QJsonDocument::fromJson(out.toUtf8()).object();
}

// Flattens one JSON row into strings. toString() gives an empty string for a value that is not a
// JSON string, so a cell delivered as a number would show up as a mismatch instead of being
// converted.
QStringList texts(const QJsonValue& row) {
    QStringList out;
    for (const auto& v : row.toArray()) out << v.toString();
    return out;
}

class Exportar : public ::testing::Test {
protected:
    // The fatal assertion keeps the test body from running without a database, since googletest
    // skips the body after a fatal failure in SetUp.
    void SetUp() override {
        db = TestDb::open(Backend::SQLite);
        ASSERT_TRUE(db);
        w = open(db->conn, db->sqlClientes());
    }
    // Destroys the window while its database and the scripted services still exist.
    void TearDown() override { w.reset(); }
    std::unique_ptr<frmNewList> open(const ADODB::ConnectionPtr& c, const QString& sql) {
        return openList(c, sql, QStringLiteral("Clientes do Norte"), QStringLiteral("Modelo 7"));
    }
    // Porto and PORTO, without the Qtd column: 100 rows of five columns.
    void filterAndHide() {
        // Goes straight to the filter object with the case option off, so "porto" keeps 50 Porto
        // and 50 PORTO rows. Columns() counts from 1 here: column 6 is Qtd, the last one.
        w->Filtros()->DynamicGridSetFilter(QStringLiteral("Cidade"), QStringLiteral("porto"), QStringLiteral("EQU"), false);
        w->Grelha->Columns(6).setHidden(true);
    }
    // Triggers the toolbar action as a user click would. The tests check results right after this
    // call, so they rely on the command finishing inside trigger(), and any answer to a file
    // question must be queued beforehand.
    void click(const char* key) { w->ToolBarButton(QString::fromLatin1(key))->trigger(); }
    QString file(const char* name) const { return db->folder() + QLatin1Char('/') + QLatin1String(name); }

    // Declared first so that it is destroyed last: the scripted services outlive both the database
    // and the window.
    Ui::ScriptedServices services;
    std::unique_ptr<TestDb> db;
    std::unique_ptr<frmNewList> w;
};

} // namespace

TEST_F(Exportar, ExcelHoldsTheVisibleColumnsAndTheFilteredRows) {
    filterAndHide();
    const QString path = file("lista.xls");
    services.files->answers.push_back(path);
    click("excel");
    // Fatal, because the next line indexes the first question.
    ASSERT_EQ(services.files->asked.size(), 1);
    EXPECT_EQ(services.files->asked[0].filter, QStringLiteral("Ficheiros de excel (*.xls)|*.xls"));
    EXPECT_TRUE(services.msg->asked.isEmpty()) << askedBoxes();
    EXPECT_EQ(services.shell->opened, QStringList{path});
    const QJsonObject book = readBack("read_xls.py", path);
    // 100 filtered rows plus the heading row. Fatal, because the rows are indexed below.
    ASSERT_EQ(book["nrows"].toInt(), 101);
    const QJsonArray rows = book["rows"].toArray();
    QStringList heading;
    // The reader delivers a cell as an array: its type at 0, its value at 1 and, for numbers and
    // dates, its format at 2.
    for (const auto& c : rows[0].toArray()) heading << c.toArray()[1].toString();
    EXPECT_EQ(heading, QStringList({"Codigo", "Nome", "Cidade", "Saldo", "Data"}));
    // Row 0 of the data is Lisboa and is filtered out, so row 1 comes first: 1 * 12.5 - 1000 =
    // -987.5, and 1 January plus one day.
    const QJsonArray first = rows[1].toArray();      // C0001, Porto, -987.5, 2 Jan 2024
    EXPECT_EQ(first[0].toArray()[1].toString(), QStringLiteral("C0001"));
    EXPECT_EQ(first[1].toArray()[1].toString(), QStringLiteral("Bruno Costa 1"));
    EXPECT_EQ(first[2].toArray()[1].toString(), QStringLiteral("Porto"));
    // The balance must arrive as a number with a format, not as the text the grid shows, so that
    // Excel can calculate with it.
    EXPECT_EQ(first[3].toArray()[0].toString(), QStringLiteral("number"));
    EXPECT_DOUBLE_EQ(first[3].toArray()[1].toDouble(), -987.5);
    EXPECT_EQ(first[3].toArray()[2].toString(), QStringLiteral("#,###0.00"));
    EXPECT_EQ(first[4].toArray()[0].toString(), QStringLiteral("xldate"));
    // The date cell holds the same day count as the VBA date serial; its look comes from the
    // format checked next.
    EXPECT_DOUBLE_EQ(first[4].toArray()[1].toDouble(), VBA::DateSerial(2024, 1, 2).serial);
    EXPECT_EQ(first[4].toArray()[2].toString(), QStringLiteral("dd-mm-yyyy"));
    // Lower-casing lets Porto and PORTO both pass; the heading row is told apart by comparing it
    // with the first row.
    for (const auto& r : rows) EXPECT_EQ(r.toArray()[2].toArray()[1].toString().toLower(), r == rows[0] ? "cidade" : "porto");
}

TEST_F(Exportar, HtmlHoldsTheShownTexts) {
    filterAndHide();
    const QString path = file("lista.htm");
    services.files->answers.push_back(path);
    click("html");
    ASSERT_EQ(services.files->asked.size(), 1);
    EXPECT_EQ(services.files->asked[0].filter, QStringLiteral("Ficheiros HTML (*.htm)|*.htm"));
    EXPECT_EQ(services.shell->opened, QStringList{path});
    const QJsonObject table = readBack("read_htm.py", path);
    const QJsonArray head = table["head"].toArray();
    ASSERT_EQ(head.size(), 1);
    EXPECT_EQ(texts(head[0]), QStringList({"Codigo", "Nome", "Cidade", "Saldo", "Data"}));
    const QJsonArray body = table["body"].toArray();
    // The heading is read separately here, so the body has 100 rows where the workbook had 101.
    ASSERT_EQ(body.size(), 100);
    // Unlike the workbook, the page carries the formatted text: decimal comma, point for
    // thousands, day first.
    EXPECT_EQ(texts(body[0]),
              QStringList({"C0001", "Bruno Costa 1", "Porto", "-987,50", "02-01-2024"}));
    // Row 296 is the last match, as 296 % 6 = 2 means PORTO. Its balance is 296 * 12.5 - 1000 =
    // 2700, and 296 days after 1 January 2024, a leap year, is 23 October.
    EXPECT_EQ(texts(body[99]),
              QStringList({"C0296", "Abílio Lopes 296", "PORTO", "2.700,00", "23-10-2024"}));
}

TEST_F(Exportar, CancellingWritesNothing) {
    for (const char* key : {"excel", "html"}) {
        // An empty optional stands for a file dialog the user cancelled.
        services.files->answers.push_back(std::nullopt);
        click(key);
    }
    // Shows that both commands got as far as asking; without this, buttons that did nothing would
    // pass the checks below.
    EXPECT_EQ(services.files->asked.size(), 2);
    EXPECT_TRUE(services.msg->asked.isEmpty()) << askedBoxes();
    EXPECT_TRUE(services.shell->opened.isEmpty());
    // Lists the folder by extension, so a file written under an unexpected name is caught too.
    EXPECT_TRUE(QDir(db->folder()).entryList({"*.xls", "*.htm"}, QDir::Files).isEmpty());
}

TEST_F(Exportar, ExcelTakesAtMost65534Rows) {
    QString table;
    auto big = TestDb::manyRows(db->folder(), 65535, &table);
    ASSERT_TRUE(big);
    // The new window is built before the assignment destroys the one from SetUp, so two windows
    // exist for a moment.
    w = open(big, QStringLiteral("SELECT N, Texto FROM %1 ORDER BY N").arg(table));
    click("excel");
    ASSERT_EQ(services.msg->asked.size(), 1) << askedBoxes();
    EXPECT_EQ(services.msg->asked[0].prompt, QStringLiteral("Não é possivel exportar para excel grelhas com mais de 65534 linhas!"));
    EXPECT_EQ(services.msg->asked[0].style, Ui::vbInformation);
    EXPECT_EQ(services.msg->asked[0].title, QString());   // an empty title
    // The row count is checked before the file question, so the user does not choose a name for an
    // export that is then refused.
    EXPECT_TRUE(services.files->asked.isEmpty());

    // 65534 rows still go.
    w = open(big, QStringLiteral("SELECT N, Texto FROM %1 WHERE N < 65535 ORDER BY N").arg(table));
    const QString path = file("limite.xls");
    services.files->answers.push_back(path);
    click("excel");
    // Still the one box from the refused export: the second export added none.
    EXPECT_EQ(services.msg->asked.size(), 1) << askedBoxes();
    // 65534 data rows plus the heading row.
    EXPECT_EQ(readBack("read_xls.py", path)["nrows"].toInt(), 65535);
}

TEST_F(Exportar, FailedExportsAreReportedAndTheWindowStays) {
    // file() just joins names and creates nothing, so the missing folder makes the write fail
    // after the user has answered the question.
    const QString bad = file("nao_existe/lista.xls");
    services.files->answers.push_back(bad);
    click("excel");
    ASSERT_EQ(services.msg->asked.size(), 1) << askedBoxes();
    // Compares the beginning alone, because the text after the error number is left open.
    EXPECT_TRUE(services.msg->asked[0].prompt.startsWith(
        QStringLiteral("Não foi possivel executar a exportação para Excel !\r\nErro: 75\r\n")));
    EXPECT_EQ(services.msg->asked[0].style, Ui::vbCritical);
    EXPECT_EQ(services.msg->asked[0].title, QString());   // an empty title
    services.files->answers.push_back(file("nao_existe/lista.htm"));
    click("html");
    ASSERT_EQ(services.msg->asked.size(), 2) << askedBoxes();
    EXPECT_TRUE(services.msg->asked[1].prompt.startsWith(QStringLiteral("Erro 75"))) << services.msg->asked[1].prompt.toStdString();
    // A failed export must not hand its path to the shell.
    EXPECT_TRUE(services.shell->opened.isEmpty());
    EXPECT_TRUE(w->isVisible());
}

TEST_F(Exportar, PrintPreviewSwitchesBackAndForth) {
    w->Filtros()->DynamicGridSetFilter(QStringLiteral("Cidade"), QStringLiteral("Braga"), QStringLiteral("EQU"), false);
    click("print");
    EXPECT_EQ(w->ctlActivo(), w->Visualizador);
    EXPECT_TRUE(w->Visualizador->isVisible());
    EXPECT_FALSE(w->Grelha->isVisible());
    // The preview takes exactly the place of the grid it covers.
    EXPECT_EQ(w->Visualizador->geometry(), w->Grelha->geometry());
    auto pages = w->Visualizador->source();
    ASSERT_TRUE(pages);
    QString text;
    // The rows may spread over several pages, so the text is joined before anything is counted.
    for (int p = 0; p < pages->pageCount(); ++p) text += pages->pageText(p);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Clientes do Norte")));
    EXPECT_TRUE(text.contains(QStringLiteral("C0003\tDaniel Faria 3\tBraga")));
    EXPECT_FALSE(text.contains(QStringLiteral("Lisboa")));
    // One hit for each of the 50 Braga rows, over all pages; a repeated or lost row at a page
    // break would change the count.
    EXPECT_EQ(text.count(QStringLiteral("Braga")), 50);
    click("print");
    EXPECT_EQ(w->ctlActivo(), w->Grelha);
    EXPECT_TRUE(w->Grelha->isVisible());
    EXPECT_FALSE(w->Visualizador->isVisible());
    // The preview's own tool goes back to the list as well.
    click("print");
    // Uses the number the window keeps for its own tool, which is -1 until that tool has been set
    // up.
    w->Visualizador->clickTool(w->ferramentaVoltar());
    EXPECT_EQ(w->ctlActivo(), w->Grelha);
    EXPECT_TRUE(services.msg->asked.isEmpty()) << askedBoxes();
}

// The list and its print preview at the size they were designed with: every text whole, no
// two controls over each other, every tool of the preview (its "&Voltar a Lista" included) on
// the toolbar rather than in its overflow menu.
TEST_F(Exportar, ListAndPreviewAreReadableAtTheDesignedSize) {
    // Lets pending layout and paint events run, so that the check measures final positions.
    QCoreApplication::processEvents();
    EXPECT_READABLE(w.get());
    LayoutCheck::screenshot(w.get(), QStringLiteral("frmNewList"));
    click("print");
    QCoreApplication::processEvents();
    EXPECT_READABLE(w.get());
    LayoutCheck::screenshot(w.get(), QStringLiteral("frmNewList_preview"));
    const QWidget* voltar = w->Visualizador->toolWidget(w->ferramentaVoltar());
    ASSERT_TRUE(voltar);
    // A tool pushed into the overflow menu has its widget hidden, so visibility tells the two
    // places apart.
    EXPECT_TRUE(voltar->isVisible());
}

// Pictures of the window for a person to look at: a list with a filtered column, and its print
// preview. Written only when VELTRIX_LISTAS_SCREENSHOTS names a folder (run under Xvfb).
TEST_F(Exportar, Screenshots) {
    const QString folder = qEnvironmentVariable("VELTRIX_LISTAS_SCREENSHOTS");
    if (folder.isEmpty()) GTEST_SKIP() << "VELTRIX_LISTAS_SCREENSHOTS is not set";
    w->Filtros()->DynamicGridSetFilter(QStringLiteral("Cidade"), QStringLiteral("porto"), QStringLiteral("EQU"), false);
    // The filter was set on the filter object directly, so the panes are filled by hand for the
    // picture.
    w->StatusBarRefreshPanels(w->Grelha->RowCount(), QStringLiteral("Cidade"), QString());
    w->resize(900, 520);
    w->Grelha->setCol(2);
    w->Grelha->setRow(1);
    QTest::qWait(300);
    EXPECT_TRUE(w->grab().save(folder + QStringLiteral("/lista_filtrada.png")));
    click("print");
    w->Visualizador->setZoom(Viewer::ZoomPageWidth);
    QTest::qWait(500);
    EXPECT_TRUE(w->grab().save(folder + QStringLiteral("/lista_preview.png")));
    // The whole first page, footer included.
    auto pages = w->Visualizador->source();
    const QSizeF size = pages->pageSizePoints(0);
    // The page size is in points and the image takes 1.5 pixels per point: a page of 600 by 800
    // points gives 900 by 1200 pixels. The painter is scaled by the same factor, so page
    // coordinates fill the image.
    QImage page((size * 1.5).toSize(), QImage::Format_RGB32);
    // A new QImage has undefined pixels, so the paper has to be painted first.
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.scale(1.5, 1.5);
    pages->paintPage(0, painter, 1.5);
    // Ends painting before the image is saved.
    painter.end();
    EXPECT_TRUE(page.save(folder + QStringLiteral("/lista_pagina.png")));
}
