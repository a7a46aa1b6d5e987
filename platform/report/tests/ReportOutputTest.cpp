/*
 * Runs whole reports through export, mail and printing, and checks the files that come out rather
 * than the calls made. Workbooks are read back by a Python script using xlrd, and PDFs by helpers
 * that count pages and extract text. Dialogs and mail go to scripted doubles: a test queues the
 * answers first, runs the report, then looks at what was asked or sent. The doubles are shared by
 * the whole process, so what one test leaves in them has to be cleared before the next. The tests
 * built on Cups print to named queues and find their job by its title.
 */
#include "FullDisk.h"
#include "PdfAllocator.h"
#include "PrintTestSupport.h"
#include "ReportErrors.h"
#include "ReportOutput.h"
#include "ReportTestData.h"
#include "ScriptedServices.h"
#include "TestSupport.h"
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <atomic>
#include <dlfcn.h>

using namespace PrintTest;

// mallopt as every call in this program reaches it (the program exports its symbols, so the
// libraries' calls come here too): counted, then passed on to the C library's.
static std::atomic<int> g_mallopts{0};
extern "C" int mallopt(int param, int value) {
    g_mallopts.fetch_add(1);
    // RTLD_NEXT asks for the definition after this one in search order, the C library's. An
    // ordinary lookup could find this function again and call itself without end. Being static,
    // the lookup is done once.
    static const auto real = reinterpret_cast<int (*)(int, int)>(dlsym(RTLD_NEXT, "mallopt"));
    return real(param, value);
}

namespace {

// The cast to a reference throws std::bad_cast if another service is installed, so a test stops
// there instead of opening a dialog or sending mail.
Ui::ScriptedPrinter& printerDouble() { return dynamic_cast<Ui::ScriptedPrinter&>(Ui::Services::printer()); }
Ui::ScriptedMail& mailDouble() { return dynamic_cast<Ui::ScriptedMail&>(Ui::Services::mail()); }

// The first sheet of a workbook as xlrd reads it: [type, value] per cell (dates as
// [y, m, d]), the bold flags of the first row and the texts of the formulas by "row:col".
const char* kReader = R"PY(
import json, struct, sys, xlrd
from xlrd.compdoc import CompDoc
from xlrd.formula import decompile_formula, FMLA_TYPE_CELL
book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
sh = book.sheet_by_index(0)
def value(c):
    return list(xlrd.xldate_as_tuple(c.value, 0)[:3]) if c.ctype == xlrd.XL_CELL_DATE else c.value
cells = [[[sh.cell(r, c).ctype, value(sh.cell(r, c))] for c in range(sh.ncols)] for r in range(sh.nrows)]
bold = [bool(book.font_list[book.xf_list[sh.cell_xf_index(0, c)].font_index].weight == 700) for c in range(sh.ncols)]
stream = CompDoc(open(sys.argv[1], "rb").read()).get_named_stream("Workbook")
formulas, pos = {}, 0
while pos + 4 <= len(stream):
    rtype, size = struct.unpack("<HH", stream[pos:pos + 4])
    body = stream[pos + 4:pos + 4 + size]
    if rtype == 0x0006:
        r, c = struct.unpack("<HH", body[:4])
        cce = struct.unpack("<H", body[20:22])[0]
        formulas["%d:%d" % (r, c)] = decompile_formula(book, body[22:22 + cce], cce, FMLA_TYPE_CELL, r, c)
    pos += 4 + size
print(json.dumps({"name": sh.name, "cells": cells, "bold": bold, "formulas": formulas,
                  "widths": {str(c): i.width for c, i in sh.colinfo_map.items()}, "grid": bool(sh.show_grid_lines)}))
)PY";

// Writes the script to a temporary directory, runs it on the workbook and parses the JSON it
// prints. The checks are EXPECT because ASSERT can't be used in a function that returns a value;
// after a failure the object may be empty, and the caller's own checks then fail as well.
QJsonObject readSheet(const QString& path) {
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("read.py")));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kReader);
    // Closed before Python starts, so that the buffered script is on disk in full.
    f.close();
    int code = -1;
    const QString out = TestSupport::runProgram(TestSupport::python(), {f.fileName(), path}, &code);
    EXPECT_EQ(code, 0) << "xlrd could not read " << path.toStdString();
    return QJsonDocument::fromJson(out.toUtf8()).object();
}

// Rows and columns count from 0, with the headings in row 0. The result is the pair [type, value]
// the script wrote.
QJsonArray cell(const QJsonObject& s, int r, int c) { return s["cells"].toArray()[r].toArray()[c].toArray(); }

class ReportOutputTest : public ::testing::Test {
protected:
    static constexpr int kArticles = 80;
    // Googletest calls this once for each suite built on the class, so ExcelFormats gets a
    // directory and database of its own. The tests in a suite share that database; the one that
    // needs other data makes another file.
    static void SetUpTestSuite() {
        dir = new QTemporaryDir;
        ReportTestData::createDatabase(dir->filePath(QStringLiteral("artigos.mdb")), kArticles);
    }
    static void TearDownTestSuite() { delete dir; }
    // Each test gets a fresh report, as options, printer and paper stay set on it. The doubles
    // outlive the test, so their logs and queued answers are emptied and mail is set to succeed
    // again after a test that made it fail.
    void SetUp() override {
        report = ReportTestData::openReport(dir->filePath(QStringLiteral("artigos.mdb")));
        mailDouble().sent.clear();
        mailDouble().result = true;
        printerDouble().answers.clear();
        printerDouble().asked.clear();
    }
    // The Excel options the report runners set.
    void excelOptions(int format, const QString& file, bool worksheetFunctions = true) {
        // A reference to the report's own options, so what is set here holds for the Export() that
        // follows and stays until changed.
        CRAXDRT::ExportOptions& o = *report->ExportOptions();
        o.DestinationType = CRAXDRT::crEDTDiskFile;
        o.DiskFileName = file;
        o.FormatType = format;
        o.ExcelAreaType = 4;
        o.ExcelUseTabularFormat = true;
        // Decides how the totals are written: as SUM formulas when true, as plain values when
        // false.
        o.ExcelUseWorksheetFunctions = worksheetFunctions;
        o.ExcelUseConstantColumnWidth = false;
        o.ExcelMaintainColumnAlignment = true;
        o.ExcelShowGridlines = false;
        o.ExcelMaintainRelativeObjectPosition = true;
    }
    static inline QTemporaryDir* dir = nullptr;
    CRAXDRT::ReportPtr report;
};

// The cell type numbers xlrd uses, which the script passes on unchanged.
enum { XlEmpty = 0, XlText = 1, XlNumber = 2, XlDate = 3, XlBoolean = 4 };

// The parameter is the export's FormatType; both Excel formats must give the same sheet.
class ExcelFormats : public ReportOutputTest, public ::testing::WithParamInterface<int> {};

TEST_P(ExcelFormats, OneRowPerDetailRecordWithTotals) {
    // The format is part of the name so that the two runs don't read each other's workbook.
    const QString path = dir->filePath(QStringLiteral("artigos-%1.xls").arg(GetParam()));
    excelOptions(GetParam(), path);
    report->Export(false);
    const QJsonObject s = readSheet(path);
    EXPECT_EQ(s["name"].toString(), QStringLiteral("Artigos em armazém"));
    // The headings, 80 articles and the totals make 82 rows. An ASSERT, because the checks below
    // index into these rows.
    ASSERT_EQ(s["cells"].toArray().size(), 1 + kArticles + 1);
    const QStringList headings{"Código", "Nome", "Data", "Qtd", "Preço", "Activo"};
    for (int c = 0; c < headings.size(); ++c) {
        EXPECT_EQ(cell(s, 0, c)[1].toString(), headings[c]);
        EXPECT_TRUE(s["bold"].toArray()[c].toBool());
    }
    double qtd = 0, preco = 0;
    for (int i = 0; i < kArticles; ++i) {
        const ReportTestData::Article a = ReportTestData::article(i);
        qtd += a.qtd;
        preco += a.preco.toDouble();
        const int r = i + 1;   // sorted by code, which follows i
        EXPECT_EQ(cell(s, r, 0), (QJsonArray{XlText, a.codigo}));
        EXPECT_EQ(cell(s, r, 1), (QJsonArray{XlText, a.nome}));
        // The script turns a date cell into [year, month, day], so the cell must have a date
        // format and not be a bare serial number.
        EXPECT_EQ(cell(s, r, 2), (QJsonArray{XlDate, QJsonArray{a.data.year(), a.data.month(), a.data.day()}}));
        EXPECT_EQ(cell(s, r, 3), (QJsonArray{XlNumber, a.qtd}));
        EXPECT_EQ(cell(s, r, 4)[0].toInt(), XlNumber);
        EXPECT_DOUBLE_EQ(cell(s, r, 4)[1].toDouble(), a.preco.toDouble());
        EXPECT_EQ(cell(s, r, 5), (QJsonArray{XlBoolean, a.activo ? 1 : 0}));
    }
    // Counted from 0, the totals are in row 81, which Excel shows as row 82. The articles fill
    // Excel's rows 2 to 81, hence SUM(D2:D81) with the heading left out.
    const int total = kArticles + 1;
    EXPECT_EQ(cell(s, total, 1)[1].toString(), QStringLiteral("Total"));
    EXPECT_EQ(s["formulas"].toObject()[QStringLiteral("%1:3").arg(total)].toString(), QStringLiteral("SUM(D2:D81)"));
    EXPECT_EQ(s["formulas"].toObject()[QStringLiteral("%1:4").arg(total)].toString(), QStringLiteral("SUM(E2:E81)"));
    // xlrd calculates nothing: it reads the result stored beside the formula. The export must
    // therefore write the right value as well as the right formula.
    EXPECT_DOUBLE_EQ(cell(s, total, 3)[1].toDouble(), qtd);
    // A tolerance, because adding 80 prices as doubles gathers small rounding errors that depend
    // on how the sum is made.
    EXPECT_NEAR(cell(s, total, 4)[1].toDouble(), preco, 1e-6);
    // Column widths are in 1/256 of a character: 3600 / 105 * 256 is 8777.14, and adding 0.5
    // before the cut rounds it to 8777.
    EXPECT_EQ(s["widths"].toObject()["1"].toInt(), int(3600 / 105.0 * 256 + 0.5));   // from the object's width
    EXPECT_FALSE(s["grid"].toBool());
}

INSTANTIATE_TEST_SUITE_P(Report, ExcelFormats, ::testing::Values(CRAXDRT::crEFTExcel97, CRAXDRT::crEFTExcel80));

// A full disk under a PDF or Excel export: the export error, and the old file as it was.
TEST_F(ReportOutputTest, AFullDiskKeepsTheOldFile) {
    const int formats[] = {CRAXDRT::crEFTPortableDocFormat, CRAXDRT::crEFTExcel97};
    for (const int format : formats) {   // what a disk with room gets: more than the full disk takes
        const QString path = dir->filePath(QStringLiteral("cheio%1").arg(format));
        excelOptions(format, path);
        report->Export(false);
        // Shows that each file needs more than the 8192 bytes the small disk holds. Otherwise the
        // exports below might fit, and nothing would be tested.
        ASSERT_GT(QFileInfo(path).size(), 8192);
    }
    TestSupport::FullDisk disk(8192);
    // The old file that the failed export must leave alone, under the same name the export is
    // given.
    for (const int format : formats) disk.seed(QStringLiteral("r%1").arg(format), "old contents");
    for (const int format : formats) {
        const QString name = QStringLiteral("r%1").arg(format);
        excelOptions(format, disk.filePath(name));
        EXPECT_VB_ERROR(report->Export(false), ReportEngine::errExport);
        QFile f(disk.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Comparing the contents, not just the existence, catches an export that cuts the old file
        // short before it runs out of room.
        EXPECT_EQ(f.readAll(), QByteArray("old contents"));
    }
    // Besides the two targets, no partly written file may stay behind on the full disk.
    EXPECT_EQ(disk.strayFiles({"r31", "r36"}), QStringList());
}

TEST_F(ReportOutputTest, WithoutWorksheetFunctionsTotalsAreTheReportsValues) {
    const QString path = dir->filePath(QStringLiteral("sem-funcoes.xls"));
    excelOptions(CRAXDRT::crEFTExcel97, path, false);
    report->Export(false);
    const QJsonObject s = readSheet(path);
    EXPECT_TRUE(s["formulas"].toObject().isEmpty());
    double qtd = 0;
    for (int i = 0; i < kArticles; ++i) qtd += ReportTestData::article(i).qtd;
    // The total is now a plain number cell. The quantities are whole numbers, so the sum is exact
    // and can be compared without a tolerance.
    EXPECT_EQ(cell(s, kArticles + 1, 3), (QJsonArray{XlNumber, qtd}));
}

TEST_F(ReportOutputTest, TooManyRecordsForASheetWriteNothing) {
    QTemporaryDir big;
    const QString db = big.filePath(QStringLiteral("muitos.mdb"));
    // An .xls sheet holds 65536 rows, and 65535 records with the headings and the totals need
    // 65537.
    ReportTestData::createDatabase(db, 65535);   // with the heading and the totals: one row too many
    // Points the open report at the large database, so the one the suite shares stays as it was.
    report->Database()->Tables()->Item(1)->setLocation(db);
    const QString path = big.filePath(QStringLiteral("muitos.xls"));
    excelOptions(CRAXDRT::crEFTExcel97, path);
    EXPECT_VB_ERROR(report->Export(false), ReportEngine::errExport);
    // The refusal must leave no file at all, not even an empty or partial one.
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(ReportOutputTest, MailsAPdfFromATemporaryFile) {
    CRAXDRT::ExportOptions& o = *report->ExportOptions();
    o.FormatType = CRAXDRT::crEFTPortableDocFormat;
    o.DestinationType = CRAXDRT::crEDTEMailMAPI;
    // With no file name the export has to make a file of its own to attach.
    o.DiskFileName.clear();
    o.MailToList = QStringLiteral("ana@example.com; rui@example.com");
    o.MailSubject = QStringLiteral("Artigos");
    o.MailMessage = QStringLiteral("Segue o mapa.");
    report->Export(false);
    ASSERT_EQ(mailDouble().sent.size(), 1);
    const Ui::MailMessage& m = mailDouble().sent[0];
    // The list is split at the ";" and the space after it is dropped.
    EXPECT_EQ(m.to, (QStringList{"ana@example.com", "rui@example.com"}));
    EXPECT_EQ(m.subject, QStringLiteral("Artigos"));
    EXPECT_EQ(m.body, QStringLiteral("Segue o mapa."));
    EXPECT_FALSE(m.showDialog);
    ASSERT_EQ(m.attachments.size(), 1);
    // The recipient sees this name, so the temporary file is called after the report and only its
    // directory is arbitrary.
    EXPECT_TRUE(m.attachments[0].endsWith(QStringLiteral("/Artigos em armazém.pdf")));
    EXPECT_EQ(pdfInfo(m.attachments[0]).pages, 2);
    // Neither the group nor other users may read the directory, since the report waits there for
    // the mail program.
    EXPECT_EQ(QFileInfo(QFileInfo(m.attachments[0]).path()).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    // The attachment is still there after Export(), as the check of its pages needs, so the test
    // clears it away. The file goes first because rmdir() removes only an empty directory.
    QFile::remove(m.attachments[0]);
    QDir().rmdir(QFileInfo(m.attachments[0]).path());
}

TEST_F(ReportOutputTest, MailsTheNamedFileAndReportsARefusal) {
    CRAXDRT::ExportOptions& o = *report->ExportOptions();
    o.FormatType = CRAXDRT::crEFTExcel97;
    o.DestinationType = CRAXDRT::crEDTEMailMAPI;
    o.DiskFileName = dir->filePath(QStringLiteral("anexo.xls"));
    o.MailToList = QStringLiteral("ana@example.com");
    report->Export(false);
    ASSERT_EQ(mailDouble().sent.size(), 1);
    EXPECT_EQ(mailDouble().sent[0].attachments, QStringList{o.DiskFileName});
    // A file the caller named is the caller's: it is attached from where it is and stays after the
    // mail is sent.
    EXPECT_TRUE(QFile::exists(o.DiskFileName));
    // The double now answers as a mail program that refuses the message, which must reach the
    // caller as an export error and not be lost.
    mailDouble().result = false;
    EXPECT_VB_ERROR(report->Export(false), ReportEngine::errExport);
}

TEST_F(ReportOutputTest, RefusesWhatItCannotDo) {
    CRAXDRT::ExportOptions& o = *report->ExportOptions();
    o.DestinationType = CRAXDRT::crEDTDiskFile;
    o.DiskFileName = dir->filePath(QStringLiteral("x.doc"));
    o.FormatType = 14;
    EXPECT_VB_ERROR(report->Export(false), ReportEngine::errExport);
    // The format is now one that can be written, so the missing file name is what gets refused.
    o.FormatType = CRAXDRT::crEFTExcel97;
    o.DiskFileName.clear();
    EXPECT_VB_ERROR(report->Export(false), ReportEngine::errExport);
    o.DestinationType = 3;
    EXPECT_VB_ERROR(report->Export(false), ReportEngine::errExport);
}

TEST_F(ReportOutputTest, PrinterSetupChoosesTheReportsPrinter) {
    printerDouble().answerPrinter(QStringLiteral("Veltrix_PDF"));
    report->PrinterSetup();
    EXPECT_EQ(report->PrinterName(), QStringLiteral("Veltrix_PDF"));
    // An answer of nullopt stands for a cancelled dialog, which must keep the printer chosen
    // before.
    printerDouble().answers.push_back(std::nullopt);
    report->PrinterSetup();
    EXPECT_EQ(report->PrinterName(), QStringLiteral("Veltrix_PDF"));
    ASSERT_EQ(printerDouble().asked.size(), 2);
    // The second dialog must open on the printer chosen in the first. The double records each
    // request, also those that are cancelled.
    EXPECT_EQ(printerDouble().asked[1].printerName, QStringLiteral("Veltrix_PDF"));

    // A cancelled printer dialog prints nothing and raises nothing.
    printerDouble().answers.push_back(std::nullopt);
    report->PrintOut(true);
    EXPECT_EQ(printerDouble().asked.size(), 3);
}

// "Print to File" in the printer dialog: the report's pages of the chosen range go to the file.
TEST_F(ReportOutputTest, PrintsToTheFileChosenInTheDialog) {
    QTemporaryDir out;
    Ui::PrintChoice all;
    all.outputFile = out.filePath(QStringLiteral("todas.pdf"));
    printerDouble().answers.push_back(all);
    report->PrintOut(true);
    const int pages = pdfInfo(all.outputFile).pages;
    // An ASSERT, as the page count is used below to pick out page 2; the next line makes sure that
    // page exists.
    ASSERT_EQ(pages, report->render()->pageCount());
    ASSERT_GE(pages, 2);
    const QStringList texts = pageTexts(all.outputFile, pages);

    Ui::PrintChoice range;
    range.outputFile = out.filePath(QStringLiteral("segunda.pdf"));
    range.fromPage = 2;
    range.toPage = 2;
    printerDouble().answers.push_back(range);
    // The caller asks for page 1 and the dialog answers page 2. The dialog's choice has to win, so
    // the file must hold the second page's text.
    report->PrintOut(true, 1, true, 1, 1);
    ASSERT_EQ(printerDouble().asked.size(), 2);
    EXPECT_EQ(printerDouble().asked[1].fromPage, 1);   // the dialog starts from the caller's range
    EXPECT_EQ(pdfInfo(range.outputFile).pages, 1);
    // mid(1, 1) is the second page, counted from 0, as it was in the print of the whole report.
    EXPECT_EQ(pageTexts(range.outputFile, 1), texts.mid(1, 1));
}

// A file chosen in the printer set-up dialog is where the next print goes, until a printer is
// chosen again.
TEST_F(ReportOutputTest, AFileChosenInPrinterSetupReceivesTheNextPrint) {
    QTemporaryDir out;
    Ui::PrintChoice choice;
    choice.outputFile = out.filePath(QStringLiteral("config.pdf"));
    printerDouble().answers.push_back(choice);
    report->PrinterSetup();
    // Printed without a dialog, so the file can only come from the set-up before it.
    report->PrintOut(false, 1, true, 1, 1);
    EXPECT_EQ(pdfInfo(choice.outputFile).pages, 1);
    printerDouble().answerPrinter(QStringLiteral("Nenhuma"));
    report->PrinterSetup();
    // Choosing a printer must clear the file, or later prints would go on being written to it.
    EXPECT_TRUE(report->PrintFile().isEmpty());
    EXPECT_EQ(report->PrinterName(), QStringLiteral("Nenhuma"));
    ASSERT_EQ(printerDouble().asked.size(), 2);
    EXPECT_EQ(printerDouble().asked[1].outputFile, choice.outputFile);   // the dialog starts from it
}

// Whether the lines of text on a printed sheet run across it (an upright page) rather than
// down it (a landscape page turned onto portrait paper): the projection across the lines
// alternates between ink and gaps far more often.
bool textRunsAcross(const QImage& image) {
    // Goes through the image row by row or column by column and counts the changes between lines
    // with ink and blank ones. Three lines of text on an upright page give six changes by rows, in
    // and out of each. By columns, the letters of different lines cover each other's gaps, so
    // there are far fewer.
    auto changes = [&](bool rows) {
        const int n = rows ? image.height() : image.width(), m = rows ? image.width() : image.height();
        int count = 0;
        bool before = false;
        for (int i = 0; i < n; ++i) {
            bool ink = false;
            // One pixel darker than 128 is enough to mark the line as inked, so the scan stops at
            // the first.
            for (int j = 0; j < m && !ink; ++j) ink = qGray(rows ? image.pixel(j, i) : image.pixel(i, j)) < 128;
            if (ink != before) ++count;
            before = ink;
        }
        return count;
    };
    return changes(true) > changes(false);
}

// The tests here open the report themselves, and ReportOutputTest::SetUp() doesn't run for them,
// so a test that uses the scripted printer has to empty its answers first.
class ReportPrinting : public Cups {
protected:
    static void SetUpTestSuite() {
        dir = new QTemporaryDir;
        ReportTestData::createDatabase(dir->filePath(QStringLiteral("artigos.mdb")), 60);
    }
    static void TearDownTestSuite() { delete dir; }
    static inline QTemporaryDir* dir = nullptr;
};

TEST_F(ReportPrinting, CopiesPaperAndOrientationOnAPrinterNamedInOtherLetters) {
    CRAXDRT::ReportPtr report = ReportTestData::openReport(dir->filePath(QStringLiteral("artigos.mdb")));
    const QString title = jobTitle();
    report->setReportTitle(title);   // the job's title, to find its file
    // The queue is called "Escritorio-PDF"; the name must match whatever its letter case, and the
    // job must arrive in that queue.
    report->SelectPrinter(QString(), QStringLiteral("ESCRITORIO-pdf"), QString());
    report->setPaperSize(CRAXDRT::crPaperA5);
    report->setPaperOrientation(CRAXDRT::crLandscape);
    // Counted after paper and orientation are set, since both change how the records break into
    // pages.
    const int pages = report->render()->pageCount();
    ASSERT_GE(pages, 2);
    report->PrintOut(false, 2, false);
    const QString path = waitForOutput(QStringLiteral("Escritorio-PDF"), title);
    ASSERT_FALSE(path.isEmpty());
    const PdfInfo info = pdfInfo(path);
    // Two copies of every page end up in one job's file.
    EXPECT_EQ(info.pages, 2 * pages);
    for (const QSizeF& s : info.sizes) EXPECT_TRUE(near(s, kA5)) << s.width() << " x " << s.height();
    EXPECT_FALSE(textRunsAcross(pageImage(path, 1, 50)));   // landscape pages, turned

    report->setPaperOrientation(CRAXDRT::crPortrait);
    report->setPaperSize(CRAXDRT::crPaperA4);
    // A new title, because waitForOutput() finds a job by it and the first job's file is still
    // there.
    const QString upright = jobTitle();
    report->setReportTitle(upright);
    report->PrintOut(false, 1, true, 1, 1);
    const QString second = waitForOutput(QStringLiteral("Escritorio-PDF"), upright);
    ASSERT_FALSE(second.isEmpty());
    EXPECT_EQ(pdfInfo(second).pages, 1);
    EXPECT_TRUE(near(pdfInfo(second).sizes.value(0), kA4));
    // The opposite result to the landscape job's, from the same report, shows that the orientation
    // is applied anew for each print.
    EXPECT_TRUE(textRunsAcross(pageImage(second, 1, 50)));
}

TEST_F(ReportPrinting, AFileChosenInTheDialogSendsNothingToTheDefaultPrinter) {
    // The last check looks at this queue, so it means something only if this is where a print with
    // no printer chosen would go.
    ASSERT_EQ(Viewer::defaultPrinterName(), QStringLiteral("Veltrix_PDF"));
    auto& printer = printerDouble();
    printer.answers.clear();
    CRAXDRT::ReportPtr report = ReportTestData::openReport(dir->filePath(QStringLiteral("artigos.mdb")));
    const QString title = jobTitle();
    report->setReportTitle(title);
    QTemporaryDir out;
    Ui::PrintChoice choice;
    choice.outputFile = out.filePath(QStringLiteral("mapa.pdf"));
    printer.answers.push_back(choice);
    report->PrintOut(true);
    EXPECT_EQ(pdfInfo(choice.outputFile).pages, report->render()->pageCount());
    // The title is unique to this test, so jobs from other tests in the same queue don't count.
    EXPECT_TRUE(printedNothing(QStringLiteral("Veltrix_PDF"), title));
}

// The process's allocator settings are the program's: an export in a fresh process sets none
// (the PDF writer used to set them once for good on its first page), and the start-up choice
// a program makes does. Run in a process of its own by the test below.
VELTRIX_CHILD_TEST(ReportAllocator, ExportInAFreshProcess) {
    QTemporaryDir out;
    ReportTestData::createDatabase(out.filePath(QStringLiteral("artigos.mdb")), 80);
    CRAXDRT::ReportPtr report = ReportTestData::openReport(out.filePath(QStringLiteral("artigos.mdb")));
    CRAXDRT::ExportOptions& o = *report->ExportOptions();
    o.FormatType = CRAXDRT::crEFTPortableDocFormat;
    o.DestinationType = CRAXDRT::crEDTDiskFile;
    o.DiskFileName = out.filePath(QStringLiteral("artigos.pdf"));
    report->Export(false);
    EXPECT_EQ(pdfInfo(o.DiskFileName).pages, 2);
    // Read before the call below, which adds to the same counter. The counter is for the whole
    // process, so only a process that has done nothing else can show that the export itself made
    // no call.
    EXPECT_EQ(g_mallopts.load(), 0);
    ReportEngine::tuneAllocatorForPdf();
    // The start-up choice makes two calls, which also proves that the counter sees calls made from
    // the program's code.
    EXPECT_EQ(g_mallopts.load(), 2);
}

TEST(ReportAllocator, NoExportSetsIt) {
    // One run of the child test is asked for, and its one result must be 0, so a failed check in
    // the child fails this test too.
    EXPECT_EQ(TestSupport::runSelves(QStringLiteral("ReportAllocator.ExportInAFreshProcess"), {{}}),
              QList<int>{0});
}

TEST_F(ReportPrinting, AMissingPrinterIsAClearError) {
    CRAXDRT::ReportPtr report = ReportTestData::openReport(dir->filePath(QStringLiteral("artigos.mdb")));
    report->SelectPrinter(QString(), QStringLiteral("Impressora-Que-Nao-Existe"), QString());
    // Caught by hand because the message is checked as well as the number: it must name the
    // printer that wasn't found.
    try {
        report->PrintOut(false);
        ADD_FAILURE() << "no error";
    } catch (const VBA::Error& e) {
        EXPECT_EQ(e.Number(), Viewer::errPrinter);
        EXPECT_TRUE(e.Description().contains(QStringLiteral("Impressora-Que-Nao-Existe")));
    }
}

} // namespace
