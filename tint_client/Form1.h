#pragma once
// The main window of cliMorvela: the start panel with the logo and the formula panel with the
// cascading choices (system, origin, colour, nuance, proportion, binder, quantity, unit), the
// formula grid and its total. Controls carry their design names as object names.
#include "ADODB.h"
#include "Variant.h"
#include "VbError.h"
#include <QImage>
#include <QList>
#include <QWidget>
#include <future>
#include <memory>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
namespace DDSharpGridOLEDB2 { class SGGrid; }
namespace Vex_campo { class vex_input; }
namespace VeltrixDataAccess { class CDataAccess; }

namespace cliMorvela {

class cl_Formula;
class Conjunto;

// Whether the window opens the session bus on a worker while it starts: on the desktop platforms,
// whose accessibility opens that bus when the first control gets a text, and only when the
// environment has no bus to give (none named, none in the runtime folder): then D-Bus starts one,
// which takes a while; a named bus connects at once.
bool SessaoAbertaAParte(const QString& plataforma, const QByteArray& enderecoSessao, const QString& pastaExecucao);

// Whether the environment gives a session bus, or D-Bus could start one: a bus named, a socket
// "bus" in the runtime folder, or the program D-Bus starts one with ("dbus-launch", in
// `pastaBinarios` or in a folder of `caminhos`, the search path; null: the system's default).
bool SessaoPossivel(const QByteArray& enderecoSessao, const QString& pastaExecucao, const QByteArray& caminhos,
                    const QString& pastaBinarios = QStringLiteral("/usr/bin"));

// A start-up choice of the program, made before it starts threads: where no session bus can be
// had, the session is said to have none (D-Bus's "disabled:"). Else each first use of the bus
// (the accessibility's, at the window's first text) forks the program to run a "dbus-launch"
// that is not there, and each page the program had then costs it a fault at its next write.
void SemSessaoImpossivel();

// The program's start-up choices, made first thing in its main, before it starts threads (and by
// whatever stands for its process): the session bus above, and the allocator set up for the PDF
// pages its printouts and maps make.
void EscolhasDeArranque();

class Form1 : public QWidget {
    Q_OBJECT
public:
    // `pastaPrograma`: the folder whose "dados/Dados.Morvela" is opened; empty for the
    // program's own folder.
    explicit Form1(const QString& pastaPrograma = {}, QWidget* parent = nullptr);
    ~Form1() override;

    // Start-up: builds the formula panel, centres the window, opens the formula database and
    // fills the choices. False when the database cannot be opened (after its box): the program
    // must then end.
    bool Form_Load();
    // The program's start-up: centres and shows the window, and right after its first frame
    // builds the formula panel's controls, opens the database and fills the choices as
    // Form_Load does. When that fails (after its box) the window hides and ArranqueFalhou is
    // emitted: the program must then end.
    void Arrancar();

    // Prepares the formula grid before each showing: no rows, the three permissions, the fonts.
    void FGrelhas(DDSharpGridOLEDB2::SGGrid* Grelha, bool& PermiteAdicionar, bool& PermiteApagar, bool& PermiteEditar);

    bool BaseDadosAberta() const { return AcessoDados != nullptr; }
    // Whether the first formula has been prepared (in idle time after the first paint).
    bool FormulaPreparada() const { return m_preparada; }

signals:
    // The program must end now ("Sair" on the start panel, Esc in the system list).
    void Terminar();
    // The start-up of Arrancar could not open the database or read the lists.
    void ArranqueFalhou();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The window and the start panel: what the first frame shows.
    void criarControlos();
    // The formula panel's controls (covered by the start panel until "Cálculo"): built once,
    // by Form_Load, or right after the first frame when the program starts through Arrancar.
    void criarPainelFormula();
    QPushButton* botao(QWidget* pai, const char* nome, const QString& texto);
    void centrar();
    // Opens the database and fills the choices; false when the program must end.
    bool carregarDados();
    void aposPrimeiraPintura();
    // The pictures are drawn on two workers (the logo; the banner and the back icon) while the
    // window is built and shown; they are put in place before its first frame is painted.
    void colocarImagens();
    // Once the first frame is painted, in idle time: runs once what the first formula runs
    // (the reads, the calculation, a grid of its own and its fonts), on the current choices,
    // without a box and without touching the window.
    void prepararFormula();
    // Binds `rs` to `grelha` and sets its columns as the formula shows them.
    void mostrarNaGrelha(DDSharpGridOLEDB2::SGGrid* grelha, const ADODB::RecordsetPtr& rs);
    // FGrelhas without emptying the grid.
    void acertarGrelha(DDSharpGridOLEDB2::SGGrid* Grelha, bool PermiteAdicionar, bool PermiteApagar, bool PermiteEditar);
    void ordemTabulacao();
    void ligarEventos();
    void ligarPainelFormula();

    // --- operations
    bool AbreBaseDados();
    void FechaBaseDados();
    void CarregaSistemas();
    void CarregaOrigens();
    void CarregaCores();
    void CarregaNuances();
    void CarregaBinders();
    QString LerRalIdDaLinha(int32_t LinhaId);
    void LimpaFormulario();

    // --- events
    void cbSistema_Click();
    void cbSistema_Validate();
    void cbOrigem_Click();
    void cbCor_Click();
    bool Campo_Validate();
    void btCalculo_Click();
    void BtSair_Click();
    void PushButton_Click();
    void btPrint_Click();
    bool teclaNaLista(QComboBox* lista, QKeyEvent* event);
    bool cliqueSaiDoCampo(QWidget* alvo);
    void terminarPrograma();

    // Fills `lista` from a read, one item per row (text and item data given by `item`), and
    // selects its first item (when it got any, if `soComItens`).
    template <class Item>
    void encherLista(QComboBox* lista, const QString& sql, const VBA::VariantArray& parametros, Item item,
                     bool soComItens = false);
    // What a list's selection starts (the cascade), run also when a list ends up empty.
    void aposSelecao(QComboBox* lista);
    void notaFalhaDaBase(const VBA::Error& e);
    bool focoEm(QWidget* w) const;

    QString m_pastaPrograma;
    bool m_aArrancar = false;
    bool m_arranqueFalhou = false;
    bool m_pintada = false;
    bool m_preparada = false;
    bool m_carregarAposPintura = false;
    struct Barra { QImage faixa, voltar; };
    std::future<QImage> m_logotipo;
    std::future<Barra> m_barra;
    std::future<void> m_sessao;
    std::shared_ptr<VeltrixDataAccess::CDataAccess> AcessoDados;
    std::shared_ptr<cl_Formula> CalculoFormula;

    QGroupBox* GroupToolbar = nullptr;
    QLabel* picBak = nullptr;
    QList<QLabel*> Picture;
    QGroupBox* GroupPic = nullptr;
    QLabel* PicLogo = nullptr;
    QGroupBox* GroupBox = nullptr;
    QList<QLabel*> Label;
    QComboBox* cbSistema = nullptr;
    QComboBox* cbOrigem = nullptr;
    QComboBox* cbCor = nullptr;
    QComboBox* cbNuances = nullptr;
    QComboBox* cbProporcoes = nullptr;
    QComboBox* cbBinder = nullptr;
    QComboBox* cbUnidades = nullptr;
    Vex_campo::vex_input* Campo = nullptr;
    Vex_campo::vex_input* CpTotal = nullptr;
    QPushButton* PushButton = nullptr;
    Conjunto* GrupoGrelha = nullptr;
    DDSharpGridOLEDB2::SGGrid* Grelha = nullptr;
    QPushButton* btPrint = nullptr;
    QPushButton* btLimpar = nullptr;
    QPushButton* btCalculo = nullptr;
    QPushButton* BtSair = nullptr;
};

} // namespace cliMorvela
