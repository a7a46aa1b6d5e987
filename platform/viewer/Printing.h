#pragma once
// Printing a page source through QPrinter, and writing it as a PDF file.
// Printers are the system's (CUPS) queues, found by name without regard to case.
#include "PageSource.h"
#include "Services.h"
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QStringList>
#include <optional>

namespace Viewer {

// Error number raised for printing failures (the runtime's "Printer error").
constexpr long errPrinter = 482;

struct PrintOptions {
    QString printerName;            // empty: the system's default printer
    QString outputFile;             // a PDF file to print to instead of a printer
    int copies = 1;
    bool collate = true;            // copies as whole sets (1 2 3, 1 2 3) or page by page (1 1, 2 2, 3 3)
    // A job has one paper: these, or else the first printed page's size and orientation.
    // Pages that lie the other way are turned; pages larger than the paper are scaled down.
    std::optional<QPageSize> paperSize;
    std::optional<QPageLayout::Orientation> orientation;
    std::optional<QPrinter::PaperSource> paperSource;
    int fromPage = 0;               // 1-based first page; 0 = the first
    int toPage = 0;                 // 1-based last page; 0 = the last
    QString documentName;           // the job's title
};

// The installed printers, in the system's order, and the default one ("" when none).
QStringList installedPrinters();
QString defaultPrinterName();
// The installed printer whose name equals `name` without regard to case; "" when none does.
QString findPrinter(const QString& name);

// Waits, letting the interface process its messages, until the source has all its pages.
void waitForPages(PageSource& source);

// Prints the source, on the printer or into the PDF file of the options. A missing printer, a source without pages to print or a failed job raise
// errPrinter with a description; nothing is sent then. Copies are laid out in the job itself,
// so every queue delivers them whatever its driver does with a copies option.
void printPages(PageSource& source, const PrintOptions& options);

// Writes the source as a PDF file, replacing `path` only once the file is complete (error 75
// when it cannot be written). Pages keep their own paper and orientation.
void writePdf(PageSource& source, const QString& path, const QString& title = {});

// The printer dialog (through the printer service), started at `options` (no printer: the
// default one). Takes the user's choice (printer or file, copies, page range) into `options`;
// false, leaving them alone, when cancelled.
bool choosePrinter(PrintOptions& options);

} // namespace Viewer
