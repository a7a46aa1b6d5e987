#pragma once
// The grid's own exports: an Excel 97-2003 workbook (.xls) and an HTML table (.htm). Both write
// the columns that are not hidden, in the order shown, and the rows left by the filter
// conditions; the target file is replaced only once the new one is complete.
#include "SGGrid.h"

namespace DDSharpGridOLEDB2 {

// Formats of ExportToFile.
enum SGExportFormat : int { sgExportExcel = 3 };
// Option flags of both exports.
enum SGExportOption : int {
    sgExportColumnWidths = 2,    // the columns keep their widths in the workbook
    sgExportHeadings = 16,       // a first row with the column headings
};

// Writes the grid in `format` (sgExportExcel; others raise 5). Workbook cells keep their type:
// text, numbers and dates, with the column's display format as the cell's number format.
// A sheet holds 65,536 rows: more raise 5 and nothing is written.
void ExportToFile(SGGrid& grid, const QString& path, int format, int options);
// Writes the grid as an HTML table of the texts the cells show. `firstRow` and `lastRow`
// (0-based grid rows, -1 for the first and the last) limit the rows.
void ExportToHTML(SGGrid& grid, const QString& path, int firstRow = -1, int lastRow = -1,
                  int options = sgExportHeadings);

} // namespace DDSharpGridOLEDB2
