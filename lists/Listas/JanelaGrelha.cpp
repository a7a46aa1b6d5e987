/*
 * Holds free functions that work on a grid, a preview or a dialog passed in by the caller and keep
 * no state of their own between calls. The logo read by LerLogotipo is meant for CabecalhoERodape,
 * which stores it with the header texts in the grid's print settings; Imprimir later previews from
 * those same settings. Reading the logo and choosing a file turn failures into empty results,
 * whereas errors in exporting or previewing pass through.
 */
#include "JanelaGrelha.h"
#include "GridExport.h"
#include "GridPrint.h"
#include "PageViewer.h"
#include "Services.h"

namespace vex_listas {

using namespace DDSharpGridOLEDB2;

QImage LerLogotipo(const ADODB::ConnectionPtr& connection) {
    try {
        if (!connection) return {};
        auto rs = ADODB::Recordset::create();
        rs->Open(QStringLiteral("SELECT Logotipo, Numero FROM vex_sistema WHERE Numero = 1"), connection,
                 ADODB::adOpenDynamic, ADODB::adLockReadOnly, ADODB::adCmdText);
        QImage picture;
        if (!rs->EOF_()) {
            const VBA::Variant v = rs->value(QStringLiteral("Logotipo"));
            // A failed decode also ends here, so the caller sees either a complete picture or a
            // null one.
            if (v.isNull() || v.isEmpty() || !picture.loadFromData(v.bytes())) picture = QImage();
        }
        rs->Close();
        return picture;
    } catch (...) {
        return {};
    }
}

void CabecalhoERodape(SGGrid& grid, const QString& titulo, const QImage& logo, int alturaLogo) {
    SGPrintSettings& ps = SGPrintSettings::of(grid);
    ps.PageHeader = titulo;
    ps.PageHeaderFont = QFont(QStringLiteral("Verdana"), 15, QFont::Bold);
    // With a null logo the alturaLogo argument is ignored.
    ps.PageHeaderHeight = logo.isNull() ? 750 : alturaLogo;
    ps.HeaderPicture = logo;
    ps.PageFooterHeight = 750;
    ps.PageFooter = QStringLiteral("Página: {page} de {pagecount}");
    ps.PageFooterFont.setPointSize(8);
}

void TextosDoVisualizador(Viewer::PageViewer& viewer) {
    struct Text { int tool; const char* caption; const char* tip; };
    static const Text texts[] = {
        {Viewer::ToolPrint, "&Imprimir...", "Imprimir"},
        {Viewer::ToolCopy, nullptr, "Copiar"},
        {Viewer::ToolFind, nullptr, "Procurar"},
        {Viewer::ToolSinglePage, nullptr, "Página simples"},
        {Viewer::ToolMultiplePages, nullptr, "Páginas multiplas"},
        {Viewer::ToolZoomOut, nullptr, "Diminuir"},
        {Viewer::ToolZoomIn, nullptr, "Aumentar"},
        {Viewer::ToolPreviousPage, nullptr, "Página anterior"},
        {Viewer::ToolNextPage, nullptr, "Página seguinte"},
        {Viewer::ToolForward, "Avançar", "Avançar"},
        {Viewer::ToolBack, "Recuar", "Recuar"},
    };
    // A null caption leaves the tool's present caption alone, while the tip is set for each entry
    // in the table.
    for (const auto& t : texts) {
        if (t.caption) viewer.setToolCaption(t.tool, QString::fromUtf8(t.caption));
        viewer.setToolTip(t.tool, QString::fromUtf8(t.tip));
    }
}

QString EscolheFicheiro(const QString& Extensao, bool gravar) {
    try {
        Ui::FileDialogRequest request;
        request.filter = Extensao;
        request.filterIndex = 0;
        request.overwritePrompt = false;
        request.mustExist = false;
        auto& dialog = Ui::Services::fileDialog();
        // A cancelled dialog gives no value, which becomes the empty string that ExportarHTML
        // takes as a sign to stop.
        return (gravar ? dialog.saveFile(request) : dialog.openFile(request)).value_or(QString());
    } catch (...) {
        return {};
    }
}

void ExportarHTML(SGGrid& grid, const std::function<QString(const QString&)>& escolheFicheiro) {
    const QString path = escolheFicheiro(QStringLiteral("Ficheiros HTML (*.htm)|*.htm"));
    if (path.isEmpty()) return;
    // The file has to be written before the shell opens it; if the export throws, nothing is
    // opened.
    ExportToHTML(grid, path, -1, -1, sgExportHeadings);
    Ui::Services::shell().open(path);
}

// With ctlActivo null the grid counts as the control on show. A first call then hides the grid,
// fills the preview and leaves ctlActivo at the viewer; a second call hides the viewer, detaches
// it from the print settings and brings the grid back.
void Imprimir(SGGrid& grid, Viewer::PageViewer& viewer, QWidget*& ctlActivo) {
    if (!ctlActivo) ctlActivo = &grid;
    ctlActivo->hide();
    SGPrintSettings& ps = SGPrintSettings::of(grid);
    if (ctlActivo == &grid) {
        ctlActivo = &viewer;
        viewer.move(viewer.x(), grid.y());
        // The target is set before PrintPreview so that the pages go to this viewer.
        ps.setPreviewTarget(&viewer);
        ps.PrintPreview();
        viewer.refresh();
    } else {
        if (ps.PreviewTarget()) ps.setPreviewTarget(nullptr);
        ctlActivo = &grid;
    }
    ctlActivo->show();
}

} // namespace vex_listas
