#pragma once
// What the list window and the listing window share: both show rows in the grid `Grelha`, switch
// it to a print preview in `Visualizador`, export it as HTML through their own file chooser, and
// put the company logo in the page header.
#include "ADODB.h"
#include "SGGrid.h"
#include <QImage>
#include <functional>

class QWidget;
namespace Viewer { class PageViewer; }

namespace vex_listas {

// The company logo kept in vex_sistema (row Numero 1, column Logotipo), decoded from the
// column's bytes in memory; a null image when there is no connection, table, row or readable
// picture.
QImage LerLogotipo(const ADODB::ConnectionPtr& connection);

// The page header and footer of both windows: the title in Verdana 15 bold in a 750-twip header,
// or as high as the logo when there is one (a null image: none); "Página: {page} de {pagecount}"
// at 8 points in a 750-twip footer.
void CabecalhoERodape(DDSharpGridOLEDB2::SGGrid& grid, const QString& titulo, const QImage& logo, int alturaLogo);

// The preview's tools with their Portuguese captions and tool tips.
void TextosDoVisualizador(Viewer::PageViewer& viewer);

// The file dialog of the exports, with the filter `Extensao`: the save form or the open form
// (where a new name can be typed too). The chosen file; "" when cancelled or failing.
QString EscolheFicheiro(const QString& Extensao, bool gravar);

// Asks `escolheFicheiro` (given the .htm filter) for a file; unless the answer is empty, writes
// the grid's rows there as an HTML table and opens the file with its program. Failures of the
// export reach the caller.
void ExportarHTML(DDSharpGridOLEDB2::SGGrid& grid, const std::function<QString(const QString&)>& escolheFicheiro);

// Switches between the grid and its print preview: `ctlActivo` is the control shown at the
// moment and becomes the other one, which is then shown. The caller lays the window out again.
void Imprimir(DDSharpGridOLEDB2::SGGrid& grid, Viewer::PageViewer& viewer, QWidget*& ctlActivo);

} // namespace vex_listas
