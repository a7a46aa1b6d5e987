// Picking keys and the incremental search of the status-bar box.
#include "GridFilter.h"
#include "ListasFixture.h"
#include "Listas.h"
#include "ScriptedServices.h"
#include "TestSupport.h"
#include "crmVwLstXRptFiltros.h"
#include "frmNewList.h"
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>

using namespace ListasTest;
using vex_listas::frmNewList;

namespace {

// Gives the search tests their own suite name. The window w is already shown, and not modally, so
// most of them send keys to it directly and need no UiScript.
class Pesquisa : public ClientesList {};

} // namespace

TEST_F(Pesquisa, TypingOnTheGridSearchesTheCurrentColumn) {
    w->Grelha->setCol(2);                   // Nome
    w->Grelha->setRow(50);
    // The first letter goes to the grid, which opens the box with it; the letters after that are
    // typed into the box itself.
    typeKeys(w->Grelha, QStringLiteral("c"));
    EXPECT_TRUE(w->txtPesq->isVisible());
    EXPECT_TRUE(w->PaneVisible(vex_listas::PanePesquisa));
    EXPECT_EQ(w->txtPesq->text(), QStringLiteral("c"));
    EXPECT_EQ(w->Grelha->Row(), 2);         // "Carla Dias 2": from the top, whatever the current row
    typeKeys(w->txtPesq, QStringLiteral("arlo"));
    EXPECT_EQ(w->Grelha->Row(), 8);         // "carlos Nunes 8": without regard to case
    // Between the text and the text followed by "z": "abí" is above "abz".
    w->txtPesq->setText(QStringLiteral("ab"));
    EXPECT_EQ(w->Grelha->Row(), 5);         // "abel Horta 5"
    // The longer text raises the lower bound: "abel Horta 5" now sorts before "abí" and drops out,
    // so the search moves on from row 5 to row 6.
    w->txtPesq->setText(QStringLiteral("abí"));
    EXPECT_EQ(w->Grelha->Row(), 6);         // "Abílio Lopes 6"
    // Nothing found: nothing moves, no message.
    w->txtPesq->setText(QStringLiteral("zzz"));
    EXPECT_EQ(w->Grelha->Row(), 6);
    EXPECT_TRUE(services.msg->asked.isEmpty()) << askedBoxes();
    // Erasing the text closes the search pane.
    w->txtPesq->clear();
    EXPECT_FALSE(w->PaneVisible(vex_listas::PanePesquisa));
}

TEST_F(Pesquisa, KeysThatDoNotOpenTheSearch) {
    for (int key : {int(Qt::Key_Backspace), int(Qt::Key_Tab)}) {
        pressKey(w->Grelha, key);
        EXPECT_FALSE(w->txtPesq->isVisible()) << key;
        EXPECT_TRUE(w->isVisible());
    }
    // Esc hides the window and leaves a marker in Chave. A caller of MostraLista does not see that
    // marker but gets an empty key.
    pressKey(w->Grelha, Qt::Key_Escape);
    EXPECT_FALSE(w->txtPesq->isVisible());
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->Chave, QStringLiteral("teclaESC"));
}

TEST_F(Pesquisa, SearchColumnFollowsHeadingClicksAndCellMoves) {
    QHeaderView* h = w->Grelha->horizontalHeader();
    // Sections count from 0, so section 2 is column 3. The click lands 5 pixels inside, away from
    // the edge that resizes the column.
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(2) + 5, 5));
    EXPECT_EQ(w->Grelha->Col(), 3);
    EXPECT_EQ(w->PaneText(vex_listas::PaneColuna), QStringLiteral("Cidade"));
    typeKeys(w->Grelha, QStringLiteral("f"));
    EXPECT_EQ(w->Grelha->Row(), 4);         // Faro
    // Changing the column also empties the search text. Otherwise the "7" typed below would be
    // added to the "f" left from Cidade.
    w->Grelha->setCol(6);
    EXPECT_EQ(w->PaneText(vex_listas::PaneColuna), QStringLiteral("Qtd"));
    EXPECT_EQ(w->txtPesq->text(), QString());
    typeKeys(w->Grelha, QStringLiteral("7"));
    EXPECT_EQ(w->Grelha->Row(), 7);         // a number searches as the text it shows
}

TEST_F(Pesquisa, FilteredOutRowsArePassedOver) {
    w->Filtros()->DynamicGridSetFilter(QStringLiteral("Cidade"), QStringLiteral("Porto"), QStringLiteral("EQU"), false);
    w->Grelha->setCol(1);
    typeKeys(w->Grelha, QStringLiteral("C000"));
    EXPECT_EQ(w->Grelha->Row(), 1);         // C0000 is in Lisboa
    // Only filtered-out rows match: nothing found, nothing moves.
    w->Grelha->setRow(2);
    w->Grelha->setCol(3);
    w->txtPesq->setText(QStringLiteral("bra"));
    EXPECT_EQ(w->Grelha->Row(), 2);
    // The search starts from the top again, so from row 2 it goes back up to row 1.
    w->txtPesq->setText(QStringLiteral("por"));
    EXPECT_EQ(w->Grelha->Row(), 1);
}

TEST_F(Pesquisa, EnterAndArrowsInTheSearchBoxWorkOnTheGrid) {
    // The fixture's window has the same object name as the modal one. While it is visible, a
    // script could find it first and run its steps there, so it is closed before the modal lists
    // open.
    w.reset();
    vex_listas::Listas lista;
    lista.setLigacaoBD(db->conn);
    lista.setQuestaoSQL(db->sqlClientes());
    // An arrow of 0 means that Enter is pressed in the search box itself. Otherwise the arrow goes
    // to the box but moves the grid's row, and Enter follows on the grid. "carlo" stops at row 8,
    // so Down gives C0009 and Up gives C0007.
    auto search = [](const QString& text, int arrow) {
        return UiScript::Step{QStringLiteral("frmNewList"), [text, arrow](QWidget* win) {
                                  auto* l = qobject_cast<frmNewList*>(win);
                                  l->Grelha->setCol(2);
                                  typeKeys(l->Grelha, text.left(1));
                                  typeKeys(l->txtPesq, text.mid(1));
                                  if (arrow) pressKey(l->txtPesq, arrow);
                                  pressKey(arrow ? static_cast<QWidget*>(l->Grelha) : l->txtPesq, Qt::Key_Return);
                              }};
    };
    {
        // Each script ends with its block, so that a used-up one does not count the next list as
        // an overrun.
        UiScript script({search(QStringLiteral("carlo"), 0)});
        EXPECT_EQ(lista.MostraLista(), QStringLiteral("C0008"));
    }
    {
        UiScript script({search(QStringLiteral("carlo"), Qt::Key_Down)});
        EXPECT_EQ(lista.MostraLista(), QStringLiteral("C0009"));
    }
    {
        UiScript script({search(QStringLiteral("carlo"), Qt::Key_Up)});
        EXPECT_EQ(lista.MostraLista(), QStringLiteral("C0007"));
    }
}
