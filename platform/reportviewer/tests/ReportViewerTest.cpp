/*
 * Exercises the viewer control against a real database of articles, with scripted printer, file
 * dialog and message box in place of the interactive ones. The fixture builds the database once
 * for the suite, then opens a fresh report and viewer for each test. Tests queue answers in the
 * doubles, click the page viewer's tools and read back what was asked. The last test stands
 * outside the fixture and checks the pixels of a window on an X server.
 */
#include "CrystalActiveXReportViewer.h"
#include "ReportTestData.h"
#include "ScriptedServices.h"
#include "TestSupport.h"
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <iostream>

using CrystalActiveXReportViewerLib10Ctl::CrystalActiveXReportViewer;

namespace {

// The cast is to a reference, so a run without the scripted services installed fails with
// std::bad_cast instead of opening a real dialog.
Ui::ScriptedPrinter& printerDouble() { return dynamic_cast<Ui::ScriptedPrinter&>(Ui::Services::printer()); }
Ui::ScriptedFileDialog& fileDouble() { return dynamic_cast<Ui::ScriptedFileDialog&>(Ui::Services::fileDialog()); }
Ui::ScriptedMessageBox& msgDouble() { return dynamic_cast<Ui::ScriptedMessageBox&>(Ui::Services::messageBox()); }

class ReportViewerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new QTemporaryDir;
        ReportTestData::createDatabase(database(), 80);   // two pages
    }
    // Deleting the QTemporaryDir also removes the directory with the database in it.
    static void TearDownTestSuite() { delete dir; }
    static QString database() { return dir->filePath(QStringLiteral("artigos.mdb")); }
    void SetUp() override {
        // The doubles are reached through the global services and outlive a test, so leftover
        // questions or answers would upset the counts of the next one.
        printerDouble().asked.clear();
        printerDouble().answers.clear();
        fileDouble().asked.clear();
        fileDouble().answers.clear();
        msgDouble().asked.clear();
        report = ReportTestData::openReport(database());
        viewer.resize(900, 700);
    }
    // Processing events is what lets the zero timer queued by Refresh fire; a loop that only read
    // IsBusy would never end.
    static void waitWhileBusy(CrystalActiveXReportViewer& v) {
        // As the report runners wait: let the interface process its messages and ask again.
        while (v.IsBusy()) QCoreApplication::processEvents();
    }
    // Static because the suite's set-up and tear-down are static and the tests share one database.
    static inline QTemporaryDir* dir = nullptr;
    // Declared before the viewer, so the viewer is destroyed first.
    CRAXDRT::ReportPtr report;
    CrystalActiveXReportViewer viewer;
};

TEST_F(ReportViewerTest, ViewReportShowsTheReportsPages) {
    viewer.setReportSource(report);
    viewer.ViewReport();
    EXPECT_FALSE(viewer.IsBusy());
    EXPECT_EQ(viewer.PageCount(), 2);
    EXPECT_EQ(viewer.CurrentPageNumber(), 1);
    // The page source counts from 0 while CurrentPageNumber counts from 1: pageText(1) is the page
    // that says "Página 2 de 2".
    const auto* source = viewer.pageViewer()->source().get();
    EXPECT_TRUE(source->pageText(0).contains(QStringLiteral("Artigos em armazém")));
    EXPECT_TRUE(source->pageText(1).contains(QStringLiteral("Página 2 de 2")));
    EXPECT_TRUE(source->pageLayout(0).pageSize().isEquivalentTo(QPageSize(QPageSize::A4)));
    viewer.show();
    // Grabbing forces the widget to paint, so the drawing code runs even where no screen shows it.
    viewer.grab();
}

TEST_F(ReportViewerTest, RefreshIsBusyUntilThePagesAreReady) {
    viewer.setReportSource(report);
    viewer.ViewReport();
    viewer.Refresh();
    // The timer cannot fire before events are processed, so this does not depend on how fast the
    // pages are made.
    EXPECT_TRUE(viewer.IsBusy());
    EXPECT_TRUE(viewer.property("IsBusy").toBool());
    waitWhileBusy(viewer);
    EXPECT_EQ(viewer.PageCount(), 2);

    // Refresh reads the data again.
    QTemporaryDir more;
    ReportTestData::createDatabase(more.filePath(QStringLiteral("mais.mdb")), 200);
    // The viewer holds this same report object, so the new location reaches it without another
    // setReportSource.
    report->Database()->Tables()->Item(1)->setLocation(more.filePath(QStringLiteral("mais.mdb")));
    viewer.Refresh();
    waitWhileBusy(viewer);
    EXPECT_GT(viewer.PageCount(), 3);
    // A failed recomputation would show in the message box and not as an exception, so the empty
    // list is the proof that none occurred.
    EXPECT_TRUE(msgDouble().asked.isEmpty());
}

TEST_F(ReportViewerTest, LateBoundAsTheRunnersUseIt) {
    // Called by name through the meta-object. The argument must be typed QObject*, since only that
    // overload is invokable; the one taking a ReportPtr is not.
    ASSERT_TRUE(QMetaObject::invokeMethod(&viewer, "setReportSource", Q_ARG(QObject*, report.get())));
    ASSERT_TRUE(QMetaObject::invokeMethod(&viewer, "ViewReport"));
    ASSERT_TRUE(QMetaObject::invokeMethod(&viewer, "Refresh"));
    while (viewer.property("IsBusy").toBool()) QCoreApplication::processEvents();
    ASSERT_TRUE(QMetaObject::invokeMethod(&viewer, "Zoom", Q_ARG(int, 1)));
    EXPECT_EQ(viewer.pageViewer()->zoom(), 1);
    // setProperty returns true only for a property declared with Q_PROPERTY. A misspelt name would
    // create a dynamic property and return false.
    EXPECT_TRUE(viewer.setProperty("EnablePrintButton", false));
    EXPECT_TRUE(viewer.setProperty("EnableExportButton", false));
    EXPECT_FALSE(viewer.pageViewer()->isToolVisible(Viewer::ToolPrint));
    EXPECT_FALSE(viewer.pageViewer()->isToolVisible(Viewer::ToolExport));
    EXPECT_EQ(viewer.property("PageCount").toInt(), 2);
}

TEST_F(ReportViewerTest, ZoomAndErrors) {
    viewer.setReportSource(report);
    viewer.ViewReport();
    viewer.Zoom(2);
    EXPECT_EQ(viewer.pageViewer()->zoom(), 2);
    viewer.Zoom(75);
    EXPECT_EQ(viewer.pageViewer()->zoomPercent(), 75);
    // 0 is neither of the two fit modes nor a percentage from 10 to 400, so it raises error 5.
    EXPECT_VB_ERROR(viewer.Zoom(0), 5);

    CrystalActiveXReportViewer empty;
    EXPECT_VB_ERROR(empty.ViewReport(), 91);
    EXPECT_VB_ERROR(empty.Refresh(), 91);
    // A plain QObject fails the cast to a report, which gives error 13, type mismatch.
    QObject notAReport;
    EXPECT_VB_ERROR(empty.setReportSource(&notAReport), 13);
}

TEST_F(ReportViewerTest, ReportErrorsReachTheCallerOfViewReportAndTheBoxAfterRefresh) {
    // Pointing the table at a missing file raises nothing here; the error comes when the pages are
    // rendered.
    report->Database()->Tables()->Item(1)->setLocation(dir->filePath(QStringLiteral("nao-existe.mdb")));
    viewer.setReportSource(report);
    EXPECT_THROW(viewer.ViewReport(), VBA::Error);
    // Checks that the flag is lowered on the error path too.
    EXPECT_FALSE(viewer.IsBusy());
    viewer.Refresh();
    waitWhileBusy(viewer);
    // The same error after Refresh has no caller to reach, so it must appear in exactly one box
    // and still let the wait end.
    ASSERT_EQ(msgDouble().asked.size(), 1);
    EXPECT_TRUE(msgDouble().asked[0].prompt.startsWith(QStringLiteral("Erro ")));
}

TEST_F(ReportViewerTest, PrintButtonEventWithUseDefault) {
    viewer.setReportSource(report);
    viewer.ViewReport();
    int clicks = 0;
    bool takeOver = true;
    // takeOver is captured by reference, so this one handler plays both hosts: first one that
    // prints itself, then one that leaves the work to the viewer.
    QObject::connect(&viewer, &CrystalActiveXReportViewer::PrintButtonClicked, [&](bool& useDefault) {
        ++clicks;
        if (takeOver) useDefault = false;
    });
    viewer.pageViewer()->clickTool(Viewer::ToolPrint);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(printerDouble().asked.isEmpty());   // the host printed

    takeOver = false;
    // One answer is queued for the one dialog expected; the empty optional stands for Cancel.
    printerDouble().answers.push_back(std::nullopt);   // the viewer asks; the user cancels
    viewer.pageViewer()->clickTool(Viewer::ToolPrint);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(printerDouble().asked.size(), 1);

    // A disabled button emits no event at all, so the count stays at 2.
    viewer.setEnablePrintButton(false);
    viewer.pageViewer()->clickTool(Viewer::ToolPrint);
    EXPECT_EQ(clicks, 2);
}

TEST_F(ReportViewerTest, ExportButtonWritesTheChosenKindOfFile) {
    viewer.setReportSource(report);
    viewer.ViewReport();
    QTemporaryDir out;
    // The upper-case ending checks that the format is chosen without regard to case.
    for (const QString& name : {QStringLiteral("artigos.pdf"), QStringLiteral("artigos.XLS")}) {
        fileDouble().answers.push_back(out.filePath(name));
        viewer.pageViewer()->clickTool(Viewer::ToolExport);
        QFile f(out.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        // The content must match the ending: a PDF starts with "%PDF", the Excel file is compared
        // on its first eight bytes.
        const QByteArray head = f.read(8);
        if (name.endsWith(QStringLiteral("pdf"))) EXPECT_TRUE(head.startsWith("%PDF"));
        else EXPECT_EQ(head, QByteArray::fromHex("D0CF11E0A1B11AE1"));
    }
    bool takeOver = true;
    QObject::connect(&viewer, &CrystalActiveXReportViewer::ExportButtonClicked, [&](bool& useDefault) { useDefault = !takeOver; });
    viewer.pageViewer()->clickTool(Viewer::ToolExport);
    // Still the two questions from the loop: the handler took over the third click, so no dialog
    // was opened.
    EXPECT_EQ(fileDouble().asked.size(), 2);
    EXPECT_TRUE(msgDouble().asked.isEmpty());
}

// Under Xvfb (the screenshot test): a two-page report in the viewer, as the X server shows it.
TEST(ReportViewerScreenshot, TwoPages) {
    // Reading the window back from the screen needs a real window system, which the offscreen
    // platform does not give.
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) GTEST_SKIP() << "needs an X server (Xvfb)";
    QTemporaryDir dir;
    ReportTestData::createDatabase(dir.filePath(QStringLiteral("artigos.mdb")), 80);
    CRAXDRT::ReportPtr report = ReportTestData::openReport(dir.filePath(QStringLiteral("artigos.mdb")));
    CrystalActiveXReportViewer viewer;
    viewer.setWindowTitle(report->ReportTitle());
    viewer.resize(1000, 1000);
    viewer.setReportSource(report);
    viewer.ViewReport();
    viewer.pageViewer()->setMultiplePages(true);
    viewer.Zoom(50);
    viewer.show();
    // Before the window is exposed there may be nothing painted to grab.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    viewer.pageViewer()->goToPage(2);   // the foot of page 1 and the top of page 2
    // Leaves time for the scrolled view to be painted before the grab.
    QTest::qWait(300);
    const QImage shot = viewer.screen()->grabWindow(viewer.winId()).toImage();
    const QString file = qEnvironmentVariable("VELTRIX_SCREENSHOT_DIR", QDir::tempPath()) + QStringLiteral("/veltrix-report-viewer-two-pages.png");
    ASSERT_TRUE(shot.save(file));
    int white = 0, grey = 0, ink = 0;
    // Samples every second pixel both ways, a quarter of the image: 1000 by 1000 gives 250,000
    // samples, of which 20,000 white is 8 percent.
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2) {
            // Drops the alpha byte so that the comparisons see the colour alone.
            const QRgb p = shot.pixel(x, y) & 0xffffff;
            if (p == 0xffffff) ++white;
            else if (p == 0x808080) ++grey;
            else if (qGray(p) < 100) ++ink;
        }
    EXPECT_GT(white, 20000);
    EXPECT_GT(grey, 1000);
    EXPECT_GT(ink, 300);
    EXPECT_EQ(viewer.PageCount(), 2);
    std::cout << "screenshot: " << file.toStdString() << "\n";
}

} // namespace
