// The preview window: it keeps its runner, several live side by side, its print button; and
// CrystalTools.
#include "CRAXDRT.h"
#include "CrystalActiveXReportViewer.h"
#include "CrystalTestSupport.h"
#include "CrystalTools.h"
#include "FieldDefFile.h"
#include "PageViewer.h"
#include "fPreview.h"
#include "modCrystal.h"
#include <QTest>

using vex_cristal::fPreview;
using vex_cristal::modCrystal;
using namespace CrystalTeste;

namespace {

// Builds an in-memory recordset of `n` rows whose Codigo runs "L1", "L2" and so on, with Valor
// equal to the row number. For n = 3 the last row is L3 with 3.0, so finding "L3" in a page shows
// that it reached the end of the rows.
ADODB::RecordsetPtr linhas(int n) {
    ADODB::RecordsetPtr rs = ADODB::Recordset::create();
    rs->Fields()->Append(QStringLiteral("Codigo"), ADODB::adVarChar, 10);
    rs->Fields()->Append(QStringLiteral("Valor"), ADODB::adDouble);
    rs->Open();
    for (int i = 1; i <= n; ++i) {
        rs->AddNew();
        rs->setValue(QStringLiteral("Codigo"), QStringLiteral("L%1").arg(i));
        rs->setValue(QStringLiteral("Valor"), double(i));
    }
    // AddNew commits the row before it, so one Update is enough for the last row. With n = 0 there
    // is no pending row to commit.
    if (n) rs->Update();
    return rs;
}

// mostra() hands back a weak_ptr, so a test can tell from expired() whether an open window still
// keeps the runner alive.
class Preview : public Base {
protected:
    // Runs `mapa` on a recordset of `n` rows to the screen, the runner let go at once.
    std::weak_ptr<modCrystal> mostra(const QString& mapa, int n) {
        // This is the helper's one strong reference. Once mostra() returns, the runner lives on
        // only if the run stored a reference of its own.
        auto r = std::make_shared<modCrystal>();
        r->in_mapa = dado(mapa);
        r->in_Destino = modCrystal::Tv_Ecra;
        r->NumeroVias = 4;
        // Values are taken in the order they are added: first the title text, which the page shows
        // as "Lista de 5" for n = 5, then a number passed as text.
        r->Add_ParametrosRecordset(QStringLiteral("Lista de %1").arg(n));
        r->Add_ParametrosRecordset(QStringLiteral("0"));
        ADODB::RecordsetPtr rs = linhas(n);
        r->ExecutaMapa_Recordset(rs);
        return r;
    }
};

TEST_F(Preview, GuardaORunnerAteFechar) {
    std::weak_ptr<modCrystal> r = mostra(QStringLiteral("registos.rpt"), 3);
    ASSERT_FALSE(r.expired());
    ASSERT_EQ(previews().size(), 1);
    fPreview* p = previews()[0];
    EXPECT_EQ(p->nVias, 4);
    EXPECT_FALSE(p->CrMapa->IsBusy());
    // Pages count from 0 here.
    EXPECT_TRUE(p->CrMapa->pageViewer()->source()->pageText(0).contains(QStringLiteral("L3")));
    p->close();
    // A deferred delete waits for an event loop, and none runs here. It is delivered by hand so
    // that the window, and the runner it holds, are gone before the checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(previews().isEmpty());
    EXPECT_TRUE(r.expired());
}

TEST_F(Preview, DoisPreviewsIndependentes) {
    std::weak_ptr<modCrystal> a = mostra(QStringLiteral("registos.rpt"), 2);
    std::weak_ptr<modCrystal> b = mostra(QStringLiteral("registos.rpt"), 5);
    ASSERT_EQ(previews().size(), 2);
    // The windows are told apart by the runner in Eu, so the order of previews() doesn't matter.
    // The pointer from a.lock() is a temporary and ends with this statement, so it can't keep the
    // first runner alive for the expired() check below.
    fPreview* primeiro = previews()[0]->Eu == a.lock() ? previews()[0] : previews()[1];
    fPreview* segundo = primeiro == previews()[0] ? previews()[1] : previews()[0];
    primeiro->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(a.expired());
    ASSERT_FALSE(b.expired());
    // Closing one window must leave exactly the other in the list.
    ASSERT_EQ(previews(), QList<fPreview*>{segundo});
    // The other one still works: its report is computed again and shown.
    segundo->CrMapa->Refresh();
    while (segundo->CrMapa->IsBusy()) QTest::qWait(10);
    const QString texto = segundo->CrMapa->pageViewer()->source()->pageText(0);
    EXPECT_TRUE(texto.contains(QStringLiteral("Lista de 5")));
    EXPECT_TRUE(texto.contains(QStringLiteral("L5")));
    EXPECT_TRUE(caixas().isEmpty()) << caixas().join('|').toStdString();
}

TEST_F(Preview, BotaoImprimirDeUmMapaParaODisplayUsaAImpressoraPredefinida) {
    servicos->printer->list = {QStringLiteral("Escritorio")};
    servicos->printer->defaultName = QStringLiteral("Escritorio");
    std::weak_ptr<modCrystal> r = mostra(QStringLiteral("display.rpt"), 1);
    ASSERT_EQ(previews().size(), 1);
    // The signal passes this flag by reference. It starts true, and a handler that takes over the
    // printing sets it to false before emit returns.
    bool usaDefeito = true;
    emit previews()[0]->CrMapa->pageViewer()->printButtonClicked(usaDefeito);
    EXPECT_FALSE(usaDefeito);
    // lock() gives a valid runner because the preview is still open and owns it.
    EXPECT_EQ(r.lock()->Mapa()->PrinterName(), QStringLiteral("Escritorio"));
    ASSERT_EQ(servicos->printer->asked.size(), 1);
    EXPECT_EQ(servicos->printer->asked[0].printerName, QStringLiteral("Escritorio"));
}

// The counterpart of the test above: a default printer exists, yet this report keeps an empty
// printer name. A print dialog is still asked for once.
TEST_F(Preview, BotaoImprimirDeOutroMapaDeixaOViewerImprimir) {
    servicos->printer->defaultName = QStringLiteral("Escritorio");
    std::weak_ptr<modCrystal> r = mostra(QStringLiteral("registos.rpt"), 1);
    bool usaDefeito = true;
    emit previews()[0]->CrMapa->pageViewer()->printButtonClicked(usaDefeito);
    EXPECT_TRUE(r.lock()->Mapa()->PrinterName().isEmpty());
    EXPECT_EQ(servicos->printer->asked.size(), 1);
}

TEST_F(Preview, ErroAPrepararOPreviewMostraACaixaENaoAbre) {
    // The recordset lacks a field the report reads.
    auto r = std::make_shared<modCrystal>();
    r->in_mapa = dado(QStringLiteral("registos.rpt"));
    r->in_Destino = modCrystal::Tv_Ecra;
    r->Add_ParametrosRecordset(QStringLiteral("t"));
    r->Add_ParametrosRecordset(QStringLiteral("0"));
    ADODB::RecordsetPtr rs = ADODB::Recordset::create();
    rs->Fields()->Append(QStringLiteral("Outro"), ADODB::adVarChar, 10);
    rs->Open();
    // The result is False here, as it also is after a successful run, so the failure has to be
    // read from the message box and the absent window.
    EXPECT_FALSE(r->ExecutaMapa_Recordset(rs));
    EXPECT_TRUE(previews().isEmpty());
    ASSERT_EQ(servicos->msg->asked.size(), 1);
    EXPECT_TRUE(servicos->msg->asked[0].prompt.startsWith(QStringLiteral("Erro ao extrair o mapa ") + r->in_mapa +
                                                          QStringLiteral(".\r\n[Erro nº ")));
    EXPECT_EQ(servicos->msg->asked[0].title, QStringLiteral("Emissão de Mapas"));
}

// The runner lives on the stack with no shared_ptr owning it, so a preview can't share its
// ownership. The run ends with result 1 and VB error 91, object variable not set.
TEST_F(Preview, ExecutorNaoPartilhadoNaoMostraNada) {
    modCrystal r;
    r.in_mapa = dado(QStringLiteral("artigos.rpt"));
    r.in_TipoAcesso = modCrystal::ta_Access;
    r.in_bd = artigos;
    r.in_Destino = modCrystal::Tv_Ecra;
    QStringList nada;
    EXPECT_EQ(r.ExecutaMapa(nada), 1);
    EXPECT_TRUE(previews().isEmpty());
    // value(0) yields an empty message when no box was shown, so the check fails instead of
    // reading past the end of the list.
    EXPECT_TRUE(servicos->msg->asked.value(0).prompt.contains(QStringLiteral("[Erro nº 91]")));
}

TEST_F(Preview, CriarFicheiroTtx) {
    vex_cristal::CrystalTools ferramentas;
    ADODB::RecordsetPtr rs = linhas(2);
    QString nome = pasta.filePath(QStringLiteral("linhas.ttx"));
    EXPECT_TRUE(ferramentas.CriarFicheioTTX(rs, nome));
    // An existing file is replaced.
    EXPECT_TRUE(ferramentas.CriarFicheioTTX(rs, nome));
    // Reading the file back shows that the fields keep the recordset's order and that adDouble
    // becomes a Number column.
    const QList<ReportEngine::FieldDef> campos = ReportEngine::readFieldDefFile(nome);
    ASSERT_EQ(campos.size(), 2);
    EXPECT_EQ(campos[0].name, QStringLiteral("Codigo"));
    EXPECT_EQ(campos[1].type, ReportEngine::ColumnType::Number);
    EXPECT_TRUE(caixas().isEmpty());

    // A folder that doesn't exist: the box, False.
    QString mau = pasta.filePath(QStringLiteral("nao/existe/linhas.ttx"));
    EXPECT_FALSE(ferramentas.CriarFicheioTTX(rs, mau));
    ASSERT_EQ(servicos->msg->asked.size(), 1);
    EXPECT_TRUE(servicos->msg->asked[0].prompt.startsWith(QStringLiteral("Erro ")));
    EXPECT_TRUE(servicos->msg->asked[0].prompt.endsWith(QStringLiteral("\r\nNa função CriarFicheioTTX do CrystalTools")));
    EXPECT_EQ(servicos->msg->asked[0].style, Ui::vbOKOnly);
}

} // namespace
