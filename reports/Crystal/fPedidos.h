#pragma once
// The request window: one row (a label and an input) for each parameter of the report that
// its opener (modCrystal::AbrirMapa) holds, in the order of their prompts, filled from the
// report's default values, the defaults file beside the report and the opener's fixed values;
// its buttons assign the values to the report and send it to the screen, the printer, a PDF or
// an Excel file. The window shares the report with its opener and keeps the opener alive until
// it is closed; it is deleted on close.
//
// Geometry is in twips. The rows sit in `frame`: single-line rows every 400 twips from 400, a
// multiple-choice list three lines high and the next row 910 twips below it; the window is the
// last row's Top + 2000 high and 8000 wide (outer sizes: title bar and border included) but never
// higher than the screen's available area (the rows then scroll in `rolo`), the six buttons at
// its Height less twice their own. The window sees its controls' keys first.
#include "ADODB.h"
#include "ControlArray.h"
#include "Defeitos.h"
#include <QWidget>
#include <cstdint>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QScrollBar;
class QTimer;
namespace CRAXDRT { class ParameterFieldDefinition; }
namespace vexBotoes { class vexBotao; }

namespace vex_cristal {

class modCrystal;

class fPedidos : public QWidget {
    Q_OBJECT
public:
    explicit fPedidos(QWidget* parent = nullptr);
    ~fPedidos() override;

    // ---- inputs, set by the opener before the window loads
    std::shared_ptr<modCrystal> Eu;   // its Mapa is the open report
    int16_t nVias = 0;                // copies, handed to the preview
    QString FicheiroParametros;       // the report file; names the defaults file
    QString PedidosInternos;          // fixed values of rows, separated by "|"
    int16_t Onde = 0;                 // 1 screen, 2 printer at once when loading; else none
    QString StringLigacao;            // the window's own connection; "" for none
    QString NomedaImpressora;         // printer by name; "" for the report's or the default
    int16_t Orientacao = 0;           // 1 portrait, 2 landscape; 0 keeps the report's
    int16_t TamanhoPapel = 0;         // 8 A3, 9 A4, 11 A5; 0 keeps the report's
    bool NaoPodeImprimir = false;     // forbids printing and exporting
    int32_t HandelPai = 0;            // the caller's MDI main window; 0 for none

    // ---- own state
    ADODB::ConnectionPtr LigacaoDados;   // absent when StringLigacao is empty
    QString FicheiroDefeitos;            // "" when the report has none
    int16_t NumeroCampos = 0;
    QList<int32_t> OrdemCampos;          // row k (1..n) shows parameter OrdemCampos[k]
    QStringList TipoDoCampo;             // "D", "L", "T", "C" or "" (check box), by row
    QStringList DefeitoDoCampo;          // the default line of text rows, by row

    // The load step: connection, caption, defaults file, rows, and the destination of Onde.
    // Once; the opener calls it before it turns the buttons on.
    void Form_Load();
    // Fills every row with its first value (report defaults, defaults file, fixed values).
    void PreencheCamposEcran();
    void actForm();

    void ParaEcran();
    void ParaImpressora();
    void ParaPDF();
    void ParaExcell();
    QString getNomePDF();
    QString getNomeExcel();
    void IniciaExtracao();
    void TerminaExtraccao();

    QString FuncoesData(const QString& valor);
    QString Substitui(const QString& expressao);
    QString ExecutaDefeitos(const QString& Questao);

    // The window's height in twips, border and title bar included, as it stands now.
    int Altura() const;

    // ---- controls (element 0 of each array is a hidden template; row k uses index k)
    QWidget* rolo = nullptr;          // shows `frame`: the rows scroll in it
    QFrame* frame = nullptr;
    QScrollBar* barraLinhas = nullptr;
    Ui::ControlArray<QLabel>* lblCampo = nullptr;
    Ui::ControlArray<QLineEdit>* txtCampo = nullptr;
    Ui::ControlArray<QComboBox>* Combo = nullptr;
    Ui::ControlArray<QListWidget>* EscolhaMultipla = nullptr;
    Ui::ControlArray<QCheckBox>* chkCampo = nullptr;
    Ui::ControlArray<QDateEdit>* dtCampo = nullptr;
    Ui::ControlArray<vexBotoes::vexBotao>* Lista = nullptr;
    QGroupBox* Frame1 = nullptr;
    QProgressBar* PB = nullptr;
    QTimer* TimerExtraccao = nullptr;
    vexBotoes::vexBotao* botao_ecran = nullptr;
    vexBotoes::vexBotao* Botao_Impressora = nullptr;
    vexBotoes::vexBotao* Botao_pdf = nullptr;
    vexBotoes::vexBotao* botao_excel = nullptr;
    vexBotoes::vexBotao* botao_conf = nullptr;
    vexBotoes::vexBotao* Botao_Sair = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CriaCamposEcran();
    void criaLinha(int k);
    void preencheLinha(int k, const QString& linha, const QString& interno, bool haInternos);
    void AtribuiParametros();
    void recalculaDependentes(int i);
    void abreLista(int i);
    void configuraImpressora();
    bool tecla(int key);
    void setAltura(int twips);
    void setLargura(int twips);
    // A multiple-choice list as high as the whole rows its designed three lines hold.
    void linhasInteiras(QListWidget* lista);
    // Scrolls the rows so that the control is in sight.
    void mostraLinha(QWidget* w);
    QString valorDaLinha(int linha) const;
    CRAXDRT::ParameterFieldDefinition* parametro(int k) const;
    ReportRunner::Avaliador& avaliador();
    QList<vexBotoes::vexBotao*> botoes() const;
    void Form_Unload();

    std::unique_ptr<ReportRunner::Avaliador> m_avaliador;
    bool m_descarregada = false;
    int m_alturaPedida = 0;   // twips: the height that shows every row
};

} // namespace vex_cristal
