#pragma once
// A report's outputs: the printer (PrintOut, PrinterSetup), the PDF file and the Excel workbook
// (formats 31, 36 and 29) on disk or through the mail client (destinations 1 and 2). The report
// object's members of the same names come here.
#include "CRAXDRT.h"
#include "Printing.h"
#include <QString>

namespace ReportOutput {

// Prints the report's pages on its printer (SelectPrinter's, else the system's default), on
// the report's paper, orientation and paper source. With `prompt` the printer dialog of the
// printer service asks for the printer first; cancelling prints nothing. `startPage` and
// `stopPage` are 1-based, 0 meaning the first and the last page. A printer that is not
// installed raises Viewer::errPrinter.
void PrintOut(CRAXDRT::Report& report, bool prompt = true, int copies = 1, bool collated = true,
              int startPage = 0, int stopPage = 0);

// The printer set-up dialog (printer service): the chosen printer becomes the report's.
// Nothing changes when it is cancelled.
void PrinterSetup(CRAXDRT::Report& report);

// Exports as the report's ExportOptions say: format 31 (PDF), 36 or 29 (Excel workbook);
// destination 1 (DiskFileName, replaced only once the new file is complete) or 2 (the mail
// client, with MailToList, MailCcList, MailSubject and MailMessage, the file attached; a
// temporary file when DiskFileName is empty). Failures raise ReportEngine::errExport.
void Export(CRAXDRT::Report& report, bool prompt = false);

// The Excel workbook of computed pages: one row per detail record under a bold heading row,
// columns from the detail objects, numbers as numbers and dates as dates, and a total row for
// the columns the report totals in its footer (SUM formulas when ExcelUseWorksheetFunctions).
// More rows than a sheet holds raise errExport and write nothing.
void writeExcel(const ReportEngine::RenderedReport& pages, const CRAXDRT::ExportOptions& options, const QString& path);

// Writes the report to `path` in `format` (31 PDF, 36 or 29 Excel), with the report's other
// export settings, leaving its ExportOptions as they are.
void exportTo(CRAXDRT::Report& report, int format, const QString& path);

// The print options a report asks for (printer, paper source, title).
Viewer::PrintOptions printOptions(const CRAXDRT::Report& report);

} // namespace ReportOutput
