#pragma once
// Small steps every report runner takes with a report: the look-up of its file, the walk over
// its subreports, and its exports.
#include <QString>
#include <functional>

namespace CRAXDRT { class Report; class Database; }

namespace ReportRunner {

// A report path names a file when it is not blank and a file of that path exists.
bool existeMapa(const QString& caminho);

// Calls `f` with the Database of every subreport of the report, in the order of its areas,
// sections and objects, once for every object that holds one.
void paraCadaSubrelatorio(CRAXDRT::Report& mapa, const std::function<void(CRAXDRT::Database&)>& f);

// The exports, each without prompting; an existing file is replaced only once the new one is
// complete.
// PDF file: format 31, destination 1 (disk file), every page.
void exportaPdf(CRAXDRT::Report& mapa, const QString& ficheiro);
// Excel workbook: format 36 with the options the runners give it (area 4, tabular, worksheet
// functions, column widths from the report, column alignment, no grid lines, relative positions).
void exportaExcel(CRAXDRT::Report& mapa, const QString& ficheiro);
// E-mail: a PDF file (`ficheiro`; a temporary file when empty) handed to the mail client with
// recipients, subject and message.
void exportaPorMail(CRAXDRT::Report& mapa, const QString& ficheiro, const QString& para, const QString& assunto,
                    const QString& mensagem);

} // namespace ReportRunner
