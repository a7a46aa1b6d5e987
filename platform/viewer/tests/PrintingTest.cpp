#include "PageViewer.h"
#include "Printing.h"
#include "ScriptedServices.h"
#include "TestPages.h"
#include "TestSupport.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <gtest/gtest.h>

using namespace Viewer;

namespace {

// What pdfinfo tells of a PDF: its pages and the size of each, in points.
struct PdfInfo {
    int pages = 0;
    QList<QSizeF> sizes;
};

PdfInfo pdfInfo(const QString& path) {
    PdfInfo info;
    const QString out = TestSupport::runProgram(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"),
                                                                            QStringLiteral("-l"), QStringLiteral("9999"), path});
    const auto pages = QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption).match(out);
    if (pages.hasMatch()) info.pages = pages.captured(1).toInt();
    auto it = QRegularExpression(QStringLiteral("^Page\\s+\\d+ size:\\s+([\\d.]+) x ([\\d.]+) pts"),
                                 QRegularExpression::MultilineOption).globalMatch(out);
    while (it.hasNext()) {
        const auto m = it.next();
        info.sizes << QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble());
    }
    return info;
}

// The text of each page, in order.
QStringList pageTexts(const QString& path, int pages) {
    QStringList texts;
    for (int p = 1; p <= pages; ++p)
        texts << TestSupport::runProgram(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(p), QStringLiteral("-l"),
                                                                      QString::number(p), path, QStringLiteral("-")}).simplified();
    return texts;
}

bool near(const QSizeF& a, const QSizeF& b) { return std::abs(a.width() - b.width()) < 2 && std::abs(a.height() - b.height()) < 2; }

const QSizeF kA4(595, 842), kA4Landscape(842, 595), kA3(842, 1191), kA5(421, 595);

TEST(Pdf, WritesEveryPageWithItsOwnPaper) {
    TestPages pages(2);
    pages.addPages(1, TestPages::a4(QPageLayout::Landscape));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("paginas.pdf"));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old contents");
    old.close();
    writePdf(pages, path, QStringLiteral("Título"));
    const PdfInfo info = pdfInfo(path);
    EXPECT_EQ(info.pages, 3);
    ASSERT_EQ(info.sizes.size(), 3);
    EXPECT_TRUE(near(info.sizes[0], kA4));
    EXPECT_TRUE(near(info.sizes[2], kA4Landscape));
    EXPECT_EQ(pageTexts(path, 3), (QStringList{"Página 1", "Página 2", "Página 3"}));
}

TEST(Pdf, FailsCleanlyWhereItCannotWrite) {
    TestPages pages(1);
    EXPECT_VB_ERROR(writePdf(pages, QStringLiteral("/nonexistent-folder/x.pdf")), 75);
    TestPages none(0);
    QTemporaryDir dir;
    EXPECT_VB_ERROR(writePdf(none, dir.filePath(QStringLiteral("vazio.pdf"))), errPrinter);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("vazio.pdf"))));
}

TEST(Pdf, WaitsForAGrowingSource) {
    TestPages pages(1, TestPages::a4(), false);
    QTimer::singleShot(20, &pages, [&] { pages.addPages(2); });
    QTimer::singleShot(60, &pages, [&] { pages.finish(); });
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tarde.pdf"));
    writePdf(pages, path);
    EXPECT_EQ(pdfInfo(path).pages, 3);
}

// Printing for real, on the cups-pdf queues of the test CUPS server.
class Cups : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("CUPS_SERVER") || qEnvironmentVariableIsEmpty("VELTRIX_CUPSPDF_OUT"))
            GTEST_SKIP() << "CUPS_SERVER / VELTRIX_CUPSPDF_OUT not set: the cups peer (scripts/peers/cups.sh) is not running";
        out = qEnvironmentVariable("VELTRIX_CUPSPDF_OUT");
    }
    static QString jobTitle() { return QStringLiteral("vx") + QUuid::createUuid().toString(QUuid::Id128).left(12); }
    // The PDF that cups-pdf wrote for the job titled `title` on `queue`.
    QString waitForOutput(const QString& queue, const QString& title) const {
        QElapsedTimer t;
        t.start();
        QDir dir(out + QLatin1Char('/') + queue);
        while (t.elapsed() < 60000) {
            const QStringList found = dir.entryList({title + QStringLiteral("*.pdf")}, QDir::Files);
            if (!found.isEmpty()) {
                const QString path = dir.filePath(found.first());
                // cups-pdf writes the file in place: wait until it is a whole PDF.
                if (pdfInfo(path).pages > 0) return path;
            }
            QThread::msleep(200);
        }
        return {};
    }
    QString out;
};

TEST_F(Cups, FindsPrintersWithoutRegardToCase) {
    const QStringList printers = installedPrinters();
    EXPECT_TRUE(printers.contains(QStringLiteral("Veltrix_PDF")));
    EXPECT_TRUE(printers.contains(QStringLiteral("Escritorio-PDF")));
    EXPECT_EQ(findPrinter(QStringLiteral("veltrix_pdf")), QStringLiteral("Veltrix_PDF"));
    EXPECT_EQ(findPrinter(QStringLiteral(" ESCRITORIO-pdf ")), QStringLiteral("Escritorio-PDF"));
    EXPECT_EQ(findPrinter(QStringLiteral("Escritorio")), QString());
    EXPECT_EQ(findPrinter(QString()), QString());
}

TEST_F(Cups, MissingPrinterIsAClearError) {
    TestPages pages(1);
    PrintOptions o;
    o.printerName = QStringLiteral("Impressora-Inexistente");
    try {
        printPages(pages, o);
        ADD_FAILURE() << "no error";
    } catch (const VBA::Error& e) {
        EXPECT_EQ(e.Number(), errPrinter);
        EXPECT_TRUE(e.Description().contains(QStringLiteral("Impressora-Inexistente"))) << e.what();
    }
    EXPECT_EQ(pages.paintCalls, 0);
}

// Where the blue band that TestPages paints lies on a printed sheet: whether it runs down the
// sheet (landscape pages printed turned on portrait paper) and, when it runs across, which
// page painted it.
struct Band {
    bool runsDown = false;
    int page = -1;
};
std::optional<Band> bandOf(const QString& pdf, int sheet, double sheetHeight) {
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("p"));
    TestSupport::runProgram(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("36"), QStringLiteral("-f"), QString::number(sheet),
                                                        QStringLiteral("-l"), QString::number(sheet), QStringLiteral("-singlefile"),
                                                        QStringLiteral("-png"), pdf, base});
    const QImage image(base + QStringLiteral(".png"));
    if (image.isNull()) return std::nullopt;
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.blue() > 110 && c.red() < 90 && c.green() < 110) box |= QRect(x, y, 1, 1);
        }
    if (box.isEmpty()) return std::nullopt;
    Band band;
    band.runsDown = box.height() > box.width();
    const double top = double(box.top()) / image.height() * sheetHeight;
    for (int p = 0; p < 8; ++p)
        if (std::abs(top - TestPages::bandTop(p)) < 12) band.page = p;
    return band;
}

struct PrintCase {
    const char* printer;
    const char* queue;
    std::vector<QPageSize::PageSizeId> pages;
    QPageLayout::Orientation orientation;
    std::optional<QPageSize::PageSizeId> paperOverride;
    int copies;
    bool collate;
    std::vector<QSizeF> sheets;   // the printed sheets, in order
    std::vector<int> order;       // the page on each sheet (0-based), for upright pages
};

class CupsPrint : public Cups, public ::testing::WithParamInterface<PrintCase> {};

TEST_P(CupsPrint, PrintsTheRightSheets) {
    const PrintCase& c = GetParam();
    TestPages pages(0);
    for (QPageSize::PageSizeId id : c.pages)
        pages.addPages(1, QPageLayout(QPageSize(id), c.orientation, QMarginsF(), QPageLayout::Point));
    PrintOptions o;
    o.printerName = QString::fromUtf8(c.printer);
    o.copies = c.copies;
    o.collate = c.collate;
    if (c.paperOverride) o.paperSize = QPageSize(*c.paperOverride);
    o.documentName = jobTitle();
    printPages(pages, o);
    const QString path = waitForOutput(QString::fromUtf8(c.queue), o.documentName);
    ASSERT_FALSE(path.isEmpty()) << "no output of " << o.documentName.toStdString();
    const PdfInfo info = pdfInfo(path);
    ASSERT_EQ(info.pages, int(c.sheets.size()));
    ASSERT_EQ(info.sizes.size(), info.pages);
    for (int i = 0; i < info.pages; ++i) {
        EXPECT_TRUE(near(info.sizes[i], c.sheets[size_t(i)])) << "sheet " << i + 1 << ": " << info.sizes[i].width() << " x " << info.sizes[i].height();
        const auto band = bandOf(path, i + 1, info.sizes[i].height());
        ASSERT_TRUE(band) << "sheet " << i + 1;
        EXPECT_EQ(band->runsDown, c.orientation == QPageLayout::Landscape) << "sheet " << i + 1;
        if (!c.order.empty()) EXPECT_EQ(band->page, c.order[size_t(i)]) << "sheet " << i + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Queues, CupsPrint, ::testing::Values(
    PrintCase{"veltrix_pdf", "Veltrix_PDF", {QPageSize::A4, QPageSize::A4}, QPageLayout::Portrait, std::nullopt, 1, true,
              {kA4, kA4}, {0, 1}},
    // Landscape pages come out turned on portrait sheets, as a printer prints them.
    PrintCase{"ESCRITORIO-PDF", "Escritorio-PDF", {QPageSize::A5, QPageSize::A5}, QPageLayout::Landscape, std::nullopt, 2, true,
              {kA5, kA5, kA5, kA5}, {}},
    // One paper for the job: the first page's.
    PrintCase{"Veltrix_PDF", "Veltrix_PDF", {QPageSize::A4, QPageSize::A5}, QPageLayout::Portrait, std::nullopt, 2, false,
              {kA4, kA4, kA4, kA4}, {0, 0, 1, 1}},
    PrintCase{"Veltrix_PDF", "Veltrix_PDF", {QPageSize::A5, QPageSize::A5, QPageSize::A5}, QPageLayout::Portrait, std::nullopt, 2, true,
              {kA5, kA5, kA5, kA5, kA5, kA5}, {0, 1, 2, 0, 1, 2}},
    PrintCase{"Escritorio-PDF", "Escritorio-PDF", {QPageSize::A4}, QPageLayout::Portrait, QPageSize::A3, 1, true, {kA3}, {0}}));

TEST_F(Cups, ViewerPrintsOnThePrinterChosenInTheDialog) {
    auto& printer = dynamic_cast<Ui::ScriptedPrinter&>(Ui::Services::printer());
    printer.answers.clear();
    printer.answers.push_back(QStringLiteral("escritorio-pdf"));
    PageViewer viewer;
    auto pages = std::make_shared<TestPages>(3);
    viewer.setSource(pages);
    viewer.printOptions().documentName = jobTitle();
    viewer.printOptions().fromPage = 2;
    viewer.clickTool(ToolPrint);
    const QString path = waitForOutput(QStringLiteral("Escritorio-PDF"), viewer.printOptions().documentName);
    ASSERT_FALSE(path.isEmpty());
    const PdfInfo info = pdfInfo(path);
    ASSERT_EQ(info.pages, 2);
    EXPECT_EQ(bandOf(path, 1, 842)->page, 1);
    EXPECT_EQ(bandOf(path, 2, 842)->page, 2);
}

} // namespace
