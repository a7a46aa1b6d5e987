/*
 * Turns the pages of a source into a PDF file or a job on an installed printer. Both routes wait
 * until the source is complete, list the zero-based page indexes to put out, and hand that list to
 * one drawing loop. They differ in device and paper: a print job puts its sheets on a single
 * paper, an export lets the pages keep their own. Failures are raised through VBA::Raise, and the
 * code after such a call counts on it not returning, as where the first entry of a list just found
 * empty would be read next.
 */
#include "Printing.h"
#include "Services.h"
#include "VbError.h"
#include <QEventLoop>
#include <algorithm>
#include <functional>
#include <QPainter>
#include <QPdfWriter>
#include <QPicture>
#include <QPointer>
#include <QPrinterInfo>
#include "AtomicFile.h"
#include <QTimer>

namespace Viewer {

namespace {

const QString kPrintingSource = QStringLiteral("Viewer");

// The pages to put out, in order, copies included.
QList<int> pageOrder(int pageCount, const PrintOptions& o) {
    // The options count from 1, the list from 0: from 3 to 5 gives first 2 and last 4. Zero or
    // less leaves that end of the range open, and a last page past the end is cut to the page
    // count.
    const int first = o.fromPage > 0 ? o.fromPage - 1 : 0;
    const int last = o.toPage > 0 ? std::min(o.toPage, pageCount) - 1 : pageCount - 1;
    const int copies = std::max(1, o.copies);
    QList<int> order;
    // This covers a source without pages (last is -1) and a range that starts past the end: from 8
    // in a source of 5 gives first 7, last 4. printPages reports the empty list as an error.
    if (first > last) return order;
    // Two pages in two copies come out as 0 1 0 1 when collated, else as 0 0 1 1.
    if (o.collate) {
        for (int c = 0; c < copies; ++c)
            for (int p = first; p <= last; ++p) order << p;
    } else {
        for (int p = first; p <= last; ++p)
            for (int c = 0; c < copies; ++c) order << p;
    }
    return order;
}

// Without margins and in full-page mode the painter's origin is the corner of the paper itself,
// which the turning and fitting in paintSheets reckon from.
QPageLayout fullPage(const QPageSize& size, QPageLayout::Orientation orientation) {
    QPageLayout layout(size, orientation, QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    layout.setMode(QPageLayout::FullPageMode);
    return layout;
}

// The paper of a print job: a job has one paper, the options' or else the first page's.
QPageLayout jobPaper(const PageSource& source, int firstIndex, const PrintOptions& o) {
    // `firstIndex` is the first page printed, not the first of the source. Size and orientation
    // fall back separately, so the options can force landscape and still take the page's size.
    const QPageLayout first = source.pageLayout(firstIndex);
    return fullPage(o.paperSize ? *o.paperSize : first.pageSize(), o.orientation ? *o.orientation : first.orientation());
}

// Paints the pages of `order`, one on each sheet.
void paintSheets(QPagedPaintDevice& device, QPainter& painter, const PageSource& source, const QList<int>& order,
                 const std::optional<QPageLayout>& sheet, const std::function<void()>& failed) {
    for (int i = 0; i < order.size(); ++i) {
        const int index = order[i];
        const QPageLayout own = source.pageLayout(index);
        const QPageLayout layout = sheet ? *sheet : fullPage(own.pageSize(), own.orientation());
        // A layout counts for the next page started, so it has to be set before begin or newPage.
        // A shared sheet needs setting only once.
        if (i == 0 || !sheet) device.setPageLayout(layout);
        // begin already opens the first sheet; newPage there would leave a blank one in front.
        if (i == 0) {
            if (!painter.begin(&device)) failed();
        } else if (!device.newPage()) {
            failed();
        }
        // The devices work at 72 dots per inch, so that one unit is one point for the
        // painter's coordinates and for font sizes alike.
        const double perPoint = device.logicalDpiX() / 72.0;
        const QSizeF paper = layout.fullRect(QPageLayout::Point).size();
        const QSizeF page = source.pageSizePoints(index);
        // A page of 842 x 595 points on paper of 595 x 842 is turned. The half-point tolerance
        // keeps nearly square pages or papers from being turned over a rounding difference.
        const bool turn = (page.width() > page.height()) != (paper.width() > paper.height())
                          && std::abs(page.width() - page.height()) > 0.5 && std::abs(paper.width() - paper.height()) > 0.5;
        const QSizeF upright = turn ? page.transposed() : page;
        double fit = 1.0;
        // Pages are only ever made smaller: 842 x 1191 on 595 x 842 gives a factor of about 0.707,
        // while a page smaller than the paper stays at 1.
        if (upright.width() > paper.width() + 0.5 || upright.height() > paper.height() + 0.5)
            fit = std::min(paper.width() / upright.width(), paper.height() / upright.height());
        painter.save();
        painter.scale(perPoint, perPoint);
        if (turn) {
            // The turn sends the page's y axis to the left, off the paper, so the origin first
            // moves to the top right corner. The page corner (842, 595) then lands at (0, 842),
            // the bottom left.
            painter.translate(paper.width(), 0);
            painter.rotate(90);
        }
        painter.scale(fit, fit);
        // Set after the scaling, so the rectangle is in the page's own points; drawing beyond the
        // page's edge does not spill onto a larger sheet.
        painter.setClipRect(QRectF(QPointF(0, 0), page));
        source.paintPage(index, painter, perPoint * fit);
        painter.restore();
    }
}

// Paints `order` onto a paged device. Without a `sheet` each page gets its own paper; with one
// every page goes on that paper, turned when the page lies the other way and scaled down when
// it is larger.
void renderPages(QPagedPaintDevice& device, const PageSource& source, const QList<int>& order,
                 const std::optional<QPageLayout>& sheet, const QString& target) {
    const auto failed = [&] {
        VBA::Raise(errPrinter, kPrintingSource, QStringLiteral("Não foi possível imprimir em \"%1\".").arg(target));
    };
    QPainter painter;
    paintSheets(device, painter, source, order, sheet, failed);
    // An empty `order` never begins the painter, hence the check.
    if (painter.isActive()) painter.end();
}

// Writes `order` as a PDF file, replacing `path` only once the file is complete.
void savePdf(const PageSource& source, const QString& path, const QString& title, const QList<int>& order,
             const std::optional<QPageLayout>& sheet) {
    VBA::AtomicFile file(path);
    if (!file.open())
        VBA::Raise(75, kPrintingSource, QStringLiteral("Não foi possível escrever o ficheiro \"%1\".").arg(path));
    {
        // The inner block destroys the writer before the file is committed. An error while
        // painting leaves the function before commit is reached.
        QPdfWriter pdf(file.device());
        pdf.setTitle(title);
        pdf.setCreator(QStringLiteral("Veltrix"));
        pdf.setResolution(72);
        renderPages(pdf, source, order, sheet, path);
    }
    if (!file.commit())
        VBA::Raise(75, kPrintingSource, QStringLiteral("Não foi possível escrever o ficheiro \"%1\".").arg(path));
}

} // namespace

QStringList installedPrinters() { return QPrinterInfo::availablePrinterNames(); }

QString defaultPrinterName() { return QPrinterInfo::defaultPrinterName(); }

// Gives back the system's spelling, not the caller's: " OFFICE " finds "Office". A blank name
// finds nothing.
QString findPrinter(const QString& name) {
    const QString wanted = name.trimmed();
    if (wanted.isEmpty()) return {};
    for (const QString& p : installedPrinters())
        if (p.compare(wanted, Qt::CaseInsensitive) == 0) return p;
    return {};
}

void waitForPages(PageSource& source) {
    // The nested loops below run other events, and one of them may delete the source; the guarded
    // pointer then turns null.
    QPointer<PageSource> guard(&source);
    while (guard && !guard->isComplete()) {
        QEventLoop loop;
        QObject::connect(guard, &PageSource::finished, &loop, &QEventLoop::quit);
        QObject::connect(guard, &QObject::destroyed, &loop, &QEventLoop::quit);
        // Each round lasts at most 50 ms, so completion is noticed even if no signal arrives while
        // the loop is running.
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!guard) VBA::Raise(VBA::errObjectVariableNotSet, kPrintingSource, QStringLiteral("As páginas deixaram de existir."));
}

void printPages(PageSource& source, const PrintOptions& options) {
    // An output file wins over any printer name, which is then not even looked up.
    if (!options.outputFile.isEmpty()) {
        waitForPages(source);
        const QList<int> order = pageOrder(source.pageCount(), options);
        if (order.isEmpty()) VBA::Raise(errPrinter, kPrintingSource, QStringLiteral("Não há páginas para imprimir."));
        savePdf(source, options.outputFile, options.documentName, order, jobPaper(source, order.first(), options));
        return;
    }
    QString printer;
    // The printer is settled before the wait, so that a missing one is reported without first
    // waiting for the pages.
    if (options.printerName.trimmed().isEmpty()) {
        printer = defaultPrinterName();
        if (printer.isEmpty())
            VBA::Raise(errPrinter, kPrintingSource, QStringLiteral("Não há nenhuma impressora predefinida."));
    } else {
        printer = findPrinter(options.printerName);
        if (printer.isEmpty())
            VBA::Raise(errPrinter, kPrintingSource,
                       QStringLiteral("A impressora \"%1\" não está instalada.").arg(options.printerName.trimmed()));
    }
    waitForPages(source);
    const QList<int> order = pageOrder(source.pageCount(), options);
    if (order.isEmpty()) VBA::Raise(errPrinter, kPrintingSource, QStringLiteral("Não há páginas para imprimir."));

    // A print job that has begun is sent whatever happens to it, so every page is painted once
    // beforehand (into a recording nobody prints): a page that cannot be painted then stops
    // the job before anything reaches the printer.
    {
        QPicture rehearsal;
        QPainter painter(&rehearsal);
        // `order` holds an unbroken range, perhaps with repeats, so going from its smallest to its
        // largest index rehearses each page once: 2 2 3 3 paints 2 and 3.
        const auto [first, last] = std::minmax_element(order.begin(), order.end());
        for (int index = *first; index <= *last; ++index) {
            painter.save();
            source.paintPage(index, painter, 1.0);
            painter.restore();
        }
    }

    QPrinter device(QPrinter::HighResolution);
    device.setOutputFormat(QPrinter::NativeFormat);
    device.setPrinterName(printer);
    device.setResolution(72);
    if (!device.isValid())
        VBA::Raise(errPrinter, kPrintingSource, QStringLiteral("A impressora \"%1\" não está disponível.").arg(printer));
    device.setFullPage(true);
    device.setDocName(options.documentName);
    device.setCopyCount(1);   // the copies are in `order`
    if (options.paperSource) device.setPaperSource(*options.paperSource);
    renderPages(device, source, order, jobPaper(source, order.first(), options), printer);
    // Read after renderPages has ended the painter, so it also catches a job that failed while
    // being closed.
    if (device.printerState() == QPrinter::Error || device.printerState() == QPrinter::Aborted)
        VBA::Raise(errPrinter, kPrintingSource, QStringLiteral("Não foi possível imprimir em \"%1\".").arg(printer));
}

void writePdf(PageSource& source, const QString& path, const QString& title) {
    waitForPages(source);
    if (source.pageCount() == 0) VBA::Raise(errPrinter, kPrintingSource, QStringLiteral("Não há páginas para exportar."));
    QList<int> order;
    for (int i = 0; i < source.pageCount(); ++i) order << i;
    // Without a sheet a landscape page among portrait ones stays landscape, where printPages would
    // turn it to fit the job's paper.
    savePdf(source, path, title, order, std::nullopt);
}

bool choosePrinter(PrintOptions& options) {
    Ui::PrintChoice current;
    // The default printer is filled in only when neither a printer nor a file was set.
    current.printerName = options.printerName.trimmed().isEmpty() && options.outputFile.isEmpty() ? defaultPrinterName()
                                                                                                   : options.printerName;
    current.outputFile = options.outputFile;
    current.copies = options.copies;
    current.collate = options.collate;
    current.fromPage = options.fromPage;
    current.toPage = options.toPage;
    const auto chosen = Ui::Services::printer().choosePrinter(current);
    if (!chosen) return false;
    options.printerName = chosen->printerName;
    options.outputFile = chosen->outputFile;
    // Copies and range are brought to the values pageOrder expects. Paper, orientation and paper
    // source are not part of the choice and stay as they were.
    options.copies = std::max(1, chosen->copies);
    options.collate = chosen->collate;
    options.fromPage = std::max(0, chosen->fromPage);
    options.toPage = std::max(0, chosen->toPage);
    return true;
}

} // namespace Viewer
