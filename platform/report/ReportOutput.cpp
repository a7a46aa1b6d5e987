/*
 * Sends a report to the printer, to a PDF or Excel file, or to the mail client. PrintOut hands the
 * rendered pages to the viewer's printing, while Export and exportTo check the format and then
 * meet in writeFile. A PDF is streamed page by page, but a workbook needs the whole report
 * rendered first, as its columns come from all the detail bands. Headings are then taken from the
 * page header and totals from the report footer, matched to those columns by horizontal position.
 */
#include "ReportOutput.h"
#include "AtomicFile.h"
#include "ReportErrors.h"
#include "ReportPages.h"
#include "Services.h"
#include "XlsWriter.h"
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>

namespace ReportOutput {

using ReportEngine::AreaKind;
using ReportEngine::BandRecord;
using ReportEngine::BandValue;
using ReportEngine::errExport;

namespace {

// Qt takes forward slashes on every platform, whereas outside Windows a backslash is an ordinary
// character of a file name.
QString forwardSlashes(QString path) { return path.replace(QLatin1Char('\\'), QLatin1Char('/')); }

// The report's name as a file or sheet name: its title, else its file's name, with the
// characters that paths and sheet names don't take replaced.
QString reportName(const CRAXDRT::Report& report) {
    QString name = report.ReportTitle().trimmed();
    if (name.isEmpty()) name = QFileInfo(report.fileName()).completeBaseName();
    // "Stock 1/2: A" becomes "Stock 1_2_ A".
    name.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|\\[\\]\\x00-\\x1f]")), QStringLiteral("_"));
    // "." and ".." name folders, so they can't serve as a file's name.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) name = QStringLiteral("Mapa");
    return name;
}

// The engine's paper source codes (the system's bins: 1 upper ... 11 large capacity, 14
// cassette, 15 form source) as Qt's.
std::optional<QPrinter::PaperSource> paperSource(int code) {
    // Qt numbers these bins from 0, so 1 becomes 0 and 11 becomes 10 (LargeCapacity). The two
    // sequences part after that, hence the separate cases; any other code leaves the source unset.
    if (code >= 1 && code <= 11) return QPrinter::PaperSource(code - 1);
    if (code == 14) return QPrinter::Cassette;
    if (code == 15) return QPrinter::FormSource;
    return std::nullopt;
}

bool isExcel(int format) { return format == CRAXDRT::crEFTExcel97 || format == CRAXDRT::crEFTExcel80; }

// The report to a PDF file, each page painted as the layout completes it: nothing of the
// drawing is kept, so memory does not grow with the pages. A page range outside the report
// leaves the old file as it was.
void writePdf(CRAXDRT::Report& report, const CRAXDRT::ExportOptions& o, const QString& path) {
    // Pages are 1-based in the options and 0-based in the sink, where a last page of -1 means no
    // upper limit: pages 2 to 4 become 1 to 3.
    const bool range = !o.PDFExportAllPages;
    const int first = range ? o.PDFFirstPageNumber - 1 : 0;
    const int last = range ? o.PDFLastPageNumber - 1 : -1;
    VBA::AtomicFile out(path);
    if (!out.open()) ReportEngine::raise(errExport, QStringLiteral("Não foi possível escrever '%1': %2").arg(path, out.errorString()));
    ReportEngine::PdfPageSink sink(out.device(), first, last);
    const int pages = report.streamPages(sink);
    // The number of pages is known only once the layout has run, so the range is checked after
    // streaming, but it must be checked before the commit that replaces the old file.
    if (range && (o.PDFFirstPageNumber < 1 || o.PDFLastPageNumber < o.PDFFirstPageNumber || o.PDFLastPageNumber > pages))
        ReportEngine::raise(errExport, QStringLiteral("Páginas %1 a %2 fora do mapa (%3 páginas)")
                                           .arg(o.PDFFirstPageNumber).arg(o.PDFLastPageNumber).arg(pages));
    // The document has to be ended before the commit, or the file put in place would be
    // incomplete.
    sink.finish();
    if (!out.commit()) ReportEngine::raise(errExport, QStringLiteral("Não foi possível escrever '%1': %2").arg(path, out.errorString()));
}

// Anything that is not PDF is written as a workbook, so callers must have refused unsupported
// formats already.
void writeFile(CRAXDRT::Report& report, const CRAXDRT::ExportOptions& o, const QString& path) {
    if (o.FormatType == CRAXDRT::crEFTPortableDocFormat) writePdf(report, o, path);
    else writeExcel(*report.render(), o, path);
}

// How well an object's span matches a column's: the shared width against the wider of the two.
double match(int left, int width, int colLeft, int colWidth) {
    // Spans 100 to 300 and 200 to 400 share 100 twips of 200, which scores 0.5; spans that only
    // touch score 0.
    const int shared = std::min(left + width, colLeft + colWidth) - std::max(left, colLeft);
    if (shared <= 0) return 0;
    return double(shared) / std::max({width, colWidth, 1});
}

// `left` identifies a column and `width` is that of the widest detail object found there.
struct Column { int left = 0, width = 0; QString heading; bool total = false; };

// Gives -1 when no column reaches the minimum. As the test is >=, a tie goes to the column further
// right.
int bestColumn(const std::vector<Column>& cols, const BandValue& v) {
    int best = -1;
    double score = 0.5;   // at least half of the wider span in common
    for (size_t c = 0; c < cols.size(); ++c) {
        const double m = match(v.left, v.width, cols[c].left, cols[c].width);
        if (m >= score) { score = m; best = int(c); }
    }
    return best;
}

// Booleans are excluded, so a true/false value in the footer is not taken for a total.
bool isNumber(const VBA::Variant& v) { return v.isNumeric() && v.varType() != VBA::vbBoolean; }

// Twips of an object to characters of the sheet's default font (7 pixels, 105 twips, each).
double widthInCharacters(int twips) { return std::clamp(twips / 105.0, 4.0, 100.0); }

QString sheetName(const ReportEngine::RenderedReport& pages) {
    QString name = pages.summary().title.trimmed();
    name.replace(QRegularExpression(QStringLiteral("[:\\\\/?*\\[\\]]")), QStringLiteral(" "));
    // Excel allows 31 characters in a sheet name and no apostrophe at either end; the second trim
    // removes a space left at the cut.
    name = name.left(31).trimmed();
    while (name.startsWith(QLatin1Char('\''))) name.remove(0, 1);
    while (name.endsWith(QLatin1Char('\''))) name.chop(1);
    return name.isEmpty() ? QStringLiteral("Folha1") : name;
}

} // namespace

// Copies and page range keep their defaults here; PrintOut fills them in.
Viewer::PrintOptions printOptions(const CRAXDRT::Report& report) {
    Viewer::PrintOptions o;
    o.printerName = report.PrinterName().trimmed();
    o.outputFile = report.PrintFile();
    o.paperSource = paperSource(report.PaperSource());
    o.documentName = reportName(report);
    return o;
}

void PrintOut(CRAXDRT::Report& report, bool prompt, int copies, bool collated, int startPage, int stopPage) {
    Viewer::PrintOptions o = printOptions(report);
    // Fewer than one copy counts as one, and a negative page becomes 0, which stands for the first
    // or last page.
    o.copies = std::max(1, copies);
    o.collate = collated;
    o.fromPage = std::max(0, startPage);
    o.toPage = std::max(0, stopPage);
    // Asked before render(), so cancelling costs no layout. The dialog's choices come back in `o`.
    if (prompt && !Viewer::choosePrinter(o)) return;
    ReportPages pages(report.render());
    Viewer::printPages(pages, o);
}

void PrinterSetup(CRAXDRT::Report& report) {
    // The report keeps the destination chosen; copies and range are asked by each print.
    Viewer::PrintOptions o = printOptions(report);
    if (!Viewer::choosePrinter(o)) return;
    // An output file chosen in the dialog takes precedence over the printer name.
    if (o.outputFile.isEmpty()) report.SelectPrinter(QString(), o.printerName, QString());
    else report.setPrintFile(o.outputFile);
}

void writeExcel(const ReportEngine::RenderedReport& pages, const CRAXDRT::ExportOptions& o, const QString& path) {
    const std::vector<BandRecord>& bands = pages.bands();
    // Columns: the places of the detail objects, left to right.
    std::vector<Column> cols;
    // Only detail bands become rows; values in group headers and footers don't reach the sheet.
    size_t details = 0;
    for (const BandRecord& b : bands) {
        if (b.area != AreaKind::Details) continue;
        ++details;
        for (const BandValue& v : b.values) {
            // Objects belong to one column only if their left edges are equal to the twip. The
            // first one found gives the provisional heading, its name.
            auto it = std::find_if(cols.begin(), cols.end(), [&](const Column& c) { return c.left == v.left; });
            if (it == cols.end()) cols.push_back({v.left, v.width, v.name, false});
            else it->width = std::max(it->width, v.width);
        }
    }
    // From here on a column's index is its sheet column, so the sort must come before headings,
    // totals and cells are assigned.
    std::sort(cols.begin(), cols.end(), [](const Column& a, const Column& b) { return a.left < b.left; });
    if (cols.size() > size_t(Export::XlsWriter::MaxColumns))
        ReportEngine::raise(errExport, QStringLiteral("O mapa tem %1 colunas: uma folha .xls leva no máximo %2.")
                                           .arg(cols.size()).arg(Export::XlsWriter::MaxColumns));

    // Headings: the page header's texts that stand over a column.
    auto firstBand = [&](AreaKind kind) -> const BandRecord* {
        // The first band of a kind is enough: the page header's texts are read from its first
        // appearance only.
        auto it = std::find_if(bands.begin(), bands.end(), [&](const BandRecord& b) { return b.area == kind; });
        return it == bands.end() ? nullptr : &*it;
    };
    if (const BandRecord* header = firstBand(AreaKind::PageHeader)) {
        std::vector<double> scores(cols.size(), 0.0);
        for (const BandValue& v : header->values) {
            if (v.text.trimmed().isEmpty()) continue;
            for (size_t c = 0; c < cols.size(); ++c) {
                const double m = match(v.left, v.width, cols[c].left, cols[c].width);
                // The best overlap wins, and the earlier text on a tie. One text may head two
                // columns: 0 to 200 over 0 to 100 and 100 to 200 scores 0.5 on both. A column
                // without a match keeps its object's name.
                if (m >= 0.5 && m > scores[c]) {
                    scores[c] = m;
                    cols[c].heading = v.text.trimmed();
                }
            }
        }
    }

    // Totals: the numbers the report footer prints over a column.
    const BandRecord* footer = firstBand(AreaKind::ReportFooter);
    // These point into the bands of `pages`, which stays unchanged throughout.
    std::vector<const BandValue*> totals(cols.size(), nullptr);
    const BandValue* label = nullptr;
    int labelColumn = -1;
    // Without detail rows there is nothing to total, and a SUM would have no rows to cover.
    if (footer && details > 0) {
        for (const BandValue& v : footer->values) {
            const int c = bestColumn(cols, v);
            if (c < 0) continue;
            // The first number over a column is its total; the first non-blank text over any
            // column labels the whole row.
            if (isNumber(v.value) && !totals[size_t(c)]) totals[size_t(c)] = &v;
            else if (!isNumber(v.value) && !label && !v.text.trimmed().isEmpty()) { label = &v; labelColumn = c; }
        }
    }
    const bool hasTotals = std::any_of(totals.begin(), totals.end(), [](const BandValue* v) { return v != nullptr; });
    // The label gives way when its column has a total, since both would go into the same cell.
    if (labelColumn >= 0 && totals[size_t(labelColumn)]) label = nullptr;

    // Ten details with totals take 12 rows: headings in row 0, details in 1 to 10, totals in 11.
    // Checked before the writer is created, so nothing is written when the sheet is too small.
    const size_t rows = 1 + details + (hasTotals ? 1 : 0);
    if (rows > size_t(Export::XlsWriter::MaxRows))
        ReportEngine::raise(errExport, QStringLiteral("O mapa tem %1 registos: uma folha .xls leva no máximo %2 linhas, "
                                                      "com a linha dos títulos e a dos totais.")
                                           .arg(details).arg(Export::XlsWriter::MaxRows));

    Export::XlsWriter xls(sheetName(pages));
    xls.setShowGridlines(o.ExcelShowGridlines);
    const Export::CellStyle bold{{}, true};
    const QString money = QStringLiteral("#,##0.00");
    for (size_t c = 0; c < cols.size(); ++c) {
        xls.setText(0, int(c), cols[c].heading, bold);
        // An object 2100 twips wide gives 20 characters; one of 210 would give 2 and is raised to
        // the minimum of 4.
        xls.setColumnWidth(int(c), o.ExcelUseConstantColumnWidth ? 12.0 : widthInCharacters(cols[c].width));
    }
    auto put = [&](int row, int col, const BandValue& v, bool strong) {
        Export::CellStyle style{{}, strong};
        if (v.value.varType() == VBA::vbCurrency) style.numberFormat = money;
        // An object without a value of its own is written as the text it printed; the others keep
        // their type, so numbers stay numbers in the sheet.
        if (v.value.isEmpty()) xls.setText(row, col, v.text, style);
        else xls.setValue(row, col, v.value, style);
    };
    int row = 1;
    for (const BandRecord& b : bands) {
        if (b.area != AreaKind::Details) continue;
        for (const BandValue& v : b.values) {
            // Always finds a column, as `cols` was built from these same detail values.
            const auto it = std::find_if(cols.begin(), cols.end(), [&](const Column& c) { return c.left == v.left; });
            put(row, int(it - cols.begin()), v, false);
        }
        ++row;
    }
    if (hasTotals) {
        if (label) xls.setText(row, labelColumn, label->text.trimmed(), bold);
        for (size_t c = 0; c < cols.size(); ++c) {
            const BandValue* t = totals[c];
            if (!t) continue;
            // `row` is now the row after the last detail, so the range runs from row 1 to row - 1.
            // The footer's value still decides whether the money format applies.
            if (o.ExcelUseWorksheetFunctions) {
                Export::CellStyle style = bold;
                if (t->value.varType() == VBA::vbCurrency) style.numberFormat = money;
                xls.setSum(row, int(c), 1, int(c), row - 1, int(c), style);
            } else {
                put(row, int(c), *t, true);
            }
        }
    }
    try {
        xls.save(path);
    } catch (const VBA::Error& e) {
        // Raised again under errExport with the same description, so callers have one number to
        // handle.
        ReportEngine::raise(errExport, e.Description());
    }
}

void exportTo(CRAXDRT::Report& report, int format, const QString& path) {
    // Works on a separate options object. Only the Excel settings are carried over; a page range
    // set on the report is not, and a PDF gets all its pages.
    const CRAXDRT::ExportOptions& own = *report.ExportOptions();
    CRAXDRT::ExportOptions o(nullptr);
    o.PDFExportAllPages = true;
    o.ExcelUseWorksheetFunctions = own.ExcelUseWorksheetFunctions;
    o.ExcelUseConstantColumnWidth = own.ExcelUseConstantColumnWidth;
    o.ExcelShowGridlines = own.ExcelShowGridlines;
    o.FormatType = format;
    if (format != CRAXDRT::crEFTPortableDocFormat && !isExcel(format))
        ReportEngine::raise(errExport, QStringLiteral("Formato de exportação não suportado: %1").arg(format));
    writeFile(report, o, forwardSlashes(path));
}

void Export(CRAXDRT::Report& report, bool prompt) {
    const CRAXDRT::ExportOptions& o = *report.ExportOptions();
    // Format and destination are checked before anything is rendered or written.
    if (o.FormatType != CRAXDRT::crEFTPortableDocFormat && !isExcel(o.FormatType))
        ReportEngine::raise(errExport, QStringLiteral("Formato de exportação não suportado: %1").arg(o.FormatType));
    const QString extension = isExcel(o.FormatType) ? QStringLiteral(".xls") : QStringLiteral(".pdf");
    QString file = forwardSlashes(o.DiskFileName.trimmed());

    if (o.DestinationType == CRAXDRT::crEDTDiskFile) {
        if (file.isEmpty())
            ReportEngine::raise(errExport, QStringLiteral("Falta o nome do ficheiro de exportação (DiskFileName)"));
        writeFile(report, o, file);
        return;
    }
    if (o.DestinationType != CRAXDRT::crEDTEMailMAPI)
        ReportEngine::raise(errExport, QStringLiteral("Destino de exportação não suportado: %1").arg(o.DestinationType));

    // To the mail client: the file named, or one in a private temporary folder that stays for
    // the mail client to read it.
    if (file.isEmpty()) {
        QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/veltrix-mail-XXXXXX"));
        if (!dir.isValid()) ReportEngine::raise(errExport, QStringLiteral("Não foi possível criar uma pasta temporária"));
        // Needed before this block ends: otherwise `dir` would delete the folder on leaving it,
        // before the file is even written.
        dir.setAutoRemove(false);
        file = dir.filePath(reportName(report) + extension);
    }
    writeFile(report, o, file);
    // Accepts semicolons and commas and skips blank entries, so "a; ;b" gives two recipients.
    auto recipients = [](const QString& list) {
        QStringList out;
        for (const QString& r : list.split(QRegularExpression(QStringLiteral("[;,]"))))
            if (!r.trimmed().isEmpty()) out << r.trimmed();
        return out;
    };
    Ui::MailMessage m;
    m.to = recipients(o.MailToList);
    m.cc = recipients(o.MailCcList);
    m.subject = o.MailSubject;
    m.body = o.MailMessage;
    // Absolute, because the mail program may not share this process's working folder.
    m.attachments = QStringList{QFileInfo(file).absoluteFilePath()};
    m.showDialog = prompt;
    if (!Ui::Services::mail().send(m))
        ReportEngine::raise(errExport, QStringLiteral("O programa de correio não aceitou a mensagem."));
}

} // namespace ReportOutput
