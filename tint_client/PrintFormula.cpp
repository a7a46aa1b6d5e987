/*
 * Turns the formula on show into rows for a report and opens that report in a preview. Each
 * formula line becomes one flat row that repeats the user's choices, so the report needs no second
 * source. The rows come first, then the runner gets them with the report path; the window stays
 * disabled until ImprimeFormula returns or throws. The C entry point at the end only forwards its
 * arguments.
 */
#include "PrintFormula.h"
#include "modCrystal.h"
#include <QPointer>
#include <QWidget>

namespace cliMorvela {

namespace {

using namespace ADODB;

// Positions of the line's values in the result of CalculaFormula.
enum ColunaDaFormula { cCodigo = 1, cDescricao = 2, cQtd = 3, cQtdAcu = 4, cVol = 5, cVolAcu = 6, cVenda = 11 };

// The window is enabled again whatever happens.
class JanelaBloqueada {
public:
    explicit JanelaBloqueada(QWidget* w) : m_janela(w) {
        if (m_janela) m_janela->setEnabled(false);
    }
    ~JanelaBloqueada() {
        // The QPointer turns null if the window is destroyed in the meantime, so nothing is
        // enabled through a dangling pointer.
        if (m_janela) m_janela->setEnabled(true);
    }
    // A copy would enable the window as soon as the first of the two objects died.
    JanelaBloqueada(const JanelaBloqueada&) = delete;
    JanelaBloqueada& operator=(const JanelaBloqueada&) = delete;

private:
    QPointer<QWidget> m_janela;
};

} // namespace

void ImprimeFormula(QWidget* janela, const EscolhasDaFormula& e, const RecordsetPtr& formula, const QString& pastaPrograma) {
    // Declared first, so it is destroyed last, also when an error unwinds the function.
    JanelaBloqueada bloqueada(janela);
    RecordsetPtr rs = CriaRecordsetMapa();
    // Converted once, ahead of the loop: a text that is no number fails before any row exists.
    const VBA::Currency quantidade = VBA::CCur(e.Quantidade);
    // Without a formula there are zero rows, and the report still runs on the empty recordset.
    const int linhas = formula ? formula->rowCount() : 0;
    for (int i = 0; i < linhas; ++i) {
        rs->AddNew();
        rs->setValue(QStringLiteral("Contador"), i);
        rs->setValue(QStringLiteral("Sistema"), e.Sistema);
        rs->setValue(QStringLiteral("Origem"), e.Origem);
        rs->setValue(QStringLiteral("Cor"), e.Cor);
        rs->setValue(QStringLiteral("Nuances"), e.Nuances);
        rs->setValue(QStringLiteral("Propor  o"), e.Proporcao);
        rs->setValue(QStringLiteral("Binder"), e.Binder);
        rs->setValue(QStringLiteral("Quantidade"), quantidade);
        rs->setValue(QStringLiteral("Unidade"), e.Unidade);
        // The positions follow the order in which the result's fields are appended in
        // cl_Formula.cpp: Linha is 0, so Codigo is 1 and Venda, the twelfth, is 11. A field
        // inserted there shifts them.
        rs->setValue(QStringLiteral("Codigo"), formula->value(i, cCodigo));
        rs->setValue(QStringLiteral("Descricao"), formula->value(i, cDescricao));
        rs->setValue(QStringLiteral("QtdAcu(g)"), formula->value(i, cQtdAcu));
        rs->setValue(QStringLiteral("Qtd(g)"), formula->value(i, cQtd));
        rs->setValue(QStringLiteral("Vol(ml)"), formula->value(i, cVol));
        rs->setValue(QStringLiteral("VolAcu(ml)"), formula->value(i, cVolAcu));
        rs->setValue(QStringLiteral("Venda"), formula->value(i, cVenda));
    }
    // In ADO, AddNew posts the row still pending, so only the last row needs its own Update; with
    // no rows nothing is pending.
    if (linhas > 0) rs->Update();

    auto mapa = std::make_shared<vex_cristal::modCrystal>();
    mapa->in_mapa = pastaPrograma + QStringLiteral("/Mapas/formulacao.rpt");
    mapa->in_Destino = vex_cristal::modCrystal::Tv_Ecra;
    mapa->ExecutaMapa_Recordset(rs, true);
    // The preview window keeps the runner, the report and the rows until it is closed.
}

} // namespace cliMorvela

// What the window looks up when it loads this library on its first print.
extern "C" void veltrixTintImprimeFormula(QWidget* janela, const cliMorvela::EscolhasDaFormula& escolhas,
                                          const ADODB::RecordsetPtr& formula, const QString& pastaPrograma) {
    // C linkage leaves the symbol unmangled for lookup by plain name. Such a lookup checks no
    // parameter types, so the signature has to change together with the caller's.
    cliMorvela::ImprimeFormula(janela, escolhas, formula, pastaPrograma);
}
