// The request window opened by AbrirMapa: its rows (order, kind, place), the filling from the
// report's defaults, the defaults file and the fixed values, the dependent rows, and each
// destination run from it (preview, PDF, Excel, printer), with their boxes.
//
// Fixtures (tests/data): prompts.rpt five text rows whose prompts test the order; campos.rpt six
// rows of every kind (number, currency, date, Boolean, multiple choice, date-time with a default);
// pedidos.rpt six rows over the articles database with pedidos.txt, its defaults file (row 1
// "A2", row 2 the name of row 1's article and a list query, row 3 PRIMEIRODIAANO).
#include "CRAXDRT.h"
#include "CrystalActiveXReportViewer.h"
#include "CrystalTestSupport.h"
#include "CupsPeer.h"
#include "Extender.h"
#include "Twips.h"
#include "LayoutCheck.h"
#include "Locale.h"
#include "PageViewer.h"
#include "TestSupport.h"
#include "WindowScript.h"
#include "fPedidos.h"
#include "fPreview.h"
#include "frmNewList.h"
#include "Placement.h"
#include "modCrystal.h"
#include "vexBotao.h"
#include <QScreen>
#include <QScrollBar>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QRegularExpression>

using vex_cristal::fPedidos;
using vex_cristal::modCrystal;
using namespace CrystalTeste;

namespace {

const QString kPedidosCrLf = QStringLiteral("\r\n");

// A twip position as it reads back from its pixels.
int tw(int twips) { return Ui::pxToTwips(Ui::twipsToPx(twips)); }

QList<fPedidos*> janelas() {
    QList<fPedidos*> l;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<fPedidos*>(w)) l << p;
    return l;
}

QList<VBA::Variant> valoresDe(const modCrystal& r, const QString& nome) {
    CRAXDRT::ParameterFieldDefinitions* p = r.Mapa()->ParameterFields();
    for (int i = 1; i <= p->Count(); ++i)
        if (p->Item(i)->ParameterFieldName() == nome) {
            const auto& v = p->Item(i)->currentValues();
            return QList<VBA::Variant>(v.begin(), v.end());
        }
    ADD_FAILURE() << "sem parâmetro " << nome.toStdString();
    return {};
}

class Pedidos : public Base {
protected:
    // A report over the articles database with one parameter per letter of `linhas` (T text,
    // C combo, L multiple choice, D date, B check box), prompts in that order.
    void escreveMapa(const QString& caminho, const QString& linhas) {
        QStringList parametros;
        for (int k = 0; k < linhas.size(); ++k) {
            const QString nome = QStringLiteral("P%1").arg(k + 1);
            const QString prompt = QStringLiteral("%1Linha %2 do tipo %3").arg(k + 1, 2, 10, QLatin1Char('0')).arg(k + 1).arg(linhas[k]);
            QString tipo = QStringLiteral(R"("type": "string")");
            if (linhas[k] == u'C') tipo += QStringLiteral(R"(, "defaults": ["um", "dois"])");
            if (linhas[k] == u'L') tipo += QStringLiteral(R"(, "multipleValues": true, "defaults": ["um", "dois", "três"])");
            if (linhas[k] == u'D') tipo = QStringLiteral(R"("type": "date")");
            if (linhas[k] == u'B') tipo = QStringLiteral(R"("type": "boolean")");
            parametros << QStringLiteral(R"({"name": "%1", "prompt": "%2", %3})").arg(nome, prompt, tipo);
        }
        QFile f(caminho);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QStringLiteral(R"({"format": "veltrix-report", "version": 1, "summary": {"title": "Linhas"},
  "connection": {"kind": "access", "file": "artigos.mdb"},
  "tables": [{"name": "Artigos", "source": {"command": "SELECT Codigo FROM Artigos"}, "fields": [{"name": "Codigo", "type": "String", "size": 10}]}],
  "parameters": [%1],
  "sections": {"details": [{"height": 260, "objects": [{"type": "field", "value": "{Artigos.Codigo}", "left": 0, "top": 0, "width": 2000, "height": 260}]}]}})")
                    .arg(parametros.join(QStringLiteral(", ")))
                    .toUtf8());
    }
    // Opens the request window of `mapa` through AbrirMapa; `prepara` sets the runner first.
    fPedidos* abre(const QString& mapa, const std::function<void(modCrystal&)>& prepara = {}) {
        auto r = runner(mapa);
        if (prepara) prepara(*r);
        runner_ = r;
        EXPECT_EQ(r->AbrirMapa(), 0) << caixas().join('|').toStdString();
        const QList<fPedidos*> l = janelas();
        EXPECT_EQ(l.size(), 1);
        return l.value(0);
    }
    QString texto(fPedidos* w, int k) { return (*w->txtCampo)[k]->text(); }
    // Moves the focus from row `de` to row `para` (a validated move).
    void sai(QWidget* de, QWidget* para) {
        de->window()->activateWindow();
        QApplication::setActiveWindow(de->window());
        de->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        para->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
    }
    std::weak_ptr<modCrystal> runner_;
};

// ---- rows ------------------------------------------------------------------------------------

TEST_F(Pedidos, SemParametrosAJanelaTem2000Twips) {
    fPedidos* w = abre(QStringLiteral("artigos.rpt"));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->NumeroCampos, 0);
    EXPECT_EQ(w->Altura(), tw(2000));
    for (vexBotoes::vexBotao* b : {w->botao_ecran, w->Botao_Impressora, w->Botao_pdf, w->botao_excel, w->botao_conf, w->Botao_Sair}) {
        EXPECT_EQ(b->Top(), tw(w->Altura() - 2 * 585)) << b->objectName().toStdString();
        EXPECT_TRUE(b->isVisible());
    }
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Emissão de mapas [Lista de artigos]"));
    EXPECT_READABLE(w);
}

TEST_F(Pedidos, LinhasPelaOrdemDosPrompts) {
    fPedidos* w = abre(QStringLiteral("prompts.rpt"));
    ASSERT_TRUE(w);
    // By character code: digits before capitals before small letters; the prefix is never shown.
    const QStringList textos{QStringLiteral("Um"), QStringLiteral("Dois"), QStringLiteral("Maiúsculo"), QString(),
                             QStringLiteral("Minúsculo")};
    ASSERT_EQ(w->NumeroCampos, 5);
    for (int k = 1; k <= 5; ++k) {
        EXPECT_EQ((*w->lblCampo)[k]->text(), textos[k - 1]) << k;
        EXPECT_EQ(w->TipoDoCampo[k], QStringLiteral("T"));
        EXPECT_EQ(Ui::Top((*w->txtCampo)[k]), tw(400 * k));
        EXPECT_EQ(Ui::Top((*w->lblCampo)[k]), tw(400 * k));
        EXPECT_FALSE((*w->Lista)[k]->isVisible()) << "sem ficheiro de defeitos";
    }
    EXPECT_EQ(w->OrdemCampos, QList<int32_t>({0, 5, 2, 3, 4, 1}));
    // Five single-line rows end at Y = 2000: the window is 4000 twips high.
    EXPECT_EQ(w->Altura(), tw(4000));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Emissão de mapas"));
    // The tab order follows the rows, then the buttons.
    QWidget* f = (*w->txtCampo)[1];
    QStringList ordem;
    for (int i = 0; i < 8; ++i, f = f->nextInFocusChain()) ordem << f->objectName();
    EXPECT_EQ(ordem.mid(0, 5), QStringList({"txtCampo_1", "txtCampo_2", "txtCampo_3", "txtCampo_4", "txtCampo_5"}));
    EXPECT_READABLE(w);
}

TEST_F(Pedidos, CadaTipoTemASuaEntrada) {
    fPedidos* w = abre(QStringLiteral("campos.rpt"));
    ASSERT_TRUE(w);
    // Number and currency take text boxes (currency is a number, never a date picker).
    EXPECT_EQ(w->TipoDoCampo.mid(1), QStringList({"T", "T", "D", "", "L", "D"}));
    EXPECT_EQ((*w->lblCampo)[2]->text(), QStringLiteral("Valor mínimo"));
    // The Boolean row has no label: its text is the check box's.
    EXPECT_FALSE(w->lblCampo->exists(4));
    EXPECT_EQ((*w->chkCampo)[4]->text(), QStringLiteral("Incluir anulados"));
    EXPECT_EQ(Ui::Top((*w->chkCampo)[4]), tw(1600));   // on its row's line, also when it grew taller
    // The list is three lines high, the next row 910 twips below its top.
    EXPECT_EQ(Ui::Top((*w->EscolhaMultipla)[5]), tw(2000));
    EXPECT_LE(Ui::Height((*w->EscolhaMultipla)[5]), tw(765));
    EXPECT_EQ(Ui::Top((*w->dtCampo)[6]), tw(2910));
    EXPECT_EQ(w->Altura(), tw(2910 + 2000));
    // The date rows: their labels come with the defaults; a report default wins.
    EXPECT_EQ((*w->lblCampo)[3]->text(), QStringLiteral("Data do documento"));
    EXPECT_EQ((*w->dtCampo)[3]->date(), QDate(2003, 4, 9));
    EXPECT_EQ((*w->dtCampo)[6]->date(), QDate(2024, 12, 31));
    EXPECT_EQ((*w->dtCampo)[3]->minimumDate(), QDate(1601, 1, 1));
    EXPECT_EQ((*w->dtCampo)[3]->maximumDate(), QDate(9999, 12, 31));
    QListWidget* l = (*w->EscolhaMultipla)[5];
    ASSERT_EQ(l->count(), 3);
    EXPECT_EQ(l->item(2)->text(), QStringLiteral("Diluentes"));
    EXPECT_TRUE(l->selectedItems().isEmpty());
    EXPECT_READABLE(w);
    LayoutCheck::screenshot(w, QStringLiteral("fPedidos"));
}

// The window and its buttons where the design puts them for every set of rows: single-line
// rows every 400 twips from 400, a list 910 twips high; the window the last row's Top + 2000 high,
// the buttons at its Height less twice their own; every row's input on its row's line.
TEST_F(Pedidos, GeometriaParaCadaConjuntoDeLinhas) {
    struct Caso {
        const char* nome;
        const char* linhas;   // T text, C combo, L multiple choice, D date, B check box
    };
    const Caso casos[] = {
        {"sem linhas", ""},          {"uma de texto", "T"},           {"quatro de texto", "TTTT"},
        {"três acabando numa lista", "TTL"}, {"lista primeiro", "LT"},  {"caixas de verificação", "BTB"},
        {"todos os tipos", "TCLDB"}, {"oito", "TDCBTLTT"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const QString linhas = QString::fromLatin1(c.linhas);
        const QString mapa = pasta.filePath(QStringLiteral("linhas.rpt"));
        escreveMapa(mapa, linhas);
        fPedidos* w = abre(mapa);
        ASSERT_TRUE(w);
        ASSERT_EQ(w->NumeroCampos, linhas.size());
        int y = 0;
        for (int k = 1; k <= linhas.size(); ++k) {
            const QChar tipo = linhas[k - 1];
            const int top = y + 400;
            QWidget* entrada = tipo == u'T' ? static_cast<QWidget*>((*w->txtCampo)[k])
                             : tipo == u'C' ? static_cast<QWidget*>((*w->Combo)[k])
                             : tipo == u'L' ? static_cast<QWidget*>((*w->EscolhaMultipla)[k])
                             : tipo == u'D' ? static_cast<QWidget*>((*w->dtCampo)[k])
                                            : static_cast<QWidget*>((*w->chkCampo)[k]);
            EXPECT_EQ(Ui::Top(entrada), tw(top)) << "linha " << k;
            EXPECT_EQ(Ui::Left(entrada), tw(2760)) << "linha " << k;
            if (tipo != u'B') EXPECT_EQ(Ui::Top((*w->lblCampo)[k]), tw(top)) << "linha " << k;
            y = tipo == u'L' ? top + 2 * 255 : top;
        }
        // As high as the rows need, on a screen that has the room (a lower one scrolls them).
        const int altura = std::min(y + 2000, Ui::pxToTwips(QGuiApplication::primaryScreen()->availableGeometry().height()));
        EXPECT_NEAR(w->Altura(), tw(altura), 15);
        EXPECT_NEAR(Ui::pxToTwips(w->height() + Ui::NonClientSize(*w).height()), tw(altura), 15);
        for (vexBotoes::vexBotao* b : {w->botao_ecran, w->Botao_Impressora, w->Botao_pdf, w->botao_excel, w->botao_conf, w->Botao_Sair}) {
            EXPECT_NEAR(b->Top(), altura - 2 * 585, 30) << b->objectName().toStdString();
            EXPECT_EQ(b->Height(), tw(585)) << b->objectName().toStdString();
            EXPECT_TRUE(b->isVisible()) << b->objectName().toStdString();
        }
        EXPECT_FALSE(w->Frame1->isVisible());
        EXPECT_LE(Ui::Top(w->frame) + Ui::Height(w->frame), w->botao_ecran->Top());
        EXPECT_READABLE(w);
        if (linhas == QStringLiteral("TCLDB")) LayoutCheck::screenshot(w, QStringLiteral("fPedidos-todos-os-tipos"));
        delete w;
    }
}

// Forty rows are more than the screen holds: the window keeps to the screen's available height,
// the rows scroll inside it, the six buttons stay in sight in their order; Tab reaches the last
// row (scrolled into sight) and then the buttons. A multiple-choice list shows whole rows.
TEST_F(Pedidos, MuitasLinhasRolamEOsBotoesFicamAVista) {
    const QString mapa = pasta.filePath(QStringLiteral("quarenta.rpt"));
    escreveMapa(mapa, QString(38, u'T') + QStringLiteral("LL"));
    fPedidos* w = abre(mapa);
    ASSERT_TRUE(w);
    ASSERT_EQ(w->NumeroCampos, 40);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(w->height() + Ui::NonClientSize(*w).height(), area.height());
    int esquerda = -1;
    for (vexBotoes::vexBotao* b : {w->botao_ecran, w->Botao_Impressora, w->Botao_pdf, w->botao_excel, w->botao_conf, w->Botao_Sair}) {
        EXPECT_TRUE(b->isVisible()) << b->objectName().toStdString();
        EXPECT_TRUE(w->rect().contains(b->geometry())) << b->objectName().toStdString();
        EXPECT_GT(b->x(), esquerda) << b->objectName().toStdString();
        EXPECT_GE(b->y(), w->rolo->geometry().bottom()) << b->objectName().toStdString();
        esquerda = b->x();
    }
    EXPECT_TRUE(w->barraLinhas->isVisible());
    EXPECT_TRUE(w->rect().contains(w->barraLinhas->geometry()));
    EXPECT_GT(w->frame->height(), w->rolo->height());
    EXPECT_READABLE(w);
    LayoutCheck::screenshot(w, QStringLiteral("fPedidos-quarenta-linhas"));

    // Tab from row 39 to row 40 brings it into sight; from there to the buttons in their order.
    w->activateWindow();
    QApplication::setActiveWindow(w);
    QListWidget* ultima = (*w->EscolhaMultipla)[40];
    (*w->EscolhaMultipla)[39]->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), ultima);
    const QRect visto(ultima->mapTo(w->rolo, QPoint(0, 0)), ultima->size());
    EXPECT_TRUE(w->rolo->rect().contains(visto));
    QStringList depois;
    for (int i = 0; i < 6; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        depois << QApplication::focusWidget()->objectName();
    }
    depois.removeAll(QStringLiteral("botao_excel"));   // off the tab order's indexes, as in the other test
    EXPECT_EQ(depois, QStringList({"botao_ecran", "Botao_Impressora", "botao_conf", "Botao_Sair", "Botao_pdf"}));

    // The lists: whole rows, at most the three designed lines.
    for (int k : {39, 40}) {
        QListWidget* l = (*w->EscolhaMultipla)[k];
        ASSERT_EQ(l->count(), 3);
        const int linha = l->sizeHintForRow(0);
        const int dentro = l->height() - 2 * l->frameWidth();
        EXPECT_EQ(dentro % linha, 0) << dentro << " px for rows of " << linha;
        EXPECT_GE(dentro / linha, 1);
        EXPECT_LE(l->height(), Ui::twipsToPx(765));
    }
    delete w;
}

// Tab goes over the rows in their order, then the buttons; Enter in a text box or a combo moves
// on as Tab does; the list button puts the picked key in its row and gives it the focus.
TEST_F(Pedidos, FocoPelasLinhasEBotoesEnterEBotaoDaLista) {
    fPedidos* w = abre(QStringLiteral("pedidos.rpt"));
    ASSERT_TRUE(w);
    w->activateWindow();
    QApplication::setActiveWindow(w);
    QStringList ordem;
    QWidget* f = (*w->txtCampo)[1];
    for (int i = 0; i < 40 && (ordem.isEmpty() || f != (*w->txtCampo)[1]); ++i, f = f->nextInFocusChain())
        if (f->window() == w && f->isVisible() && f->isEnabled() && (f->focusPolicy() & Qt::TabFocus) && !f->focusProxy())
            ordem << f->objectName();
    ordem.removeAll(QStringLiteral("botao_excel"));
    ordem.removeAll(QStringLiteral("Lista_2"));
    EXPECT_EQ(ordem, QStringList({"txtCampo_1", "txtCampo_2", "dtCampo_3", "Combo_4", "chkCampo_5", "EscolhaMultipla_6",
                                  "botao_ecran", "Botao_Impressora", "botao_conf", "Botao_Sair", "Botao_pdf"}));

    // Enter moves on from a text box and from a combo.
    for (QWidget* de : {static_cast<QWidget*>((*w->txtCampo)[1]), static_cast<QWidget*>((*w->Combo)[4])}) {
        de->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        ASSERT_TRUE(de->hasFocus() || de->isAncestorOf(QApplication::focusWidget())) << de->objectName().toStdString();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCoreApplication::processEvents();
        QWidget* agora = QApplication::focusWidget();
        EXPECT_TRUE(agora && agora != de && !de->isAncestorOf(agora)) << de->objectName().toStdString();
    }

    // The list button of row 2: the key of the row picked, and the focus on the row.
    ASSERT_TRUE((*w->Lista)[2]->isVisible());
    TestSupport::whenShown(QStringLiteral("frmNewList"), [](QWidget* l) {
        auto* lista = static_cast<vex_listas::frmNewList*>(l);
        lista->Grelha->setRow(2);
        QTest::keyClick(lista->Grelha, Qt::Key_Return);
    });
    TestSupport::click((*w->Lista)[2]);
    EXPECT_EQ(texto(w, 2), QStringLiteral("A3"));
    EXPECT_EQ(w->focusWidget(), (*w->txtCampo)[2]);
    EXPECT_TRUE(caixas().isEmpty()) << caixas().join('|').toStdString();
}

// ---- defaults --------------------------------------------------------------------------------

TEST_F(Pedidos, PreenchidaPeloFicheiroDeDefeitos) {
    fPedidos* w = abre(QStringLiteral("pedidos.rpt"));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->FicheiroDefeitos, dado(QStringLiteral("pedidos.txt")));
    EXPECT_EQ(texto(w, 1), QStringLiteral("A2"));
    EXPECT_EQ(texto(w, 2), QStringLiteral("Porca"));
    EXPECT_FALSE((*w->Lista)[1]->isVisible());
    EXPECT_TRUE((*w->Lista)[2]->isVisible());
    EXPECT_EQ((*w->Lista)[2]->Tag(), QStringLiteral("SELECT Codigo, Nome FROM Artigos"));
    EXPECT_EQ((*w->dtCampo)[3]->date(), QDate(QDate::currentDate().year(), 1, 1));
    QComboBox* c = (*w->Combo)[4];
    EXPECT_EQ(c->count(), 3);
    EXPECT_EQ(c->currentText(), QStringLiteral("1"));
    EXPECT_TRUE((*w->chkCampo)[5]->isChecked());
    EXPECT_TRUE((*w->chkCampo)[5]->isEnabled());
    EXPECT_EQ((*w->EscolhaMultipla)[6]->count(), 2);
    EXPECT_FALSE(w->Frame1->isVisible());
    EXPECT_TRUE(w->botao_ecran->isVisible());
    EXPECT_TRUE(caixas().isEmpty()) << caixas().join('|').toStdString();
    EXPECT_READABLE(w);
    LayoutCheck::screenshot(w, QStringLiteral("fPedidos-pedidos"));
}

TEST_F(Pedidos, UmaLinhaDependenteERecalculadaAoSair) {
    fPedidos* w = abre(QStringLiteral("pedidos.rpt"));
    ASSERT_TRUE(w);
    QLineEdit* um = (*w->txtCampo)[1];
    QLineEdit* dois = (*w->txtCampo)[2];
    um->setText(QStringLiteral("A3"));
    sai(um, dois);
    EXPECT_EQ(dois->text(), QStringLiteral("Anilha"));
    // Leaving a later row never recomputes an earlier one.
    w->DefeitoDoCampo[1] = QStringLiteral("fn{SELECT Nome FROM Artigos WHERE Codigo = '@02X0000'}");
    dois->setText(QStringLiteral("A1"));
    sai(dois, um);
    EXPECT_EQ(um->text(), QStringLiteral("A3"));
    // A row whose query fails shows the error and stays as it was.
    w->DefeitoDoCampo[2] = QStringLiteral("fn{SELECT Nome FROM NaoHa WHERE Codigo = '@01X0000'}");
    dois->setText(QStringLiteral("antes"));
    sai(um, dois);
    EXPECT_EQ(dois->text(), QStringLiteral("antes"));
    ASSERT_EQ(caixas().size(), 1);
    EXPECT_TRUE(caixas()[0].startsWith(QStringLiteral("Erro "))) << caixas()[0].toStdString();
    EXPECT_EQ(janelas().size(), 1);
}

TEST_F(Pedidos, ValoresInternosFixamLinhas) {
    fPedidos* w = abre(QStringLiteral("pedidos.rpt"), [](modCrystal& r) { r.In_Pedidos = QStringLiteral("A3||ULTIMODIAANO||x|"); });
    ASSERT_TRUE(w);
    QLineEdit* um = (*w->txtCampo)[1];
    EXPECT_EQ(um->text(), QStringLiteral("A3"));
    EXPECT_FALSE(um->isEnabled());
    EXPECT_FALSE(um->isVisible());
    EXPECT_FALSE((*w->lblCampo)[1]->isVisible());
    EXPECT_EQ(texto(w, 2), QStringLiteral("Anilha"));
    EXPECT_TRUE((*w->txtCampo)[2]->isEnabled());
    EXPECT_EQ((*w->dtCampo)[3]->date(), QDate(QDate::currentDate().year(), 12, 31));
    EXPECT_FALSE((*w->dtCampo)[3]->isEnabled());
    // A Boolean checked by the report is locked by its internal value.
    EXPECT_FALSE((*w->chkCampo)[5]->isEnabled());
    // The hidden row's value reaches the report.
    const QString pdf = pasta.filePath(QStringLiteral("interno"));
    servicos->files->answers.push_back(pdf);
    w->ParaPDF();
    auto r = runner_.lock();
    ASSERT_TRUE(r);
    EXPECT_EQ(valoresDe(*r, QStringLiteral("Codigo")), QList<VBA::Variant>({VBA::Variant(QStringLiteral("A3"))}));
}

TEST_F(Pedidos, MenosValoresInternosQueLinhasParamOPreenchimento) {
    fPedidos* w = abre(QStringLiteral("pedidos.rpt"), [](modCrystal& r) { r.In_Pedidos = QStringLiteral("A1"); });
    ASSERT_TRUE(w);
    EXPECT_EQ(texto(w, 1), QStringLiteral("A1"));
    EXPECT_EQ(texto(w, 2), QString());
    ASSERT_EQ(caixas().size(), 1);
    EXPECT_TRUE(caixas()[0].startsWith(QStringLiteral("9 "))) << caixas()[0].toStdString();
    EXPECT_FALSE(w->Frame1->isVisible());
    EXPECT_TRUE(w->Botao_Sair->isVisible());
    // Date rows not reached keep the template's text.
    EXPECT_EQ((*w->lblCampo)[3]->text(), QStringLiteral("lb"));
}

// ---- destinations ----------------------------------------------------------------------------

TEST_F(Pedidos, EcraMostraOsValoresNaPagina) {
    fPedidos* w = abre(QStringLiteral("pedidos.rpt"));
    ASSERT_TRUE(w);
    (*w->Combo)[4]->setCurrentIndex(2);
    QTest::keyClick((*w->txtCampo)[1], Qt::Key_F2);
    ASSERT_EQ(previews().size(), 1);
    EXPECT_TRUE(w->isEnabled());
    EXPECT_FALSE(w->Frame1->isVisible());
    const QString pagina = previews()[0]->CrMapa->pageViewer()->source()->pageText(0);
    EXPECT_TRUE(pagina.contains(QStringLiteral("Pedido A2 / Porca / 3"))) << pagina.toStdString();
    EXPECT_TRUE(pagina.contains(QStringLiteral("urgente")));
    EXPECT_TRUE(pagina.contains(QStringLiteral("Anilha")));
    EXPECT_FALSE(pagina.contains(QStringLiteral("Parafuso")));
    EXPECT_EQ(previews()[0]->windowTitle(), QStringLiteral("Pedido de artigos"));
    EXPECT_TRUE(caixas().isEmpty()) << caixas().join('|').toStdString();
}

TEST_F(Pedidos, OndeEcraMostraLogoComOsValoresIniciais) {
    abre(QStringLiteral("pedidos.rpt"), [](modCrystal& r) { r.in_Destino = modCrystal::Tv_Ecra; });
    ASSERT_EQ(previews().size(), 1);
    const QString pagina = previews()[0]->CrMapa->pageViewer()->source()->pageText(0);
    // Before the defaults: the code is empty, every article is listed.
    EXPECT_TRUE(pagina.contains(QStringLiteral("Pedido  /  / 0"))) << pagina.toStdString();
    EXPECT_TRUE(pagina.contains(QStringLiteral("Parafuso")));
}

TEST_F(Pedidos, PdfEExcelSaoEscritosELidos) {
    fPedidos* w = abre(QStringLiteral("pedidos.rpt"));
    ASSERT_TRUE(w);
    const QString pdf = pasta.filePath(QStringLiteral("pedido"));
    servicos->files->answers.push_back(pdf);
    QTest::keyClick(w, Qt::Key_F5);
    ASSERT_TRUE(QFile::exists(pdf + QStringLiteral(".pdf")));
    EXPECT_EQ(servicos->files->asked.last().filter, QStringLiteral("Ficheiro PDF (*.pdf)|*.pdf"));
    const QString texto =
        TestSupport::runProgram(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf + QStringLiteral(".pdf"), QStringLiteral("-")});
    EXPECT_TRUE(texto.contains(QStringLiteral("Pedido A2 / Porca / 1,00 / urgente"))) << texto.toStdString();

    const QString xls = pasta.filePath(QStringLiteral("pedido.XLS"));
    servicos->files->answers.push_back(xls);
    TestSupport::click(w->botao_excel);
    ASSERT_TRUE(QFile::exists(xls));
    EXPECT_EQ(servicos->files->asked.last().filter, QStringLiteral("Ficheiro Excel (*.xls)|*.xls"));
    const QString linhas = TestSupport::runProgram(
        TestSupport::python(),
        {QStringLiteral("-c"),
         QStringLiteral("import sys, xlrd\ns = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                        "for r in range(s.nrows): print('|'.join(str(c.value) for c in s.row(r)))"),
         xls});
    EXPECT_TRUE(linhas.contains(QStringLiteral("A2|Porca|0.25"))) << linhas.toStdString();
    EXPECT_FALSE(linhas.contains(QStringLiteral("Parafuso")));

    // Cancelled: nothing is written, nothing is shown.
    const int antes = saidas->exportacoes;
    TestSupport::click(w->Botao_pdf);
    EXPECT_EQ(saidas->exportacoes, antes);
    EXPECT_TRUE(caixas().isEmpty()) << caixas().join('|').toStdString();
}

TEST_F(Pedidos, NumeroInvalidoFalhaComACaixaDoDestino) {
    fPedidos* w = abre(QStringLiteral("campos.rpt"));
    ASSERT_TRUE(w);
    (*w->txtCampo)[1]->setText(QStringLiteral("12-03-2024"));
    w->ParaPDF();
    ASSERT_EQ(servicos->msg->asked.size(), 1);
    const Ui::AskedMessage& m = servicos->msg->asked[0];
    EXPECT_TRUE(m.prompt.startsWith(QStringLiteral("Erro ao imprimir o mapa.") + kPedidosCrLf + QStringLiteral("[Erro nº 13]") + kPedidosCrLf + kPedidosCrLf))
        << m.prompt.toStdString();
    EXPECT_EQ(m.title, QStringLiteral("Emissão de Mapas"));
    EXPECT_EQ(m.style, Ui::vbExclamation);
    EXPECT_TRUE(servicos->files->asked.isEmpty());

    // An empty number sends 0; currency is a number; nothing selected sends no value.
    (*w->txtCampo)[1]->clear();
    (*w->txtCampo)[2]->setText(QStringLiteral("1.234,5"));
    w->ParaPDF();
    auto r = runner_.lock();
    EXPECT_EQ(valoresDe(*r, QStringLiteral("Numero")), QList<VBA::Variant>({VBA::Variant(0.0)}));
    EXPECT_EQ(valoresDe(*r, QStringLiteral("Moeda")), QList<VBA::Variant>({VBA::Variant(VBA::Currency::fromRaw(12345000))}));
    EXPECT_TRUE(valoresDe(*r, QStringLiteral("Textos")).isEmpty());
    EXPECT_EQ(valoresDe(*r, QStringLiteral("Sim")), QList<VBA::Variant>({VBA::Variant(false)}));
    EXPECT_EQ(valoresDe(*r, QStringLiteral("DataHora")), QList<VBA::Variant>({VBA::Variant(VBA::DateSerial(2024, 12, 31))}));

    // Only the items selected now are sent.
    QListWidget* l = (*w->EscolhaMultipla)[5];
    l->item(0)->setSelected(true);
    l->item(2)->setSelected(true);
    w->ParaPDF();
    EXPECT_EQ(valoresDe(*r, QStringLiteral("Textos")),
              QList<VBA::Variant>({VBA::Variant(QStringLiteral("Tintas")), VBA::Variant(QStringLiteral("Diluentes"))}));
    l->item(0)->setSelected(false);
    w->ParaPDF();
    EXPECT_EQ(valoresDe(*r, QStringLiteral("Textos")), QList<VBA::Variant>({VBA::Variant(QStringLiteral("Diluentes"))}));
}

TEST_F(Pedidos, ImpressoraComONomePedidoEPapel) {
    servicos->printer->list = {QStringLiteral("Fila_Um"), QStringLiteral("Armazem")};
    servicos->printer->defaultName = QStringLiteral("Fila_Um");
    fPedidos* w = abre(QStringLiteral("pedidos.rpt"), [](modCrystal& r) {
        r.setIn_NomeDaImpressora(QStringLiteral("ARMAZEM"));
        r.setIn_FormatoPapel(modCrystal::fp_A5);
    });
    ASSERT_TRUE(w);
    QTest::keyClick((*w->txtCampo)[2], Qt::Key_F3);
    ASSERT_EQ(saidas->impressoes.size(), 1);
    EXPECT_TRUE(saidas->impressoes[0].prompt);
    EXPECT_FALSE(saidas->impressoes[0].copias.has_value());
    EXPECT_EQ(saidas->impressoes[0].impressora, QStringLiteral("Armazem"));
    EXPECT_EQ(saidas->impressoes[0].papel, int(modCrystal::fp_A5));
    // F4: the printer set-up owned by the window.
    QTest::keyClick(w, Qt::Key_F4);
    EXPECT_EQ(saidas->configuracoes, QList<QWidget*>{w});
}

TEST_F(Pedidos, SemPermissaoDeImprimir) {
    fPedidos* w = abre(QStringLiteral("pedidos.rpt"), [](modCrystal& r) { r.setNaoPermiteImprimir(true); });
    ASSERT_TRUE(w);
    for (vexBotoes::vexBotao* b : {w->Botao_Impressora, w->Botao_pdf, w->botao_excel, w->botao_conf}) EXPECT_FALSE(b->isEnabled());
    EXPECT_TRUE(w->botao_ecran->isEnabled());
    for (Qt::Key k : {Qt::Key_F3, Qt::Key_F4, Qt::Key_F5}) QTest::keyClick(w, k);
    EXPECT_TRUE(saidas->impressoes.isEmpty());
    EXPECT_TRUE(saidas->configuracoes.isEmpty());
    EXPECT_TRUE(servicos->files->asked.isEmpty());
    TestSupport::click(w->botao_ecran);
    ASSERT_EQ(previews().size(), 1);
    EXPECT_FALSE(previews()[0]->CrMapa->EnablePrintButton());
    EXPECT_FALSE(previews()[0]->CrMapa->EnableExportButton());
}

TEST_F(Pedidos, EscapeFechaELargaORunner) {
    fPedidos* w = abre(QStringLiteral("pedidos.rpt"));
    ASSERT_TRUE(w);
    QTest::keyClick((*w->dtCampo)[3], Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(janelas().isEmpty());
    EXPECT_TRUE(runner_.expired());
    EXPECT_TRUE(caixas().isEmpty()) << caixas().join('|').toStdString();
}

// The window's keys are its own: Escape in another window of the program leaves it open; a row's
// text box, made after the window was built, still hands its keys to the window first.
TEST_F(Pedidos, TeclasDeOutraJanelaNaoAFecham) {
    fPedidos* w = abre(QStringLiteral("pedidos.rpt"));
    ASSERT_TRUE(w);
    QWidget outra;
    outra.setObjectName(QStringLiteral("Outra"));
    auto* campo = new QLineEdit(&outra);
    outra.show();
    for (Qt::Key k : {Qt::Key_Escape, Qt::Key_F10, Qt::Key_F2}) QTest::keyClick(campo, k);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(janelas().size(), 1);
    EXPECT_TRUE(caixas().isEmpty()) << caixas().join('|').toStdString();
    // A row created after the window loaded still previews its keys.
    QTest::keyClick((*w->txtCampo)[1], Qt::Key_F10);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(janelas().isEmpty());
}

// A print job on the cups-pdf queue of the test CUPS server, read back.
TEST_F(Pedidos, ImpressaoNaFilaDoCups) {
    if (!CupsPeer::available()) GTEST_SKIP() << "the cups peer (scripts/peers/cups.sh) is not running";
    ReportRunner::SaidasMotor::instala(nullptr);
    servicos.reset();
    Ui::ScriptedServices s;
    s.printer->list = {QStringLiteral("Veltrix_PDF")};
    s.printer->defaultName = QStringLiteral("Veltrix_PDF");
    s.printer->answerPrinter(QStringLiteral("Veltrix_PDF"));
    const QStringList antes = CupsPeer::queueFolder(QStringLiteral("Veltrix_PDF")).entryList({QStringLiteral("*.pdf")}, QDir::Files);
    auto r = runner(QStringLiteral("pedidos.rpt"));
    ASSERT_EQ(r->AbrirMapa(), 0);
    ASSERT_EQ(janelas().size(), 1);
    janelas()[0]->ParaImpressora();
    // The job is titled with the report's title; its text is drawn as glyphs, so its pages
    // are what is read back.
    const QString trabalho = CupsPeer::waitForJob(QStringLiteral("Veltrix_PDF"), QStringLiteral("Pedido_de_artigos"), antes);
    const QString paginas = trabalho.isEmpty() ? QString() : TestSupport::runProgram(QStringLiteral("pdfinfo"), {trabalho});
    EXPECT_TRUE(paginas.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\b")))) << "nenhum trabalho do pedido na fila";
    for (const Ui::AskedMessage& m : s.msg->asked) ADD_FAILURE() << m.prompt.toStdString();
}

} // namespace

namespace {

// Under another locale: the pickers show its date order, numbers are read in its format.
TEST_F(Pedidos, OutraLocalidade) {
    VBA::ScopedLocale ingles(VBA::LocaleProfile::english());
    fPedidos* w = abre(QStringLiteral("campos.rpt"));
    ASSERT_TRUE(w);
    EXPECT_EQ((*w->dtCampo)[6]->text(), QStringLiteral("12/31/2024"));
    (*w->txtCampo)[1]->setText(QStringLiteral("1,234.5"));
    (*w->txtCampo)[2]->setText(QStringLiteral("2.75"));
    w->ParaPDF();
    auto r = runner_.lock();
    ASSERT_TRUE(r);
    EXPECT_EQ(valoresDe(*r, QStringLiteral("Numero")), QList<VBA::Variant>({VBA::Variant(1234.5)}));
    EXPECT_EQ(valoresDe(*r, QStringLiteral("Moeda")), QList<VBA::Variant>({VBA::Variant(VBA::Currency::fromRaw(27500))}));
    EXPECT_TRUE(caixas().isEmpty()) << caixas().join('|').toStdString();
}

} // namespace
