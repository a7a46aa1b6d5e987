// The destination window: each button's code and the copies, -1 when it is closed, the up-down,
// and its look.
#include "LayoutCheck.h"
#include "ScriptedServices.h"
#include "TestSupport.h"
#include "WindowScript.h"
#include "cl_EscolheDestino.h"
#include "vexBotao.h"
#include "vex_input.h"
#include <QToolButton>
#include <gtest/gtest.h>

using vex_cristal::cl_EscolheDestino;
using vex_cristal::frmEscolheDestino;

namespace {

// The two values EscolheDestino hands back: the code of the button chosen and the number of copies
// as they stood when the window ended.
struct Escolha { int16_t destino, vias; };

// Runs EscolheDestino with `vias` while `passo` acts on the window.
Escolha escolhe(int16_t vias, std::function<void(frmEscolheDestino*)> passo) {
    // Registered before the call, because the outputs are read as soon as EscolheDestino returns.
    // passo must therefore end the window itself, by a button or by close().
    TestSupport::whenShown(QStringLiteral("frmEscolheDestino"), [passo](QWidget* w) {
        passo(static_cast<frmEscolheDestino*>(w));
    });
    cl_EscolheDestino c;
    // 99 and 0 are results no test here expects, so an output the window failed to write shows up
    // as a mismatch.
    int16_t destino = 99, saida = 0;
    c.EscolheDestino(vias, destino, saida);
    return {destino, saida};
}

TEST(EscolheDestino, CadaBotaoDaOSeuCodigo) {
    Ui::ScriptedServices servicos;
    struct Caso { const char* botao; int16_t destino; };
    // findChild compares object names with their case, so the odd capitals have to match the
    // window's own names exactly.
    for (const Caso& c : {Caso{"botao_ecran", 0}, Caso{"Botao_Impressora", 1}, Caso{"BOtao_pdf", 2}, Caso{"btSair", -1}}) {
        const Escolha e = escolhe(3, [&](frmEscolheDestino* w) {
            TestSupport::click(w->findChild<vexBotoes::vexBotao*>(QLatin1String(c.botao)));
        });
        EXPECT_EQ(e.destino, c.destino) << c.botao;
        // The copies come back for btSair too: leaving with -1 doesn't reset them.
        EXPECT_EQ(e.vias, 3) << c.botao;
    }
}

TEST(EscolheDestino, FecharDaMenosUmEAsViasMudam) {
    Ui::ScriptedServices servicos;
    Escolha e = escolhe(2, [](frmEscolheDestino* w) {
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Impressão"));
        EXPECT_EQ(w->NumeroVias->Text(), QStringLiteral("2"));
        EXPECT_EQ(w->BOtao_pdf->ToolTipText(), QStringLiteral("Imprimir para ficheiro no formato PDF"));
        EXPECT_EQ(w->btSair->ToolTipText(), QStringLiteral("Não imprime"));
        EXPECT_READABLE(w);
        LayoutCheck::screenshot(w, QStringLiteral("frmEscolheDestino"));
        // Two clicks take the copies from 2 to 4. close() then presses no button, so the code is
        // -1 while the changed count is still returned.
        w->UpDown1Mais->click();
        w->UpDown1Mais->click();
        w->close();
    });
    EXPECT_EQ(e.destino, -1);
    EXPECT_EQ(e.vias, 4);
    // The up-down stops at 1.
    e = escolhe(1, [](frmEscolheDestino* w) {
        w->UpDown1Menos->click();
        TestSupport::click(w->Botao_Impressora);
    });
    EXPECT_EQ(e.destino, 1);
    EXPECT_EQ(e.vias, 1);
}

TEST(EscolheDestino, ViasQueNaoSaoNumeroChegamAoChamador) {
    Ui::ScriptedServices servicos;
    TestSupport::whenShown(QStringLiteral("frmEscolheDestino"), [](QWidget* w) {
        auto* f = static_cast<frmEscolheDestino*>(w);
        // The text goes straight into the box, past the up-down. "duas" can't become an int16_t,
        // so VB's error 13 (type mismatch) has to leave EscolheDestino instead of a default count.
        f->NumeroVias->setText(QStringLiteral("duas"));
        TestSupport::click(f->botao_ecran);
    });
    cl_EscolheDestino c;
    int16_t vias = 1, destino = 0, saida = 0;
    EXPECT_VB_ERROR(c.EscolheDestino(vias, destino, saida), 13);
}

} // namespace
