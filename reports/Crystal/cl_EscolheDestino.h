#pragma once
// The destination window of the report runner's clients: the user picks the screen, the
// printer or a PDF file and a number of copies in "Impressão", or leaves.
//
//   vex_cristal::cl_EscolheDestino e;
//   int16_t destino = 0, vias = 0;
//   e.EscolheDestino(2, destino, vias);   // destino: 0 screen, 1 printer, 2 PDF, -1 leave
//
// The codes are the window's own, not TipoVisualizacao's. Closing the window from its title bar
// leaves (-1). A copies text that is not a whole number raises 13 to the caller.
#include <QDialog>
#include <QObject>
#include <cstdint>

class QGroupBox;
class QToolButton;
namespace Vex_campo { class vex_input; }
namespace vexBotoes { class vexBotao; }

namespace vex_cristal {

class frmEscolheDestino : public QDialog {
    Q_OBJECT
public:
    explicit frmEscolheDestino(QWidget* parent = nullptr);
    ~frmEscolheDestino() override;

    int16_t Destino = -1;

    QGroupBox* FrameVias = nullptr;
    Vex_campo::vex_input* NumeroVias = nullptr;
    // The up-down beside the copies: one more or one less, from 1 to 999.
    QToolButton* UpDown1Mais = nullptr;
    QToolButton* UpDown1Menos = nullptr;
    vexBotoes::vexBotao* botao_ecran = nullptr;
    vexBotoes::vexBotao* Botao_Impressora = nullptr;
    vexBotoes::vexBotao* BOtao_pdf = nullptr;
    vexBotoes::vexBotao* btSair = nullptr;

private:
    void escolhe(int16_t destino);
    void soma(int passo);
};

class cl_EscolheDestino : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE void EscolheDestino(int16_t& inNumeroVias, int16_t& outDestino, int16_t& outNumeroVias);
};

} // namespace vex_cristal
