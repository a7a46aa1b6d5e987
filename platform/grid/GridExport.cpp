/*
 * Writes the grid to a workbook or an HTML table as the user sees it. Both exports first ask
 * shownSections for the model columns in display order and then walk the rows left by the filter
 * conditions, so hidden columns and filtered rows drop out. The workbook takes values with a
 * number format; the HTML takes the displayed texts. Each writer collects everything first and
 * saves as its last step.
 */
#include "GridExport.h"
#include "GridFilter.h"
#include "HtmlWriter.h"
#include "VbError.h"
#include "XlsWriter.h"
#include <QHeaderView>

namespace DDSharpGridOLEDB2 {

namespace {

constexpr double kPixelsPerCharacter = 7.0;     // Excel's default font at 96 dpi

// The model columns shown, in the order shown.
QList<int> shownSections(const SGGrid& grid) {
    // The result holds model columns at display positions: with model column 2 dragged to the
    // front of three, it is 2, 0, 1. Callers use the position for the output column and the stored
    // number for the model.
    QList<int> sections;
    const QHeaderView* h = grid.horizontalHeader();
    for (int v = 0; v < h->count(); ++v) {
        const int s = h->logicalIndex(v);
        if (!h->isSectionHidden(s)) sections << s;
    }
    return sections;
}

} // namespace

void ExportToFile(SGGrid& grid, const QString& path, int format, int options) {
    if (format != sgExportExcel) VBA::Raise(VBA::errInvalidProcedureCall, QStringLiteral("SGGrid"));
    const RecordsetModel& model = *grid.recordsetModel();
    const QList<int> sections = shownSections(grid);
    Export::XlsWriter xls;
    int row = 0;
    if (options & sgExportHeadings) {
        Export::CellStyle heading;
        heading.bold = true;
        for (int c = 0; c < sections.size(); ++c) xls.setText(row, c, model.caption(sections[c]), heading);
        ++row;
    }
    // One style per output column, indexed by position in sections and not by model column, and
    // built once for use in each row.
    QList<Export::CellStyle> styles;
    for (int c = 0; c < sections.size(); ++c) {
        Export::CellStyle s;
        s.numberFormat = model.format(sections[c]);
        styles << s;
        // Workbook widths count characters, at most 255: 140 pixels give 20, while 2000 pixels
        // would give about 286 and are cut to 255.
        if (options & sgExportColumnWidths)
            xls.setColumnWidth(c, std::min(255.0, grid.horizontalHeader()->sectionSize(sections[c]) / kPixelsPerCharacter));
    }
    for (int r : SGFilterConditions::of(grid).VisibleRows()) {
        for (int c = 0; c < sections.size(); ++c) xls.setValue(row, c, model.value(r, sections[c]), styles[c]);
        ++row;
    }
    xls.save(path);
}

void ExportToHTML(SGGrid& grid, const QString& path, int firstRow, int lastRow, int options) {
    const RecordsetModel& model = *grid.recordsetModel();
    const QList<int> sections = shownSections(grid);
    Export::HtmlWriter html;
    if (options & sgExportHeadings) {
        QStringList headings;
        for (int s : sections) headings << model.caption(s);
        html.setHeadings(headings);
    }
    const std::vector<int> rows = SGFilterConditions::of(grid).VisibleRows();
    // Numbers stand to the right, as the grid shows them.
    for (int c = 0; c < sections.size() && !rows.empty(); ++c) {
        // The first visible row decides the alignment for its whole column.
        const int align = model.data(model.index(rows.front(), sections[c]), Qt::TextAlignmentRole).toInt();
        if (align & Qt::AlignRight) html.setAlignment(c, Export::HtmlWriter::Align::Right);
    }
    const int first = firstRow < 0 ? 0 : firstRow;
    const int last = lastRow < 0 ? grid.RowCount() - 1 : lastRow;
    for (int r : rows) {
        // The limits are grid row numbers, not positions among the visible rows: with rows 0, 2
        // and 5 visible, limits 1 to 4 write row 2 alone.
        if (r < first || r > last) continue;
        QStringList cells;
        for (int s : sections) cells << model.text(r, s);
        html.addRow(cells);
    }
    html.save(path);
}

} // namespace DDSharpGridOLEDB2
