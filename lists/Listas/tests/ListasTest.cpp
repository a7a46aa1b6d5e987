// The caller interface and the window up to its display: the three ways of use, results,
// caption, size, logo, column set-up and status panes.
#include "GridFilter.h"
#include "Placement.h"
#include "GridPrint.h"
#include "ListasFixture.h"
#include "Listas.h"
#include "PageViewer.h"
#include "ScriptedServices.h"
#include "TestSupport.h"
#include "Twips.h"
#include "crmVwLstXRptFiltros.h"
#include "frmNewList.h"
#include <QAction>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QHeaderView>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QToolBar>

using namespace ListasTest;
using vex_listas::frmNewList;
using vex_listas::Listas;

namespace {

frmNewList* asList(QWidget* w) { return qobject_cast<frmNewList*>(w); }

// Wraps a typed action as a step for the list window. The action is captured by value because the
// step runs from the script's timer, long after this function has returned.
UiScript::Step onList(std::function<void(frmNewList*)> f) {
    return {QStringLiteral("frmNewList"), [f](QWidget* w) { f(asList(w)); }};
}

// Picks grid row `row` with Enter.
UiScript::Step pickRow(int row) {
    // Grid rows count from 0. The row is captured by value for the same reason as in onList.
    return onList([row](frmNewList* w) {
        w->Grelha->setRow(row);
        pressKey(w->Grelha, Qt::Key_Return);
    });
}

UiScript::Step escape() {
    return onList([](frmNewList* w) { pressKey(w->Grelha, Qt::Key_Escape); });
}

// Runs its tests once for each backend. Members are destroyed in reverse order of declaration, so
// lista goes first, while the database and the scripted services it works with still exist.
class ListasUso : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        db = TestDb::open(GetParam());
        // The skip also returns from SetUp, so the null database is not used below, and the test
        // body does not run.
        if (!db) GTEST_SKIP() << "no MariaDB server: VELTRIX_MARIADB_PORT is not set";
        lista.setLigacaoBD(db->conn);
    }
    Ui::ScriptedServices services;
    std::unique_ptr<TestDb> db;
    Listas lista;
};

// The label ends the test name, as in Bases/ListasUso.LeavingGivesAnEmptyKey/SQLite. Another
// backend would need a label of its own here, because the names within a suite must differ.
INSTANTIATE_TEST_SUITE_P(Bases, ListasUso, ::testing::Values(Backend::SQLite, Backend::MariaDB),
                         [](const auto& info) { return info.param == Backend::SQLite ? "SQLite" : "MariaDB"; });

} // namespace

// The key has to come back untrimmed, with the blank on either side of X1. Once the call returns,
// the window is gone and Janela() is null again.
TEST_P(ListasUso, MostraListaGivesThePickedKeyWithItsBlanks) {
    lista.setQuestaoSQL(db->sqlChaves());        // by name: " X1 ", "   ", "Y2"
    // The script must exist before MostraLista is called: that call blocks until the window
    // closes, so only a timer already running can pick a row.
    UiScript script({pickRow(0)});
    EXPECT_EQ(lista.MostraLista(), QStringLiteral(" X1 "));
    EXPECT_EQ(lista.Janela(), nullptr);
}

TEST_P(ListasUso, LeavingGivesAnEmptyKey) {
    lista.setQuestaoSQL(db->sqlChaves());
    const std::vector<std::pair<const char*, UiScript::Step>> ways = {
        {"Esc on the grid", escape()},
        {"Esc in the search box", onList([](frmNewList* w) {
             // The first letter typed on the grid opens the search box, so Esc then goes to a
             // visible box with text in it. A failed ASSERT leaves only this lambda; the list
             // stays open until the script's overrun limit closes it.
             typeKeys(w->Grelha, QStringLiteral("s"));
             ASSERT_TRUE(w->txtPesq->isVisible());
             pressKey(w->txtPesq, Qt::Key_Escape);
         })},
        {"the exit button", onList([](frmNewList* w) { w->ToolBarButton(QStringLiteral("Sair"))->trigger(); })},
    };
    // Each way of leaving gets its own script. finished() matters here because an empty key alone
    // would not show that the window was ever opened and the step run.
    for (const auto& [way, step] : ways) {
        UiScript script({step});
        EXPECT_EQ(lista.MostraLista(), QString()) << way;
        EXPECT_TRUE(script.finished()) << way;
    }
}

// Row 1 holds a key of three blanks. MostraLista does not accept it and shows the list a second
// time within the same call, where the second step picks row 2 and so gets "Y2".
TEST_P(ListasUso, ABlankKeyShowsTheListAgainOnlyWithMostraLista) {
    lista.setQuestaoSQL(db->sqlChaves());
    int shows = 0;
    UiScript script({onList([&](frmNewList* w) { ++shows; w->Grelha->setRow(1); pressKey(w->Grelha, Qt::Key_Return); }),
                     onList([&](frmNewList* w) {
                         ++shows;
                         EXPECT_EQ(w->Grelha->Col(), 1);
                         w->Grelha->setRow(2);
                         pressKey(w->Grelha, Qt::Key_Return);
                     })});
    EXPECT_EQ(lista.MostraLista(), QStringLiteral("Y2"));
    EXPECT_EQ(shows, 2);

    // The two-step way hands the blank key over as it is: the first pick ends Lista_mostra and the
    // three blanks come back.
    lista.Lista_Extrai();
    UiScript once({pickRow(1)});
    EXPECT_EQ(lista.Lista_mostra(), QStringLiteral("   "));
}

TEST_P(ListasUso, AQueryWithoutRowsShowsOnlyTheEmptyListBox) {
    lista.setQuestaoSQL(db->sqlVazia());
    lista.setTitulo_Lista(QStringLiteral("Clientes"));
    bool shown = false;
    // This step is expected not to run. If a list does appear, it records the fact and sends Esc,
    // so that the call can still return.
    UiScript script({onList([&](frmNewList* w) { shown = true; pressKey(w->Grelha, Qt::Key_Escape); })});
    EXPECT_EQ(lista.MostraLista(), QString());
    EXPECT_FALSE(shown);
    // ASSERT rather than EXPECT, because the lines below read element 0 and need it to exist.
    ASSERT_EQ(services.msg->asked.size(), 1) << askedBoxes();
    EXPECT_EQ(services.msg->asked[0].prompt, QStringLiteral("Lista Vazia !"));
    EXPECT_EQ(services.msg->asked[0].title, QStringLiteral("Lista..."));
    EXPECT_EQ(services.msg->asked[0].style, Ui::vbInformation);

    // In two steps the window does exist after the extraction, with ExistemLinhas false, and it is
    // Lista_mostra that returns an empty key without showing it.
    lista.Lista_Extrai();
    EXPECT_FALSE(lista.Janela()->ExistemLinhas);
    EXPECT_EQ(lista.Lista_mostra(), QString());
    EXPECT_FALSE(shown);
}

// The rows come from the recordset handed in and not from the query: "ignorada" is no SQL
// statement and would fail if it were run, yet it is still passed on to the window's Questao.
TEST_P(ListasUso, TheCallersRecordsetIsShownAndStaysOpen) {
    auto rs = ADODB::Recordset::create();
    rs->Open(db->sqlChaves(), db->conn, ADODB::adOpenStatic, ADODB::adLockReadOnly, ADODB::adCmdText);
    lista.setQuestaoSQL(QStringLiteral("ignorada"));
    lista.rsLista_extrair(rs);
    ASSERT_NE(lista.Janela(), nullptr);
    EXPECT_EQ(lista.Janela()->PaneText(vex_listas::PaneRegistos), QStringLiteral("3 registos extraidos"));
    EXPECT_EQ(lista.Janela()->Questao, QStringLiteral("ignorada"));
    // No model line under the page numbers on this path.
    EXPECT_EQ(DDSharpGridOLEDB2::SGPrintSettings::of(*lista.Grelha()).PageFooter,
              QStringLiteral("Página: {page} de {pagecount}"));
    UiScript script({pickRow(2)});
    EXPECT_EQ(lista.rsLista_mostra(), QStringLiteral("Y2"));
    // The recordset belongs to the caller, so closing the list must leave it open with its three
    // rows.
    EXPECT_EQ(rs->State(), ADODB::adStateOpen);
    EXPECT_EQ(rs->RecordCount(), 3);
}

// Covers what a caller may do between extraction and display: the window already exists, so its
// columns can be changed before the user sees them.
TEST_P(ListasUso, TwoStepsWithColumnWidthsAndTheStoredLogo) {
    lista.setQuestaoSQL(db->sqlClientes());
    lista.setNomeDoModelo(QStringLiteral("Modelo X"));
    lista.Lista_Extrai();
    frmNewList* w = lista.Janela();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->TemLogotipo());
    const auto& print = DDSharpGridOLEDB2::SGPrintSettings::of(*w->Grelha);
    EXPECT_FALSE(print.HeaderPicture.isNull());
    EXPECT_EQ(print.PageFooter, QStringLiteral("Página: {page} de {pagecount}\nModelo X"));
    auto columns = lista.Colunas();
    // Asking for the columns holds back the grid's painting while widths are being set.
    // Lista_mostra has to turn it on again, which the step below checks, or the grid would stay
    // unpainted.
    EXPECT_FALSE(w->Grelha->updatesEnabled());
    columns.Item(QStringLiteral("Nome")).setWidth(3000);
    // Item takes a field name or a number that starts at 1, while the heading's sections start at
    // 0. Column 1 is therefore section 0 below, its 900 twips turned into pixels.
    columns.Item(1).setWidth(900);
    UiScript script({onList([](frmNewList* w) {
        EXPECT_TRUE(w->Grelha->updatesEnabled());
        EXPECT_EQ(w->Grelha->Columns(2).Width(), 3000);
        EXPECT_EQ(w->Grelha->horizontalHeader()->sectionSize(0), Ui::twipsToPx(900));
        w->Grelha->setRow(7);
        pressKey(w->Grelha, Qt::Key_Return);
    })});
    EXPECT_EQ(lista.Lista_mostra(), QStringLiteral("C0007"));
}

// ---- SQLite only ------------------------------------------------------------------------------

namespace {
// The SQLite-only tests start with the clients query already set, so each one changes only what it
// is about. Here the database has to open: a failure fails the test instead of skipping it.
class ListasSqlite : public ::testing::Test {
protected:
    void SetUp() override {
        db = TestDb::open(Backend::SQLite);
        ASSERT_TRUE(db);
        lista.setLigacaoBD(db->conn);
        lista.setQuestaoSQL(db->sqlClientes());
    }
    Ui::ScriptedServices services;
    std::unique_ptr<TestDb> db;
    Listas lista;
};
} // namespace

// Blanks decide whether there is a title but are not cut from it: four blanks give "Lista...",
// while " Clientes " keeps the blank at each end. The window title and the printed page header
// follow the same rule.
TEST_F(ListasSqlite, CaptionRule) {
    const std::vector<std::pair<QString, QString>> cases = {
        {QString(), QStringLiteral("Lista...")},
        {QStringLiteral("    "), QStringLiteral("Lista...")},
        {QStringLiteral(" Clientes "), QStringLiteral(" Clientes ")},
    };
    for (const auto& [title, caption] : cases) {
        lista.setTitulo_Lista(title);
        lista.Lista_Extrai();
        EXPECT_EQ(lista.Janela()->windowTitle(), caption);
        EXPECT_EQ(DDSharpGridOLEDB2::SGPrintSettings::of(*lista.Grelha()).PageHeader, caption);
        // The same title once more with a caller's recordset, because that extraction has to apply
        // the rule as well.
        auto rs = ADODB::Recordset::create();
        rs->Open(db->sqlChaves(), db->conn, ADODB::adOpenStatic, ADODB::adLockReadOnly, ADODB::adCmdText);
        lista.rsLista_extrair(rs);
        EXPECT_EQ(lista.Janela()->windowTitle(), caption);
    }
}

// Error 91 is Visual Basic's "Object variable or With block variable not set". The window lives
// from Lista_Extrai until Lista_mostra returns, so Colunas works in between and raises the error
// again afterwards.
TEST_F(ListasSqlite, MembersWithoutAWindowRaiseError91) {
    EXPECT_VB_ERROR(lista.Colunas(), 91);
    EXPECT_VB_ERROR(lista.Grelha(), 91);
    EXPECT_VB_ERROR(lista.Lista_mostra(), 91);
    EXPECT_VB_ERROR(lista.rsLista_mostra(), 91);
    lista.Lista_Extrai();
    EXPECT_NO_THROW(lista.Colunas());
    UiScript script({escape()});
    EXPECT_EQ(lista.Lista_mostra(), QString());
    EXPECT_VB_ERROR(lista.Colunas(), 91);
    // Pre_Lista raises nothing here although the window is already gone; it gives an empty string.
    EXPECT_EQ(lista.Pre_Lista(QStringLiteral("qualquer")), QString());
}

TEST_F(ListasSqlite, ExportsCanBeForbiddenWhilePrintAndExitStay) {
    lista.setNaoPermiteExportar(true);
    // One check for both ways of use. Printing makes the viewer the active control inside the same
    // window, and the exit button has to work from there too.
    auto check = [](frmNewList* w) {
        EXPECT_FALSE(w->ToolBarButton(QStringLiteral("excel"))->isEnabled());
        EXPECT_FALSE(w->ToolBarButton(QStringLiteral("html"))->isEnabled());
        EXPECT_TRUE(w->ToolBarButton(QStringLiteral("print"))->isEnabled());
        w->ToolBarButton(QStringLiteral("print"))->trigger();
        EXPECT_EQ(w->ctlActivo(), w->Visualizador);
        w->ToolBarButton(QStringLiteral("Sair"))->trigger();
    };
    {
        // The block ends this script before the second list opens. With its steps used up, it
        // would otherwise count the ticks of that window towards its overrun limit.
        UiScript script({onList(check)});
        EXPECT_EQ(lista.MostraLista(), QString());
        EXPECT_TRUE(script.finished());
    }
    auto rs = ADODB::Recordset::create();
    rs->Open(db->sqlChaves(), db->conn, ADODB::adOpenStatic, ADODB::adLockReadOnly, ADODB::adCmdText);
    lista.rsLista_extrair(rs);
    UiScript script({onList(check)});
    EXPECT_EQ(lista.rsLista_mostra(), QString());
    EXPECT_TRUE(script.finished());
}

TEST_F(ListasSqlite, WindowSizeAndCentring) {
    // Centred on the screen's available area, frame included.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // geometry() leaves out the window frame, so the margins are added before comparing. Halving
    // an odd remainder can be off by one, hence the tolerance of 1 pixel.
    auto centred = [&](frmNewList* w) {
        const QRect frame = w->geometry().marginsAdded(Ui::FrameMargins(*w));
        EXPECT_NEAR(frame.x(), screen.x() + (screen.width() - frame.width()) / 2, 1);
        EXPECT_NEAR(frame.y(), screen.y() + (screen.height() - frame.height()) / 2, 1);
    };
    // width and height are what the caller sets, in twips; px and py are the pixels expected. A 0
    // leaves that side at its default, 7710 twips wide or 5805 high.
    struct Case { long width, height; int px, py; };
    const Case cases[] = {
        {0, 0, Ui::twipsToPx(7710), Ui::twipsToPx(5805)},
        {9000, 0, Ui::twipsToPx(9000), Ui::twipsToPx(5805)},
        {0, 6000, Ui::twipsToPx(7710), Ui::twipsToPx(6000)},
    };
    for (const Case& c : cases) {
        // Both sides are set in every round because lista is reused: the last case needs the 9000
        // of the case before it put back to 0.
        lista.setLarguraJanela(c.width);
        lista.setAlturaJanela(c.height);
        UiScript script({onList([&](frmNewList* w) {
            EXPECT_EQ(w->width(), c.px);
            EXPECT_EQ(w->height(), c.py);
            centred(w);
            // Smaller than 4000 twips snaps back.
            w->resize(Ui::twipsToPx(3000), Ui::twipsToPx(3000));
            EXPECT_EQ(w->width(), Ui::twipsToPx(4000));
            EXPECT_EQ(w->height(), Ui::twipsToPx(4000));
            pressKey(w->Grelha, Qt::Key_Escape);
        })});
        EXPECT_EQ(lista.MostraLista(), QString());
        EXPECT_TRUE(script.finished());
    }
}

// Rows count from 0 and columns from 1. This query leaves out Cidade, so Saldo is column 3 here
// and not 4 as in the clients query.
TEST_F(ListasSqlite, ColumnsAreFormattedBySqlType) {
    lista.setQuestaoSQL(QStringLiteral("SELECT Codigo, Nome, Saldo, Data, Qtd, Notas FROM clientes ORDER BY Codigo"));
    lista.Lista_Extrai();
    auto* g = lista.Grelha();
    EXPECT_EQ(g->Columns(3).Format(), QStringLiteral("#,###0.00"));
    // The samples pin down the sign, the point for thousands and the comma for decimals. They rise
    // by 1.250 for each 100 rows: -1.000, 250, 1.500.
    EXPECT_EQ(g->CellText(0, 3), QStringLiteral("-1.000,00"));
    EXPECT_EQ(g->CellText(100, 3), QStringLiteral("250,00"));
    EXPECT_EQ(g->CellText(200, 3), QStringLiteral("1.500,00"));
    EXPECT_EQ(g->Columns(4).Format(), QStringLiteral("dd-mm-yyyy"));
    // The first of February: with day and month swapped it would read 02-01-2024, so the order
    // really is tested.
    EXPECT_EQ(g->CellText(31, 4), QStringLiteral("01-02-2024"));
    EXPECT_EQ(g->Columns(5).Format(), QString());        // an integer keeps the grid's own
    const QFontMetrics fm(g->font());
    // A text column is as wide as its declared length in letters H, 10 for Codigo and 40 for Nome.
    // The 2 pixels allow for rounding between twips and pixels.
    EXPECT_NEAR(Ui::twipsToPx(g->Columns(1).Width()), fm.horizontalAdvance(QString(10, 'H')), 2);
    EXPECT_NEAR(Ui::twipsToPx(g->Columns(2).Width()), fm.horizontalAdvance(QString(40, 'H')), 2);
    // A memo column is held to 255 letters rather than its half a billion.
    EXPECT_NEAR(Ui::twipsToPx(g->Columns(6).Width()), fm.horizontalAdvance(QString(255, 'H')), 2);
}

TEST_F(ListasSqlite, StatusPanesAfterLoading) {
    lista.Lista_Extrai();
    frmNewList* w = lista.Janela();
    EXPECT_EQ(w->PaneText(vex_listas::PaneRegistos), QStringLiteral("300 registos extraidos"));
    EXPECT_EQ(w->PaneText(vex_listas::PaneColuna), QStringLiteral("Codigo"));
    // The search pane stays hidden until something is typed on the grid.
    EXPECT_FALSE(w->PaneVisible(vex_listas::PanePesquisa));
    EXPECT_EQ(w->PaneText(vex_listas::PaneVazio), QString());
    // The way back to the list is an extra tool added to the viewer, found through the id that
    // ferramentaVoltar() gives. The & in these texts marks the shortcut letter.
    EXPECT_EQ(w->Visualizador->toolAction(w->ferramentaVoltar())->text(), QStringLiteral("&Voltar a Lista"));
    EXPECT_FALSE(w->Visualizador->isToolVisible(Viewer::ToolExport));
    EXPECT_FALSE(w->Visualizador->isToolVisible(Viewer::ToolPrinterSetup));
    EXPECT_EQ(w->Visualizador->toolAction(Viewer::ToolPrint)->text(), QStringLiteral("&Imprimir..."));
}

// The key is the number 12 in every row, and the double-click lands on the Nome column. The result
// "12" thus shows that the first field is used, whichever cell was clicked, and that a number
// comes back as text.
TEST_F(ListasSqlite, PickingByDoubleClickAndNumbersAsText) {
    lista.setQuestaoSQL(QStringLiteral("SELECT 12 AS N, Nome FROM chaves"));
    UiScript script({onList([](frmNewList* w) {
        // A double-click on a heading picks nothing.
        QTest::mouseDClick(w->Grelha->horizontalHeader()->viewport(), Qt::LeftButton, {},
                           QPoint(w->Grelha->horizontalHeader()->sectionPosition(1) + 5, 5));
        EXPECT_TRUE(w->isVisible());
        w->Grelha->setCol(2);
        // Model indexes count from 0, so index(1, 1) is the second row in the column that
        // setCol(2) made current.
        const QRect cell = w->Grelha->visualRect(w->Grelha->recordsetModel()->index(1, 1));
        QTest::mouseClick(w->Grelha->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(w->Grelha->viewport(), Qt::LeftButton, {}, cell.center());
    })});
    EXPECT_EQ(lista.MostraLista(), QStringLiteral("12"));
}

TEST_F(ListasSqlite, EarlierIdentityAndLateBinding) {
    QObject* o = &lista;
    // Both interfaces have to be found from a plain QObject pointer, and both have to lead to the
    // same object.
    auto* v0 = qobject_cast<vex_listas::Listas___v0*>(o);
    auto* current = qobject_cast<vex_listas::_Listas*>(o);
    ASSERT_NE(v0, nullptr);
    ASSERT_EQ(static_cast<vex_listas::_Listas*>(v0), current);
    Listas other;
    o = &other;
    // setProperty returns true only for a declared property. A misspelt name would merely add a
    // dynamic property and return false, which is why each result is checked.
    ASSERT_TRUE(o->setProperty("LigacaoBD", QVariant::fromValue<QObject*>(db->conn.get())));
    ASSERT_TRUE(o->setProperty("QuestaoSQL", db->sqlChaves()));
    ASSERT_TRUE(o->setProperty("Titulo_Lista", QStringLiteral("Chaves")));
    EXPECT_EQ(other.LigacaoBD(), db->conn);
    UiScript script({pickRow(2)});
    QString key;
    // Called by name within the same thread, the method runs directly and blocks until the list
    // closes, so the script has to be in place first. The call fails if no invokable method of
    // that name and return type exists.
    ASSERT_TRUE(QMetaObject::invokeMethod(o, "MostraLista", Q_RETURN_ARG(QString, key)));
    EXPECT_EQ(key, QStringLiteral("Y2"));
    // Through the earlier identity, the same members.
    v0->setQuestaoSQL(db->sqlChaves());
    UiScript again({pickRow(0)});
    EXPECT_EQ(v0->MostraLista(), QStringLiteral(" X1 "));
}

TEST_F(ListasSqlite, FailuresReachTheCaller) {
    lista.setQuestaoSQL(QStringLiteral("SELECT Nada FROM tabela_que_nao_existe"));
    // The number comes from the database and is not fixed here, so the error is caught by hand and
    // only has to differ from 0.
    try {
        lista.MostraLista();
        ADD_FAILURE() << "no error";
    } catch (const VBA::Error& e) {
        EXPECT_NE(e.Number(), 0);
    }
    Listas semLigacao;
    semLigacao.setQuestaoSQL(db->sqlChaves());
    EXPECT_THROW(semLigacao.MostraLista(), VBA::Error);
    // Neither failure may show a message box: the error itself is what the caller gets.
    EXPECT_TRUE(services.msg->asked.isEmpty()) << askedBoxes();
}

TEST_F(ListasSqlite, LogoFileOfTheCaller) {
    auto rs = ADODB::Recordset::create();
    rs->Open(db->sqlChaves(), db->conn, ADODB::adOpenStatic, ADODB::adLockReadOnly, ADODB::adCmdText);
    // Without a connection and without a file: no logo and no message.
    lista.setLigacaoBD(nullptr);
    // The rows come from the recordset, so the list's own connection may be null on this path.
    lista.rsLista_extrair(rs);
    EXPECT_FALSE(lista.Janela()->TemLogotipo());
    EXPECT_TRUE(services.msg->asked.isEmpty()) << askedBoxes();
    // A file that is not there fails the extraction with "File not found".
    lista.setLogotipo(db->folder() + QStringLiteral("/nao_existe.png"));
    EXPECT_VB_ERROR(lista.rsLista_extrair(rs), 53);
    // A picture file goes into the logo holder; the page header keeps the stored-logo rule.
    const QString file = db->folder() + QStringLiteral("/logo.png");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file is closed before the extraction, so that all its bytes are on disk when the picture
    // is read.
    f.write(logoBytes());
    f.close();
    lista.setLogotipo(file);
    // The same recordset is used again after the failed extraction, so that failure must not have
    // closed it.
    lista.rsLista_extrair(rs);
    EXPECT_FALSE(lista.Janela()->picLogotipo->pixmap().isNull());
    EXPECT_FALSE(lista.Janela()->TemLogotipo());
}

TEST_P(ListasUso, FormatsFiltersAndExportOnEachBase) {
    lista.setQuestaoSQL(db->sqlClientes());
    lista.Lista_Extrai();
    frmNewList* w = lista.Janela();
    auto* g = w->Grelha;
    EXPECT_EQ(g->Columns(4).Format(), QStringLiteral("#,###0.00"));
    EXPECT_EQ(g->CellText(200, 4), QStringLiteral("1.500,00"));
    EXPECT_EQ(g->Columns(5).Format(), QStringLiteral("dd-mm-yyyy"));
    EXPECT_EQ(g->CellText(31, 5), QStringLiteral("01-02-2024"));
    // The lower-case "porto" has to match the city without regard to case and leaves 100 of the
    // 300 rows visible.
    w->Filtros()->DynamicGridSetFilter(QStringLiteral("Cidade"), QStringLiteral("porto"), QStringLiteral("EQU"), false);
    EXPECT_EQ(DDSharpGridOLEDB2::SGFilterConditions::of(*g).VisibleRowCount(), 100);
    const QString path = db->folder() + QStringLiteral("/lista.htm");
    // The answer to the export's file question is queued first, because ExportarHTML asks for the
    // path while it runs.
    services.files->answers.push_back(path);
    w->ExportarHTML();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // One heading row and the 100 filtered rows make 101; an export that passed over the filter
    // would give 301.
    EXPECT_EQ(QString::fromUtf8(f.readAll()).count(QStringLiteral("<tr>")), 101);
    UiScript script({escape()});
    EXPECT_EQ(lista.Lista_mostra(), QString());
}
