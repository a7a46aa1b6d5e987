/*
 * Drives a real viewer widget over generated pages and checks it from outside: page numbers, tool
 * states, signals, paint counts and finished PDF files. The printer, file, input and message
 * dialogs are scripted services: a test queues an answer, clicks a tool, then reads from `asked`
 * what the viewer requested. An answer must be queued before the click that uses it. Most tests
 * share a fixture that clears those queues and holds one viewer; the last ones build their own,
 * because they decide when it dies or how its window appears.
 */
#include "PageViewer.h"
#include "PrintTestSupport.h"
#include "ScriptedServices.h"
#include "TestPages.h"
#include "TestSupport.h"
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>
#include <QAbstractScrollArea>
#include <iostream>
#include <gtest/gtest.h>

using namespace Viewer;

namespace {

// The cast is to a reference, so it throws when some other service is installed, and the test
// fails there instead of working on the wrong object.
Ui::ScriptedPrinter& printerDouble() { return dynamic_cast<Ui::ScriptedPrinter&>(Ui::Services::printer()); }
Ui::ScriptedFileDialog& fileDouble() { return dynamic_cast<Ui::ScriptedFileDialog&>(Ui::Services::fileDialog()); }
Ui::ScriptedInputBox& inputDouble() { return dynamic_cast<Ui::ScriptedInputBox&>(Ui::Services::inputBox()); }
Ui::ScriptedMessageBox& msgDouble() { return dynamic_cast<Ui::ScriptedMessageBox&>(Ui::Services::messageBox()); }

struct ViewerFixture : ::testing::Test {
    void SetUp() override {
        // The services are reached through static calls and outlive a test, so an answer left
        // unused would be taken by the next test's click.
        printerDouble().asked.clear();
        printerDouble().answers.clear();
        fileDouble().asked.clear();
        fileDouble().answers.clear();
        inputDouble().asked.clear();
        inputDouble().answers.clear();
        msgDouble().asked.clear();
        // The fitted zooms and the number of pages in sight depend on the window's size, so the
        // tests start from a known one.
        viewer.resize(800, 600);
    }
    // Gives back the source so that a test can read its paint counters. Events are processed
    // before returning, so the window has its layout when the test starts measuring.
    std::shared_ptr<TestPages> show(int pages, const QPageLayout& layout = TestPages::a4()) {
        auto src = std::make_shared<TestPages>(pages, layout);
        viewer.setSource(src);
        viewer.show();
        QApplication::processEvents();
        return src;
    }
    PageViewer viewer;
};

TEST_F(ViewerFixture, CountsAndNavigatesPages) {
    show(5);
    EXPECT_EQ(viewer.pageCount(), 5);
    EXPECT_EQ(viewer.currentPage(), 1);
    EXPECT_FALSE(viewer.toolAction(ToolPreviousPage)->isEnabled());
    EXPECT_FALSE(viewer.toolAction(ToolFirstPage)->isEnabled());
    EXPECT_TRUE(viewer.toolAction(ToolNextPage)->isEnabled());

    // The steps run on one viewer and build on each other: 1 to 2, 3, 5, 4 and back to 1. Changing
    // their order changes the expected pages.
    struct Step { int tool; int page; };
    const Step steps[] = {
        {ToolNextPage, 2}, {ToolNextPage, 3}, {ToolLastPage, 5}, {ToolPreviousPage, 4}, {ToolFirstPage, 1},
    };
    for (const Step& s : steps) {
        viewer.clickTool(s.tool);
        EXPECT_EQ(viewer.currentPage(), s.page) << "tool " << s.tool;
    }
    viewer.lastPage();
    EXPECT_FALSE(viewer.toolAction(ToolNextPage)->isEnabled());
    viewer.nextPage();   // nothing beyond the last page
    EXPECT_EQ(viewer.currentPage(), 5);
    // Pages out of range are clamped rather than refused: 99 ends on page 5 and -3 on page 1.
    viewer.goToPage(99);
    EXPECT_EQ(viewer.currentPage(), 5);
    viewer.goToPage(-3);
    EXPECT_EQ(viewer.currentPage(), 1);
}

TEST_F(ViewerFixture, BackAndForwardRetraceJumps) {
    show(9);
    // The jumps go 1, 3, 7, so back has to give 3 and then 1, and forward 3 and then 7. Each tool
    // must be disabled once nothing is left in its direction.
    viewer.goToPage(3);
    viewer.goToPage(7);
    viewer.clickTool(ToolBack);
    EXPECT_EQ(viewer.currentPage(), 3);
    viewer.clickTool(ToolBack);
    EXPECT_EQ(viewer.currentPage(), 1);
    EXPECT_FALSE(viewer.toolAction(ToolBack)->isEnabled());
    viewer.clickTool(ToolForward);
    EXPECT_EQ(viewer.currentPage(), 3);
    viewer.clickTool(ToolForward);
    EXPECT_EQ(viewer.currentPage(), 7);
    EXPECT_FALSE(viewer.toolAction(ToolForward)->isEnabled());
}

TEST_F(ViewerFixture, ZoomSettings) {
    show(2);
    QSignalSpy zoomed(&viewer, &PageViewer::zoomChanged);
    viewer.setZoom(100);
    EXPECT_EQ(viewer.zoomPercent(), 100);
    viewer.setZoom(ZoomPageWidth);
    EXPECT_EQ(viewer.zoom(), 1);
    // Kept as the yardstick for two comparisons: with the whole-page fit in the same window, and
    // with the width fit after the window has grown from 800 to 1200.
    const int width = viewer.zoomPercent();
    viewer.setZoom(ZoomWholePage);
    const int whole = viewer.zoomPercent();
    // In a wide, low window the whole page must be smaller than the page's width.
    EXPECT_LT(whole, width);
    EXPECT_GT(whole, 10);
    viewer.resize(1200, 600);
    QApplication::processEvents();
    viewer.setZoom(ZoomPageWidth);
    EXPECT_GT(viewer.zoomPercent(), width);   // follows the window's width

    viewer.setZoom(100);
    // The steps here are 100 to 125, back to 100, then 75.
    viewer.clickTool(ToolZoomIn);
    EXPECT_EQ(viewer.zoom(), 125);
    viewer.clickTool(ToolZoomOut);
    viewer.clickTool(ToolZoomOut);
    EXPECT_EQ(viewer.zoom(), 75);
    viewer.setZoom(400);
    EXPECT_FALSE(viewer.toolAction(ToolZoomIn)->isEnabled());
    // After the first call, which sets the zoom the viewer starts with, the settings go through 1,
    // 2, 1, 100, 125, 100, 75 and 400: eight changes, of which at least seven must be signalled.
    EXPECT_GE(zoomed.count(), 7);

    // These lie just outside the accepted values: 0 and -1 below the fitted settings, 3 and 9
    // between them and 10, and 401 above the top. A refused value must leave the zoom at 400.
    for (int bad : {0, 3, 9, 401, -1}) EXPECT_VB_ERROR(viewer.setZoom(bad), 5);
    EXPECT_EQ(viewer.zoom(), 400);
}

TEST_F(ViewerFixture, PrintAndExportSwitchesHideTheirTools) {
    show(2);
    EXPECT_TRUE(viewer.isToolVisible(ToolPrint));
    viewer.setPrintEnabled(false);
    EXPECT_FALSE(viewer.isToolVisible(ToolPrint));
    EXPECT_FALSE(viewer.isToolVisible(ToolPrinterSetup));
    EXPECT_TRUE(viewer.isToolVisible(ToolExport));
    // clickTool does not need a visible button, so this checks that a switched-off tool does
    // nothing even when called by number: the printer dialog is never asked for.
    viewer.clickTool(ToolPrint);
    EXPECT_TRUE(printerDouble().asked.isEmpty());
    viewer.setExportEnabled(false);
    EXPECT_FALSE(viewer.isToolVisible(ToolExport));

    // A tool the host hid stays hidden when its switch comes back on.
    viewer.setToolVisible(ToolExport, false);
    // A tool shows only when both its switch and the host allow it. Export stays hidden because of
    // the host, while print, which the host never hid, comes back.
    viewer.setExportEnabled(true);
    viewer.setPrintEnabled(true);
    EXPECT_FALSE(viewer.isToolVisible(ToolExport));
    EXPECT_TRUE(viewer.isToolVisible(ToolPrint));
    viewer.setToolVisible(ToolExport, true);
    EXPECT_TRUE(viewer.isToolVisible(ToolExport));
}

TEST_F(ViewerFixture, HostAddsAndRelabelsTools) {
    show(2);
    EXPECT_EQ(viewer.toolCount(), BuiltInToolCount);
    // Added tools continue after the built-in ones, so the first gets 21 and the second 22. Hosts
    // tell their tools apart by these numbers in toolClicked.
    const int back = viewer.addTool(QStringLiteral("&Voltar a Lista"));
    EXPECT_EQ(back, 21);
    const int excel = viewer.addTool(QStringLiteral("Exportar &Excel"), QStringLiteral("Exportar para ficheiro excel"));
    EXPECT_EQ(excel, 22);
    viewer.setToolCaption(ToolPrint, QStringLiteral("&Imprimir..."));
    viewer.setToolTip(ToolPrint, QStringLiteral("Imprimir"));
    EXPECT_EQ(viewer.toolAction(ToolPrint)->text(), QStringLiteral("&Imprimir..."));
    EXPECT_EQ(viewer.toolAction(excel)->toolTip(), QStringLiteral("Exportar para ficheiro excel"));

    QSignalSpy clicked(&viewer, &PageViewer::toolClicked);
    viewer.clickTool(back);
    viewer.clickTool(ToolNextPage);
    ASSERT_EQ(clicked.count(), 2);
    EXPECT_EQ(clicked[0][0].toInt(), 21);
    EXPECT_EQ(clicked[1][0].toInt(), int(ToolNextPage));
    EXPECT_EQ(viewer.currentPage(), 2);   // the viewer's own tools keep doing their work

    // A disabled tool reports nothing: the count stays at the two earlier clicks. An unknown
    // number, by contrast, raises error 9.
    viewer.setToolEnabled(back, false);
    viewer.clickTool(back);
    EXPECT_EQ(clicked.count(), 2);
    EXPECT_VB_ERROR(viewer.setToolVisible(99, false), 9);
}

TEST_F(ViewerFixture, PrintButtonCanBeTakenOver) {
    show(2);
    int asked = 0;
    bool takeOver = true;
    // The flag arrives by reference and the handler runs inside the emit, so the viewer sees what
    // it wrote as soon as the signal returns. `takeOver` is captured by reference too, which lets
    // one handler serve both halves of the test.
    QObject::connect(&viewer, &PageViewer::printButtonClicked, [&](bool& useDefault) {
        ++asked;
        if (takeOver) useDefault = false;
    });
    viewer.clickTool(ToolPrint);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(printerDouble().asked.isEmpty());   // the host printed, not the viewer

    takeOver = false;
    // Cancelling keeps the test from printing; that the dialog was asked once shows that the
    // viewer went on by itself.
    printerDouble().answers.push_back(std::nullopt);   // the printer dialog is cancelled
    viewer.clickTool(ToolPrint);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(printerDouble().asked.size(), 1);
}

TEST_F(ViewerFixture, ExportButtonWritesPdfUnlessTakenOver) {
    show(3);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("saida.pdf"));
    bool takeOver = true;
    QObject::connect(&viewer, &PageViewer::exportButtonClicked, [&](bool& useDefault) {
        if (takeOver) useDefault = false;
    });
    // With the export taken over, not even the file dialog may appear.
    viewer.clickTool(ToolExport);
    EXPECT_TRUE(fileDouble().asked.isEmpty());

    takeOver = false;
    fileDouble().answers.push_back(path);
    viewer.clickTool(ToolExport);
    ASSERT_EQ(fileDouble().asked.size(), 1);
    EXPECT_EQ(fileDouble().asked[0].filter, QStringLiteral("Ficheiro PDF (*.pdf)|*.pdf"));
    // The file is read back with the pdfinfo program, which must be installed. The line end in the
    // pattern keeps 30 pages from passing for 3.
    const QString info = TestSupport::runProgram(QStringLiteral("pdfinfo"), {path});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\n")))) << info.toStdString();

    fileDouble().answers.push_back(std::nullopt);   // cancelled: nothing happens
    viewer.clickTool(ToolExport);
    EXPECT_EQ(fileDouble().asked.size(), 2);
}

TEST_F(ViewerFixture, PrinterSetupAsksThePrinterService) {
    show(1);
    printerDouble().answerPrinter(QStringLiteral("Escritorio-PDF"));
    viewer.clickTool(ToolPrinterSetup);
    EXPECT_EQ(viewer.printOptions().printerName, QStringLiteral("Escritorio-PDF"));
    // The second dialog is cancelled: the printer chosen before must survive, and the dialog must
    // have started from it.
    printerDouble().answers.push_back(std::nullopt);
    viewer.clickTool(ToolPrinterSetup);
    EXPECT_EQ(viewer.printOptions().printerName, QStringLiteral("Escritorio-PDF"));
    ASSERT_EQ(printerDouble().asked.size(), 2);
    EXPECT_EQ(printerDouble().asked[1].printerName, QStringLiteral("Escritorio-PDF"));
}

struct FileChoiceCase {
    int copies;
    bool collate;
    int fromPage, toPage;
    QStringList texts;   // of the file's pages, in order
};

// Joins the fixture's viewer and cleared services with the table of cases below; each case gets a
// fresh viewer.
class PrintToFile : public ViewerFixture, public ::testing::WithParamInterface<FileChoiceCase> {};

// "Print to File" in the printer dialog: the file gets the pages chosen there, and the
// dialog starts from the viewer's options.
TEST_P(PrintToFile, WritesTheChosenPagesToTheChosenFile) {
    const FileChoiceCase& c = GetParam();
    show(4);
    // This name only shows what the dialog starts from. The choice that comes back names a file,
    // so no such printer has to exist.
    viewer.printOptions().printerName = QStringLiteral("Nenhuma");
    QTemporaryDir dir;
    Ui::PrintChoice choice;
    choice.outputFile = dir.filePath(QStringLiteral("impresso.pdf"));
    choice.copies = c.copies;
    choice.collate = c.collate;
    choice.fromPage = c.fromPage;
    choice.toPage = c.toPage;
    printerDouble().answers.push_back(choice);
    viewer.clickTool(ToolPrint);
    ASSERT_EQ(printerDouble().asked.size(), 1);
    EXPECT_EQ(printerDouble().asked[0].printerName, QStringLiteral("Nenhuma"));
    ASSERT_TRUE(QFile::exists(choice.outputFile));
    const PrintTest::PdfInfo info = PrintTest::pdfInfo(choice.outputFile);
    // Stops the test on a wrong page count, before the texts are read using that count.
    ASSERT_EQ(info.pages, c.texts.size());
    EXPECT_EQ(PrintTest::pageTexts(choice.outputFile, info.pages), c.texts);
    // Hidden files are listed as well, so a temporary file left beside the finished one would fail
    // the test.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("impresso.pdf")});
}

// The cases are the whole source, a closed range, an open end in two sets (from 3 with 0 as the
// last page gives 3 4 3 4), and copies page by page (1 1 2 2).
INSTANTIATE_TEST_SUITE_P(Choices, PrintToFile, ::testing::Values(
    FileChoiceCase{1, true, 0, 0, {"Página 1", "Página 2", "Página 3", "Página 4"}},
    FileChoiceCase{1, true, 2, 3, {"Página 2", "Página 3"}},
    FileChoiceCase{2, true, 3, 0, {"Página 3", "Página 4", "Página 3", "Página 4"}},
    FileChoiceCase{2, false, 1, 2, {"Página 1", "Página 1", "Página 2", "Página 2"}}));

TEST_F(ViewerFixture, FindsTextOnLaterPages) {
    show(6);
    // Typed in lower case while the page says "Página 4", so the search must ignore case. The
    // later text is on none of the six pages: the viewer stays on page 4 and shows one message.
    inputDouble().answers.push_back(QStringLiteral("página 4"));
    viewer.clickTool(ToolFind);
    EXPECT_EQ(viewer.currentPage(), 4);
    inputDouble().answers.push_back(QStringLiteral("Página 77"));
    viewer.clickTool(ToolFind);
    EXPECT_EQ(viewer.currentPage(), 4);
    ASSERT_EQ(msgDouble().asked.size(), 1);
    EXPECT_EQ(msgDouble().asked[0].prompt, QStringLiteral("Texto não encontrado."));
}

TEST_F(ViewerFixture, PaintsOnlyThePagesInSight) {
    // With 2000 pages, a viewer that painted more than it shows would overshoot the small limits
    // below at once.
    auto src = show(2000);
    // Both modes run on the same viewer, so every pass begins by returning to the first page and
    // dropping what the pass before had painted.
    for (bool multiple : {false, true}) {
        viewer.setMultiplePages(multiple);
        viewer.setZoom(100);
        viewer.firstPage();
        viewer.refresh();   // nothing painted from before
        src->paintCalls = 0;
        // grab paints the widget before it returns, so the counters can be read straight away.
        viewer.grab();
        EXPECT_LE(src->paintCalls, 2) << "multiple " << multiple;
        auto paintedNow = [&] { return std::vector<int>(src->painted); };
        // Only the list is emptied; `paintCalls` runs on. At most 2 for the first view plus one
        // for each of the two jumps gives the limit of 4 below. The list holds zero-based indexes,
        // so page 2000 appears as 1999.
        src->painted.clear();
        viewer.lastPage();
        viewer.grab();
        EXPECT_EQ(paintedNow(), (std::vector<int>{1999})) << "multiple " << multiple;
        src->painted.clear();
        viewer.goToPage(1000);
        viewer.grab();
        EXPECT_EQ(paintedNow(), (std::vector<int>{999})) << "multiple " << multiple;
        EXPECT_LE(src->paintCalls, 4);
        // Going back to a page just seen paints nothing again.
        const int before = src->paintCalls;
        viewer.lastPage();
        viewer.grab();
        EXPECT_EQ(src->paintCalls, before);
    }
    // The viewer is still in multiple-page mode after the loop. Fitted whole, the pages are
    // smaller and more of them can be in sight, hence the limit of 3.
    viewer.setZoom(ZoomWholePage);
    src->paintCalls = 0;
    viewer.grab();
    EXPECT_LE(src->paintCalls, 3);
}

TEST_F(ViewerFixture, ScrollingMovesTheCurrentPage) {
    show(50);
    viewer.setMultiplePages(true);
    viewer.setZoom(50);
    QSignalSpy changed(&viewer, &PageViewer::currentPageChanged);
    viewer.goToPage(20);
    EXPECT_EQ(viewer.currentPage(), 20);
    // The key goes to the scroll area itself, so the page number has to follow from the scrolling
    // and not from a navigation call. The two signals expected are one for goToPage and one for
    // the scroll.
    QTest::keyClick(viewer.findChild<QAbstractScrollArea*>(), Qt::Key_PageDown);
    EXPECT_GT(viewer.currentPage(), 20);
    EXPECT_GE(changed.count(), 2);
}

TEST_F(ViewerFixture, FollowsAGrowingSource) {
    // Starts with no pages and not finished, so the viewer is busy and has no current page, and
    // there is nothing to print yet.
    auto src = std::make_shared<TestPages>(0, TestPages::a4(), false);
    viewer.setSource(src);
    EXPECT_TRUE(viewer.isBusy());
    EXPECT_EQ(viewer.pageCount(), 0);
    EXPECT_EQ(viewer.currentPage(), 0);
    EXPECT_FALSE(viewer.toolAction(ToolPrint)->isEnabled());
    // Both spies are attached after setSource, so they record only what the growing source causes.
    QSignalSpy counted(&viewer, &PageViewer::pageCountChanged);
    QSignalSpy busy(&viewer, &PageViewer::busyChanged);
    src->addPages(3);
    EXPECT_EQ(viewer.pageCount(), 3);
    EXPECT_EQ(viewer.currentPage(), 1);
    // The viewer now stands on page 3 of 3. Two more pages must leave it there and only enable the
    // way forward.
    viewer.lastPage();
    src->addPages(2, TestPages::a4(QPageLayout::Landscape));
    EXPECT_EQ(viewer.pageCount(), 5);
    EXPECT_EQ(viewer.currentPage(), 3);
    EXPECT_TRUE(viewer.toolAction(ToolNextPage)->isEnabled());
    src->finish();
    EXPECT_FALSE(viewer.isBusy());
    EXPECT_GE(counted.count(), 2);
    // Adding pages must not signal a change of busy; only finishing does, once, with false.
    ASSERT_EQ(busy.count(), 1);
    EXPECT_FALSE(busy[0][0].toBool());
}

TEST_F(ViewerFixture, NoSourceIsAnEmptyViewer) {
    viewer.setSource(nullptr);
    EXPECT_EQ(viewer.pageCount(), 0);
    EXPECT_FALSE(viewer.isBusy());
    // Navigation, printing and painting all have to cope without a source. With no pages, printOut
    // does not even open the dialog it was told to show.
    viewer.nextPage();
    viewer.printOut(true);
    EXPECT_TRUE(printerDouble().asked.isEmpty());
    viewer.grab();
}

// A zoom typed into the box and not yet confirmed when the viewer ends: the box loses its focus
// while Qt deletes it, and what it sends then must not reach the viewer, which is gone by then.
TEST(ViewerEnd, AZoomLeftTypedInTheBoxIsDroppedWithTheViewer) {
    // One text is a valid zoom and the other no number at all; neither may lead to a zoom change.
    for (const char* typed : {"150", "abc"}) {
        // Created with new because the test itself has to choose the moment of deletion, with the
        // typed text still pending.
        auto* viewer = new PageViewer;
        viewer->setSource(std::make_shared<TestPages>(2));
        viewer->resize(800, 600);
        viewer->show();
        QApplication::setActiveWindow(viewer);
        // A line edit gets the focus only in an active window. Without it the deletion would cause
        // no loss of focus, and the test would pass without testing anything.
        ASSERT_TRUE(QTest::qWaitForWindowActive(viewer));
        auto* box = qobject_cast<QComboBox*>(viewer->toolWidget(ToolZoomBox));
        ASSERT_TRUE(box && box->lineEdit());
        box->lineEdit()->setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(box->lineEdit()->hasFocus());
        // The typed text replaces what the box shows instead of being added to it.
        box->lineEdit()->selectAll();
        QTest::keyClicks(box->lineEdit(), QString::fromLatin1(typed));
        // Connected only after the typing, so just the signals sent during deletion are counted.
        // The counter is declared outside the viewer's lifetime and can still be read afterwards.
        int zoomed = 0;
        QObject::connect(viewer, &PageViewer::zoomChanged, [&zoomed] { ++zoomed; });
        delete viewer;
        EXPECT_EQ(zoomed, 0) << typed;
    }
}

// Under Xvfb (the screenshot test): the window as the X server shows it.
TEST(ViewerScreenshot, TwoPages) {
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) GTEST_SKIP() << "needs an X server (Xvfb)";
    PageViewer viewer;
    viewer.setWindowTitle(QStringLiteral("Visualizador"));
    auto src = std::make_shared<TestPages>(1);
    src->addPages(1, TestPages::a4(QPageLayout::Landscape));
    viewer.setSource(src);
    viewer.setMultiplePages(true);
    viewer.resize(900, 1000);
    viewer.show();
    viewer.setZoom(40);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    // An exposed window need not have finished drawing; the pause gives its contents time to reach
    // the screen.
    QTest::qWait(300);
    // Reads the window from the screen, unlike grab, which has the widget paint itself into an
    // image.
    const QImage shot = viewer.screen()->grabWindow(viewer.winId()).toImage();
    const QString dir = qEnvironmentVariable("VELTRIX_SCREENSHOT_DIR", QDir::tempPath());
    const QString file = dir + QStringLiteral("/veltrix-viewer-two-pages.png");
    ASSERT_TRUE(shot.save(file)) << file.toStdString();
    ASSERT_GE(shot.height(), 900);
    // Grey around the pages, white paper, the dark blue band painted on each page.
    auto count = [&](QRgb rgb) {
        // Looks at every second pixel in both directions, a quarter of them all: a window of 900 x
        // 1000 gives 225000 samples, and the minimums below refer to those. The mask leaves the
        // alpha bits out of the comparison.
        int n = 0;
        for (int y = 0; y < shot.height(); y += 2)
            for (int x = 0; x < shot.width(); x += 2)
                if ((shot.pixel(x, y) & 0xffffff) == (rgb & 0xffffff)) ++n;
        return n;
    };
    EXPECT_GT(count(qRgb(128, 128, 128)), 1000);
    EXPECT_GT(count(qRgb(255, 255, 255)), 20000);
    EXPECT_GT(count(qRgb(30, 60, 160)), 200);
    std::cout << "screenshot: " << file.toStdString() << "\n";
}

} // namespace
