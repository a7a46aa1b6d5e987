#pragma once
// The listing window: reads the rows, binds them to the grid, lays the grid's pages out (title,
// company logo, page numbers) and shows them in the preview, whose toolbar has Portuguese texts
// and two export tools. It becomes a child of the client's window when given one (with a
// caption strip of its own to move and close it), else it stands as a window of its own.
#include "ADODB.h"
#include "SGGrid.h"
#include <QImage>
#include <QWidget>

class QLabel;
class QStatusBar;
class QToolButton;

namespace Viewer { class PageViewer; }

namespace vex_listagem {

// The tools the window adds to the preview's toolbar.
enum FerramentaExportar : int { ToolExcel = 21, ToolHtml = 22 };

class frmNewListagem : public QWidget {
    Q_OBJECT
public:
    explicit frmNewListagem(QWidget* parent = nullptr);
    // Closes the window's own recordset.
    ~frmNewListagem() override;

    // --- set by the listing before the window does its work
    ADODB::ConnectionPtr MotorBD;
    QString Questao;
    qint32 Form_Pai = 0;
    int OrPagina = 0;
    bool ExistemLinhas = false;

    // --- controls
    DDSharpGridOLEDB2::SGGrid* Grelha;
    Viewer::PageViewer* Visualizador;
    QStatusBar* StatusBar;
    QLabel* Painel1;                 // the status bar's first panel
    QLabel* picLogotipo;
    QLabel* PicExcel;
    QLabel* picHtml;
    QLabel* lbTeste;
    // The caption strip of a window inside a client's window.
    QWidget* barraTitulo;
    QLabel* lblTitulo;
    QToolButton* cmdFechar;

    // The caption; the first call loads the window.
    void setCaption(const QString& caption);
    void carregar() { Load(); }
    bool isLoaded() const { return m_loaded; }

    // --- operations
    void extracao();
    void rs_Extraccao(const ADODB::RecordsetPtr& rs);
    void actForm();
    QString EscolheFicheiro(const QString& Extensao);
    void ExportarExcel();
    void ExportarHTML();
    void Imprimir();
    // Switches to the preview and shows the window without waiting; it deletes itself once closed.
    void Mostrar();

    QWidget* ctlActivo() const { return m_ctlActivo; }
    bool TemLogotipo() const { return m_temLogotipo; }
    // The click on a preview tool, as the preview reports it.
    void VisualizadorToolClick(int tool);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Load();
    void LerImagem();
    void preparar(const ADODB::RecordsetPtr& rs);
    void paginas();
    void ferramentas();
    void colunas(const ADODB::RecordsetPtr& rs);
    void arrastar(QEvent* event);

    bool m_loaded = false;
    bool m_temLogotipo = false;
    bool m_keyPreview = false;
    bool m_toolsAdded = false;
    QImage m_logo;
    ADODB::RecordsetPtr m_rs;          // opened by the window (not a client's)
    QWidget* m_ctlActivo = nullptr;
    QPoint m_dragFrom;
};

} // namespace vex_listagem
