/*
 * Reads printed PDFs back through command-line PDF tools and finds a job's file by queue and
 * title. The fixture skips a test when no CUPS peer is available; otherwise a test titles its job
 * with jobTitle() and asks for the output under that title. Absence is shown by a second, marked
 * job on the same queue, because a missing file alone could mean that the first job is still on
 * its way.
 */
#include "PrintTestSupport.h"
#include "CupsPeer.h"
#include "TestSupport.h"
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>

namespace PrintTest {

PdfInfo pdfInfo(const QString& path) {
    PdfInfo info;
    // pdfinfo lists the size of single pages only when it gets a page range; a last page beyond
    // the end is cut to the document's own count.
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

QStringList pageTexts(const QString& path, int pages) {
    QStringList texts;
    // One run per page keeps the texts apart, and a page without text still gives an entry, so the
    // list index is the page number minus 1.
    for (int p = 1; p <= pages; ++p)
        texts << TestSupport::runProgram(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(p), QStringLiteral("-l"),
                                                                      QString::number(p), path, QStringLiteral("-")}).simplified();
    return texts;
}

QImage pageImage(const QString& path, int page, int dpi) {
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("p"));
    TestSupport::runProgram(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"), QString::number(page),
                                                        QStringLiteral("-l"), QString::number(page), QStringLiteral("-singlefile"),
                                                        QStringLiteral("-png"), path, base});
    // The image is loaded into memory before `dir` goes and takes the file with it. A page that
    // could not be rendered gives a null image.
    return QImage(base + QStringLiteral(".png"));
}

// The tolerance absorbs rounding to whole points (A4 is about 595.28 x 841.89) but still tells
// portrait from landscape.
bool near(const QSizeF& a, const QSizeF& b) { return std::abs(a.width() - b.width()) < 2 && std::abs(a.height() - b.height()) < 2; }

void Cups::SetUp() {
    if (!CupsPeer::available())
        GTEST_SKIP() << "CUPS_SERVER / VELTRIX_CUPSPDF_OUT not set: the cups peer (scripts/peers/cups.sh) is not running";
    out = qEnvironmentVariable("VELTRIX_CUPSPDF_OUT");
}

QString Cups::jobTitle() { return QStringLiteral("vx") + QUuid::createUuid().toString(QUuid::Id128).left(12); }

QString Cups::waitForOutput(const QString& queue, const QString& title) const {
    return CupsPeer::waitForJob(queue, title);
}

bool Cups::printedNothing(const QString& queue, const QString& title) const {
    QTemporaryDir dir;
    const QString marker = jobTitle();
    const QString file = dir.filePath(QStringLiteral("marca.pdf"));
    {
        // The inner block ends the painter and then the writer, so the file is complete before lp
        // reads it.
        QPdfWriter pdf(file);
        QPainter painter(&pdf);
        painter.drawText(QPointF(100, 100), marker);
    }
    int code = -1;
    TestSupport::runProgram(QStringLiteral("lp"), {QStringLiteral("-d"), queue, QStringLiteral("-t"), marker, file}, &code);
    EXPECT_EQ(code, 0) << "lp could not send the marker job";
    EXPECT_FALSE(waitForOutput(queue, marker).isEmpty()) << "the marker job did not come out";
    return CupsPeer::queueFolder(queue).entryList({title + QStringLiteral("*")}, QDir::Files).isEmpty();
}

} // namespace PrintTest
