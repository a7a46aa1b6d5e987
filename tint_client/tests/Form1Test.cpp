// The main window, offscreen, on a small database built here.
#include "LayoutCheck.h"
#include "BaseTeste.h"
#include "SGGrid.h"
#include "ScriptedServices.h"
#include "Services.h"
#include "Twips.h"
#include "Form1.h"
#include "vex_input.h"
#include "Locale.h"
#include "TestSupport.h"
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLibraryInfo>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cstring>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <array>
#include <tuple>
#include <map>

using cliMorvela::Form1;

namespace {

const QString kFormDados = QStringLiteral(R"SQL(
INSERT INTO TabelaSistema VALUES (1, 'Decorativo');
INSERT INTO TabelaSistema VALUES (2, 'Industrial');
INSERT INTO TabelaSistema VALUES (3, 'Auto');
INSERT INTO SistemaOrigens VALUES (3, 'RAL');
INSERT INTO SistemaOrigens VALUES (3, 'NCS');
INSERT INTO SistemaOrigens VALUES (1, 'RAL');
INSERT INTO SistemaOrigens VALUES (2, 'RAL');
INSERT INTO TabelaCor VALUES (1, ' S 1000 ', ' Cinza ', 3, 'NCS');
INSERT INTO TabelaCor VALUES (2, 'S 0500', 'Branco', 3, 'NCS');
INSERT INTO TabelaCor VALUES (3, '9010', 'Branco Puro', 3, 'RAL');
INSERT INTO TabelaCor VALUES (4, '3000', 'Vermelho', 1, 'RAL');
INSERT INTO TabelaCor VALUES (5, '1021', 'Amarelo', 2, 'RAL');
INSERT INTO Nuances VALUES ('C', 'Claro', 1);
INSERT INTO Nuances VALUES ('E', 'Escuro', 2);
INSERT INTO NuancesCorOrigenSistema VALUES (3, 'NCS', 'S 0500', 'E');
INSERT INTO NuancesCorOrigenSistema VALUES (3, 'NCS', 'S 0500', 'C');
INSERT INTO NuancesCorOrigenSistema VALUES (3, 'NCS', 'S 0500', '');
INSERT INTO NuancesCorOrigenSistema VALUES (3, 'NCS', ' S 1000 ', 'X1');
INSERT INTO NuancesCorOrigenSistema VALUES (3, 'NCS', ' S 1000 ', 'X2');
INSERT INTO NuancesCorOrigenSistema VALUES (1, 'RAL', '3000', '');
INSERT INTO TipoVerniz VALUES (0, 'Universal');
INSERT INTO TipoVerniz VALUES (1, 'Mate');
INSERT INTO TipoVerniz VALUES (2, 'Brilho');
INSERT INTO TabelaComponentes VALUES ('P1', 'Pigmento Azul', 1.25, 40);
INSERT INTO TabelaComponentes VALUES ('B1', 'Base Branca', 1, 5);
INSERT INTO Formulas VALUES ('S 0500', 3, 'NCS', '', 0, 1, 'P1', 10, 100, 100);
INSERT INTO Formulas VALUES ('S 0500', 3, 'NCS', '', 0, 2, 'B1', 90, 1000, 900);
INSERT INTO Formulas VALUES ('S 0500', 3, 'NCS', 'C', 0, 1, 'B1', 100, 1000, 1000);
INSERT INTO Formulas VALUES ('S 0500', 3, 'NCS', '', 2, 1, 'B1', 100, 1000, 1000);
)SQL");

QStringList itens(const QComboBox* c) {
    QStringList l;
    for (int i = 0; i < c->count(); ++i) l << c->itemText(i);
    return l;
}

// The widgets a click brings into view, whose parent was already on view: each one is shown on
// its own, and Qt asks the window system where the pointer is for each (a round trip to the X
// server while the pointer is in the window).
QList<QWidget*> vistosAParte(const QWidget& janela, const QSet<const QWidget*>& antes) {
    QList<QWidget*> l;
    for (QWidget* w : janela.findChildren<QWidget*>())
        if (w->isVisible() && !antes.contains(w) && antes.contains(w->parentWidget())) l << w;
    return l;
}

// The window and every widget of it on view.
QSet<const QWidget*> visiveis(const QWidget& janela) {
    QSet<const QWidget*> s{&janela};
    for (const QWidget* w : janela.findChildren<QWidget*>())
        if (w->isVisible()) s << w;
    return s;
}

class JanelaTest : public ::testing::Test {
protected:
    void SetUp() override {
        Ui::Services::install(msg);
        janela = std::make_unique<Form1>(base.pasta());
        ASSERT_TRUE(janela->Form_Load());
        janela->show();
        janela->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(janela.get()));
    }
    void TearDown() override {
        janela.reset();
        Ui::Services::install(std::shared_ptr<Ui::MessageBoxService>());
    }

    template <class T = QWidget> T* ctl(const char* nome) {
        auto* w = janela->findChild<T*>(QLatin1String(nome));
        EXPECT_NE(w, nullptr) << nome;
        return w;
    }
    QComboBox* lista(const char* nome) { return ctl<QComboBox>(nome); }
    Vex_campo::vex_input* campo(const char* nome) { return ctl<Vex_campo::vex_input>(nome); }
    DDSharpGridOLEDB2::SGGrid* grelha() { return ctl<DDSharpGridOLEDB2::SGGrid>("Grelha"); }
    bool temFoco(QWidget* w) {
        QWidget* f = QApplication::focusWidget();
        return f && (f == w || w->isAncestorOf(f));
    }
    // The window painted and its idle set-up done, then the formula panel open on a colour
    // that has a formula.
    void prepararEEscolher() {
        janela->repaint();
        ASSERT_TRUE(QTest::qWaitFor([&] { return janela->FormulaPreparada(); }));
        abrirPainel();
        escolher("cbCor", QStringLiteral("S 0500 - Branco"));
    }
    void abrirPainel() { QTest::mouseClick(ctl<QPushButton>("btCalculo"), Qt::LeftButton); }
    void obter() { QTest::mouseClick(ctl<QPushButton>("PushButton"), Qt::LeftButton); }
    void escolher(const char* nome, const QString& texto) {
        QComboBox* c = lista(nome);
        const int i = c->findText(texto);
        ASSERT_GE(i, 0) << texto.toStdString();
        c->setCurrentIndex(i);
    }

    std::shared_ptr<Ui::ScriptedMessageBox> msg = std::make_shared<Ui::ScriptedMessageBox>();
    BaseTeste base{kFormDados};
    std::unique_ptr<Form1> janela;
};

TEST_F(JanelaTest, StartsOnTheStartPanelWithTheFirstChoices) {
    EXPECT_EQ(janela->windowTitle(), QStringLiteral("Morvela"));
    EXPECT_EQ(janela->size(), QSize(Ui::twipsToPx(12585), Ui::twipsToPx(7740)));
    EXPECT_EQ(janela->minimumSize(), QSize(Ui::twipsToPx(12585), Ui::twipsToPx(7740)));
    EXPECT_EQ(itens(lista("cbSistema")), (QStringList{"Auto", "Decorativo", "Industrial"}));
    EXPECT_EQ(lista("cbSistema")->currentText(), QStringLiteral("Auto"));
    EXPECT_EQ(lista("cbSistema")->currentData().toInt(), 3);
    EXPECT_EQ(itens(lista("cbOrigem")), (QStringList{"NCS", "RAL"}));
    EXPECT_EQ(itens(lista("cbCor")), (QStringList{"S 1000 - Cinza", "S 0500 - Branco"}));
    EXPECT_EQ(lista("cbCor")->currentData().toInt(), 1);
    // " S 1000 ": both nuance codes lack a Nuances row.
    EXPECT_EQ(itens(lista("cbNuances")), (QStringList{" Sem Nuances ", " Sem Nuances "}));
    EXPECT_EQ(itens(lista("cbBinder")), (QStringList{"Universal", "Mate", "Brilho"}));
    EXPECT_EQ(lista("cbBinder")->currentIndex(), 0);
    EXPECT_EQ(itens(lista("cbProporcoes")), (QStringList{"Propor  o 1-1", "Propor  o 1-2"}));
    EXPECT_EQ(lista("cbProporcoes")->currentText(), QStringLiteral("Propor  o 1-1"));
    EXPECT_EQ(itens(lista("cbUnidades")), (QStringList{"Quilos ", "Litros "}));
    EXPECT_EQ(lista("cbUnidades")->currentText(), QStringLiteral("Litros "));

    EXPECT_TRUE(ctl("GroupPic")->isVisible());
    EXPECT_FALSE(ctl("GroupBox")->isVisible() && !ctl("GroupPic")->isVisible());
    EXPECT_FALSE(ctl("picBak")->isVisible());
    EXPECT_FALSE(grelha()->isVisibleTo(janela.get()));
    EXPECT_FALSE(ctl("btPrint")->isVisibleTo(janela.get()));
    EXPECT_FALSE(ctl("btLimpar")->isVisibleTo(janela.get()));
    EXPECT_TRUE(ctl("btCalculo")->isEnabled());
    EXPECT_TRUE(temFoco(ctl("BtSair")));
    EXPECT_TRUE(msg->asked.isEmpty());
}

TEST_F(JanelaTest, ControlsKeepTheirDesignPlacesAndFonts) {
    const struct { const char* nome; int l, t, w, h; } sitios[] = {
        {"cbSistema", 120, 450, 3000, 315}, {"cbNuances", 9225, 450, 3000, 315}, {"cbBinder", 3135, 1035, 3000, 360},
        {"Campo", 6165, 1035, 1125, 360},   {"PushButton", 9225, 1035, 3015, 375}, {"Grelha", 120, 1440, 12135, 4320},
        {"CpTotal", 11130, 5790, 1125, 315}, {"btLimpar", 1395, 5820, 1200, 315}};
    for (const auto& s : sitios) {
        EXPECT_EQ(ctl(s.nome)->geometry(), QRect(Ui::twipsToPx(s.l), Ui::twipsToPx(s.t), Ui::twipsToPx(s.w), Ui::twipsToPx(s.h)))
            << s.nome;
    }
    EXPECT_EQ(lista("cbCor")->font().family(), QStringLiteral("Verdana"));
    EXPECT_DOUBLE_EQ(lista("cbCor")->font().pointSizeF(), 9.75);
    EXPECT_TRUE(ctl<QLabel>("Label_4")->font().bold());
    EXPECT_EQ(ctl<QLabel>("Label_4")->text(), QStringLiteral("Propor  o"));
    EXPECT_EQ(ctl<QPushButton>("btLimpar")->text(), QStringLiteral("&Limpar"));
    EXPECT_EQ(ctl<QPushButton>("btCalculo")->text(), QStringLiteral("Cálculo"));
    // Sair bottom right and Cálculo bottom left, 120 twips from the edges; the panels centred below the strip.
    EXPECT_EQ(ctl("BtSair")->geometry().bottomRight() + QPoint(1, 1),
              QPoint(janela->width(), janela->height()) - QPoint(Ui::twipsToPx(120), Ui::twipsToPx(120)));
    EXPECT_EQ(ctl("btCalculo")->x(), Ui::twipsToPx(120));
    EXPECT_EQ(ctl("GroupPic")->geometry(), ctl("GroupBox")->geometry());
    EXPECT_EQ(ctl("GroupToolbar")->width(), ctl("GroupBox")->width());

    janela->resize(300, 200);
    EXPECT_GE(janela->width(), Ui::twipsToPx(12585));
    EXPECT_GE(janela->height(), Ui::twipsToPx(7740));
}

// The start panel, then the formula panel with a formula on show: every text whole and clear
// of its neighbours ("Quantidade" of "Unidade").
TEST_F(JanelaTest, EveryPanelIsReadable) {
    EXPECT_READABLE(janela.get());
    LayoutCheck::screenshot(janela.get(), QStringLiteral("Form1_inicio"));
    abrirPainel();
    escolher("cbCor", QStringLiteral("S 0500 - Branco"));
    obter();
    ASSERT_TRUE(grelha()->isVisible());
    EXPECT_READABLE(janela.get());
    LayoutCheck::screenshot(janela.get(), QStringLiteral("Form1_formula"));
    const QRect quantidade = ctl("Label_6")->geometry(), unidade = ctl("Label_7")->geometry();
    EXPECT_LT(quantidade.right(), unidade.left());
}

// Once the window has painted and the event loop is idle (when the first formula is prepared),
// nothing the clerk sees has changed: no box, the same choices, the grid and its buttons hidden,
// the panels as they were, the pictures in place; the first formula then shows as ever.
TEST_F(JanelaTest, IdleTimeAfterTheFirstPaintChangesNothingThatShows) {
    QWidget* escondidos[] = {grelha(), ctl("btPrint"), ctl("btLimpar")};
    QStringList antes;
    for (const char* nome : {"cbSistema", "cbOrigem", "cbCor", "cbNuances", "cbBinder", "cbProporcoes", "cbUnidades"})
        antes << itens(lista(nome)).join(u'|') + QString::number(lista(nome)->currentIndex());
    janela->repaint();
    ASSERT_TRUE(QTest::qWaitFor([&] { return janela->FormulaPreparada(); }));
    for (QWidget* w : escondidos) {
        EXPECT_FALSE(w->isVisibleTo(janela.get())) << w->objectName().toStdString();
    }
    QStringList depois;
    for (const char* nome : {"cbSistema", "cbOrigem", "cbCor", "cbNuances", "cbBinder", "cbProporcoes", "cbUnidades"})
        depois << itens(lista(nome)).join(u'|') + QString::number(lista(nome)->currentIndex());
    EXPECT_EQ(depois, antes);
    EXPECT_TRUE(msg->asked.isEmpty());
    EXPECT_TRUE(campo("CpTotal")->Text().isEmpty());
    EXPECT_TRUE(ctl("GroupPic")->isVisible());
    EXPECT_EQ(ctl<QLabel>("PicLogo")->pixmap().size(), QSize(800, 391));
    EXPECT_EQ(ctl<QLabel>("Picture_0")->pixmap().size(), QSize(821, 47));
    EXPECT_EQ(ctl<QLabel>("picBak")->pixmap().size(), QSize(48, 48));

    abrirPainel();
    escolher("cbCor", QStringLiteral("S 0500 - Branco"));
    obter();
    EXPECT_TRUE(grelha()->isVisible());
    EXPECT_TRUE(msg->asked.isEmpty());
    EXPECT_FALSE(campo("CpTotal")->Text().isEmpty());
}

// The idle time sets up, out of sight, the grid and the buttons the first formula shows (the
// grid's fonts, the layout of its parts and of the buttons), and leaves the grid empty and the
// total blank; the formula then shows in the grid's fonts.
TEST_F(JanelaTest, IdleTimeSetsUpTheGridAndItsButtonsOutOfSight) {
    janela->repaint();
    ASSERT_TRUE(QTest::qWaitFor([&] { return janela->FormulaPreparada(); }));
    auto* g = grelha();
    EXPECT_TRUE(g->isHidden());
    EXPECT_EQ(g->RowCount(), 0);
    EXPECT_TRUE(campo("CpTotal")->Text().isEmpty());
    EXPECT_EQ(g->font().family(), QStringLiteral("Verdana"));
    EXPECT_TRUE(g->HeadingFont().bold());
    QList<QWidget*> partes = g->findChildren<QWidget*>();
    partes << g << ctl("btPrint") << ctl("btLimpar") << g->parentWidget();
    for (QWidget* w : std::as_const(partes)) {
        EXPECT_FALSE(w->testAttribute(Qt::WA_PendingResizeEvent)) << w->metaObject()->className();
        EXPECT_FALSE(w->testAttribute(Qt::WA_PendingMoveEvent)) << w->metaObject()->className();
        EXPECT_TRUE(w->testAttribute(Qt::WA_WState_Polished)) << w->metaObject()->className();
    }

    abrirPainel();
    escolher("cbCor", QStringLiteral("S 0500 - Branco"));
    obter();
    EXPECT_TRUE(g->isVisible());
    EXPECT_GT(g->RowCount(), 0);
    EXPECT_EQ(g->font().family(), QStringLiteral("Verdana"));
    EXPECT_TRUE(ctl("btPrint")->isVisible());
    EXPECT_FALSE(campo("CpTotal")->Text().isEmpty());
}

// What the first formula shows (the grid and its parts, its buttons, the group holding them) is
// known to accessibility from the idle time on: the click creates no accessible object for them.
TEST_F(JanelaTest, TheFirstFormulaShowsPartsAccessibilityKnowsAlready) {
    ASSERT_NO_FATAL_FAILURE(prepararEEscolher());

    static QList<QPointer<QObject>> pedidos;
    pedidos.clear();
    const auto contar = [](const QString&, QObject* o) -> QAccessibleInterface* {
        pedidos << o;
        return nullptr;
    };
    QAccessible::installFactory(contar);
    const auto retirar = qScopeGuard([&] {
        QAccessible::removeFactory(contar);
        pedidos.clear();
    });
    const QSet<const QWidget*> antes = visiveis(*janela);
    obter();
    ASSERT_TRUE(grelha()->isVisible());
    QSet<const QWidget*> partes = visiveis(*janela) - antes;
    EXPECT_TRUE(partes.contains(grelha()) && partes.contains(ctl("btPrint")) && partes.contains(ctl("btLimpar")));
    for (const QPointer<QObject>& o : std::as_const(pedidos)) {
        auto* w = qobject_cast<QWidget*>(o.data());
        EXPECT_FALSE(w && partes.contains(w)) << w->metaObject()->className() << " " << w->objectName().toStdString();
    }
}

// The idle time leaves the hidden grid empty with the formula's columns: a formula then only
// brings its rows, the columns staying as they are; the grid shows the same.
TEST_F(JanelaTest, AFormulaBringsItsRowsIntoTheColumnsAlreadySetUp) {
    ASSERT_NO_FATAL_FAILURE(prepararEEscolher());
    auto* g = grelha();
    EXPECT_TRUE(g->isHidden());
    EXPECT_EQ(g->RowCount(), 0);

    int contagens = 0;
    QObject::connect(g->horizontalHeader(), &QHeaderView::sectionCountChanged, g, [&](int, int) { ++contagens; });
    QStringList vistas[2];
    for (QStringList& vista : vistas) {
        obter();
        ASSERT_TRUE(g->isVisible());
        for (int c = 0; c < g->horizontalHeader()->count(); ++c)
            if (!g->isColumnHidden(c))
                vista << g->model()->headerData(c, Qt::Horizontal).toString() + QStringLiteral(":") +
                             QString::number(g->columnWidth(c)) + QStringLiteral(":") + g->CellText(0, c + 1);
    }
    EXPECT_EQ(contagens, 0);
    EXPECT_EQ(vistas[0], vistas[1]);
    EXPECT_EQ(vistas[0].size(), 5);
    EXPECT_GT(g->RowCount(), 0);
}

// FGrelhas, the window's public member: the grid it is given loses its rows and takes the three
// permissions and the Verdana fonts, whatever it held; the booleans stay as they were.
TEST_F(JanelaTest, FGrelhasEmptiesTheGridAndSetsItsPermissionsAndFonts) {
    ASSERT_NO_FATAL_FAILURE(prepararEEscolher());
    obter();
    auto* g = grelha();
    ASSERT_GT(g->RowCount(), 0);
    const struct {
        bool adicionar, apagar, editar;
    } casos[] = {{true, false, true}, {false, true, false}, {false, false, false}};
    for (const auto& c : casos) {
        bool adicionar = c.adicionar, apagar = c.apagar, editar = c.editar;
        janela->FGrelhas(g, adicionar, apagar, editar);
        EXPECT_EQ(g->RowCount(), 0);
        EXPECT_EQ(g->AllowAddNew(), c.adicionar);
        EXPECT_EQ(g->AllowDelete(), c.apagar);
        EXPECT_EQ(g->AllowEdit(), c.editar);
        EXPECT_EQ(g->font().family(), QStringLiteral("Verdana"));
        EXPECT_EQ(g->font().pointSizeF(), 10.0);
        EXPECT_EQ(g->HeadingFont().family(), QStringLiteral("Verdana"));
        EXPECT_TRUE(g->HeadingFont().bold());
        EXPECT_EQ(std::make_tuple(adicionar, apagar, editar), std::make_tuple(c.adicionar, c.apagar, c.editar));
        obter();   // rows again for the next case
    }
}

// The first formula brings its grid and its two buttons into view with one show, of a group
// that is not a window and holds the three; the group has no name of its own for a screen
// reader (a layout-only filler between the panel and them).
TEST_F(JanelaTest, TheFirstFormulaShowsTheGridAndItsButtonsInOneGo) {
    ASSERT_NO_FATAL_FAILURE(prepararEEscolher());
    const QSet<const QWidget*> antes = visiveis(*janela);
    obter();
    ASSERT_TRUE(grelha()->isVisible());
    const QList<QWidget*> vistos = vistosAParte(*janela, antes);
    ASSERT_EQ(vistos.size(), 1) << [&] {
        QStringList nomes;
        for (QWidget* w : vistos) nomes << w->objectName();
        return nomes.join(u' ').toStdString();
    }();
    QWidget* grupo = vistos[0];
    EXPECT_FALSE(grupo->isWindow());
    for (QWidget* w : {static_cast<QWidget*>(grelha()), ctl("btPrint"), ctl("btLimpar")})
        EXPECT_TRUE(grupo->isAncestorOf(w)) << w->objectName().toStdString();
    EXPECT_EQ(grupo->parentWidget(), ctl("GroupBox"));
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(grupo);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::Client);
    EXPECT_TRUE(a->text(QAccessible::Name).isEmpty());
    EXPECT_FALSE(a->state().focusable);
}

// Whatever shows or hides the grid and its buttons, each is hidden or seen, to the eye and to
// accessibility, as the steps leave it; the total and its label keep the mouse, and the places
// of the hidden ones are the panel's.
TEST_F(JanelaTest, TheGridAndItsButtonsShowAsEachStepLeavesThem) {
    ASSERT_NO_FATAL_FAILURE(prepararEEscolher());
    QWidget* partes[] = {grelha(), ctl("btPrint"), ctl("btLimpar")};
    QWidget* painel = ctl("GroupBox");
    const auto verificar = [&](const char* passo, std::array<bool, 3> vistos) {
        SCOPED_TRACE(passo);
        for (int i = 0; i < 3; ++i) {
            QWidget* w = partes[i];
            const std::string nome = w->objectName().toStdString();
            EXPECT_EQ(w->isHidden(), !vistos[i]) << nome;
            EXPECT_EQ(w->isVisible(), vistos[i]) << nome;
            EXPECT_EQ(w->isVisibleTo(janela.get()), vistos[i]) << nome;
            EXPECT_EQ(QAccessible::queryAccessibleInterface(w)->state().invisible, !vistos[i]) << nome;
            const QPoint meio = w->mapTo(janela.get(), w->rect().center());
            QWidget* alvo = janela->childAt(meio);
            if (vistos[i]) EXPECT_TRUE(alvo == w || w->isAncestorOf(alvo)) << nome;
            else EXPECT_EQ(alvo, painel) << nome << " " << (alvo ? alvo->objectName().toStdString() : "-");
        }
        for (const char* nome : {"CpTotal", "Label_8"}) {
            QWidget* w = ctl(nome);
            QWidget* alvo = janela->childAt(w->mapTo(janela.get(), w->rect().center()));
            EXPECT_TRUE(alvo == w || w->isAncestorOf(alvo)) << nome;
        }
        EXPECT_READABLE(janela.get());
    };
    verificar("idle set-up", {false, false, false});
    obter();
    verificar("formula", {true, true, true});
    escolher("cbSistema", QStringLiteral("Decorativo"));
    verificar("system changed", {false, true, true});
    escolher("cbSistema", QStringLiteral("Auto"));
    escolher("cbCor", QStringLiteral("S 0500 - Branco"));
    obter();
    verificar("formula again", {true, true, true});
    escolher("cbBinder", QStringLiteral("Mate"));
    obter();
    ASSERT_EQ(msg->asked.size(), 1);
    verificar("no formula", {true, false, false});
    escolher("cbBinder", QStringLiteral("Universal"));
    obter();
    verificar("formula after none", {true, true, true});
    QTest::mouseClick(ctl<QPushButton>("btLimpar"), Qt::LeftButton);
    verificar("cleared", {false, false, false});
    escolher("cbCor", QStringLiteral("S 0500 - Branco"));
    obter();
    verificar("formula after clearing", {true, true, true});
}

// With a formula on show: a click on the total reaches it; Tab runs from the button through the
// grid, the total and the two buttons; Alt+L clears.
TEST_F(JanelaTest, TheFormulaShownKeepsItsClicksTabOrderAndMnemonic) {
    ASSERT_NO_FATAL_FAILURE(prepararEEscolher());
    obter();
    ASSERT_TRUE(grelha()->isVisible());
    QWidget* total = ctl("CpTotal");
    QTest::mouseClick(janela->windowHandle(), Qt::LeftButton, {}, total->mapTo(janela.get(), total->rect().center()));
    EXPECT_TRUE(temFoco(total));
    ctl("PushButton")->setFocus();
    for (const char* nome : {"Grelha", "CpTotal", "btPrint", "btLimpar", "BtSair"}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_TRUE(temFoco(ctl(nome))) << nome;
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_L, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !grelha()->isVisible(); }));   // a mnemonic animates its click
    EXPECT_FALSE(ctl("btLimpar")->isVisible());
    EXPECT_TRUE(campo("CpTotal")->Text().isEmpty());
    EXPECT_TRUE(temFoco(lista("cbSistema")));
}

TEST_F(JanelaTest, TabOrderRunsThroughTheChoices) {
    abrirPainel();
    const char* ordem[] = {"cbSistema", "cbOrigem", "cbCor", "cbNuances", "cbProporcoes", "cbBinder", "Campo",
                           "cbUnidades", "PushButton"};
    ASSERT_TRUE(temFoco(ctl(ordem[0])));
    campo("Campo")->setText(QStringLiteral("2"));
    for (size_t i = 1; i < std::size(ordem); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_TRUE(temFoco(ctl(ordem[i]))) << ordem[i];
    }
}

TEST_F(JanelaTest, ASystemChangeRefillsTheListsBelowInOrder) {
    // Each list's model reports its rows as they are added; repeated reports of one list count once.
    QStringList ordem;
    for (const char* nome : {"cbOrigem", "cbCor", "cbNuances", "cbBinder", "cbProporcoes", "cbUnidades"})
        QObject::connect(lista(nome)->model(), &QAbstractItemModel::rowsInserted, janela.get(), [&ordem, nome] {
            if (ordem.isEmpty() || ordem.last() != QLatin1String(nome)) ordem << QString::fromLatin1(nome);
        });
    escolher("cbSistema", QStringLiteral("Decorativo"));
    EXPECT_EQ(ordem, (QStringList{"cbOrigem", "cbCor", "cbNuances", "cbBinder"}));
    EXPECT_EQ(itens(lista("cbCor")), QStringList{"3000 - Vermelho"});
    EXPECT_EQ(itens(lista("cbNuances")), QStringList{" Sem Nuances "});
    EXPECT_EQ(lista("cbNuances")->currentData().toInt(), 0);

    // Origin and colour changes refill only what lies below them.
    escolher("cbSistema", QStringLiteral("Auto"));
    ordem.clear();
    escolher("cbCor", QStringLiteral("S 0500 - Branco"));
    EXPECT_EQ(ordem, QStringList{"cbNuances"});
    EXPECT_EQ(itens(lista("cbNuances")), (QStringList{" Sem Nuances ", "Claro [C]", "Escuro [E]"}));
    EXPECT_EQ(lista("cbNuances")->itemData(2).toInt(), 2);
    escolher("cbOrigem", QStringLiteral("RAL"));
    EXPECT_EQ(itens(lista("cbCor")), QStringList{"9010 - Branco Puro"});
    // A colour without nuance rows leaves the nuance list empty.
    EXPECT_EQ(lista("cbNuances")->count(), 0);
    EXPECT_EQ(lista("cbNuances")->currentIndex(), -1);
}

TEST_F(JanelaTest, SystemTwoFixesProportionAndBinderWhenLeft) {
    abrirPainel();
    escolher("cbProporcoes", QStringLiteral("Propor  o 1-2"));
    escolher("cbBinder", QStringLiteral("Mate"));
    lista("cbSistema")->setFocus();
    escolher("cbSistema", QStringLiteral("Industrial"));
    escolher("cbBinder", QStringLiteral("Brilho"));
    EXPECT_TRUE(lista("cbProporcoes")->isEnabled());   // nothing happens before leaving
    QTest::keyClick(lista("cbSistema"), Qt::Key_Return);
    EXPECT_TRUE(temFoco(lista("cbOrigem")));
    EXPECT_EQ(lista("cbProporcoes")->currentIndex(), 0);
    EXPECT_EQ(lista("cbBinder")->currentData().toInt(), 0);
    EXPECT_FALSE(lista("cbProporcoes")->isEnabled());
    EXPECT_FALSE(lista("cbBinder")->isEnabled());

    lista("cbSistema")->setFocus();
    escolher("cbSistema", QStringLiteral("Decorativo"));
    QTest::keyClick(lista("cbSistema"), Qt::Key_Tab);
    EXPECT_TRUE(lista("cbProporcoes")->isEnabled());
    EXPECT_TRUE(lista("cbBinder")->isEnabled());
}

TEST_F(JanelaTest, EnterAndEscMoveThroughTheLists) {
    abrirPainel();
    campo("Campo")->setText(QStringLiteral("1"));
    lista("cbUnidades")->setFocus();
    QTest::keyClick(lista("cbUnidades"), Qt::Key_Return);
    EXPECT_TRUE(temFoco(ctl("PushButton")));
    lista("cbOrigem")->setFocus();
    QTest::keyClick(lista("cbOrigem"), Qt::Key_Escape);
    EXPECT_TRUE(temFoco(lista("cbSistema")));
    QTest::keyClick(lista("cbSistema"), Qt::Key_Return);
    EXPECT_TRUE(temFoco(lista("cbOrigem")));

    QSignalSpy fim(janela.get(), &Form1::Terminar);
    lista("cbSistema")->setFocus();
    QTest::keyClick(lista("cbSistema"), Qt::Key_Escape);
    EXPECT_EQ(fim.count(), 1);
    EXPECT_FALSE(janela->BaseDadosAberta());
}

TEST_F(JanelaTest, ARefusedQuantityKeepsTheFocusAndBlocksObterFormula) {
    abrirPainel();
    auto* q = campo("Campo");
    for (const QString& texto : {QStringLiteral("abc"), QStringLiteral("  ")}) {
        q->setFocus();
        q->setText(texto);
        obter();
        EXPECT_TRUE(temFoco(q)) << texto.toStdString();
        EXPECT_FALSE(grelha()->isVisible());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_TRUE(temFoco(q)) << texto.toStdString();
    }
    EXPECT_TRUE(msg->asked.isEmpty());
    // A number written with the Portuguese decimal separator may leave.
    q->setText(QStringLiteral("1,5"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(temFoco(lista("cbUnidades")));
}

// The quantity is read under the user's settings; one whose group separators are out of place
// ("2,5" where the decimal sign is ".") is refused by the quantity rule, never read as 25.
TEST_F(JanelaTest, AQuantityIsReadUnderTheUsersLocaleOrRefused) {
    struct Case { const char* locale; const char* text; bool accepted; };
    const Case cases[] = {
        {"pt_PT", "2,5", true}, {"pt_PT", "1.000,5", true}, {"pt_PT", "2.5", false},
        {"C", "2.5", true}, {"C", "1,000.5", true}, {"C", "2,5", false}, {"C", "25,00", false},
    };
    abrirPainel();
    auto* q = campo("Campo");
    for (const Case& c : cases) {
        VBA::ScopedLocale scoped(VBA::LocaleProfile::fromLocale(QLocale(QString::fromLatin1(c.locale))));
        q->setFocus();
        q->setText(QString::fromUtf8(c.text));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(temFoco(lista("cbUnidades")), c.accepted) << c.locale << " " << c.text;
        EXPECT_EQ(temFoco(q), !c.accepted) << c.locale << " " << c.text;
        if (!c.accepted) {
            obter();   // the click does not happen while the quantity is refused
            EXPECT_FALSE(grelha()->isVisible()) << c.locale << " " << c.text;
            EXPECT_TRUE(temFoco(q)) << c.locale << " " << c.text;
        }
    }
    EXPECT_TRUE(msg->asked.isEmpty());
}

TEST_F(JanelaTest, ObterFormulaShowsTheGridAndTheTotal) {
    abrirPainel();
    escolher("cbCor", QStringLiteral("S 0500 - Branco"));
    escolher("cbNuances", QStringLiteral("Claro [C]"));   // the key always carries the empty nuance
    ASSERT_TRUE(campo("Campo")->Text().isEmpty());
    obter();
    ASSERT_TRUE(msg->asked.isEmpty()) << msg->asked.value(0).prompt.toStdString();
    auto* g = grelha();
    ASSERT_TRUE(g->isVisible());
    // An empty quantity computes for 1 and shows it.
    EXPECT_EQ(campo("Campo")->Text(), QStringLiteral("1,00"));
    EXPECT_TRUE(ctl("btPrint")->isVisible());
    EXPECT_TRUE(ctl("btLimpar")->isVisible());

    ASSERT_EQ(g->ColumnCount(), 13);
    QStringList visiveis;
    int largura = 0;
    for (int c = 0; c < g->ColumnCount(); ++c) {
        if (g->Columns(c).Hidden()) continue;
        visiveis << g->Columns(c).Caption();
        largura += g->Columns(c).Width();
    }
    EXPECT_EQ(visiveis, (QStringList{"Codigo", "Descricao", "Qtd(g)", "QtdAcu(g)", "Venda"}));
    EXPECT_EQ(largura, 10650);
    EXPECT_EQ(g->Columns(8).Caption(), QStringLiteral("%"));
    EXPECT_EQ(g->Columns(9).Caption(), QStringLiteral("Dens."));
    EXPECT_EQ(g->Columns(9).Format(), QStringLiteral("##0.0000"));
    EXPECT_EQ(g->Columns(6).Width(), 1250);
    EXPECT_EQ(g->font().family(), QStringLiteral("Verdana"));
    EXPECT_TRUE(g->HeadingFont().bold());
    EXPECT_FALSE(g->AllowEdit());
    EXPECT_FALSE(g->AllowAddNew());
    EXPECT_FALSE(g->AllowDelete());

    // One litre: density 1000 / (80 + 900) -> 1.0204, so 1020.4 g.
    ASSERT_EQ(g->RowCount(), 2);
    EXPECT_EQ(g->CellText(0, 2), QStringLiteral("P1"));
    EXPECT_EQ(g->CellText(0, 3), QStringLiteral("Pigmento Azul"));
    EXPECT_EQ(g->CellText(0, 4), QStringLiteral("102,04"));
    EXPECT_EQ(g->CellText(1, 4), QStringLiteral("918,36"));
    EXPECT_EQ(g->CellText(1, 5), QStringLiteral("1.020,40"));
    EXPECT_EQ(g->CellText(0, 12), QStringLiteral("3,27"));
    EXPECT_EQ(g->CellText(1, 12), QStringLiteral("4,59"));
    EXPECT_EQ(g->CellText(0, 9), QStringLiteral("1,2500"));
    // The total field: currency, "##0.00".
    auto* total = campo("CpTotal");
    EXPECT_EQ(total->Formato_Campo(), Vex_campo::Currency);
    EXPECT_EQ(total->FormatoNumerico(), QStringLiteral("##0.00"));
    EXPECT_EQ(total->Text(), QStringLiteral("7,86"));

    // In kilograms: 2 kg.
    campo("Campo")->setText(QStringLiteral("2"));
    escolher("cbUnidades", QStringLiteral("Quilos "));
    obter();
    EXPECT_EQ(g->CellText(1, 5), QStringLiteral("2.000,00"));
    EXPECT_EQ(total->Text(), QStringLiteral("15,40"));
}

TEST_F(JanelaTest, NoFormulaKeepsTheEarlierGrid) {
    abrirPainel();
    escolher("cbCor", QStringLiteral("S 0500 - Branco"));
    obter();
    ASSERT_TRUE(grelha()->isVisible());
    const QString total = campo("CpTotal")->Text();
    escolher("cbBinder", QStringLiteral("Mate"));
    obter();
    ASSERT_EQ(msg->asked.size(), 1);
    EXPECT_EQ(msg->asked[0].prompt, QStringLiteral("N o existe a formula seleccionada!"));
    EXPECT_EQ(msg->asked[0].style, Ui::vbOKOnly);
    EXPECT_EQ(msg->asked[0].title, Ui::AppTitle());
    EXPECT_TRUE(grelha()->isVisible());
    EXPECT_EQ(grelha()->RowCount(), 2);
    EXPECT_EQ(campo("CpTotal")->Text(), total);
    EXPECT_FALSE(ctl("btPrint")->isVisible());
    EXPECT_FALSE(ctl("btLimpar")->isVisible());

    // Diluting a one-line formula fails in the calculation, then the same message.
    msg->asked.clear();
    escolher("cbBinder", QStringLiteral("Brilho"));
    escolher("cbProporcoes", QStringLiteral("Propor  o 1-2"));
    obter();
    ASSERT_EQ(msg->asked.size(), 2);
    EXPECT_TRUE(msg->asked[0].prompt.endsWith(QStringLiteral("Na função CalculaFormula do cl_Formula")));
    EXPECT_EQ(msg->asked[1].prompt, QStringLiteral("N o existe a formula seleccionada!"));
}

TEST_F(JanelaTest, PanelsAndClearing) {
    abrirPainel();
    EXPECT_FALSE(ctl("GroupPic")->isVisible());
    EXPECT_TRUE(ctl("picBak")->isVisible());
    EXPECT_FALSE(ctl("btCalculo")->isEnabled());
    EXPECT_TRUE(temFoco(lista("cbSistema")));

    escolher("cbCor", QStringLiteral("S 0500 - Branco"));
    obter();
    QTest::mouseClick(ctl<QPushButton>("BtSair"), Qt::LeftButton);
    EXPECT_TRUE(ctl("GroupPic")->isVisible());
    EXPECT_TRUE(ctl("btCalculo")->isEnabled());
    EXPECT_FALSE(ctl("picBak")->isVisible());
    abrirPainel();
    EXPECT_TRUE(grelha()->isVisible());
    EXPECT_EQ(lista("cbCor")->currentText(), QStringLiteral("S 0500 - Branco"));

    QTest::mouseClick(ctl<QPushButton>("btLimpar"), Qt::LeftButton);
    EXPECT_TRUE(campo("CpTotal")->Text().isEmpty());
    EXPECT_TRUE(campo("Campo")->Text().isEmpty());
    EXPECT_FALSE(grelha()->isVisible());
    EXPECT_EQ(grelha()->RowCount(), 0);
    EXPECT_FALSE(ctl("btLimpar")->isVisible());
    EXPECT_EQ(lista("cbCor")->currentText(), QStringLiteral("S 1000 - Cinza"));
    EXPECT_TRUE(temFoco(lista("cbSistema")));

    // Sair on the start panel ends the program.
    QSignalSpy fim(janela.get(), &Form1::Terminar);
    QTest::mouseClick(ctl<QPushButton>("BtSair"), Qt::LeftButton);
    EXPECT_EQ(fim.count(), 0);
    QTest::mouseClick(ctl<QPushButton>("BtSair"), Qt::LeftButton);
    EXPECT_EQ(fim.count(), 1);
}

TEST_F(JanelaTest, ClosingTheWindowClosesTheDatabase) {
    EXPECT_TRUE(janela->BaseDadosAberta());
    janela->close();
    EXPECT_FALSE(janela->BaseDadosAberta());
}

// Every control of a window, one line each (class, name, parent, place, shown or not, font and
// text), sorted; then the order Tab runs through the named ones.
QStringList retrato(const QWidget& janela) {
    QStringList l;
    const QList<QWidget*> todos = janela.findChildren<QWidget*>();
    for (const QWidget* w : todos) {
        QString texto;
        if (auto* e = qobject_cast<const QLabel*>(w)) texto = e->text();
        else if (auto* b = qobject_cast<const QAbstractButton*>(w)) texto = b->text();
        const QRect g = w->geometry();
        l << QStringLiteral("%1 %2 in %3 at %4,%5 %6x%7 %8 %9 %10%11 '%12'")
                 .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(),
                      w->parentWidget() ? w->parentWidget()->objectName() : QString())
                 .arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height())
                 .arg(w->isVisibleTo(&janela) ? QStringLiteral("shown") : QStringLiteral("hidden"),
                      w->font().family())
                 .arg(w->font().pointSizeF())
                 .arg(w->font().bold() ? QStringLiteral(" bold") : QString(), texto);
    }
    l.sort();
    QStringList tab;
    for (QWidget* w = janela.nextInFocusChain(); w && w != &janela; w = w->nextInFocusChain())
        if (!w->objectName().isEmpty() && (w->focusPolicy() & Qt::TabFocus)) tab << w->objectName();
    l << QStringLiteral("tab: ") + tab.join(u' ');
    return l;
}

// The program shows its window before the formula panel's controls are built and before the
// database is opened (the start panel covers them); right after the first frame the panel is
// there, placed, fitted and in Tab order as Form_Load leaves it, and the lists hold what
// Form_Load gives, with no box.
TEST(JanelaArranque, TheProgramPaintsItsWindowBeforeBuildingTheFormulaPanel) {
    auto msg = std::make_shared<Ui::ScriptedMessageBox>();
    Ui::Services::install(msg);
    BaseTeste base{kFormDados};
    const char* listas[] = {"cbSistema", "cbOrigem", "cbCor", "cbNuances", "cbBinder", "cbProporcoes", "cbUnidades"};
    auto estado = [&](const Form1& j) {
        QStringList l;
        for (const char* nome : listas) {
            const auto* c = j.findChild<QComboBox*>(QLatin1String(nome));
            l << itens(c).join(u'|') + QString::number(c->currentIndex());
        }
        return l;
    };
    Form1 carregada(base.pasta());
    ASSERT_TRUE(carregada.Form_Load());
    carregada.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return carregada.FormulaPreparada(); }));

    Form1 janela(base.pasta());
    janela.Arrancar();
    EXPECT_TRUE(janela.isVisible());
    EXPECT_FALSE(janela.BaseDadosAberta());
    for (const char* nome : {"cbSistema", "cbUnidades", "Label_0", "Label_8", "Campo", "CpTotal", "PushButton", "Grelha",
                             "btPrint", "btLimpar"})
        EXPECT_EQ(janela.findChild<QWidget*>(QLatin1String(nome)), nullptr) << nome;
    for (const char* nome : {"GroupToolbar", "Picture_0", "picBak", "GroupPic", "PicLogo", "GroupBox", "btCalculo", "BtSair"})
        EXPECT_NE(janela.findChild<QWidget*>(QLatin1String(nome)), nullptr) << nome;
    ASSERT_TRUE(QTest::qWaitFor([&] { return janela.FormulaPreparada(); }));
    EXPECT_TRUE(janela.BaseDadosAberta());
    EXPECT_EQ(estado(janela), estado(carregada));
    EXPECT_EQ(retrato(janela), retrato(carregada));
    EXPECT_TRUE(janela.isVisible());
    EXPECT_EQ(janela.focusWidget(), janela.findChild<QWidget*>(QStringLiteral("BtSair")));
    EXPECT_TRUE(msg->asked.isEmpty());
    Ui::Services::install(std::shared_ptr<Ui::MessageBoxService>());
}

// Showing the window does not wait for its pictures (drawn on workers meanwhile): they are in
// place when it is first painted, the banner, the logo and the (hidden) back icon alike.
TEST(JanelaArranque, ThePicturesAreInPlaceAtTheFirstPaintNotAtTheShow) {
    auto msg = std::make_shared<Ui::ScriptedMessageBox>();
    Ui::Services::install(msg);
    BaseTeste base{kFormDados};
    Form1 janela(base.pasta());
    auto* logo = janela.findChild<QLabel*>(QStringLiteral("PicLogo"));
    auto* faixa = janela.findChild<QLabel*>(QStringLiteral("Picture_0"));
    auto* voltar = janela.findChild<QLabel*>(QStringLiteral("picBak"));
    ASSERT_TRUE(logo && faixa && voltar);
    // What each picture held when it was first painted.
    struct PrimeiraPintura : QObject {
        std::map<QObject*, QSize> tamanhos;
        QLabel* voltar = nullptr;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Paint && !tamanhos.count(o)) {
                tamanhos[o] = static_cast<QLabel*>(o)->pixmap().size();
                if (!tamanhos.count(voltar)) tamanhos[voltar] = voltar->pixmap().size();
            }
            return false;
        }
    } sonda;
    sonda.voltar = voltar;
    logo->installEventFilter(&sonda);
    faixa->installEventFilter(&sonda);
    janela.Arrancar();
    EXPECT_TRUE(janela.isVisible());
    EXPECT_TRUE(logo->pixmap().isNull());
    EXPECT_TRUE(faixa->pixmap().isNull());
    ASSERT_TRUE(QTest::qWaitFor([&] { return sonda.tamanhos.count(logo) && sonda.tamanhos.count(faixa); }));
    EXPECT_EQ(sonda.tamanhos[logo], QSize(800, 391));
    EXPECT_EQ(sonda.tamanhos[faixa], QSize(821, 47));
    EXPECT_EQ(sonda.tamanhos[voltar], QSize(48, 48));
    ASSERT_TRUE(QTest::qWaitFor([&] { return janela.FormulaPreparada(); }));
    EXPECT_TRUE(msg->asked.isEmpty());
    Ui::Services::install(std::shared_ptr<Ui::MessageBoxService>());
}

// Qt's image format plugins (the reader loads them to find out a picture's format; the panels'
// frames are pictures) are loaded by the pictures' worker: in a fresh process they are mapped
// when the window's first frame begins, so its paint does not load them.
bool leitoresDeImagemMapeados() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    EXPECT_TRUE(maps.open(QIODevice::ReadOnly));
    return maps.readAll().contains("/imageformats/");
}

VELTRIX_CHILD_TEST(JanelaArranqueFilho, ImageReadersLoadedBeforeTheFirstPaint) {
    Ui::Services::install(std::make_shared<Ui::ScriptedMessageBox>());
    BaseTeste base{kFormDados};
    Form1 janela(base.pasta());
    struct Primeira : QObject {
        int pinturas = 0;
        bool mapeados = false;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint && pinturas++ == 0) mapeados = leitoresDeImagemMapeados();
            return false;
        }
    } sonda;
    janela.installEventFilter(&sonda);
    janela.Arrancar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sonda.pinturas > 0; }));
    EXPECT_TRUE(sonda.mapeados);
    ASSERT_TRUE(QTest::qWaitFor([&] { return janela.FormulaPreparada(); }));
    Ui::Services::install(std::shared_ptr<Ui::MessageBoxService>());
}

TEST(JanelaArranque, ImageReadersLoadedBeforeTheFirstPaint) {
    const QDir plugins(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/imageformats"));
    if (plugins.entryList(QDir::Files).isEmpty()) GTEST_SKIP() << "no image format plugins installed";
    EXPECT_EQ(TestSupport::runSelves(QStringLiteral("JanelaArranqueFilho.ImageReadersLoadedBeforeTheFirstPaint"), {{}}),
              QList<int>{0});
}

namespace {
// A folder of its own with a Unix socket "bus" in it, as D-Bus leaves in the runtime folder.
struct PastaComBus {
    QTemporaryDir pasta;
    int s = -1;
    PastaComBus() {
        const QByteArray caminho = QFile::encodeName(pasta.filePath(QStringLiteral("bus")));
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        if (size_t(caminho.size()) >= sizeof a.sun_path) return;
        std::memcpy(a.sun_path, caminho.constData(), size_t(caminho.size()));
        s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            close(s);
            s = -1;
        }
    }
    ~PastaComBus() {
        if (s >= 0) close(s);
    }
    bool feita() const { return s >= 0; }
    QString path() const { return pasta.path(); }
};
} // namespace

// The session bus is opened on a worker at start only where D-Bus would have to start one: a
// desktop platform and no bus in the environment (named, or a socket "bus" in the runtime folder).
TEST(JanelaArranque, TheSessionBusIsOpenedAsideOnlyWhenNoneIsGiven) {
    PastaComBus comBus;
    ASSERT_TRUE(comBus.feita());
    QTemporaryDir semBus;
    ASSERT_TRUE(QFile::exists(semBus.path()));
    const QByteArray nomeado("unix:path=/run/user/1000/bus");
    const struct { const char* plataforma; QByteArray endereco; QString pasta; bool aParte; } casos[] = {
        {"xcb", {}, {}, true},
        {"xcb", {}, semBus.path(), true},
        {"wayland", {}, semBus.path(), true},
        {"wayland-egl", {}, {}, true},
        {"xcb", nomeado, {}, false},
        {"wayland", nomeado, semBus.path(), false},
        {"xcb", {}, comBus.path(), false},
        {"offscreen", {}, {}, false},
        {"minimal", {}, semBus.path(), false},
    };
    for (const auto& c : casos)
        EXPECT_EQ(cliMorvela::SessaoAbertaAParte(QLatin1String(c.plataforma), c.endereco, c.pasta), c.aParte)
            << c.plataforma << " '" << c.endereco.constData() << "' '" << qPrintable(c.pasta) << "'";
}

// A session bus can be had where one is named, its socket is in the runtime folder, or D-Bus finds
// "dbus-launch" (an executable file) in its own folder or on the search path.
TEST(JanelaArranque, ASessionBusCanBeHadOnlyWhereGivenOrWhereDBusCanStartOne) {
    PastaComBus comBus;
    ASSERT_TRUE(comBus.feita());
    QTemporaryDir vazia, comLancador, naoExecutavel, pastaComONome;
    auto lancador = [](const QTemporaryDir& d, QFileDevice::Permissions p) {
        QFile f(d.filePath(QStringLiteral("dbus-launch")));
        return f.open(QIODevice::WriteOnly) && f.write("#!/bin/sh\n") > 0 && f.setPermissions(p);
    };
    ASSERT_TRUE(lancador(comLancador, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    ASSERT_TRUE(lancador(naoExecutavel, QFile::ReadOwner | QFile::WriteOwner));
    ASSERT_TRUE(QDir(pastaComONome.path()).mkdir(QStringLiteral("dbus-launch")));
    const QByteArray lugares = QFile::encodeName(naoExecutavel.path() + QLatin1Char(':') + pastaComONome.path());
    const QByteArray depois = lugares + ':' + QFile::encodeName(comLancador.path());
    const struct { QByteArray endereco; QString execucao; QByteArray caminhos; QString binarios; bool possivel; } casos[] = {
        {"unix:path=/run/user/1000/bus", vazia.path(), lugares, vazia.path(), true},
        {{}, comBus.path(), lugares, vazia.path(), true},
        {{}, vazia.path(), lugares, comLancador.path(), true},
        {{}, vazia.path(), depois, vazia.path(), true},
        {{}, {}, depois, vazia.path(), true},
        {{}, vazia.path(), lugares, vazia.path(), false},
        {{}, {}, lugares, naoExecutavel.path(), false},
        {{}, vazia.path(), QFile::encodeName(vazia.path()), pastaComONome.path(), false},
    };
    for (const auto& c : casos)
        EXPECT_EQ(cliMorvela::SessaoPossivel(c.endereco, c.execucao, c.caminhos, c.binarios), c.possivel)
            << "'" << c.endereco.constData() << "' '" << qPrintable(c.execucao) << "' '" << c.caminhos.constData() << "' '"
            << qPrintable(c.binarios) << "'";
}

// With no bus given and no "dbus-launch" to start one, D-Bus forks the program to run it anyway
// (control, VELTRIX_ESCOLHA=0); with the program's start-up choice made, asking for the bus forks
// nothing. A child process reaped in the meantime shows in the children's page faults.
VELTRIX_CHILD_TEST(JanelaArranqueFilho, NoForkForASessionBusThatCannotStart) {
    // The parent names no bus (an empty name): this child has none.
    if (qgetenv("DBUS_SESSION_BUS_ADDRESS").isEmpty()) qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    const bool escolha = qEnvironmentVariableIntValue("VELTRIX_ESCOLHA") == 1;
    if (escolha) cliMorvela::SemSessaoImpossivel();
    rusage antes{}, depois{};
    getrusage(RUSAGE_CHILDREN, &antes);
    EXPECT_FALSE(QDBusConnection::sessionBus().isConnected());
    getrusage(RUSAGE_CHILDREN, &depois);
    const bool bifurcou = depois.ru_minflt != antes.ru_minflt;
    if (!escolha && !bifurcou) std::_Exit(77);   // this D-Bus tries no start here (no machine id, no X11 support)
    EXPECT_EQ(bifurcou, !escolha);
}

TEST(JanelaArranque, NoForkForASessionBusThatCannotStart) {
    if (QFileInfo(QStringLiteral("/usr/bin/dbus-launch")).isExecutable())
        GTEST_SKIP() << "dbus-launch is installed: D-Bus can start a session bus here";
    QTemporaryDir pasta;   // the runtime folder and the search path, with nothing in them
    const QStringList comum{QStringLiteral("DBUS_SESSION_BUS_ADDRESS="), QStringLiteral("XDG_RUNTIME_DIR=") + pasta.path(),
                            QStringLiteral("PATH=") + pasta.path(), QStringLiteral("DISPLAY=:97")};
    const QList<int> r = TestSupport::runSelves(QStringLiteral("JanelaArranqueFilho.NoForkForASessionBusThatCannotStart"),
                                                {comum + QStringList{QStringLiteral("VELTRIX_ESCOLHA=0")},
                                                 comum + QStringList{QStringLiteral("VELTRIX_ESCOLHA=1")}});
    if (r.value(0) == 77) GTEST_SKIP() << "D-Bus starts no session bus here";
    EXPECT_EQ(r, (QList<int>{0, 0}));
}

// A database that fails after the first frame ends the program after its box, the window hidden.
TEST(JanelaArranque, AMissingDatabaseAfterTheFirstFrameEndsTheProgramAfterItsBox) {
    auto msg = std::make_shared<Ui::ScriptedMessageBox>();
    Ui::Services::install(msg);
    QTemporaryDir vazia;
    Form1 janela(vazia.path());
    QSignalSpy falhou(&janela, &Form1::ArranqueFalhou);
    janela.Arrancar();
    ASSERT_TRUE(falhou.wait());
    ASSERT_EQ(msg->asked.size(), 1);
    EXPECT_TRUE(msg->asked[0].prompt.startsWith(QStringLiteral("Erro ")));
    EXPECT_FALSE(janela.isVisible());
    EXPECT_FALSE(janela.BaseDadosAberta());
    Ui::Services::install(std::shared_ptr<Ui::MessageBoxService>());
}

TEST(JanelaArranque, AMissingDatabaseEndsTheStartUpAfterItsBox) {
    auto msg = std::make_shared<Ui::ScriptedMessageBox>();
    Ui::Services::install(msg);
    QTemporaryDir vazia;
    Form1 janela(vazia.path());
    EXPECT_FALSE(janela.Form_Load());
    ASSERT_EQ(msg->asked.size(), 1);
    EXPECT_TRUE(msg->asked[0].prompt.startsWith(QStringLiteral("Erro ")));
    EXPECT_FALSE(QFile::exists(vazia.path() + QStringLiteral("/dados/Dados.Morvela")));
    Ui::Services::install(std::shared_ptr<Ui::MessageBoxService>());
}

// A database file that is not the formula database ends the start-up after its box: one that is
// not a database of ours at all, and one of ours without the tables the lists read.
TEST(JanelaArranque, AForeignOrIncompleteDatabaseEndsTheStartUpAfterItsBox) {
    auto msg = std::make_shared<Ui::ScriptedMessageBox>();
    Ui::Services::install(msg);
    {
        QTemporaryDir pasta;
        QDir(pasta.path()).mkpath(QStringLiteral("dados"));
        QFile vazio(pasta.path() + QStringLiteral("/dados/Dados.Morvela"));
        ASSERT_TRUE(vazio.open(QIODevice::WriteOnly));
        vazio.close();
        Form1 janela(pasta.path());
        EXPECT_FALSE(janela.Form_Load());
        ASSERT_EQ(msg->asked.size(), 1);
        EXPECT_TRUE(msg->asked[0].prompt.contains(QStringLiteral("Unrecognized database format"))) << msg->asked[0].prompt.toStdString();
        EXPECT_FALSE(janela.BaseDadosAberta());
    }
    msg->asked.clear();
    for (const char* sql : {"CREATE TABLE Outra (a LONG);\n",
                            "CREATE TABLE TabelaSistema (Sistema_Codigo LONG, Sistema_Nome TEXT(50));\n"
                            "INSERT INTO TabelaSistema VALUES (1, 'Decorativo');\n"}) {
        BaseTeste base(QString::fromLatin1(sql), false);
        Form1 janela(base.pasta());
        EXPECT_FALSE(janela.Form_Load()) << sql;
        ASSERT_GE(msg->asked.size(), 1u) << sql;
        EXPECT_TRUE(msg->asked[0].prompt.contains(QStringLiteral("cannot find the input table"))) << msg->asked[0].prompt.toStdString();
        EXPECT_FALSE(janela.BaseDadosAberta());
        msg->asked.clear();
    }
    Ui::Services::install(std::shared_ptr<Ui::MessageBoxService>());
}

TEST(JanelaArranque, AListErrorIsShownAndTheWindowKeepsWorking) {
    auto msg = std::make_shared<Ui::ScriptedMessageBox>();
    Ui::Services::install(msg);
    BaseTeste base(QStringLiteral(
        "INSERT INTO TabelaSistema VALUES (1, 'Decorativo');\n"
        "INSERT INTO TabelaSistema VALUES (2, NULL);\n"
        "INSERT INTO TipoVerniz VALUES (0, 'Universal');\n"));
    Form1 janela(base.pasta());
    EXPECT_TRUE(janela.Form_Load());
    ASSERT_EQ(msg->asked.size(), 1);
    EXPECT_TRUE(msg->asked[0].prompt.startsWith(QStringLiteral("Erro 94\r\n"))) << msg->asked[0].prompt.toStdString();
    EXPECT_TRUE(janela.BaseDadosAberta());
    auto* proporcoes = janela.findChild<QComboBox*>(QStringLiteral("cbProporcoes"));
    EXPECT_EQ(proporcoes->count(), 2);
    Ui::Services::install(std::shared_ptr<Ui::MessageBoxService>());
}

// Not a check: with VELTRIX_SCREENSHOT set (a .png path), saves the start panel beside it
// ("-inicio.png") and the window with a formula of the sample database computed (run it under
// xvfb-run to see real pixels).
TEST(JanelaImagem, SampleFormulaScreenshot) {
    const QString destino = qEnvironmentVariable("VELTRIX_SCREENSHOT");
    if (destino.isEmpty()) GTEST_SKIP() << "VELTRIX_SCREENSHOT not set";
    BaseTeste base(BaseTeste::sqlDaAmostra(), false);
    Form1 janela(base.pasta());
    ASSERT_TRUE(janela.Form_Load());
    janela.show();
    QTest::qWait(200);
    QString inicio = destino;
    EXPECT_TRUE(janela.grab().save(inicio.replace(QStringLiteral(".png"), QStringLiteral("-inicio.png"))));
    QTest::mouseClick(janela.findChild<QPushButton*>(QStringLiteral("btCalculo")), Qt::LeftButton);
    auto escolher = [&](const char* nome, const QString& texto) {
        auto* c = janela.findChild<QComboBox*>(QLatin1String(nome));
        c->setCurrentIndex(c->findText(texto));
        ASSERT_EQ(c->currentText(), texto);
    };
    escolher("cbOrigem", QStringLiteral("Tendências 2024"));
    escolher("cbCor", QStringLiteral("TD-01 - Terracota Alentejo"));
    escolher("cbBinder", QStringLiteral("Acrílico Mate"));
    janela.findChild<Vex_campo::vex_input*>(QStringLiteral("Campo"))->setText(QStringLiteral("4"));
    QTest::mouseClick(janela.findChild<QPushButton*>(QStringLiteral("PushButton")), Qt::LeftButton);
    QTest::qWait(200);
    EXPECT_TRUE(janela.grab().save(destino));
}

} // namespace
