#pragma once
// Checks of printed output for the printing tests: what pdfinfo and pdftoppm tell of a PDF, and
// the fixture that finds a job's file among what the cups-pdf queues of the test CUPS server
// wrote (skipping when that server is not running).
#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace PrintTest {

struct PdfInfo {
    int pages = 0;
    QList<QSizeF> sizes;   // of each page, in points
};
PdfInfo pdfInfo(const QString& path);
// The text of each page, in order (pdftotext).
QStringList pageTexts(const QString& path, int pages);
// One page as an image (pdftoppm), `dpi` dots per inch.
QImage pageImage(const QString& path, int page, int dpi);
bool near(const QSizeF& a, const QSizeF& b);

inline const QSizeF kA4(595, 842), kA4Landscape(842, 595), kA3(842, 1191), kA5(421, 595);

class Cups : public ::testing::Test {
protected:
    void SetUp() override;
    // A job title no other job has.
    static QString jobTitle();
    // The PDF that cups-pdf wrote for the job titled `title` on `queue`; "" after a minute.
    QString waitForOutput(const QString& queue, const QString& title) const;
    // Whether `queue` printed nothing titled `title`: a marker job sent after it (the queue
    // prints in order) comes out, and no job of that title came before it.
    bool printedNothing(const QString& queue, const QString& title) const;
    QString out;
};

} // namespace PrintTest
