/*
 * Builds HTML tables, saves them and reads the files back to check escaping, headings, alignment
 * and emphasised rows. One test drives the HTML and the XLS writer side by side through failing
 * saves, because both must raise error 75 and leave the previous file and its folder as they were.
 * Rows gather in the writer and reach the disk at save, so a test sets everything up first, saves
 * once and then inspects the file.
 */
#include "HtmlWriter.h"
#include "FullDisk.h"
#include "TestSupport.h"
#include "XlsWriter.h"
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using Export::HtmlWriter;

namespace {

TEST(HtmlWriter, EscapesText) {
    struct Case { QString in, out; };
    // A CR LF pair gives one line break, and so does either character alone. The control character
    // U+0001 becomes a space, and letters outside ASCII pass through unchanged.
    const Case cases[] = {
        {QStringLiteral("a & b"), QStringLiteral("a &amp; b")},
        {QStringLiteral("<script>alert('x')</script>"), QStringLiteral("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;")},
        {QStringLiteral("\"aspas\""), QStringLiteral("&quot;aspas&quot;")},
        {QStringLiteral("linha\r\noutra\nmais\rfim"), QStringLiteral("linha<br>outra<br>mais<br>fim")},
        {QStringLiteral("Ação € 日本"), QStringLiteral("Ação € 日本")},
        {QString(QChar(0x01)) + QStringLiteral("x"), QStringLiteral(" x")},
        {QString(), QString()},
    };
    for (const Case& c : cases) EXPECT_EQ(HtmlWriter::escape(c.in), c.out) << c.in.toStdString();
}

TEST(HtmlWriter, WritesATableInUtf8) {
    HtmlWriter w;
    w.setTitle(QStringLiteral("Cores & <tintas>"));
    w.setHeadings({QStringLiteral("Código"), QStringLiteral("Preço")});
    // Alignment belongs to the column, counted from 0, so it must turn up on the heading cell, the
    // body cells and the total row alike.
    w.setAlignment(1, HtmlWriter::Align::Right);
    w.addRow({QStringLiteral("A1"), QStringLiteral("1.234,50")});
    w.addRow({QStringLiteral("<b>"), QStringLiteral("0,00")});
    // The flag makes this an emphasised row, whose cells are written as th instead of td.
    w.addRow({QStringLiteral("Total"), QStringLiteral("1.234,50")}, true);
    EXPECT_EQ(w.rowCount(), 3);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lista.htm"));
    w.save(path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(html.contains(QStringLiteral("<meta charset=\"utf-8\">")));
    EXPECT_TRUE(html.contains(QStringLiteral("<title>Cores &amp; &lt;tintas&gt;</title>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<thead><tr><th>Código</th><th align=\"right\">Preço</th></tr></thead>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<tr><td>&lt;b&gt;</td><td align=\"right\">0,00</td></tr>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<tr><th>Total</th><th align=\"right\">1.234,50</th></tr>")));
    // The title and a cell both held markup characters; a raw tag anywhere in the file would mean
    // some text was written without escaping.
    EXPECT_FALSE(html.contains(QStringLiteral("<b>")));
}

// A full disk or a path that is no regular file: 75, and the old file stays as it was.
TEST(Export, AFullDiskOrAFifoRaises75AndKeepsTheOldFile) {
    // Each row's text has at least 26 characters, so 2000 rows need over 50,000 bytes. The 16 KB
    // disk therefore fills while either file is being written.
    TestSupport::FullDisk disk(16 * 1024);
    disk.seed("t.htm", "old htm");
    disk.seed("t.xls", "old xls");
    // Nothing reads from this fifo, so a plain open for writing would block for good. The saves
    // below must come back with error 75 instead of hanging.
    ASSERT_EQ(::mkfifo(QFile::encodeName(disk.filePath("fifo")).constData(), 0600), 0);
    HtmlWriter html;
    Export::XlsWriter xls;
    for (int r = 0; r < 2000; ++r) {
        html.addRow({QStringLiteral("linha %1 com bastante texto").arg(r)});
        xls.setText(r, 0, QStringLiteral("linha %1 com bastante texto").arg(r));
    }
    EXPECT_VB_ERROR(html.save(disk.filePath("t.htm")), 75);
    EXPECT_VB_ERROR(xls.save(disk.filePath("t.xls")), 75);
    EXPECT_VB_ERROR(html.save(disk.filePath("fifo")), 75);
    EXPECT_VB_ERROR(xls.save(disk.filePath("fifo")), 75);
    QFile a(disk.filePath("t.htm")), b(disk.filePath("t.xls"));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), QByteArray("old htm"));
    EXPECT_EQ(b.readAll(), QByteArray("old xls"));
    // Besides the two old files and the fifo nothing may remain, such as a half-written temporary
    // file.
    EXPECT_EQ(disk.strayFiles({"t.htm", "t.xls", "fifo"}), QStringList());
}

TEST(HtmlWriter, UnwritablePlaceIsError75) {
    HtmlWriter w;
    EXPECT_VB_ERROR(w.save(QStringLiteral("/nonexistent-folder/x.htm")), 75);
    // A negative column raises error 9 at once, without waiting for a save.
    EXPECT_VB_ERROR(w.setAlignment(-1, HtmlWriter::Align::Left), 9);
}

} // namespace
