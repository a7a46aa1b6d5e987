#pragma once
// The list window: extracts the rows of an SQL text (or takes a caller's recordset), shows them
// in a grid with incremental search and column filters, exports them to Excel and HTML, shows
// their print preview, and hands back the first column of the row the user picks.
#include "ADODB.h"
#include "SGGrid.h"
#include <QDialog>
#include <QIcon>
#include <QImage>
#include <QMap>
#include <QMenu>
#include <QPointer>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QStatusBar;
class QToolBar;

namespace Viewer { class PageViewer; }

namespace vex_listas {

class crmVwLstXRptFiltros;

// Status bar panes, by number.
enum StatusPane : int { PaneRegistos = 1000, PaneColuna = 1001, PanePesquisa = 1003, PaneVazio = 1004 };

// Commands of the column-heading popup.
enum PopupCommand : int {
    ID_FILTRAR = 986,
    ID_DESACTIVAR_FILTRO = 987,
    ID_FILTRO_IGUAL = 988,
    ID_FILTRO_DIFERENTE = 989,
    ID_FILTRO_COMECA = 990,
    ID_FILTRO_TERMINA = 991,
    ID_FILTRO_CONTEM = 992,
    ID_FILTRO_NAOCONTEM = 993,
    ID_DESACTIVAR_TODOS = 994,
};

class frmNewList : public QDialog {
    Q_OBJECT
public:
    explicit frmNewList(QWidget* parent = nullptr);
    ~frmNewList() override;

    // --- members the caller sets before the window loads, and reads back
    ADODB::ConnectionPtr MotorBD;
    QString Questao;
    bool ExistemLinhas = false;
    QString Chave;
    long Janela_Altura = 0;
    long Janela_Largura = 0;
    QString ImgExterna;

    // --- controls
    DDSharpGridOLEDB2::SGGrid* Grelha;
    Viewer::PageViewer* Visualizador;
    QToolBar* ToolBar;
    QStatusBar* StatusBar;
    QLineEdit* txtPesq;
    QLineEdit* txtModelo;
    QLabel* picLogotipo;
    QLabel* lbteste;
    QList<QIcon> ImageList1;

    // The first touch of the model box or of the caption loads the window.
    void setModelo(const QString& text);
    void setCaption(const QString& caption);
    bool isLoaded() const { return m_loaded; }

    // --- operations
    void extracao();
    void Rs_Extracao(const ADODB::RecordsetPtr& rs);
    void ActTamanho();
    void actForm();
    // Hands a key string ("{ENTER}", "{DOWN}", "{UP}") to the window's own grid.
    void vexSendkeys(const QString& sKey);
    QString EscolheFicheiro(const QString& Extensao);
    void ExportarExcel();
    void ExportarHTML();
    void Imprimir();
    // Shows the window modally; returns when it hides.
    void Mostrar();
    // Disables the Excel and HTML buttons.
    void DesactivarExportacao();

    // --- status bar
    void StatusBarInitialize();
    void StatusBarFiltroPanelActivate(bool b);
    void StatusBarRefreshPanels(long registos, const QString& coluna, const QString& pesquisa);
    QString PaneText(int pane) const;
    bool PaneVisible(int pane) const;
    bool PaneEnabled(int pane) const;

    // --- column filters
    void pFrmMenuPopUpHeaderDisplay(const QString& sColCaption, const VBA::Variant& vColKey);
    void pFiltrosInitialize();
    void pFiltrosTerminate();
    void pFiltrosSet(const QString& sColKey, const QString& sOperacao);
    void pFiltrosReset(const QString& sColKey);
    void pFiltrosResetAll();
    std::shared_ptr<crmVwLstXRptFiltros> Filtros() const { return m_filtros; }
    // The popup of the last right click on a heading (nullptr before the first).
    QMenu* HeaderPopup() const { return m_popup; }

    // --- notifications, as the window's controls deliver them
    void CommandBarsExecute(int id, const QString& parameter);
    void ToolBarButtonClick(const QString& key);
    void VisualizadorToolClick(int tool);

    QWidget* ctlActivo() const { return m_ctlActivo; }
    bool TemLogotipo() const { return m_temLogotipo; }
    QAction* ToolBarButton(const QString& key) const;
    int ferramentaVoltar() const { return m_toolVoltar; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void reject() override;

private:
    void Load();
    void LerImagem();
    void bindRows(const ADODB::RecordsetPtr& rs, bool withModelLine);
    void setupPrinting(bool withModelLine);
    void setupViewerTools();
    void formatColumns(const ADODB::RecordsetPtr& rs);
    void centre();
    void pick(int row);
    void leave();
    void pPesquisaAbrir(const QString& first);
    void pPesquisar(const QString& text);
    void pPesquisaFechar();
    void pPesquisaEsconder();
    void pPesquisaPainelDesligar();
    void onGridKey(QKeyEvent* event);
    void onHeadingRelease(const QPoint& pos);
    crmVwLstXRptFiltros& filtros() const;

    bool m_loaded = false;
    bool m_temLogotipo = false;
    ADODB::RecordsetPtr rsLista;
    QWidget* m_ctlActivo = nullptr;
    QMap<int, QWidget*> m_panes;
    std::shared_ptr<crmVwLstXRptFiltros> m_filtros;
    QPointer<QMenu> m_popup;
    int m_toolVoltar = -1;
    int m_lastCol = 0;
    bool m_keyPreview = false;
    QImage m_logo;
};

} // namespace vex_listas
