#pragma once
// Grid printing: the grid's print settings lay out its rows as pages (margins, a page header
// with text and an optional picture, a page footer with page numbers, the column headings on
// every page) and render them into a page viewer for the print preview. The pages show the
// columns that are not hidden and the rows left by the filter conditions, as the grid shows them.
#include "SGGrid.h"
#include "PageViewer.h"
#include <QFont>
#include <QImage>
#include <QPageLayout>
#include <QPointer>
#include <memory>

namespace DDSharpGridOLEDB2 {

class SGPrintSettings : public QObject {
    Q_OBJECT
public:
    static SGPrintSettings& of(SGGrid& grid);

    // Margins and band heights in twips.
    int MarginLeft = 900;
    int MarginTop = 900;
    int MarginRight = 900;
    int MarginBottom = 900;
    int PageHeaderHeight = 750;
    int PageFooterHeight = 750;
    // Page header: text (centred, may hold line breaks) and a picture at its left.
    QString PageHeader;
    QFont PageHeaderFont;
    QImage HeaderPicture;
    // Page footer: text with "{page}" and "{pagecount}" replaced on each page.
    QString PageFooter;
    QFont PageFooterFont;
    QPageLayout::Orientation Orientation = QPageLayout::Portrait;

    // The viewer that PrintPreview renders into; nullptr detaches it.
    Viewer::PageViewer* PreviewTarget() const;
    void setPreviewTarget(Viewer::PageViewer* viewer);
    // Renders the grid's pages into the preview target (error 91 when there is none).
    void PrintPreview();
    // The grid's pages as they stand now.
    std::shared_ptr<Viewer::PageSource> Pages();

private:
    explicit SGPrintSettings(SGGrid& grid);
    SGGrid& m_grid;
    QPointer<Viewer::PageViewer> m_target;
};

} // namespace DDSharpGridOLEDB2
