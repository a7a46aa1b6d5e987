// The printer service over Qt's printing module, loaded by the services on first use.
#include "Services.h"
#include <QApplication>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <algorithm>

namespace Ui {

namespace {

// Null when none of the program's windows is active; the dialog then opens without a parent.
QWidget* activeWindow() { return QApplication::activeWindow(); }

class QtPrinterService : public PrinterService {
public:
    QStringList printers() override { return QPrinterInfo::availablePrinterNames(); }
    QString defaultPrinter() override { return QPrinterInfo::defaultPrinterName(); }
    std::optional<PrintChoice> choosePrinter(const PrintChoice& current) override {
        QPrinter printer;
        // An output file wins over a printer name; with both empty the printer stays the one
        // QPrinter chose itself.
        if (!current.outputFile.isEmpty()) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(current.outputFile);
        } else if (!current.printerName.isEmpty()) {
            printer.setPrinterName(current.printerName);
        }
        printer.setCopyCount(std::max(1, current.copies));
        printer.setCollateCopies(current.collate);
        // One positive bound is enough for a page range. A missing first page becomes 1 and a
        // missing last page 9999, so 3 and 0 give pages 3 to 9999.
        if (current.fromPage > 0 || current.toPage > 0) {
            printer.setPrintRange(QPrinter::PageRange);
            printer.setFromTo(std::max(1, current.fromPage), current.toPage > 0 ? current.toPage : 9999);
        }
        QPrintDialog d(&printer, activeWindow());
        if (d.exec() != QDialog::Accepted) return std::nullopt;
        PrintChoice chosen;
        // Exactly one of the two is filled in, so the caller can tell a PDF file from a printer.
        if (printer.outputFormat() == QPrinter::PdfFormat) chosen.outputFile = printer.outputFileName();
        else chosen.printerName = printer.printerName();
        chosen.copies = std::max(1, printer.copyCount());
        chosen.collate = printer.collateCopies();
        if (printer.printRange() == QPrinter::PageRange) {
            chosen.fromPage = printer.fromPage();
            chosen.toPage = printer.toPage();
        }
        return chosen;
    }
};

} // namespace

} // namespace Ui

// LoadedPrinterService in Services.cpp looks this function up by its exact name, hence the C
// linkage and the exported symbol. The caller owns the returned object.
extern "C" __attribute__((visibility("default"))) Ui::PrinterService* veltrix_ui_make_printer_service()
{
    return new Ui::QtPrinterService;
}
