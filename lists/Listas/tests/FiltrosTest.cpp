// Column filters: the operations, negation, the case option, the popup and the editor.
#include "LayoutCheck.h"
#include "GridFilter.h"
#include "GridPictures.h"
#include "ListasFixture.h"
#include "ScriptedServices.h"
#include "TestSupport.h"
#include "crmVwLstXRptFiltros.h"
#include "frmEditFiltros.h"
#include "frmNewList.h"
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

using namespace ListasTest;
using namespace DDSharpGridOLEDB2;
using vex_listas::frmEditFiltros;
using vex_listas::frmNewList;

namespace {

class Filtros : public ClientesList {
protected:

    // Counts the visible rows and, on the way, checks for every row that the grid's hidden flag
    // agrees with the filter conditions. A disagreement is reported with its row number and
    // counting goes on, so each call in a test also verifies that the two are in step.
    int shown() const {
        const SGFilterConditions& c = SGFilterConditions::of(*w->Grelha);
        int hidden = 0;
        for (int r = 0; r < w->Grelha->RowCount(); ++r) {
            EXPECT_EQ(w->Grelha->isRowHidden(r), c.RowFilteredOut(r)) << r;
            hidden += w->Grelha->isRowHidden(r);
        }
        return w->Grelha->RowCount() - hidden;
    }
    // Asks the window for the object at each call, so that a test does not hold on to one across a
    // new extraction.
    vex_listas::crmVwLstXRptFiltros& f() { return *w->Filtros(); }
    // Column and value are read as UTF-8 because they may hold accents; the operation codes are
    // plain ASCII. Errors are left to reach the caller, since this goes past the window's own
    // reporting.
    void set(const char* col, const char* value, const char* op, bool matchCase = false) {
        f().DynamicGridSetFilter(QString::fromUtf8(col), QString::fromUtf8(value), QString::fromLatin1(op), matchCase);
    }
    // Columns count from 1 and header sections from 0, so column 3 (Cidade) is section 2. The
    // click goes to the header's viewport, which receives the mouse events, 5 pixels inside the
    // section to stay off its left edge.
    void rightClickHeading(int column) {
        QHeaderView* h = w->Grelha->horizontalHeader();
        QTest::mouseClick(h->viewport(), Qt::RightButton, {}, QPoint(h->sectionViewportPosition(column - 1) + 5, 5));
    }
    // Finds a command of the latest popup by the number stored in its action data, looking in the
    // menu itself and one level of submenus. Returns nullptr when no popup has been opened or the
    // number is absent, so a test that is unsure must check before using it.
    QAction* command(int id) const {
        QMenu* menu = w->HeaderPopup();
        if (!menu) return nullptr;
        QList<QAction*> all = menu->actions();
        for (QAction* a : menu->actions())
            if (a->menu()) all += a->menu()->actions();
        // A separator can carry data too, so it is passed over.
        for (QAction* a : all)
            if (a->data().toInt() == id && !a->isSeparator()) return a;
        return nullptr;
    }

};

// Makes one script step: it waits for the window named frmEditFiltros and runs the function on it.
// The function must close the editor, or the modal call that opened it does not return.
UiScript::Step onEditor(std::function<void(frmEditFiltros*)> f) {
    return {QStringLiteral("frmEditFiltros"), [f](QWidget* e) { f(qobject_cast<frmEditFiltros*>(e)); }};
}

} // namespace

TEST_F(Filtros, EachOperation) {
    // The expected counts follow from the data. Text order ignoring case is Braga, Faro, Lisboa,
    // Porto, Viseu, so MAIOR Lisboa leaves Porto, PORTO and Viseu: 150. Saldo is above 0 from row
    // 81 to 299: 219 rows. It is at most -500 for rows 0 to 40: 41 rows. 1 February is row 31, so
    // rows 31 to 299 remain: 269.
    struct Case { const char* col; const char* op; const char* value; bool matchCase; int rows; };
    // Cidade: Lisboa, Porto, PORTO, Braga, Faro, Viseu (50 rows each); Qtd 0 to 9 (30 each);
    // Saldo i * 12.5 - 1000; Data 1 Jan 2024 + i days.
    const Case cases[] = {
        {"Cidade", "EQU", "porto", false, 100},
        {"Cidade", "EQU", "porto", true, 0},
        {"Cidade", "EQU", "Porto", true, 50},
        {"Cidade", "NOEQU", "porto", false, 200},
        {"Cidade", "MAIOR", "Lisboa", false, 150},
        {"Cidade", "MAIOREQU", "Lisboa", false, 200},
        {"Cidade", "MENOR", "Faro", false, 50},
        {"Cidade", "MENOREQU", "Faro", false, 100},
        {"Cidade", "COMECA", "p", false, 100},
        {"Cidade", "COMECA", "Po", true, 50},
        {"Cidade", "COMECA", "B.aga", false, 50},      // the full stop stands for any character
        {"Cidade", "NOCOMECA", "p", false, 200},
        {"Cidade", "TERMINA", "a", false, 100},
        {"Cidade", "TERMINA", "O", true, 50},
        {"Cidade", "NOTERMINA", "a", false, 200},
        {"Cidade", "CONTEM", "is", false, 100},
        {"Cidade", "CONTEM", "IS", true, 0},
        {"Cidade", "NOCONTEM", "is", false, 200},
        {"Qtd", "MAIOR", "6", false, 90},
        {"Qtd", "MAIOREQU", "6", false, 120},
        {"Qtd", "MENOR", "3", false, 90},
        {"Qtd", "MENOREQU", "3", false, 120},
        {"Qtd", "MENOR", "10", false, 300},            // numbers compare as numbers
        {"Qtd", "NOEQU", "0", false, 270},
        {"Saldo", "MAIOR", "0", false, 219},
        {"Saldo", "MENOREQU", "-500,00", false, 41},
        {"Data", "MAIOREQU", "01-02-2024", false, 269},
        {"Nome", "CONTEM", "ana", false, 60},          // Ana Silva, Diana Reis
    };
    for (const Case& c : cases) {
        set(c.col, c.value, c.op, c.matchCase);
        // The message names the case, as the loop would otherwise hide which entry failed.
        EXPECT_EQ(shown(), c.rows) << c.col << " " << c.op << " " << c.value << (c.matchCase ? " (case)" : "");
        EXPECT_TRUE(f().HaveFilter(QString::fromLatin1(c.col)));
        EXPECT_EQ(f().GetOperacao(QString::fromLatin1(c.col)), QString::fromLatin1(c.op));
        // Clears the filter so that the next case starts from the full 300 rows instead of adding
        // to this one.
        f().DynamicGridResetAllFilter();
        EXPECT_EQ(shown(), 300);
    }
    EXPECT_TRUE(services.msg->asked.isEmpty()) << askedBoxes();
}

TEST_F(Filtros, SeveralColumnsShareTheCaseOption) {
    set("Cidade", "Porto", "EQU", true);
    EXPECT_EQ(shown(), 50);
    set("Nome", "ANA", "CONTEM", false);
    // The last filter decides the case for all: Porto and PORTO, names with "ana".
    int expected = 0;
    // Works the number out from the row index: i % 6 of 1 or 2 is Porto or PORTO, i % 10 of 0 or 9
    // is Ana or Diana. In each 30 rows only 19 and 20 meet both, so 300 rows give 20.
    for (int i = 0; i < kRows; ++i)
        if ((i % 6 == 1 || i % 6 == 2) && (i % 10 == 0 || i % 10 == 9)) ++expected;
    EXPECT_EQ(shown(), expected);
    // Column 3 is Cidade and column 2 is Nome. A filtered heading carries picture 7; -1 means it
    // has none.
    EXPECT_EQ(HeadingPicture(*w->Grelha, 3), 7);
    EXPECT_EQ(HeadingPicture(*w->Grelha, 2), 7);
    // Removing one leaves the other, which no longer tells case apart either.
    f().DynamicGridResetFilter(QStringLiteral("Nome"));
    // 100 and not the earlier 50: the case option stays off after the filter that switched it off
    // is gone, so PORTO matches again.
    EXPECT_EQ(shown(), 100);
    EXPECT_FALSE(f().HaveFilter(QStringLiteral("Nome")));
    EXPECT_TRUE(f().HaveFilter(QStringLiteral("Cidade")));
    EXPECT_EQ(f().GetFilter(QStringLiteral("Cidade")), QStringLiteral("Porto"));
    EXPECT_EQ(HeadingPicture(*w->Grelha, 2), -1);
    EXPECT_EQ(HeadingPicture(*w->Grelha, 3), 7);
    // Setting a column again replaces its filter.
    set("Cidade", "Faro", "EQU");
    // Had the new filter been added to the old one, no row could be both Porto and Faro and the
    // count would be 0.
    EXPECT_EQ(shown(), 50);
    f().DynamicGridResetAllFilter();
    EXPECT_FALSE(f().HaveFilters());
    EXPECT_EQ(HeadingPicture(*w->Grelha, 3), -1);
    EXPECT_EQ(shown(), 300);
    // The conditions held for the grid must be emptied as well, not just the list of filters by
    // column.
    EXPECT_EQ(SGFilterConditions::of(*w->Grelha).Count(), 0);
}

TEST_F(Filtros, PopupItemsDependOnTheFilters) {
    // A right click on a data row opens nothing and leaves the edit permission alone.
    w->Grelha->setAllowEdit(true);
    QTest::mouseClick(w->Grelha->viewport(), Qt::RightButton, {}, QPoint(20, 20));
    // Has to come before the first click on a heading, because HeaderPopup() is null only until
    // then.
    EXPECT_EQ(w->HeaderPopup(), nullptr);
    EXPECT_TRUE(w->Grelha->AllowEdit());

    rightClickHeading(3);
    ASSERT_NE(w->HeaderPopup(), nullptr);
    // Opening the popup must leave the edit permission as it was, here switched on.
    EXPECT_TRUE(w->Grelha->AllowEdit());
    EXPECT_EQ(command(994)->text(), QStringLiteral("&Desactivar todos os filtros"));
    EXPECT_FALSE(command(994)->isEnabled());
    EXPECT_EQ(command(987)->text(), QStringLiteral("&Desactivar filtros de Cidade"));
    EXPECT_FALSE(command(987)->isEnabled());
    EXPECT_EQ(command(986)->text(), QStringLiteral("&Filtrar Cidade"));
    const std::pair<int, const char*> submenu[] = {{988, "&É igual a ..."}, {989, "É &diferente de ..."},
                                                   {990, "&Começa com ..."}, {991, "&Termina com ..."},
                                                   {992, "&Contém ..."}, {993, "&Não contém ..."}};
    // The six shortcuts stay enabled with or without a filter.
    for (const auto& [id, caption] : submenu) {
        ASSERT_NE(command(id), nullptr) << id;
        EXPECT_EQ(command(id)->text(), QString::fromUtf8(caption));
        EXPECT_TRUE(command(id)->isEnabled());
    }
    set("Cidade", "Porto", "EQU");
    // The popup is opened again after a change, since the enabled states checked here are those of
    // a newly opened one.
    rightClickHeading(3);
    EXPECT_TRUE(command(994)->isEnabled());
    EXPECT_TRUE(command(987)->isEnabled());
    rightClickHeading(2);
    // Command 994 depends on a filter in any column, 987 on one in the clicked column: with Cidade
    // filtered, the popup of Nome enables the first and not the second.
    EXPECT_TRUE(command(994)->isEnabled());
    EXPECT_FALSE(command(987)->isEnabled());
    EXPECT_EQ(command(987)->text(), QStringLiteral("&Desactivar filtros de Nome"));

    // The commands: remove this column's filter, then all.
    set("Nome", "a", "CONTEM");
    rightClickHeading(2);
    command(987)->trigger();
    // Polls while the event loop runs, so the command may take effect after trigger() has
    // returned.
    QTRY_VERIFY(!f().HaveFilter(QStringLiteral("Nome")));
    EXPECT_TRUE(f().HaveFilter(QStringLiteral("Cidade")));
    rightClickHeading(2);
    command(994)->trigger();
    QTRY_VERIFY(!f().HaveFilters());
    EXPECT_EQ(shown(), 300);
}

TEST_F(Filtros, TheEditorCanChangeTheOperation) {
    // Puts the current column on Codigo, so the Cidade expected in the status bar at the end can
    // only come from the filtering.
    w->Grelha->setCol(1);
    rightClickHeading(3);
    // The script must exist before the command is triggered: the editor is modal, and the step is
    // what fills and closes it.
    UiScript script({onEditor([](frmEditFiltros* e) {
        EXPECT_EQ(e->windowTitle(), QStringLiteral("Editar filtros"));
        EXPECT_EQ(e->lblColuna->text(), QStringLiteral("Cidade  "));
        EXPECT_EQ(e->cbxOperacoes->count(), 12);
        // Preset from the popup entry, 988 being the one for equality.
        EXPECT_EQ(e->cbxOperacoes->currentText(), QStringLiteral("é igual a"));
        EXPECT_EQ(e->txtFiltro->text(), QString());
        // Selects by text, so the test does not depend on the order of the entries.
        e->cbxOperacoes->setCurrentIndex(e->cbxOperacoes->findText(QStringLiteral("é maior que")));
        e->txtFiltro->setText(QStringLiteral("Lisboa"));
        e->cmdConfirmar->click();
    })});
    command(988)->trigger();
    QTRY_VERIFY(script.finished());
    QTRY_VERIFY(f().HaveFilter(QStringLiteral("Cidade")));
    // The operation confirmed in the editor wins over the one the popup entry started with.
    EXPECT_EQ(f().GetOperacao(QStringLiteral("Cidade")), QStringLiteral("MAIOR"));
    EXPECT_EQ(shown(), 150);
    EXPECT_EQ(w->PaneText(vex_listas::PaneColuna), QStringLiteral("Cidade"));
}

// The filter editor as it opens over the list: "Mostrar as linhas em que a coluna:" and
// "Diferenciar maiusculas de minusculas" whole, the column name clear of the line after it.
TEST_F(Filtros, TheEditorIsReadable) {
    w->Grelha->setCol(1);
    rightClickHeading(3);
    UiScript script({onEditor([](frmEditFiltros* e) {
        EXPECT_READABLE(e);
        LayoutCheck::screenshot(e, QStringLiteral("frmEditFiltros"));
        // Closes the modal editor; without it the window would stay open and the script could not
        // finish.
        e->cmdCancelar->click();
    })});
    command(988)->trigger();
    QTRY_VERIFY(script.finished());
}

TEST_F(Filtros, TheEditorShowsTheStoredValueAndCancelChangesNothing) {
    set("Cidade", "Porto", "EQU", true);
    // Moves to Qtd first, so that the change of the column pane after the cancel can be seen.
    w->Grelha->setCol(6);
    EXPECT_EQ(w->PaneText(vex_listas::PaneColuna), QStringLiteral("Qtd"));
    rightClickHeading(3);
    // Command 991 opens the editor with "termina com" although the stored operation is EQU. The
    // stored value is shown, but the operation and the case box do not come from the stored
    // filter.
    UiScript script({onEditor([](frmEditFiltros* e) {
        EXPECT_EQ(e->txtFiltro->text(), QStringLiteral("Porto"));
        EXPECT_EQ(e->cbxOperacoes->currentText(), QStringLiteral("termina com"));   // the popup's, not the stored one
        EXPECT_FALSE(e->chkBxMaiusculas->isChecked());                                // its designed state
        // Enter moves on to the next control; it does not confirm.
        e->txtFiltro->setFocus();
        pressKey(e->txtFiltro, Qt::Key_Return);
        EXPECT_TRUE(e->isVisible());
        EXPECT_EQ(e->focusWidget(), e->chkBxMaiusculas);
        e->cmdCancelar->click();
    })});
    command(991)->trigger();
    QTRY_VERIFY(script.finished());
    // A cancel leaves no new state to wait for, and polling would pass at once on the unchanged
    // filter. The short wait gives a wrongly applied change time to appear.
    QTest::qWait(20);
    EXPECT_EQ(f().GetOperacao(QStringLiteral("Cidade")), QStringLiteral("EQU"));
    // The stored case option survives although the editor showed its box unchecked.
    EXPECT_TRUE(f().GetDiferenciarCase(QStringLiteral("Cidade")));
    EXPECT_EQ(shown(), 50);
    EXPECT_EQ(w->PaneText(vex_listas::PaneColuna), QStringLiteral("Cidade"));   // refreshed after a cancel too
}

TEST_F(Filtros, AFilterThatCannotBeAppliedIsNotKept) {
    set("Cidade", "Porto", "EQU");
    rightClickHeading(2);
    UiScript script({onEditor([](frmEditFiltros* e) {
        // The value is taken as a pattern, as the full stop among the operations shows, so an
        // opening bracket without its partner cannot be applied.
        e->txtFiltro->setText(QStringLiteral("(sem fecho"));
        e->cmdConfirmar->click();
    })});
    command(990)->trigger();
    QTRY_VERIFY(script.finished());
    QTRY_COMPARE(services.msg->asked.size(), 1);
    // Through the popup the error ends in a message box titled with the method that caught it, and
    // the window goes on.
    EXPECT_EQ(services.msg->asked[0].title, QStringLiteral("pFiltrosSet"));
    EXPECT_EQ(services.msg->asked[0].style, Ui::vbExclamation);
    // The failed filter must leave no trace: no entry, no heading picture and no effect on the
    // Cidade filter, which still shows 100 rows.
    EXPECT_FALSE(f().HaveFilter(QStringLiteral("Nome")));
    EXPECT_EQ(HeadingPicture(*w->Grelha, 2), -1);
    EXPECT_TRUE(f().HaveFilter(QStringLiteral("Cidade")));
    EXPECT_EQ(shown(), 100);
    // The same on a column that had a filter: the old one stays in force.
    EXPECT_THROW(set("Cidade", "[", "COMECA"), VBA::Error);
    // Called directly on the filter object, the failure reached the caller as an exception. A
    // replacement must prove applicable before the old filter is given up, so EQU with its 100
    // rows and its picture remain.
    EXPECT_EQ(f().GetOperacao(QStringLiteral("Cidade")), QStringLiteral("EQU"));
    EXPECT_EQ(shown(), 100);
    EXPECT_EQ(HeadingPicture(*w->Grelha, 3), 7);
}

TEST_F(Filtros, ANewExtractionStartsWithoutFilters) {
    set("Cidade", "Porto", "EQU");
    // Runs the same query again on the open window; the rows are new, so a filter set on the
    // former ones must not hide any.
    w->extracao();
    EXPECT_FALSE(f().HaveFilters());
    EXPECT_EQ(shown(), 300);
    // The popup must agree with the cleared state, not with the filter set before the extraction.
    rightClickHeading(3);
    EXPECT_FALSE(command(994)->isEnabled());
    EXPECT_FALSE(command(987)->isEnabled());
}

TEST_F(Filtros, FailuresAreReportedWithTheirPlace) {
    try {
        // An unknown column raises an error instead of answering false, so a misspelt key is not
        // mistaken for a column without filter.
        f().HaveFilter(QStringLiteral("Nada"));
        ADD_FAILURE() << "no error";
    } catch (const VBA::Error& e) {
        // The name of the place is appended after a line break, so the end of the source tells
        // where the error passed.
        EXPECT_TRUE(e.Source().endsWith(QStringLiteral("\r\ncrmVwLstXRptFiltrosHaveFilter"))) << e.what();
    }
    // The window's own method catches the same kind of error and reports it in a box, so nothing
    // is thrown here.
    w->pFiltrosReset(QStringLiteral("Nada"));
    ASSERT_EQ(services.msg->asked.size(), 1) << askedBoxes();
    EXPECT_EQ(services.msg->asked[0].title, QStringLiteral("pFiltrosReset"));
    // An editor that cannot be filled counts as cancelled.
    frmEditFiltros editor;
    editor.setOperacao(QStringLiteral("EQU"));
    // No script is waiting in this test, so Editar() has to come back by itself: an editor left
    // open would have nobody to close it. A caller can therefore rely on Cancelou() after a
    // failure too.
    editor.Editar();
    EXPECT_TRUE(editor.Cancelou());
    // The box from pFiltrosReset plus one from the editor.
    EXPECT_EQ(services.msg->asked.size(), 2) << askedBoxes();
    EXPECT_EQ(services.msg->asked[1].style, Ui::vbExclamation);
}
