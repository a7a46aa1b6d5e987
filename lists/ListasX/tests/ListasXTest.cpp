// The compact pick list, driven offscreen with real key and mouse events: picks, Esc, a blank
// key, the event, no rows, column formats and the window's layout.
#include "LayoutCheck.h"
#include "ListasX.h"
#include "ListsTestDb.h"
#include "Locale.h"
#include "ScriptedServices.h"
#include "TestSupport.h"
#include "WindowScript.h"
#include "frmNewListX.h"
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimer>

using namespace ListsTesting;
using vex_listasX::Listas;
using vex_listasX::frmNewList;

namespace {

// Gives null when no list window is visible, which the tests use as proof that the window has
// gone.
frmNewList* shownList() { return qobject_cast<frmNewList*>(TestSupport::visibleWidget(QStringLiteral("frmNewList"))); }

// Runs the steps on the list window, one per showing, in order.
void onEachShowing(std::vector<std::function<void(frmNewList*)>> steps) {
    // Ends the recursion: each call takes the first step off and hands the remaining ones to the
    // next call.
    if (steps.empty()) return;
    auto first = steps.front();
    steps.erase(steps.begin());
    // The steps have to be registered before MostraLista or newMostraLista is called, because the
    // window is modal and those calls do not return until a step has hidden it.
    TestSupport::whenShown(QStringLiteral("frmNewList"), [first, steps](QWidget* w) {
        QPointer<frmNewList> list = qobject_cast<frmNewList*>(w);
        first(list);
        // The next step waits for the window to be shown again.
        if (!steps.empty()) {
            // Registered only after the step has run, so the next step meets the following showing
            // and not the one it has just finished with.
            onEachShowing(steps);
            return;
        }
        // A last step that left the window open would keep the test waiting for ever.
        QTimer::singleShot(3000, [list] {
            // The list may be destroyed before the three seconds are over; the QPointer is then
            // null and nothing is done. A list that was hidden in time is left alone too.
            if (list && list->isVisible()) {
                // ADD_FAILURE records the failure without leaving the function, so the Esc below
                // is still sent and the modal call can return.
                ADD_FAILURE() << "the list is still shown after the last step";
                QTest::keyClick(list, Qt::Key_Escape);
            }
        });
    });
}

// Picks a row, counted from 0, with a real Enter. The key goes to the grid because Enter picks
// there, and the row is made current first so that it is the one taken.
void enterOnRow(frmNewList* w, int row) {
    w->Grelha->setFocus();
    w->Grelha->setRow(row);
    QTest::keyClick(w->Grelha, Qt::Key_Return);
}

// What the last Selecionou carried, copied inside the slot because the signal passes references,
// together with the number of times it was raised.
struct Event {
    int count = 0;
    QString sNome;
    QStringList sBuffer;
    // Starts as true, so a false after the call shows that the signal really delivered false.
    bool cancel = true;
};

// Gives each test a fresh database and a list object already set up on the three keys, once per
// backend. The slot connected here runs before a slot that a test connects later, since Qt calls
// slots in the order of their connection.
class ListasX : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        db = TestDb::open(GetParam());
        // GTEST_SKIP leaves SetUp at once, and the test body is then not run, so no test has to
        // check db for null.
        if (!db) GTEST_SKIP() << "no MariaDB server: VELTRIX_MARIADB_PORT is not set";
        lista.setLigacaoBD(db->conn);
        lista.setQuestaoSQL(db->sqlChaves());     // by name: " X1 ", "   ", "Y2"
        lista.setTitulo_Lista(QStringLiteral("Chaves"));
        QObject::connect(&lista, &Listas::Selecionou, [this](QString& sNome, QStringList& sBuffer, bool& Cancel) {
            ++event.count;
            event.sNome = sNome;
            event.sBuffer = sBuffer;
            event.cancel = Cancel;
        });
    }
    // Members are destroyed in reverse order: lista goes before db, whose connection it was given,
    // and the services go last.
    Ui::ScriptedServices services;
    std::unique_ptr<TestDb> db;
    Listas lista;
    Event event;
};

// The lambda makes the backend part of the test name, so a failure tells which database it came
// from.
INSTANTIATE_TEST_SUITE_P(Bases, ListasX, ::testing::Values(Backend::SQLite, Backend::MariaDB),
                         [](const auto& info) { return info.param == Backend::SQLite ? "SQLite" : "MariaDB"; });

} // namespace

// Row 0 is " X1 " because the query sorts by Nome: "com espaços", then "em branco", then
// "simples".
TEST_P(ListasX, EnterPicksTheRowAndRaisesTheEventWithItsTexts) {
    onEachShowing({[](frmNewList* w) { enterOnRow(w, 0); }});
    EXPECT_EQ(lista.MostraLista(), QStringLiteral(" X1 "));      // blanks kept
    EXPECT_EQ(event.count, 1);
    EXPECT_EQ(event.sNome, QStringLiteral("Chaves"));
    EXPECT_EQ(event.sBuffer, (QStringList{QString(), QStringLiteral(" X1 "), QStringLiteral("com espaços")}));
    EXPECT_FALSE(event.cancel);
    EXPECT_EQ(shownList(), nullptr);
}

TEST_P(ListasX, ADoubleClickPicksTheRowUnderTheMouse) {
    onEachShowing({[](frmNewList* w) {
        // visualRect gives viewport coordinates, so the mouse events must go to the viewport and
        // not to the grid itself. Row 2 is the key "Y2".
        const QRect cell = w->Grelha->visualRect(w->Grelha->model()->index(2, 0));
        // A double-click as the window system delivers it: press, release, then the double-click.
        QTest::mouseClick(w->Grelha->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        QTest::mouseDClick(w->Grelha->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    }});
    EXPECT_EQ(lista.MostraLista(), QStringLiteral("Y2"));
    EXPECT_EQ(event.sBuffer, (QStringList{QString(), QStringLiteral("Y2"), QStringLiteral("simples")}));
}

// Four showings in all: Esc on the grid and Esc on the window, for both calls. Each call needs its
// own step, since a step serves one showing only.
TEST_P(ListasX, EscGivesAnEmptyKeyWithoutTheEvent) {
    for (bool withEvent : {true, false}) {
        SCOPED_TRACE(withEvent ? "MostraLista" : "newMostraLista");
        // Esc wherever the focus is: on the grid, or on the window itself.
        onEachShowing({[](frmNewList* w) { QTest::keyClick(w->Grelha, Qt::Key_Escape); }});
        EXPECT_EQ(withEvent ? lista.MostraLista() : lista.newMostraLista(), QString());
        onEachShowing({[](frmNewList* w) { QTest::keyClick(w, Qt::Key_Escape); }});
        EXPECT_EQ(withEvent ? lista.MostraLista() : lista.newMostraLista(), QString());
    }
    EXPECT_EQ(event.count, 0);
}

// One single call of MostraLista spans both showings: the pick of the blank key in row 1 does not
// end it, and the pick of "Y2" in row 2 does.
TEST_P(ListasX, ABlankKeyShowsTheListAgainUntilARealPick) {
    int showings = 0;
    onEachShowing({[&](frmNewList* w) { ++showings; enterOnRow(w, 1); },    // "   "
                   [&](frmNewList* w) {
                       ++showings;
                       EXPECT_EQ(w->Grelha->RowCount(), 3);                  // the same rows again
                       enterOnRow(w, 2);
                   }});
    EXPECT_EQ(lista.MostraLista(), QStringLiteral("Y2"));
    EXPECT_EQ(showings, 2);
    EXPECT_EQ(event.count, 1);                                               // for the real pick only
}

TEST_P(ListasX, NewMostraListaPicksWithoutTheEvent) {
    onEachShowing({[](frmNewList* w) { enterOnRow(w, 2); }});
    EXPECT_EQ(lista.newMostraLista(), QStringLiteral("Y2"));
    EXPECT_EQ(event.count, 0);
}

TEST_P(ListasX, AQueryWithoutRowsGivesAnEmptyKeyAtOnce) {
    lista.setQuestaoSQL(db->sqlVazia());
    // A window shown by mistake is noted and left, so the test cannot hang.
    bool shown = false;
    // A modal window runs its own event loop, so this timer would fire there even while
    // MostraLista is blocked. If no window comes up, shown simply stays false.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (frmNewList* w = shownList()) {
            shown = true;
            QTest::keyClick(w, Qt::Key_Escape);
        }
    });
    watch.start(5);
    EXPECT_EQ(lista.MostraLista(), QString());
    EXPECT_EQ(lista.newMostraLista(), QString());
    EXPECT_FALSE(shown);
    EXPECT_EQ(event.count, 0);
}

// Two separate causes: a table that does not exist on a good connection, then a good query with no
// connection. The query is put back first, so the second error can come only from the null
// connection.
TEST_P(ListasX, ARejectedQueryReachesTheCallerAndShowsNothing) {
    lista.setQuestaoSQL(QStringLiteral("SELECT Nada FROM tabela_que_nao_existe"));
    const auto e = TestSupport::raised([&] { lista.MostraLista(); });
    EXPECT_NE(e.number, 0);
    EXPECT_EQ(shownList(), nullptr);
    lista.setLigacaoBD(nullptr);
    lista.setQuestaoSQL(db->sqlChaves());
    EXPECT_NE(TestSupport::raised([&] { lista.newMostraLista(); }).number, 0);
}

// The fixture's slot runs first and records the three blanks; the slot added here then writes
// through the reference, and Titulo_Lista reads back the new text.
TEST_P(ListasX, ABlankTitleGivesTheDefaultCaptionButTheEventKeepsTheVariable) {
    lista.setTitulo_Lista(QStringLiteral("   "));
    QString caption;
    QObject::connect(&lista, &Listas::Selecionou, [](QString& sNome, QStringList&, bool&) {
        sNome = QStringLiteral("mudado");          // sNome is the object's own variable
    });
    onEachShowing({[&](frmNewList* w) {
        // The title has to be read while the window is up, before the Enter below hides it.
        caption = w->windowTitle();
        enterOnRow(w, 0);
    }});
    lista.MostraLista();
    EXPECT_EQ(caption, QStringLiteral("Lista..."));
    EXPECT_EQ(event.sNome, QStringLiteral("   "));
    EXPECT_EQ(lista.Titulo_Lista(), QStringLiteral("mudado"));
}

// Row 200 is "C0200": its Saldo is 1500 and its date is 1 January 2024 plus 200 days, which in a
// leap year is 19 July. The two locales differ only in the separators of the amount; the date
// reads the same in both.
TEST_P(ListasX, CurrencyAndDateColumnsAreFormattedUnderTheLocale) {
    lista.setQuestaoSQL(QStringLiteral("SELECT Codigo, Saldo, Data, Qtd FROM %1 ORDER BY Codigo").arg(db->clientes));
    struct Case { VBA::LocaleProfile profile; const char* saldo; const char* data; };
    const Case cases[] = {
        {VBA::LocaleProfile::portuguese(), "1.500,00", "19-07-2024"},
        {VBA::LocaleProfile::english(), "1,500.00", "19-07-2024"},
    };
    for (const Case& c : cases) {
        // Set before the list is shown, so that the texts of the row are made under this profile.
        VBA::ScopedLocale locale(c.profile);
        QStringList row;
        onEachShowing({[](frmNewList* w) { enterOnRow(w, 200); }});   // Saldo 200 * 12.5 - 1000
        lista.MostraLista();
        if (GetParam() == Backend::MariaDB) {
            // A DECIMAL column is not currency: only the date keeps a format there.
            EXPECT_EQ(event.sBuffer.value(3), QString::fromLatin1(c.data));
        } else {
            // value() gives an empty text for an index that is not there, so a failed pick shows
            // as a mismatch and not as a crash. Index 2 is Saldo, the second field.
            EXPECT_EQ(event.sBuffer.value(2), QString::fromLatin1(c.saldo));
            EXPECT_EQ(event.sBuffer.value(3), QString::fromLatin1(c.data));
        }
        EXPECT_EQ(event.sBuffer.value(1), QStringLiteral("C0200"));
    }
}

// Uses the window directly, without a Listas object, and only on SQLite, since the layout does not
// depend on the backend.
TEST(ListasXJanela, FramesFollowTheWindowAndEveryTextIsReadable) {
    auto db = TestDb::open(Backend::SQLite);
    ASSERT_TRUE(db);
    frmNewList w;
    w.MotorBD = db->conn;
    w.Questao = db->sqlClientes();
    // Must come before extracao and show, because the first caption is what loads the window.
    w.setCaption(QStringLiteral("Clientes"));
    w.extracao();
    w.show();
    // Lets the pending resize and paint events through before the geometry is read.
    QApplication::processEvents();
    // Design: the frames 1000 twips in from the left, each 100 twips inside the one before.
    EXPECT_EQ(w.fundo->geometry().left(), 67);
    // At 15 twips to the pixel, 1000 twips round to 67 and 1100 twips to 73, so the frame ends 6
    // pixels short of the right edge. The inner frames lose 7 pixels on each side, hence 14.
    EXPECT_EQ(w.fundo->width(), w.width() - 73);
    EXPECT_EQ(w.fundo_input->geometry(), QRect(7, 7, w.fundo->width() - 14, w.fundo->height() - 14));
    EXPECT_EQ(w.Grelha->geometry(), QRect(7, 7, w.fundo_input->width() - 14, w.fundo_input->height() - 14));
    EXPECT_EQ(w.Simbolo->font().family(), QStringLiteral("Symbola"));
    // family() returns the name that was asked for even when that font is not installed, so the
    // metrics are asked whether the sign can really be drawn.
    EXPECT_TRUE(QFontMetrics(w.Simbolo->font()).inFontUcs4(0x1F50D));
    EXPECT_READABLE(&w);
    LayoutCheck::screenshot(&w, QStringLiteral("ListasX_frmNewList"));
    // By the sums above the grid is 73 + 14 + 14 = 101 pixels narrower than the window, so the
    // minimum size has to leave room for that.
    w.resize(w.minimumSize());
    QApplication::processEvents();
    EXPECT_GE(w.Grelha->width(), 0);
    EXPECT_READABLE(&w);
    w.hide();
}
