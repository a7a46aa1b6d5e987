// The listing: caption and status texts, rows or none, logo, page layout and numbers (pages
// painted to images), exports, Esc and the close button, the window inside a host and alone.
#include "GridPrint.h"
#include "LayoutCheck.h"
#include "Listagem.h"
#include "ListsTestDb.h"
#include "Locale.h"
#include "PageViewer.h"
#include "ScriptedServices.h"
#include "TestSupport.h"
#include "WindowScript.h"
#include "Twips.h"
#include "Win32.h"
#include "frmNewListagem.h"
#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

using namespace ListsTesting;
using vex_listagem::frmNewListagem;
using vex_listagem::Listagem;
using DDSharpGridOLEDB2::SGPrintSettings;

namespace {

// These casts are to references, so they throw when the service in use is not the scripted one; a
// test then fails instead of opening a real dialog.
Ui::ScriptedMessageBox& boxes() { return dynamic_cast<Ui::ScriptedMessageBox&>(Ui::Services::messageBox()); }
Ui::ScriptedFileDialog& files() { return dynamic_cast<Ui::ScriptedFileDialog&>(Ui::Services::fileDialog()); }
Ui::ScriptedShell& shell() { return dynamic_cast<Ui::ScriptedShell&>(Ui::Services::shell()); }

// A listing on its own is found among the top-level widgets, one inside a client's window among
// their children, hence the two searches. Prepared windows that are not visible are left out.
QList<frmNewListagem*> shownListings() {
    QList<frmNewListagem*> out;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* w = qobject_cast<frmNewListagem*>(top); w && w->isVisible()) out << w;
        for (auto* w : top->findChildren<frmNewListagem*>())
            if (w->isVisible()) out << w;
    }
    return out;
}

// Lets queued closes run and closed windows end.
void settle() {
    // Esc queues the close, which runs here and posts the deletion. processEvents leaves deferred
    // deletions pending, so they are sent explicitly; without the second call the QPointer checks
    // would still find the window.
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Page `index` of the preview painted at 1.5 pixels a point.
QImage paintedPage(Viewer::PageViewer& viewer, int index) {
    // The painter is scaled so the source can go on drawing in points: a page of 600 by 800 points
    // fills an image of 900 by 1200 pixels.
    const auto source = viewer.source();
    const QSizeF size = source->pageSizePoints(index) * 1.5;
    QImage image(size.toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.scale(1.5, 1.5);
    source->paintPage(index, p, 1.5);
    return image;
}

// Pixels of the stored logo's colour.
int logoPixels(const QImage& image) {
    // The search covers the top quarter, where the header lies. The match is exact, so blended
    // pixels at the picture's edges do not count; callers compare with a lower limit, not with an
    // exact number.
    int n = 0;
    for (int y = 0; y < image.height() / 4; ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == qRgb(30, 90, 160)) ++n;
    return n;
}

// Dark pixels in the band of rows [top, bottom) of the image.
int ink(const QImage& image, int top, int bottom) {
    // The band is cut to the image, so a top below 0 or a bottom past the last row is harmless.
    // Dark means a grey value below 128.
    int n = 0;
    for (int y = std::max(0, top); y < std::min(bottom, image.height()); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) ++n;
    return n;
}

// Every test runs once for each database. Members end in reverse order: the listing object with
// any window it still holds, then the host, the database and last the scripted services, so a
// window finds what it uses while it ends.
class ListagemTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        db = TestDb::open(GetParam());
        // Skipping leaves out the rest of SetUp and the test body.
        if (!db) GTEST_SKIP() << "no MariaDB server: VELTRIX_MARIADB_PORT is not set";
        host.setObjectName(QStringLiteral("Cliente"));
        // Larger than the listing's designed size, so that the window fits wholly inside and has
        // room to be dragged.
        host.resize(1100, 800);
        host.show();
        listagem.setLigacaoBD(db->conn);
        listagem.setQuestaoSQL(db->sqlClientes());
        listagem.setTitulo_ListaGem(QStringLiteral("Clientes"));
        listagem.setHandelDoPai(Win32::HandleOf(&host));
    }
    void TearDown() override {
        // Shown windows no longer belong to the Listagem object, so they are ended here, while
        // database and host still exist.
        for (frmNewListagem* w : shownListings()) delete w;
    }
    // Extracts and shows; the window shown inside the host.
    frmNewListagem* mostrar() {
        listagem.ExtraiListagem();
        // Taken before the show, which makes Janela() return nullptr. The guarded pointer turns
        // null if the show ends the window, as it does for a listing without rows, so callers test
        // the result before using it.
        QPointer<frmNewListagem> held = listagem.Janela();
        listagem.MostraListagem();
        QApplication::processEvents();
        return held;
    }
    Ui::ScriptedServices services;
    std::unique_ptr<TestDb> db;
    QWidget host;
    Listagem listagem;
};

// Gives the runs readable names in place of numbers.
INSTANTIATE_TEST_SUITE_P(Bases, ListagemTest, ::testing::Values(Backend::SQLite, Backend::MariaDB),
                         [](const auto& info) { return info.param == Backend::SQLite ? "SQLite" : "MariaDB"; });

} // namespace

TEST_P(ListagemTest, ShowsThePreviewInsideTheHostAndReturnsAtOnce) {
    frmNewListagem* w = mostrar();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(listagem.Janela(), nullptr);                 // released: the window lives by itself
    EXPECT_EQ(w->parentWidget(), &host);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(host.rect().contains(w->geometry())) << "inside the host, where it can be reached";
    // Imprimir has made the preview the active control; the grid still holds the rows but is
    // hidden.
    EXPECT_EQ(w->ctlActivo(), w->Visualizador);
    EXPECT_TRUE(w->Visualizador->isVisible());
    EXPECT_FALSE(w->Grelha->isVisible());
    EXPECT_EQ(w->Painel1->text(), QStringLiteral("300 registos extraidos"));
    EXPECT_EQ(w->lblTitulo->text(), QStringLiteral("Clientes"));
    EXPECT_GT(w->Visualizador->pageCount(), 1);
    EXPECT_TRUE(boxes().asked.isEmpty());
}

// A title of blanks counts as none, while one with text keeps its outer spaces. The printed header
// is compared as well, because paginas copies it from the window's caption.
TEST_P(ListagemTest, CaptionIsTheTitleOrListagemForABlankOne) {
    const std::pair<QString, QString> cases[] = {
        {QString(), QStringLiteral("Listagem...")},
        {QStringLiteral("   "), QStringLiteral("Listagem...")},
        {QStringLiteral(" Vendas  "), QStringLiteral(" Vendas  ")},
    };
    for (const auto& [title, caption] : cases) {
        listagem.setTitulo_ListaGem(title);
        listagem.ExtraiListagem();
        frmNewListagem* w = listagem.Janela();
        EXPECT_EQ(w->windowTitle(), caption);
        EXPECT_EQ(SGPrintSettings::of(*w->Grelha).PageHeader, caption);
    }
}

// The window is prepared although there are no rows: it exists after the extraction and is ended
// by the show, in place of being displayed.
TEST_P(ListagemTest, AQueryWithoutRowsShowsNothing) {
    listagem.setQuestaoSQL(db->sqlVazia());
    listagem.ExtraiListagem();
    QPointer<frmNewListagem> w = listagem.Janela();
    EXPECT_FALSE(w->ExistemLinhas);
    // preparar writes the count for one row or more, so no "0 registos" appears.
    EXPECT_TRUE(w->Painel1->text().isEmpty());
    listagem.MostraListagem();
    QApplication::processEvents();
    EXPECT_TRUE(w.isNull());                               // never shown, ended
    EXPECT_TRUE(shownListings().isEmpty());
    EXPECT_TRUE(boxes().asked.isEmpty());
    // Showing without an extraction, or a second time, works on an empty window.
    listagem.MostraListagem();
    listagem.rs_MostraListagem();
    EXPECT_TRUE(shownListings().isEmpty());
}

TEST_P(ListagemTest, ErrorsOfTheQueryReachTheCaller) {
    listagem.setQuestaoSQL(QStringLiteral("SELECT Nada FROM tabela_que_nao_existe"));
    EXPECT_NE(TestSupport::raised([&] { listagem.ExtraiListagem(); }).number, 0);
    listagem.setLigacaoBD(nullptr);
    // The valid query is put back, so the missing connection is the one thing left that can fail.
    listagem.setQuestaoSQL(db->sqlClientes());
    EXPECT_NE(TestSupport::raised([&] { listagem.ExtraiListagem(); }).number, 0);
    // rs_Extraccao raises this error itself, before the grid is touched.
    EXPECT_NE(TestSupport::raised([&] { listagem.Rs_ExtraiListagem(ADODB::RecordsetPtr()); }).number, 0);
    EXPECT_TRUE(shownListings().isEmpty());
}

// Both ways of extracting are compared on the same rows and connection: the query's listing has
// the stored logo, the recordset's has none.
TEST_P(ListagemTest, TheLogoComesWithTheQueryButNotWithACallersRecordset) {
    frmNewListagem* w = mostrar();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->TemLogotipo());
    EXPECT_EQ(SGPrintSettings::of(*w->Grelha).PageHeaderHeight, Ui::pxToTwips(40));   // the logo's height
    // The logo is looked for on the painted page too, which shows that it gets past the settings
    // and into the print.
    EXPECT_GT(logoPixels(paintedPage(*w->Visualizador, 0)), 500);

    auto rs = ADODB::Recordset::create();
    rs->Open(db->sqlClientes(), db->conn, ADODB::adOpenStatic, ADODB::adLockReadOnly, ADODB::adCmdText);
    listagem.Rs_ExtraiListagem(rs);
    QPointer<frmNewListagem> r = listagem.Janela();
    listagem.rs_MostraListagem();
    QApplication::processEvents();
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->TemLogotipo());
    // Without a logo the header is 750 twips high, that is 37.5 points.
    EXPECT_EQ(SGPrintSettings::of(*r->Grelha).PageHeaderHeight, 750);
    EXPECT_EQ(logoPixels(paintedPage(*r->Visualizador, 0)), 0);
    r->close();
    settle();
    // Closing has destroyed the window by now. Its destructor closes m_rs, which rs_Extraccao
    // leaves empty, so the recordset opened here is still open.
    EXPECT_EQ(rs->State(), ADODB::adStateOpen);            // the caller's recordset stays the caller's
}

// Three ways of having no usable logo: a NULL column, bytes that are no picture, and no row at
// all. Each gives a normal listing without any message box.
TEST_P(ListagemTest, AnUnreadableLogoGivesAListingWithoutOne) {
    // The server's vex_sistema is shared by the programs that run at the same time.
    if (GetParam() == Backend::MariaDB) GTEST_SKIP() << "changes the shared logo";
    db->conn->Execute(QStringLiteral("UPDATE vex_sistema SET Logotipo = NULL WHERE Numero = 1"));
    frmNewListagem* w = mostrar();
    ASSERT_TRUE(w);
    EXPECT_FALSE(w->TemLogotipo());
    auto cmd = ADODB::Command::create();
    cmd->setActiveConnection(db->conn);
    cmd->setCommandText(QStringLiteral("UPDATE vex_sistema SET Logotipo = ? WHERE Numero = 1"));
    cmd->Parameters()->Append(ADODB::Command::CreateParameter({}, ADODB::adLongVarBinary, ADODB::adParamInput, 64));
    // Passed as a binary parameter, so that the column holds real bytes that cannot be decoded and
    // not NULL as above.
    cmd->Parameters()->Item(0)->setValue(VBA::Variant(QByteArray("not a picture")));
    cmd->Execute(nullptr, {}, ADODB::adExecuteNoRecords);
    frmNewListagem* v = mostrar();
    ASSERT_TRUE(v);
    EXPECT_FALSE(v->TemLogotipo());
    EXPECT_TRUE(boxes().asked.isEmpty());
    db->conn->Execute(QStringLiteral("DELETE FROM vex_sistema"));
    EXPECT_FALSE(mostrar()->TemLogotipo());
}

// The values 2 and -1 stand beside 0 to show that 1 alone selects landscape.
TEST_P(ListagemTest, PagesHoldEveryRowOnceWithNumbersAndTheChosenOrientation) {
    struct Case { int pagina; QPageLayout::Orientation orientation; };
    const Case cases[] = {{1, QPageLayout::Landscape}, {0, QPageLayout::Portrait},
                          {2, QPageLayout::Portrait}, {-1, QPageLayout::Portrait}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pagina);
        listagem.setPagina(c.pagina);
        frmNewListagem* w = mostrar();
        ASSERT_TRUE(w);
        const auto pages = w->Visualizador->source();
        const QPageLayout layout = pages->pageLayout(0);
        EXPECT_EQ(layout.orientation(), c.orientation);
        // 250 twips at 20 to the point are 12.5, and the top margin's 100 are 5.
        EXPECT_NEAR(layout.margins(QPageLayout::Point).left(), 12.5, 0.01);
        EXPECT_NEAR(layout.margins(QPageLayout::Point).top(), 5.0, 0.01);
        const SGPrintSettings& ps = SGPrintSettings::of(*w->Grelha);
        EXPECT_EQ(ps.PageFooter, QStringLiteral("Página: {page} de {pagecount}"));
        EXPECT_EQ(ps.PageFooterFont.pointSize(), 8);
        EXPECT_EQ(ps.PageHeaderFont.pointSize(), 15);
        EXPECT_TRUE(ps.PageHeaderFont.bold());
        // Every row once, in order, across the pages.
        QStringList codes;
        // The text of a page has the title as its first line and then one line per row with tabs
        // between the cells; the first cell is the code. Collecting it over all pages shows rows
        // lost or repeated at a page break.
        for (int i = 0; i < pages->pageCount(); ++i) {
            const QStringList lines = pages->pageText(i).split(QLatin1Char('\n'));
            EXPECT_EQ(lines.value(0), QStringLiteral("Clientes"));
            for (const QString& line : lines.mid(1)) codes << line.section(QLatin1Char('\t'), 0, 0);
        }
        // An assertion, because first() and last() need a list that is not empty.
        ASSERT_EQ(codes.size(), kRows);
        EXPECT_EQ(codes.first(), QStringLiteral("C0000"));
        EXPECT_EQ(codes.last(), QStringLiteral("C0299"));
        // The footer band of the first and last pages carries its number.
        const QImage first = paintedPage(*w->Visualizador, 0);
        // The band is the bottom margin of 5 points plus a footer of 37.5, at 1.5 pixels a point:
        // 42.5 * 1.5 = 63.75, so the last 63 pixel rows.
        const int footerTop = first.height() - int(1.5 * (5.0 + 37.5));
        EXPECT_GT(ink(first, footerTop, first.height()), 50);
        const QImage last = paintedPage(*w->Visualizador, pages->pageCount() - 1);
        EXPECT_GT(ink(last, footerTop, last.height()), 50);
        // Ended at once, so that the next orientation starts with an empty host.
        delete w;
    }
}

TEST_P(ListagemTest, CurrencyAndDateColumnsAreFormattedAndColumnsSizedByTheirFields) {
    frmNewListagem* w = mostrar();
    ASSERT_TRUE(w);
    auto& g = *w->Grelha;
    EXPECT_EQ(g.CellText(200, 5), QStringLiteral("19-07-2024"));
    // The amount is compared on SQLite; the date above and the widths below are checked on both
    // databases.
    if (GetParam() == Backend::SQLite) {
        EXPECT_EQ(g.CellText(200, 4), QStringLiteral("1.500,00"));
        // Holds to the end of this block. The separators of the amount change with the locale, the
        // hyphens of the date do not, and the same cell is read again without a new extraction.
        VBA::ScopedLocale english(VBA::LocaleProfile::english());
        EXPECT_EQ(g.CellText(200, 4), QStringLiteral("1,500.00"));
        EXPECT_EQ(g.CellText(200, 5), QStringLiteral("19-07-2024"));
    }
    // Codigo VARCHAR(10) is narrower than Nome VARCHAR(40).
    EXPECT_LT(g.Columns(1).Width(), g.Columns(2).Width());
    EXPECT_EQ(listagem.Janela(), nullptr);
}

TEST_P(ListagemTest, ExportsWriteTheChosenFileAndOpenIt) {
    frmNewListagem* w = mostrar();
    ASSERT_TRUE(w);
    QTemporaryDir dir;
    // Cancelled: no file, nothing opened.
    for (int tool : {vex_listagem::ToolExcel, vex_listagem::ToolHtml}) {
        // One answer is queued per click, and an empty one stands for a cancelled dialog.
        files().answers.push_back(std::nullopt);
        w->Visualizador->clickTool(tool);
    }
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(shell().opened.isEmpty());
    // The dialog keeps its requests in order, so 0 is the Excel click and 1 the Html click of the
    // loop above.
    EXPECT_EQ(files().asked.value(0).filter, QStringLiteral("Ficheiros de excel (*.xls)|*.xls"));
    EXPECT_EQ(files().asked.value(1).filter, QStringLiteral("Ficheiros HTML (*.htm)|*.htm"));
    for (const auto& asked : files().asked) EXPECT_EQ(asked.filterIndex, 0);   // the first (the only) filter

    const QString xls = dir.filePath(QStringLiteral("clientes.xls"));
    const QString htm = dir.filePath(QStringLiteral("clientes.htm"));
    files().answers.push_back(xls);
    w->Visualizador->clickTool(vex_listagem::ToolExcel);
    files().answers.push_back(htm);
    w->Visualizador->clickTool(vex_listagem::ToolHtml);
    // Each file is opened once, in the order of the clicks; the cancelled attempts have added
    // nothing.
    EXPECT_EQ(shell().opened, (QStringList{xls, htm}));
    // The workbook is read back by a separate script, so the test does not rely on the exporter's
    // own idea of the format.
    const QString out = TestSupport::runProgram(
        TestSupport::python(),
        {TestSupport::sourceDir() + QStringLiteral("/lists/Listas/tests/data/read_xls.py"), xls});
    const QJsonObject book = QJsonDocument::fromJson(out.toUtf8()).object();
    // One row more than the data, for the column headings. In the script's answer a cell is an
    // array with its text in second place, hence at(1) below.
    EXPECT_EQ(book[QStringLiteral("nrows")].toInt(), kRows + 1);
    const QJsonArray heading = book[QStringLiteral("rows")].toArray().at(0).toArray();
    EXPECT_EQ(heading.at(0).toArray().at(1).toString(), QStringLiteral("Codigo"));
    QFile html(htm);
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(html.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("C0299")));
    EXPECT_TRUE(boxes().asked.isEmpty());
}

TEST_P(ListagemTest, AFailingExportShowsTheErrorBoxAndTheWindowStaysUsable) {
    frmNewListagem* w = mostrar();
    ASSERT_TRUE(w);
    for (int tool : {vex_listagem::ToolExcel, vex_listagem::ToolHtml}) {
        // The folder does not exist, so the export fails when it writes and not in the dialog.
        files().answers.push_back(QStringLiteral("/nao/existe/pasta/lista.x"));
        w->Visualizador->clickTool(tool);
    }
    // Exactly one box per tool: the first failure does not keep the second tool from working.
    ASSERT_EQ(boxes().asked.size(), 2);
    for (const auto& box : boxes().asked) EXPECT_TRUE(box.prompt.startsWith(QStringLiteral("Erro "))) << box.prompt.toStdString();
    // The export raised its error before the call that opens the file.
    EXPECT_TRUE(shell().opened.isEmpty());
    EXPECT_TRUE(w->isVisible());
    w->Visualizador->nextPage();
    // Pages count from 1, so one step leads to page 2.
    EXPECT_EQ(w->Visualizador->currentPage(), 2);
}

TEST_P(ListagemTest, EscOrTheCloseButtonEndTheWindowAndItsRecordset) {
    QPointer<frmNewListagem> w = mostrar();
    ASSERT_TRUE(w);
    // This shared pointer keeps the recordset alive beyond the window, so its state can still be
    // read afterwards.
    const auto rs = w->Grelha->DataSource();
    w->Visualizador->setFocus();
    // The key goes to the toolbar, a part inside the preview, and is caught there by the filter on
    // the application.
    QTest::keyClick(w->Visualizador->toolBar(), Qt::Key_Escape);    // the preview's own parts too
    settle();
    EXPECT_TRUE(w.isNull());
    // The window opened this recordset itself, so its destructor closed it.
    EXPECT_EQ(rs->State(), ADODB::adStateClosed);

    QPointer<frmNewListagem> v = mostrar();
    ASSERT_TRUE(v);
    TestSupport::click(v->cmdFechar);
    settle();
    EXPECT_TRUE(v.isNull());
}

TEST_P(ListagemTest, WithoutAHostTheListingIsAWindowOfItsOwn) {
    listagem.setHandelDoPai(0);
    frmNewListagem* w = mostrar();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isWindow());
    EXPECT_TRUE(w->barraTitulo->isHidden());
    // The hidden caption strip takes no height, so the preview begins at the window's top edge.
    EXPECT_EQ(w->Visualizador->geometry().top(), 0);
    // A handle that names no window counts as none.
    listagem.setHandelDoPai(Win32::HandleOf(&host) + 2);
    frmNewListagem* v = mostrar();
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->isWindow());
}

TEST_P(ListagemTest, TheWindowKeepsItsMinimumSize) {
    frmNewListagem* w = mostrar();
    ASSERT_TRUE(w);
    // One side at a time is too small, so that each is seen to be corrected without help from the
    // other.
    w->resize(100, 500);
    QApplication::processEvents();
    EXPECT_EQ(w->width(), Ui::twipsToPx(4000));
    w->resize(500, 120);
    QApplication::processEvents();
    EXPECT_EQ(w->height(), Ui::twipsToPx(4000));
    // Preview and status bar share the inner area below the caption strip.
    EXPECT_EQ(w->Visualizador->geometry().bottom() + 1, w->StatusBar->geometry().top());
    EXPECT_EQ(w->StatusBar->geometry().bottom() + 1, w->height());
}

TEST_P(ListagemTest, ColunasGivesTheGridColumnsOfTheWindowHeld) {
    listagem.ExtraiListagem();
    auto cols = listagem.Colunas();
    // The query's fields and the grid's leading column 0, which shows none of them.
    EXPECT_EQ(cols.Count(), 7);
    cols.Item(QStringLiteral("Nome")).setCaption(QStringLiteral("Nome do cliente"));
    // Read before the show, after which the object no longer holds the window. The new heading
    // must survive, because showing does not lay out the columns again.
    frmNewListagem* w = listagem.Janela();
    listagem.MostraListagem();
    ASSERT_TRUE(w);
    QApplication::processEvents();
    EXPECT_EQ(w->Grelha->Columns(2).Caption(), QStringLiteral("Nome do cliente"));
    // Without a window held, a new loaded one.
    Listagem other;
    // No recordset is bound here, so the leading column is all there is. The window is not shown
    // and ends with the object.
    EXPECT_EQ(other.Colunas().Count(), 1);
    ASSERT_TRUE(other.Janela());
    EXPECT_TRUE(other.Janela()->isLoaded());
}

TEST_P(ListagemTest, EveryTextIsReadable) {
    frmNewListagem* w = mostrar();
    ASSERT_TRUE(w);
    // Checking the host takes in the listing inside it, with the caption strip that a window on
    // its own does not show.
    EXPECT_READABLE(&host);
    LayoutCheck::screenshot(&host, QStringLiteral("Listagem_no_cliente"));
    listagem.setHandelDoPai(0);
    frmNewListagem* alone = mostrar();
    ASSERT_TRUE(alone);
    EXPECT_READABLE(alone);
}

TEST_P(ListagemTest, TheCaptionStripDragsTheWindowAndIgnoresOtherEvents) {
    frmNewListagem* w = mostrar();
    ASSERT_TRUE(w);
    // A known place away from the corner, so that a move in any direction would be noticed.
    w->move(10, 10);
    const QPoint start = w->pos();
    const QPoint grip = w->barraTitulo->mapToGlobal(QPoint(5, 5));
    // Events the strip gets besides the mouse's: none of them moves the window.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(grip));
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QHoverEvent hover(QEvent::HoverMove, QPointF(6, 6), QPointF(grip), QPointF(5, 5));
    QWheelEvent wheel(QPointF(5, 5), QPointF(grip), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QEvent leave(QEvent::Leave);
    QEvent* others[] = {&enter, &key, &hover, &wheel, &leave};
    for (QWidget* part : {w->barraTitulo, static_cast<QWidget*>(w->lblTitulo)})
        for (QEvent* e : others) {
            // Sent through the application so that the filters see it; arrastar has to reject
            // these by type before treating an event as a mouse event.
            QApplication::sendEvent(part, e);
            EXPECT_EQ(w->pos(), start) << "event " << int(e->type());
        }
    // Press and move with the left button: the window follows, within the host.
    struct Drag { QPoint by; QPoint expected; };
    // From 10,10 the first drag leads to 50,40. The second would give -490,-490 and is held at the
    // host's corner.
    const Drag drags[] = {
        {{40, 30}, start + QPoint(40, 30)},
        {{-500, -500}, {0, 0}},
    };
    for (const Drag& d : drags) {
        // Puts the window back under the grip point, which was worked out for this place;
        // otherwise the first drag would shift the second.
        w->move(start);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(grip), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(w->barraTitulo, &press);
        // For a move the single button is NoButton and the held ones are in the buttons state,
        // which is what arrastar looks at.
        QMouseEvent move(QEvent::MouseMove, QPointF(5, 5) + d.by, QPointF(grip + d.by), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(w->barraTitulo, &move);
        EXPECT_EQ(w->pos(), d.expected) << d.by.x() << "," << d.by.y();
    }
}
