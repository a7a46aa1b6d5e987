// The request panel: rows and geometry for fixture reports, its events with their arguments,
// the saved-properties round trip, the destination buttons, and a host window that wires the
// panel's ExecutarMapa to the viewer's VerMapa (looked at in a screenshot and by the layout check).
#include "CrystalActiveXReportViewer.h"
#include "Dialogo.h"
#include "Extender.h"
#include "LayoutCheck.h"
#include "Locale.h"
#include "RazarizTestSupport.h"
#include "TestSupport.h"
#include "Visualizador.h"
#include "vexBotao.h"
#include "vex_input.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QTest>
#include <stdexcept>

using namespace RazarizTeste;
using RazarizUVI::Dialogo;
using RazarizUVI::Visualizador;

namespace {

// One run asked for by the panel, copied out of the event's reference arguments so that it
// outlives the event. The starting destination -99 lies outside DestinoMapa's -1 to 3, so a record
// that was never filled cannot pass for a request.
struct Execucao {
    int destino = -99;
    QString mapa;
    VBA::VariantArray valores;
};

// Records the panel's events for the tests to compare. Nothing is recorded until liga has been
// called on the panel, and the records start empty in each test because the framework builds a new
// fixture for it.
class DialogoTest : public Base {
protected:
    // Connect before the first action whose events matter. The handlers capture the fixture and
    // stay connected as long as the panel lives; a panel local to the test body is destroyed
    // before the fixture, so they do not outlive the lists they write to.
    void liga(Dialogo& d) {
        QObject::connect(&d, &Dialogo::ExecutarMapa, [this](qint32& destino, QString& mapa, VBA::VariantArray& v) {
            execucoes.append({destino, mapa, v});
        });
        QObject::connect(&d, &Dialogo::Erros, [this](QString& texto, short& numero) { erros.append({texto, numero}); });
        // Height comes first and width second, so tamanho reads {height, width}.
        QObject::connect(&d, &Dialogo::TamanhoJanela, [this](qint32& a, qint32& l) { tamanho = {a, l}; });
        QObject::connect(&d, &Dialogo::InformacaoMapa, [this](QString& t, QString& a, QString& c, QString& s) {
            informacao = {t, a, c, s};
        });
    }
    QList<Execucao> execucoes;
    QList<std::pair<QString, short>> erros;
    std::pair<int, int> tamanho{0, 0};
    QStringList informacao;
};

TEST_F(DialogoTest, AReportWithoutParametersGivesTheBarePanel) {
    Dialogo d;
    liga(d);
    QString mapa = dado(QStringLiteral("semparametros.rpt"));
    ASSERT_TRUE(d.MostraDialogo(mapa));
    // An empty panel is the base for the row arithmetic of the other tests: the frame is 850 high
    // and the buttons start at 1000, 150 below it. Geometry read back from the widgets may be off
    // by 8.
    EXPECT_NEAR(Ui::Height(d.moldura()), 850, 8);
    EXPECT_NEAR(Ui::Top(d.frameBotoes()), 1000, 8);
    EXPECT_NEAR(Ui::Height(&d), 1615, 8);
    EXPECT_NEAR(Ui::Width(&d), 7815, 8);
    // The announced size is the panel's own plus 120 each way: 1615 + 120 = 1735 and 7815 + 120 =
    // 7935. It is compared exactly because it comes from the event and not from a widget.
    EXPECT_EQ(tamanho, std::make_pair(1735, 7935));
    EXPECT_EQ(informacao.value(0), QStringLiteral("Sem parâmetros"));
}

// Date rows show the user's short date, whatever the profile.
TEST_F(DialogoTest, DateRowsShowTheProfilesShortDate) {
    // The expected text is made from the row's own date, so the test holds whatever day the report
    // gives. 1 March 2024 would read 01-03-2024 under the first profile and 3/1/2024 under the
    // second.
    const std::pair<VBA::LocaleProfile, QString> casos[] = {
        {VBA::LocaleProfile::portuguese(), QStringLiteral("dd-MM-yyyy")},
        {VBA::LocaleProfile::english(), QStringLiteral("M/d/yyyy")},
    };
    for (const auto& [perfil, padrao] : casos) {
        // Declared before the panel, so the panel is built, filled and destroyed while this
        // profile is in force.
        VBA::ScopedLocale local(perfil);
        Dialogo d;
        QString mapa = dado(QStringLiteral("vendas.rpt"));
        ASSERT_TRUE(d.MostraDialogo(mapa));
        // The control arrays are indexed by row number, not by kind: the date in row 2 is dtCampo
        // 2, although row 1 has no date field.
        const QDateEdit* data = d.dtCampo()(2);
        EXPECT_EQ(data->text(), data->date().toString(padrao)) << perfil.name.toStdString();
    }
}

TEST_F(DialogoTest, RowsInPromptOrderWithTheirDefaults) {
    Dialogo d;
    liga(d);
    QString mapa = dado(QStringLiteral("vendas.rpt"));
    ASSERT_TRUE(d.MostraDialogo(mapa));
    EXPECT_EQ(informacao, (QStringList{QStringLiteral("Vendas por artigo"), QStringLiteral("Veltrix"),
                                       QStringLiteral("Mapa de teste"), QStringLiteral("Vendas")}));
    // 1 Preço mínimo (text), 2 Dia (date), 3 Com detalhe (check), 4 Observação (text)
    EXPECT_NEAR(Ui::Top(d.txtCampo()(1)), 400, 8);
    // Rows are 350 apart whatever their kind: 400, 750, 1100, 1450.
    EXPECT_NEAR(Ui::Top(d.dtCampo()(2)), 750, 8);
    EXPECT_NEAR(Ui::Top(d.chkCampo()(3)), 1100, 8);
    EXPECT_NEAR(Ui::Top(d.txtCampo()(4)), 1450, 8);
    // The bare frame of 850 plus four rows of 350 gives 2250.
    EXPECT_NEAR(Ui::Height(d.moldura()), 2250, 8);
    EXPECT_EQ(d.lblCampo()(1)->text(), QStringLiteral("Preço mínimo"));
    EXPECT_EQ(d.chkCampo()(3)->text(), QStringLiteral("Com detalhe"));
    EXPECT_EQ(d.txtCampo()(1)->Text(), QStringLiteral("1"));
    EXPECT_EQ(d.dtCampo()(2)->date().day(), 1);
    EXPECT_EQ(d.txtCampo()(4)->Text(), QStringLiteral("obs 1"));
    EXPECT_EQ(d.Lista()(4)->Tag(), QStringLiteral("SELECT Codigo FROM Artigos"));
    // isHidden tells the button's own state. isVisible would be false for both buttons here, since
    // the panel itself is never shown.
    EXPECT_FALSE(d.Lista()(4)->isHidden());
    EXPECT_TRUE(d.Lista()(1)->isHidden());
    // Tab positions count from 0, so the field of row 3 has position 2.
    EXPECT_EQ(Ui::TabIndex(d.chkCampo()(3)), 2);

    // Blank text in a number row is not an error: it reaches the host as 0.0 in v[1], in place of
    // the default 1.
    d.txtCampo()(1)->setText(QStringLiteral("   "));
    d.chkCampo()(3)->setChecked(true);
    d.botao(RazarizUVI::d_PDF)->click();
    ASSERT_EQ(execucoes.size(), 1);
    EXPECT_EQ(execucoes[0].destino, 2);
    EXPECT_EQ(execucoes[0].mapa, mapa);
    const VBA::VariantArray& v = execucoes[0].valores;
    // Four parameters give five elements. Element 0 stays empty so that the index of a value is
    // its row number, the layout VerMapa reads.
    ASSERT_EQ(v.size(), 5);
    EXPECT_TRUE(v[0].isEmpty());
    EXPECT_EQ(v[1], VBA::Variant(0.0));
    EXPECT_EQ(VBA::Day(VBA::CDate(v[2])), 1);
    EXPECT_EQ(v[3], VBA::Variant(true));
    EXPECT_EQ(v[4], VBA::Variant(QStringLiteral("obs 1")));

    // A second report replaces the rows of the first.
    QString outro = dado(QStringLiteral("semparametros.rpt"));
    // Opening another report must take the old rows away, not only hide them, and bring the frame
    // back to its bare height.
    ASSERT_TRUE(d.MostraDialogo(outro));
    EXPECT_FALSE(d.txtCampo().exists(1));
    EXPECT_NEAR(Ui::Height(d.moldura()), 850, 8);
}

TEST_F(DialogoTest, MissingOrBrokenReportsRaiseErros) {
    Dialogo d;
    liga(d);
    QString falta = dado(QStringLiteral("nao-existe.rpt"));
    EXPECT_FALSE(d.MostraDialogo(falta));
    ASSERT_EQ(erros.size(), 1);
    // The missing file is caught with a message of its own, the path on the second line, and the
    // number 1. The damaged file below goes through the general error text instead.
    EXPECT_EQ(erros[0].first, QStringLiteral("O mapa indicado não existe !\r\n") + falta);
    EXPECT_EQ(erros[0].second, 1);
    QString estragado = dado(QStringLiteral("estragado.rpt"));
    EXPECT_FALSE(d.MostraDialogo(estragado));
    ASSERT_EQ(erros.size(), 2);
    EXPECT_TRUE(erros[1].first.startsWith(QStringLiteral("Erro "))) << erros[1].first.toStdString();
    EXPECT_TRUE(erros[1].first.endsWith(QStringLiteral("\r\nNa função AbrirMapa do Controle de utilizador Dialogo")));
    // The event's number is the error's less the component base, clamped to 16 bits.
    const long numero = erros[1].first.section(QLatin1Char(' '), 1, 1).toLong();
    // The text starts with "Erro <number> (", so the piece between the first two spaces is the
    // number. An error of -2147221504 + 7 gives 7, while a plain 53 gives 2147221557 and is held
    // at 32767.
    EXPECT_EQ(erros[1].second, short(std::clamp<long>(numero + 2147221504L, -32768, 32767)));
}

TEST_F(DialogoTest, SairBeforeAnyReportAndSavedButtons) {
    Dialogo d;
    liga(d);
    // Leaving needs no open report: the request goes out with destination -1 and no values, where
    // the screen button in the same state raises error 91.
    d.botao(RazarizUVI::d_Sair)->click();
    ASSERT_EQ(execucoes.size(), 1);
    EXPECT_EQ(execucoes[0].destino, -1);
    EXPECT_TRUE(execucoes[0].valores.isEmpty());

    Ui::PropertyBag vazio;
    d.WriteProperties(vazio);
    EXPECT_TRUE(vazio.isEmpty());
    d.setMostra_Botao_PDF(false);
    d.setImprimirNaJanela(true);
    EXPECT_FALSE(d.botao(RazarizUVI::d_PDF)->isHidden());   // applied only when read again
    Ui::PropertyBag bag;
    d.WriteProperties(bag);
    // Just the two properties changed above are kept; the rest still have their defaults.
    EXPECT_EQ(bag.entries().size(), 2);
    Ui::PropertyBag lido;
    lido.setContents(bag.Contents());
    Dialogo e;
    e.ReadProperties(lido);
    EXPECT_TRUE(e.botao(RazarizUVI::d_PDF)->isHidden());
    EXPECT_FALSE(e.botao(4)->isHidden());
    EXPECT_TRUE(e.ImprimirNaJanela());
}

// A button's error (no report, a value that is no number, the host's handler, no data-access
// object for a list) reaches the host through Erros, no run is asked for, and nothing leaves the
// slot; an error of the host's own handler of Erros ends in the error box.
TEST_F(DialogoTest, ButtonErrorsGoToErros) {
    Dialogo d;
    liga(d);
    const QString onde = QStringLiteral("\r\nNa função destino do Controle de utilizador Dialogo");
    d.botao(RazarizUVI::d_ecran)->click();
    EXPECT_TRUE(execucoes.isEmpty());
    ASSERT_EQ(erros.size(), 1);
    EXPECT_EQ(erros[0].first, QStringLiteral("Erro 91 (Nenhum mapa foi aberto.)") + onde);
    EXPECT_EQ(erros[0].second, 91);

    QString mapa = dado(QStringLiteral("vendas.rpt"));
    ASSERT_TRUE(d.MostraDialogo(mapa));
    // Text that is no number in a number row stops the request with error 13, type mismatch,
    // before ExecutarMapa is raised. Only blank text counts as 0.
    d.txtCampo()(1)->setText(QStringLiteral("muito"));
    d.botao(RazarizUVI::d_Impressora)->click();
    EXPECT_TRUE(execucoes.isEmpty());
    ASSERT_EQ(erros.size(), 2);
    EXPECT_EQ(erros[1].second, 13);
    EXPECT_TRUE(erros[1].first.endsWith(onde));

    d.Lista()(4)->click();
    ASSERT_EQ(erros.size(), 3);
    EXPECT_EQ(erros[2].second, 91);
    EXPECT_TRUE(erros[2].first.endsWith(QStringLiteral("\r\nNa função Lista_Click do Controle de utilizador Dialogo")));

    d.txtCampo()(1)->setText(QStringLiteral("2"));
    // The handle is kept so that this handler can be taken off again. It is connected after the
    // recorder of liga and handlers run in connection order, so the run is recorded first and then
    // raises; that is why execucoes ends with two entries.
    auto anfitriao = QObject::connect(&d, &Dialogo::ExecutarMapa, [](qint32&, QString&, VBA::VariantArray&) {
        VBA::Raise(VBA::errInvalidProcedureCall, QStringLiteral("Anfitriao"), QStringLiteral("sem impressora"));
    });
    d.botao(RazarizUVI::d_Impressora)->click();
    ASSERT_EQ(erros.size(), 4);
    EXPECT_EQ(erros[3].first, QStringLiteral("Erro 5 (sem impressora)") + onde);
    EXPECT_EQ(erros[3].second, 5);
    QObject::disconnect(anfitriao);
    // Up to here every error was delivered through Erros, so none of them may also have shown a
    // box.
    EXPECT_TRUE(caixas().isEmpty());

    // Connected after the recorder, so the fifth error is still recorded before this handler
    // throws. It stays connected to the end, which means the last click must succeed without
    // raising Erros.
    QObject::connect(&d, &Dialogo::Erros, [](QString&, short&) { throw std::runtime_error("handler"); });
    d.txtCampo()(1)->setText(QStringLiteral("muito"));
    d.botao(RazarizUVI::d_ecran)->click();
    EXPECT_EQ(erros.size(), 5);
    EXPECT_EQ(caixas().size(), 1);
    d.txtCampo()(1)->setText(QStringLiteral("2"));
    d.botao(RazarizUVI::d_Excel)->click();   // the panel still answers
    ASSERT_EQ(execucoes.size(), 2);          // the run whose host handler raised, and this one
    EXPECT_EQ(execucoes[1].destino, 3);
}

TEST_F(DialogoTest, EnterAndEscapeInAComboMoveTheFocus) {
    QWidget janela;
    auto* d = new Dialogo(&janela);
    QString mapa = dado(QStringLiteral("combos.rpt"));
    ASSERT_TRUE(d->MostraDialogo(mapa));
    janela.show();
    // The focus moves only in a window that is really on screen, so the test waits for it before
    // sending keys.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&janela));
    QComboBox* c = d->Combo()(2);
    c->setFocus();
    QTest::keyClick(c, Qt::Key_Return);
    EXPECT_FALSE(c->hasFocus());
    // Return has moved the focus away, so it is put back before Escape is tried.
    c->setFocus();
    QTest::keyClick(c, Qt::Key_Escape);
    EXPECT_FALSE(c->hasFocus());
    // Neither key may change the choice while moving the focus.
    EXPECT_EQ(c->currentText(), QStringLiteral("Norte"));
}

// ---- the host window

class JanelaAnfitria : public QWidget {
public:
    // Joins panel and viewer the way a host does. The panel's size places the viewer and sizes the
    // window, and the panel's request is handed to VerMapa. Both controls are children of the
    // window and are deleted with it. The logon is not set here: the test must give it to the
    // viewer before a run.
    JanelaAnfitria() {
        setWindowTitle(QStringLiteral("Mapas"));
        painel = new Dialogo(this);
        visualizador = new Visualizador(this);
        // The viewer stands right of the panel and is at least 6000 high. A panel announcing 1735
        // by 7935 puts the viewer at 7935 with height 6000, and the window becomes 17055 wide and
        // 6120 high.
        QObject::connect(painel, &Dialogo::TamanhoJanela, this, [this](qint32& altura, qint32& largura) {
            Ui::Move(visualizador, largura, 0, 9000, std::max(altura, 6000));
            Ui::setWidth(this, largura + 9000 + 120);
            Ui::setHeight(this, std::max(altura, 6000) + 120);
        });
        QObject::connect(painel, &Dialogo::ExecutarMapa, this, [this](qint32& destino, QString& mapa, VBA::VariantArray& v) {
            // The leave button arrives as a request with a negative destination: it closes the
            // window and must not reach the viewer.
            if (destino < 0) {
                close();
                return;
            }
            // VerMapa takes only the values as an argument and reads the report name and
            // destination from the properties, so both are set before the call.
            visualizador->setNomeMapa(mapa);
            visualizador->setDestino(destino);
            resultado = visualizador->VerMapa(v);
        });
    }
    Dialogo* painel;
    Visualizador* visualizador;
    // Stays false until a run succeeds, so a click that never reaches VerMapa fails the test too.
    bool resultado = false;
};

TEST_F(DialogoTest, HostWindowRunsTheRequestInItsViewer) {
    const ServidorSql sql = servidorSql();
    if (sql.endereco.isEmpty()) GTEST_SKIP() << "no TDS test server: VELTRIX_TDS_PORT is not set";
    const QString bd = criaBaseDeArtigos(sql);
    JanelaAnfitria janela;
    janela.visualizador->setServidor(sql.endereco);
    janela.visualizador->setBaseDeDados(bd);
    janela.visualizador->setUtilizador(sql.utilizador);
    janela.visualizador->setPassword(sql.password);
    QString mapa = dado(QStringLiteral("vendas.rpt"));
    ASSERT_TRUE(janela.painel->MostraDialogo(mapa));
    janela.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&janela));
    janela.painel->botao(RazarizUVI::d_ecran)->click();
    EXPECT_TRUE(janela.resultado) << caixas().join(QLatin1Char('|')).toStdString();
    auto* viewer = janela.visualizador->visualizadorCrystal();
    // The viewer may still be busy when VerMapa returns and needs the event loop to finish. The
    // timer ends the wait after 20 seconds, and the page count then decides.
    QElapsedTimer t;
    t.start();
    while (viewer->IsBusy() && t.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_GE(viewer->PageCount(), 1);
    // Gives pending painting time to finish before the readability check and the screenshot.
    QTest::qWait(200);
    EXPECT_READABLE(janela.painel);
    LayoutCheck::screenshot(&janela, QStringLiteral("RazarizUvi-anfitria"));
    janela.painel->botao(RazarizUVI::d_Sair)->click();
    EXPECT_FALSE(janela.isVisible());
}

} // namespace
