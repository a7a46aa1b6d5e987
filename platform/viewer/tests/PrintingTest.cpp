/*
 * Tests PDF writing and printing by reading the results back from disk. The Pdf tests call
 * writePdf directly and need no print server; the Cups tests send uniquely titled jobs through
 * printPages or a viewer and look for what the queue wrote. Pages are recognised by their text
 * where it can be extracted, and on printed sheets by the direction and height of the blue band
 * that bandOf finds in a rendered image.
 */
#include "PageViewer.h"
#include "PrintTestSupport.h"
#include "Printing.h"
#include "FullDisk.h"
#include "ScriptedServices.h"
#include "TestPages.h"
#include "TestSupport.h"
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

using namespace Viewer;
using namespace PrintTest;

namespace {

TEST(Pdf, WritesEveryPageWithItsOwnPaper) {
    TestPages pages(2);
    // The third page differs from the first two in orientation, so a writer that used one paper
    // for the whole document would fail on sizes[2].
    pages.addPages(1, TestPages::a4(QPageLayout::Landscape));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("paginas.pdf"));
    // The target exists beforehand, so this also covers replacing a file.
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

TEST(Pdf, AFullDiskRaises75AndKeepsTheOldFile) {
    TestPages pages(40);
    TestSupport::FullDisk disk(4096);
    disk.seed("p.pdf", "old contents");
    EXPECT_VB_ERROR(writePdf(pages, disk.filePath("p.pdf")), 75);
    QFile f(disk.filePath("p.pdf"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Failure must leave the earlier file byte for byte, and the next check allows no other file
    // beside it.
    EXPECT_EQ(f.readAll(), QByteArray("old contents"));
    EXPECT_EQ(disk.strayFiles({"p.pdf"}), QStringList());
}

TEST(Pdf, FailsCleanlyWhereItCannotWrite) {
    TestPages pages(1);
    EXPECT_VB_ERROR(writePdf(pages, QStringLiteral("/nonexistent-folder/x.pdf")), 75);
    // A source with no pages is a different failure from an unwritable path: it raises errPrinter
    // and must not leave an empty file behind.
    TestPages none(0);
    QTemporaryDir dir;
    EXPECT_VB_ERROR(writePdf(none, dir.filePath(QStringLiteral("vazio.pdf"))), errPrinter);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("vazio.pdf"))));
}

TEST(Pdf, WaitsForAGrowingSource) {
    TestPages pages(1, TestPages::a4(), false);
    // Both timers fire on this thread, so they can only run if writePdf processes events while it
    // waits. The source has 1 page at first, 3 after about 20 ms, and is complete at about 60 ms;
    // a writer that trusted the first count would give 1 page.
    QTimer::singleShot(20, &pages, [&] { pages.addPages(2); });
    QTimer::singleShot(60, &pages, [&] { pages.finish(); });
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tarde.pdf"));
    writePdf(pages, path);
    EXPECT_EQ(pdfInfo(path).pages, 3);
}

// Where the blue band that TestPages paints lies on a printed sheet: whether it runs down the
// sheet (landscape pages printed turned on portrait paper) and, when it runs across, which
// page painted it.
struct Band {
    bool runsDown = false;
    int page = -1;
};
std::optional<Band> bandOf(const QString& pdf, int sheet, double sheetHeight) {
    // At 36 dpi a pixel is 2 points, which is fine enough to tell bands 60 points apart and keeps
    // the pixel loop short: an A4 sheet is about 298 x 421 pixels.
    const QImage image = pageImage(pdf, sheet, 36);
    if (image.isNull()) return std::nullopt;
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The band is painted as (30, 60, 160); the limits leave room for colour shifts in
            // printing, while white fails on red and black on blue. `box` grows to enclose each
            // matching pixel.
            if (c.blue() > 110 && c.red() < 90 && c.green() < 110) box |= QRect(x, y, 1, 1);
        }
    if (box.isEmpty()) return std::nullopt;
    Band band;
    // On an upright A4 page the band is 451 points wide and 40 high, so a box taller than wide
    // means that the page was turned.
    band.runsDown = box.height() > box.width();
    // From pixels back to points: row 130 of 421 on a sheet 842 points high is 260, the band top
    // of page 1.
    const double top = double(box.top()) / image.height() * sheetHeight;
    // Band tops lie 60 points apart, so a tolerance of 12 matches at most one page. They repeat
    // after 8 pages, so only pages 0 to 7 can be told apart; no match leaves -1.
    for (int p = 0; p < 8; ++p)
        if (std::abs(top - TestPages::bandTop(p)) < 12) band.page = p;
    return band;
}

TEST_F(Cups, AFailingPageSendsNothing) {
    TestPages pages(3);
    // Indexes count from 0, so the first page is painted before the second one fails; the job must
    // be dropped although it had begun.
    pages.failOnPage = 1;
    PrintOptions o;
    o.printerName = QStringLiteral("Veltrix_PDF");
    o.documentName = jobTitle();
    EXPECT_VB_ERROR(printPages(pages, o), 5);
    // A job that was sent would be there well within this time (see the other tests).
    QThread::msleep(4000);
    EXPECT_TRUE(QDir(out + QStringLiteral("/Veltrix_PDF")).entryList({o.documentName + QStringLiteral("*")}, QDir::Files).isEmpty());
}

TEST(Pdf, AFailingPageWritesNothing) {
    TestPages pages(3);
    // The last of three pages fails, when two are already painted. The whole folder is checked, so
    // a leftover temporary file would fail the test too.
    pages.failOnPage = 2;
    QTemporaryDir dir;
    EXPECT_VB_ERROR(writePdf(pages, dir.filePath(QStringLiteral("falha.pdf"))), 5);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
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

// WithParamInterface adds only the parameter; TestWithParam would bring in a second
// ::testing::Test base next to the one from Cups.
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
    // Without an override the paper is left to printPages, which the mixed A4 and A5 case expects
    // to take it from the first page.
    if (c.paperOverride) o.paperSize = QPageSize(*c.paperOverride);
    o.documentName = jobTitle();
    printPages(pages, o);
    const QString path = waitForOutput(QString::fromUtf8(c.queue), o.documentName);
    ASSERT_FALSE(path.isEmpty()) << "no output of " << o.documentName.toStdString();
    const PdfInfo info = pdfInfo(path);
    // These two checks must stop the test, since the loop indexes both lists by sheet number.
    ASSERT_EQ(info.pages, int(c.sheets.size()));
    ASSERT_EQ(info.sizes.size(), info.pages);
    for (int i = 0; i < info.pages; ++i) {
        EXPECT_TRUE(near(info.sizes[i], c.sheets[size_t(i)])) << "sheet " << i + 1 << ": " << info.sizes[i].width() << " x " << info.sizes[i].height();
        const auto band = bandOf(path, i + 1, info.sizes[i].height());
        ASSERT_TRUE(band) << "sheet " << i + 1;
        EXPECT_EQ(band->runsDown, c.orientation == QPageLayout::Landscape) << "sheet " << i + 1;
        // The band's top tells the page only when the page is upright and unscaled. An A4 page on
        // A3 must still show it about 200 points down; enlarged to fill the sheet it would lie
        // near 283 and match no page.
        if (!c.order.empty()) {
            EXPECT_EQ(band->page, c.order[size_t(i)]) << "sheet " << i + 1;
        }
    }
}

// Printer names differ in case from their queues in some cases, so the lookup must ignore case.
// Sheets are pages times copies: 3 pages in 2 collated copies give 0, 1, 2, 0, 1, 2, and 2 pages
// uncollated give 0, 0, 1, 1.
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
    // The cast to a reference throws if the printer service is not the scripted one. Answers left
    // by an earlier test are dropped first, so the dialog gets the choice made here.
    auto& printer = dynamic_cast<Ui::ScriptedPrinter&>(Ui::Services::printer());
    printer.answers.clear();
    Ui::PrintChoice choice;
    choice.printerName = QStringLiteral("escritorio-pdf");
    // The dialog counts pages from 1: starting at 2 of 3 leaves two sheets, with page indexes 1
    // and 2.
    choice.fromPage = 2;
    printer.answers.push_back(choice);
    PageViewer viewer;
    auto pages = std::make_shared<TestPages>(3);
    viewer.setSource(pages);
    viewer.printOptions().documentName = jobTitle();
    viewer.clickTool(ToolPrint);
    const QString path = waitForOutput(QStringLiteral("Escritorio-PDF"), viewer.printOptions().documentName);
    ASSERT_FALSE(path.isEmpty());
    const PdfInfo info = pdfInfo(path);
    ASSERT_EQ(info.pages, 2);
    EXPECT_EQ(bandOf(path, 1, 842)->page, 1);
    EXPECT_EQ(bandOf(path, 2, 842)->page, 2);
}

// With a default printer present, a file chosen in the dialog gets the job and the printer
// gets nothing.
TEST_F(Cups, ViewerPrintsToTheFileChosenInTheDialogNotThePrinter) {
    // The default printer must be the queue examined at the end, or finding nothing there would
    // prove little.
    ASSERT_EQ(defaultPrinterName(), QStringLiteral("Veltrix_PDF"));
    auto& printer = dynamic_cast<Ui::ScriptedPrinter&>(Ui::Services::printer());
    printer.answers.clear();
    QTemporaryDir dir;
    Ui::PrintChoice choice;
    choice.outputFile = dir.filePath(QStringLiteral("escolhido.pdf"));
    choice.toPage = 2;
    printer.answers.push_back(choice);
    PageViewer viewer;
    viewer.setSource(std::make_shared<TestPages>(3));
    viewer.printOptions().documentName = jobTitle();
    viewer.clickTool(ToolPrint);
    EXPECT_EQ(pageTexts(choice.outputFile, pdfInfo(choice.outputFile).pages), (QStringList{"Página 1", "Página 2"}));
    // The marker job settles this without a fixed delay: once it is out, an earlier job on that
    // queue would be out as well.
    EXPECT_TRUE(printedNothing(QStringLiteral("Veltrix_PDF"), viewer.printOptions().documentName));
}

} // namespace
