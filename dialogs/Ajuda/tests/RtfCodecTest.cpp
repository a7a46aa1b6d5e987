// The rich-text codec: documents written and read back keep every attribute, alignment, font,
// colour, accented text and picture; files in the forms word processors write read correctly;
// what we write reads the same in unrtf; bad input gives 321, never a crash.
#include "RtfCodec.h"
#include "PeakMemory.h"
#include "TestSupport.h"
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <gtest/gtest.h>

using namespace Ajuda;

namespace {

// One run of text as the reader left it.
struct TextRun {
    QString text;
    QString family;
    double size = 0;
    bool bold = false, italic = false, underline = false;
    // Stays an invalid QColor when the run names no colour. An invalid colour does not equal
    // black, so the tests can tell a run without a colour from one set to black.
    QColor color;
    // Sizes are compared exactly. That holds because \fs counts half points: \fs30 gives 15, with
    // nothing to round.
    bool operator==(const TextRun& o) const {
        return text == o.text && family == o.family && size == o.size && bold == o.bold && italic == o.italic &&
               underline == o.underline && color == o.color;
    }
};

// gtest finds this by argument lookup and uses it to print runs that differ. QColor::name() leaves
// out the alpha and gives #000000 for an invalid colour, so two runs can print alike and still be
// unequal.
std::ostream& operator<<(std::ostream& os, const TextRun& r) {
    return os << '"' << r.text.toStdString() << "\" " << r.family.toStdString() << ' ' << r.size << (r.bold ? " b" : "")
              << (r.italic ? " i" : "") << (r.underline ? " u" : "") << ' ' << r.color.name().toStdString();
}

// Flattens a document into its fragments, block by block. A fragment is a stretch of one character
// format, so neighbours formatted alike come out as one run, and an empty paragraph adds none.
// Paragraph breaks are not in the list, so the tests compare the text or the alignments as well.
QList<TextRun> runs(const QTextDocument& doc) {
    QList<TextRun> out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            TextRun r;
            r.text = it.fragment().text();
            const QStringList fams = f.fontFamilies().toStringList();
            // Only the first family counts. A run with no family gives an empty string.
            r.family = fams.isEmpty() ? QString() : fams.first();
            r.size = f.fontPointSize();
            r.bold = f.fontWeight() >= QFont::Bold;
            r.italic = f.fontItalic();
            r.underline = f.fontUnderline();
            // Without this test foreground() would return a default brush, whose colour is black,
            // and a run without a colour would look like a black one.
            if (f.hasProperty(QTextFormat::ForegroundBrush)) r.color = f.foreground().color();
            out << r;
        }
    return out;
}

// One entry for each paragraph, empty ones included. A block whose format sets no alignment
// reports AlignLeft, and the mask drops the vertical bits so that the values compare equal to the
// plain horizontal flags.
QList<Qt::Alignment> alignments(const QTextDocument& doc) {
    QList<Qt::Alignment> out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) out << (b.blockFormat().alignment() & Qt::AlignHorizontal_Mask);
    return out;
}

// Weight, italic and underline are set even when off, so text inserted with this format says so
// outright. The colour is left out unless a valid one is given, which is what runs() reports as an
// invalid QColor.
QTextCharFormat fmt(const QString& family, double size, bool b = false, bool i = false, bool u = false, QColor c = {}) {
    QTextCharFormat f;
    f.setFontFamilies({family});
    f.setFontPointSize(size);
    f.setFontWeight(b ? QFont::Bold : QFont::Normal);
    f.setFontItalic(i);
    f.setFontUnderline(u);
    if (c.isValid()) f.setForeground(c);
    return f;
}

// PNG is lossless, so a test can compare a pixel of the decoded picture with the exact colour
// passed here.
QByteArray png(QColor c, int w = 8, int h = 6) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

// Gives an empty array when the file cannot be opened. The caller must check for that, or a
// missing fixture would look like a fault of the reader.
QByteArray fixture(const QString& name) {
    QFile f(TestSupport::dataDir() + "/" + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Builds four paragraphs, one for each alignment, writes them, reads the result into a second
// document and compares the two run by run.
TEST(RtfCodec, AttributesFontsColoursAndAlignmentRoundTrip) {
    QTextDocument doc;
    QTextCursor c(&doc);
    c.insertText("Negrito", fmt("Verdana", 12, true));
    c.insertText(" itálico", fmt("Arial", 10, false, true));
    c.insertText(" sublinhado", fmt("Arial", 10, false, false, true));
    c.insertText(" vermelho", fmt("Verdana", 14, true, true, true, QColor(255, 0, 0)));
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    c.insertBlock(centred);
    // Braces and backslashes are RTF syntax and must be escaped to survive as text. The euro sign
    // has a byte in code page 1252, while the capital sharp s has none, so the two take different
    // paths through the writer.
    c.insertText("Ação € ẞ {chaves} \\barra\\\tfim", fmt("Liberation Serif", 9, false, false, false, QColor(0, 128, 0)));
    QTextBlockFormat right;
    right.setAlignment(Qt::AlignRight);
    c.insertBlock(right);
    // The line separator breaks the line but stays inside the paragraph, so it must not come back
    // as a new block. The emoji takes two UTF-16 units, and both halves have to return in order.
    c.insertText(QString("linha") + QChar(QChar::LineSeparator) + "seguinte 😀", fmt("Verdana", 12));
    QTextBlockFormat justified;
    justified.setAlignment(Qt::AlignJustify);
    c.insertBlock(justified);
    c.insertText("justificado", fmt("Verdana", 12));
    c.insertText(" fonte", fmt("Fonte; estranha \u0133", 12));   // ";" and a character outside 1252 in a name

    const QByteArray rtf = writeRtf(doc);
    EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi\\ansicpg1252"));
    // The letters e7 and e3 have 1252 bytes and are written as such. The euro is U+20AC, 8364,
    // followed by its 1252 byte 80 as fallback; U+1E9E is 7838 and has only "?" to fall back on.
    EXPECT_TRUE(rtf.contains("A\\'e7\\'e3o \\u8364\\'80 \\u7838?"));   // 1252 bytes, and \u outside it
    QTextDocument back;
    readRtf(rtf, back);
    EXPECT_EQ(runs(back), runs(doc));
    EXPECT_EQ(alignments(back), QList<Qt::Alignment>({Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight, Qt::AlignJustify}));
    EXPECT_EQ(back.toPlainText(), doc.toPlainText());
    // Comparing the bytes also catches changes that runs() does not look at, such as the order of
    // the font and colour tables.
    EXPECT_EQ(writeRtf(back), rtf);   // and again, byte for byte
}

TEST(RtfCodec, ReadsTheSubsetAsWritten) {
    struct Case { const char* name; const char* rtf; const char* text; } cases[] = {
        {"hex accents", "{\\rtf1\\ansi P\\'e1gina \\'93x\\'94}", "Página “x”"},
        {"unicode with fallback", "{\\rtf1\\ansi\\uc1 a\\u8364?b\\uc2\\u8364xyc}", "a€b€c"},
        {"negative unicode", "{\\rtf1 \\u-3913?}", "\uF0B7"},
        {"unicode fallback by hex", "{\\rtf1\\uc1\\u233\\'e9!}", "é!"},
        {"escaped symbols", "{\\rtf1 \\{\\}\\\\\\~x}", "{}\\\u00A0x"},
        {"skipped destinations", "{\\rtf1{\\*\\generator W;}{\\info{\\title T}}{\\stylesheet{\\s0 Normal;}}{\\header H}ok}", "ok"},
        {"unknown words ignored", "{\\rtf1\\lang2070\\loch\\hich\\viewkind4 a\\zzz b}", "ab"},
        {"line, tab and paragraphs", "{\\rtf1 a\\line b\\tab c\\par d}", "a\u2028b\tc\nd"},
        {"quote words", "{\\rtf1 \\lquote\\rquote\\ldblquote\\rdblquote\\bullet\\endash\\emdash}", "‘’“”•–—"},
        {"unbalanced end", "{\\rtf1 abc", "abc"},
        {"after the end", "{\\rtf1 abc}def", "abc"},
        {"backslash newline is a paragraph", "{\\rtf1 a\\\nb}", "a\nb"},
        {"control characters carry no text", "{\\rtf1 a\x07\\'00b\\u1?c}", "abc"},
        {"a destination word inside a group is none", "{\\rtf1 {x\\pict y}{z\\info w}}", "xyzw"},
        {"unicode fallback ends with its group", "{\\rtf1 {\\u8364}abc}", "€abc"},
        {"unicode fallback ends with a formatting group", "{\\rtf1 x{\\b\\u233}yz}", "xéyz"},
        {"two fallback characters, group ends after one", "{\\rtf1\\uc2 {\\u8364?}ab}", "€ab"},
        {"malformed hex escape keeps what follows", "{\\rtf1 a\\'z\\par b}", "az\nb"},
        {"hex escape with one digit", "{\\rtf1 a{\\'4}b\\'4\\'41}", "abA"},
        // After \uN the reader passes over \ucN characters of fallback: a byte, an escaped byte, a
        // control word or a control symbol each count one, and either brace ends the fallback early.
        {"Word: runs in groups, quotes and euro by hex",
         "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0{\\fonttbl{\\f0\\froman\\fcharset0 Times New Roman;}}\r\n"
         "\\pard\\plain\\f0\\fs24 {\\rtlch\\fcs1 \\af0 \\ltrch\\fcs0 \\insrsid1 \\u8220\\'93Tinta\\u8221\\'94 \\u8364\\'80}"
         "{\\rtlch\\fcs1 \\af0 \\ltrch\\fcs0 \\insrsid1 \\par }}",
         "“Tinta” €\n"},
        {"Word: two fallback bytes a character", "{\\rtf1\\ansi\\uc1 {\\uc2\\u26085\\'93\\'fa\\u26412\\'96\\'7b}x}", "日本x"},
        {"WordPad: fallback characters that must be escaped",
         "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat{\\fonttbl{\\f0\\fnil\\fcharset0 Calibri;}}\r\n"
         "\\viewkind4\\uc1 \r\n\\pard\\f0\\fs22 \\u65371\\{a\\u65373\\}b\\u65340\\\\c\\par\r\n}\r\n",
         "｛a｝b＼c\n"},
        {"fallback written as control words", "{\\rtf1\\uc1 \\u8226\\bullet x\\u8212\\emdash y\\u8220\\ldblquote z}", "•x—y“z"},
        {"LibreOffice: no fallback", "{\\rtf1\\ansi\\uc0 \\u8364 x{\\uc1 \\u8364\\'80}y\\u8364\\'80}", "€x€y€€"},
        {"an opening brace ends the fallback", "{\\rtf1\\uc1 a\\u8364{\\'80}b}", "a€€b"},
        {"an opening brace ends the fallback after one of two", "{\\rtf1\\uc2 a\\u8364\\'80{\\b c}d}", "a€cd"},
        {"a closing brace ends the fallback after one of two", "{\\rtf1\\uc2 {\\u8364\\'80}\\'e9}", "€é"},
        {"the count of the group holds", "{\\rtf1\\uc2 {\\uc1\\u8364\\'80}\\u8364\\'80\\'80x}", "€€x"},
    };
    for (const Case& c : cases) {
        QTextDocument doc;
        readRtf(QByteArray(c.rtf), doc);
        // toRawText() keeps U+2028 and the no-break space, which toPlainText() would turn into a
        // newline and a space. That lets the cases tell \line from \par and \~ from a blank; only
        // the paragraph mark U+2029 is replaced.
        EXPECT_EQ(doc.toRawText().replace(QChar(0x2029), '\n'), QString::fromUtf8(c.text)) << c.name;
    }
    // Formatting words switch on and off, \plain resets, groups restore.
    QTextDocument doc;
    // The colour table opens with a bare ";", which is entry 0, the automatic colour, so \cf1 is
    // the blue one. \fs30 stands outside the groups and so applies to the runs a to d, until
    // \plain.
    readRtf("{\\rtf1{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman Times New Roman;}}{\\colortbl ;\\red0\\green0\\blue255;}"
            "\\f1\\fs30 {\\b\\i\\ul a\\b0 b\\i0\\ulnone c}{\\cf1\\uldb d}\\plain e}", doc);
    const QList<TextRun> r = runs(doc);
    ASSERT_EQ(r.size(), 5);
    EXPECT_EQ(r[0], (TextRun{"a", "Times New Roman", 15, true, true, true, {}}));
    EXPECT_EQ(r[1], (TextRun{"b", "Times New Roman", 15, false, true, true, {}}));
    EXPECT_EQ(r[2], (TextRun{"c", "Times New Roman", 15, false, false, false, {}}));
    EXPECT_EQ(r[3], (TextRun{"d", "Times New Roman", 15, false, false, true, QColor(0, 0, 255)}));
    // \plain drops the font, size and colour too: the run falls back to font 0, Arial, at 12
    // points, not to the \f1\fs30 set before the groups.
    EXPECT_EQ(r[4], (TextRun{"e", "Arial", 12, false, false, false, {}}));
    // A malformed escape does not take the group's end with it: bold stops there.
    readRtf("{\\rtf1 {\\b a\\'z}c}", doc);
    // The document still held the five runs from above. Finding just two shows that readRtf
    // replaces the content and does not append to it. In \'z the z is no hex digit, so it stays as
    // text and the brace after it still closes the bold group.
    const QList<TextRun> m = runs(doc);
    ASSERT_EQ(m.size(), 2);
    EXPECT_EQ(m[0].text, "az");
    EXPECT_TRUE(m[0].bold);
    EXPECT_EQ(m[1].text, "c");
    EXPECT_FALSE(m[1].bold);
}

// Gives the writer's font and colour tables thousands of entries and checks that each run still
// points at its own.
TEST(RtfCodec, ThousandsOfFontsAndColoursKeepTheirRuns) {
    // Every run with a font and a colour of its own, some used again further on; two colours
    // that differ only in their alpha share one table entry (the table holds red, green, blue).
    QTextDocument doc;
    QTextCursor c(&doc);
    constexpr int kRuns = 4000;
    // Collects the numbers really used, as the table sizes below depend on them. Run 8 takes
    // number 4, which run 4 used already, while run 5 is the first to use number 2, because run 2
    // took number 1.
    QSet<int> distinct;
    for (int i = 0; i < kRuns; ++i) {
        const int k = i % 3 == 2 ? i / 2 : i;   // every third run takes the font and colour of a run before it
        distinct.insert(k);
        // The multiplier is odd, so different numbers below 2^24 give different 24-bit colours.
        // There are therefore as many colours as font names.
        c.insertText(QStringLiteral("t%1 ").arg(i), fmt(QStringLiteral("Fonte %1").arg(k), 10, false, false, false,
                                                    QColor::fromRgb(QRgb(0x010203u * unsigned(k + 1) & 0xFFFFFFu))));
        if (i % 50 == 49) c.insertBlock();
    }
    // The same red, green and blue as run 0, whose factor is 1. With "Fonte 0" as its font, this
    // last run must add nothing to either table.
    QColor translucent(QColor::fromRgb(QRgb(0x010203u)));
    translucent.setAlpha(100);
    c.insertText("alfa", fmt("Fonte 0", 10, false, false, false, translucent));
    const QByteArray rtf = writeRtf(doc);
    const QByteArray colortbl = rtf.mid(rtf.indexOf("{\\colortbl"));
    // Each entry ends with ";", and the automatic entry at the start is a lone ";", hence the 1
    // added to the number of distinct colours.
    EXPECT_EQ(colortbl.left(colortbl.indexOf('}')).count(';'), 1 + distinct.size());
    const QByteArray fonttbl = rtf.mid(rtf.indexOf("{\\fonttbl"));
    // The table ends with "}}", the brace of the last font and its own. Adding 1 keeps the first
    // of them, so that the last font's ";}" is counted too.
    EXPECT_EQ(fonttbl.left(fonttbl.indexOf("}}") + 1).count(";}"), distinct.size());
    QTextDocument back;
    readRtf(rtf, back);
    QList<TextRun> expected = runs(doc);
    // The colour table has no place for alpha, so the translucent run comes back opaque.
    expected.last().color.setAlpha(255);
    EXPECT_EQ(runs(back), expected);
}

TEST(RtfCodec, PicturesRoundTrip) {
    const QByteArray pngBytes = png(QColor(10, 200, 30));
    // A PNG picture becomes an image; a metafile and an object stay as they were read.
    const QByteArray wmf = "{\\pict\\wmetafile8\\picw100\\pich50\\picwgoal600\\pichgoal300 0100090000}";
    const QByteArray object = "{\\object\\objemb{\\*\\objclass Paint.Picture}{\\*\\objdata 0105}{\\result{\\pict\\wmetafile8 01}}}";
    const QByteArray rtf = "{\\rtf1\\ansi antes {\\pict\\pngblip\\picw8\\pich6\\picwgoal180\\pichgoal90 " + pngBytes.toHex() +
                           "} meio " + wmf + " e " + object + " depois}";
    QTextDocument doc;
    readRtf(rtf, doc);
    QList<QTextImageFormat> images;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat()) images << it.fragment().charFormat().toImageFormat();
    // The metafile and the object count as images as well: each stands in the text as an image
    // fragment that carries its source group in the RtfRawGroup property.
    ASSERT_EQ(images.size(), 3);
    // At 15 twips a pixel, 180 is 12 and 90 is 6. The picture itself is 8 pixels wide, so this
    // shows that the goal size decides the width.
    EXPECT_EQ(images[0].width(), 12);   // 180 twips
    EXPECT_EQ(images[0].height(), 6);
    // The image format holds only a name. The pixels are a resource of the document, stored under
    // that name.
    const QImage shown = doc.resource(QTextDocument::ImageResource, QUrl(images[0].name())).value<QImage>();
    EXPECT_EQ(shown.pixelColor(3, 3), QColor(10, 200, 30));
    EXPECT_EQ(images[1].property(RtfRawGroup).toByteArray(), wmf);
    EXPECT_EQ(images[2].property(RtfRawGroup).toByteArray(), object);

    const QByteArray written = writeRtf(doc);
    EXPECT_TRUE(written.contains(wmf));
    EXPECT_TRUE(written.contains(object));
    // Written from the shown size, 12 x 15 = 180 and 6 x 15 = 90, without the \picw and \pich that
    // the input had.
    EXPECT_TRUE(written.contains("\\pngblip\\picwgoal180\\pichgoal90"));
    // 64 hex digits are the first 32 bytes, which cover the PNG signature and the width and height
    // in its header.
    EXPECT_TRUE(written.contains(pngBytes.toHex().left(64)));
    QTextDocument again;
    readRtf(written, again);
    EXPECT_EQ(writeRtf(again), written);

    // A JPEG keeps its own bytes; a picture that does not decode is kept raw.
    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(Qt::blue);
    QByteArray jpeg;
    QBuffer buf(&jpeg);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPEG");
    // The two bytes 00 11 are no PNG, so the whole group must come out again as it went in.
    const QByteArray broken = "{\\pict\\pngblip 0011}";
    QTextDocument j;
    readRtf("{\\rtf1 {\\pict\\jpegblip " + jpeg.toHex() + "}" + broken + "}", j);
    const QByteArray jw = writeRtf(j);
    EXPECT_TRUE(jw.contains("\\jpegblip"));
    // JPEG is lossy and a second encoding could change the data, so the written bytes are compared
    // with those put in.
    EXPECT_TRUE(jw.contains(jpeg.toHex().left(128)));
    EXPECT_TRUE(jw.contains(broken));
}

TEST(RtfCodec, WordProcessorFiles) {
    // The bold figure is a lower limit, since a word processor may split one bold text into
    // several runs. The number of pictures must match exactly.
    struct Case { const char* file; QStringList words; int bold, pictures; } cases[] = {
        {"wordpad.rtf", {"Ajuda do programa", "Fórmulas", "açúcar"}, 1, 0},
        {"word.rtf", {"Manual", "“citação”", "€ 12,50"}, 1, 1},
        {"writer.rtf", {"Cores", "vermelho", "Título centrado"}, 1, 0},
    };
    for (const Case& c : cases) {
        const QByteArray bytes = fixture(c.file);
        ASSERT_FALSE(bytes.isEmpty()) << c.file;
        QTextDocument doc;
        readRtf(bytes, doc);
        const QString text = doc.toPlainText();
        for (const QString& w : c.words) EXPECT_TRUE(text.contains(w)) << c.file << ": " << w.toStdString() << " in " << text.toStdString();
        int bold = 0, pictures = 0;
        // Bold runs that hold only blanks are not counted, as they would show nothing of the
        // visible text being bold.
        for (const TextRun& r : runs(doc)) bold += r.bold && !r.text.trimmed().isEmpty();
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it) pictures += it.fragment().charFormat().isImageFormat();
        EXPECT_GE(bold, c.bold) << c.file;
        EXPECT_EQ(pictures, c.pictures) << c.file;
        EXPECT_FALSE(text.contains("Normal")) << c.file;      // style sheets are not text
        // A backslash in the text would mean that a control word had leaked into it.
        EXPECT_FALSE(text.contains("\\")) << c.file;
    }
}

// Checks the writer against a reader that shares no code with it, so a mistake made alike in
// readRtf and writeRtf would still show.
TEST(RtfCodec, WrittenFilesReadTheSameInUnrtf) {
    const QString unrtf = QStandardPaths::findExecutable("unrtf");
    if (unrtf.isEmpty()) GTEST_SKIP() << "unrtf is not installed";
    QTextDocument doc;
    QTextCursor c(&doc);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    // The first paragraph exists already in an empty document, so it is formatted in place;
    // insertBlock() would leave an empty one above it.
    c.setBlockFormat(centred);
    c.insertText("Negrito", fmt("Verdana", 12, true));
    c.insertText(" Itálico", fmt("Arial", 10, false, true));
    c.insertText(" sublinhado", fmt("Verdana", 12, false, false, true));
    c.insertText(" vermelho €", fmt("Verdana", 12, false, false, false, QColor(255, 0, 0)));
    QTemporaryDir dir;
    const QString path = dir.filePath("ajuda.rtf");
    {
        // The inner scope closes the file, which flushes it, before unrtf opens it by its path.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(writeRtf(doc));
    }
    const QString html = TestSupport::runProgram(unrtf, {"--html", path});
    // The blanks inside the tags matter: each run begins with its space, so the format has to
    // start before the space and not at the word.
    for (const char* expected : {"<b>", "Negrito</b>", "<i> It&aacute;lico</i>", "<u> sublinhado</u>", "<font color=\"#ff0000\"> vermelho &euro;",
                                 "face=\"Arial\"", "face=\"Verdana\"", "<center>"})
        EXPECT_TRUE(html.contains(QString::fromUtf8(expected))) << expected << "\n" << html.toStdString();
}

// Paragraphs are bounded too: a document of MaxParagraphs paragraph breaks is read, and a file of
// breaks up to the input cap is refused with the usual error, its memory within a few hundred MB.
TEST(RtfCodec, ParagraphsAreBoundedAndTheirMemoryWithIt) {
    QByteArray breaks;
    // The 8 bytes are the 7 of the opening "{\rtf1 " and the closing brace; each "\par" takes 4.
    breaks.reserve(8 + 4 * RtfLimits::MaxParagraphs);
    breaks += "{\\rtf1 ";
    for (int i = 0; i < RtfLimits::MaxParagraphs; ++i) breaks += "\\par";
    {
        QTextDocument doc;
        readRtf(breaks + "}", doc);
        // N breaks separate N + 1 paragraphs, so the limit counts the breaks and not the blocks.
        EXPECT_EQ(doc.blockCount(), RtfLimits::MaxParagraphs + 1);
    }
    // Frees the first input before the baseline is taken, so that its memory does not blur the
    // measurement.
    breaks.clear();
    breaks.squeeze();
    QByteArray cap = "{\\rtf1 ";
    // The division rounds down, so 8 bytes of frame plus the breaks never exceed MaxBytes. The
    // input must stay within that cap, or it could be refused for its size and the paragraph limit
    // would go untested.
    cap += QByteArray("\\par").repeated((RtfLimits::MaxBytes - 8) / 4);
    cap += "}";
    ASSERT_LE(cap.size(), RtfLimits::MaxBytes);
    // Taken after the input is built, so the growth measured is that of reading it.
    const long base = TestSupport::restartPeak();
    {
        QTextDocument doc;
        const TestSupport::Raised r = TestSupport::raised([&] { readRtf(cap, doc); });
        EXPECT_EQ(r.number, 321);
        // Other refusals carry 321 as well, so only the description proves that the paragraph
        // limit stopped the reading.
        EXPECT_EQ(r.description, "Invalid file format (too many paragraphs)");
    }
    if (TestSupport::kPeakIsOurs) EXPECT_LT(TestSupport::peakGrowth(base), 300 * 1024) << "KB";
}

TEST(RtfCodec, BadInputIsRefused) {
    // The last three go over their limit by one or slightly more: a group too deep, a letter too
    // many in a control word, a digit too many in a number.
    struct Case { const char* name; QByteArray rtf; } cases[] = {
        {"not rich text", "Olá, isto é texto simples."},
        {"empty", ""},
        {"html", "<html><body>x</body></html>"},
        {"deep groups", "{\\rtf1 " + QByteArray(RtfLimits::MaxDepth + 1, '{') + "x}"},
        {"long word", "{\\rtf1 \\" + QByteArray(RtfLimits::MaxWordLength + 1, 'a') + " x}"},
        {"long number", "{\\rtf1 \\fs" + QByteArray(RtfLimits::MaxDigits + 1, '9') + " x}"},
    };
    for (const Case& c : cases) {
        QTextDocument doc;
        EXPECT_VB_ERROR(readRtf(c.rtf, doc), 321);
    }
    // Deep enough but within the limit is fine; so are huge but legal numbers and \bin past the end.
    QTextDocument doc;
    // With the outer group this nests MaxDepth - 1 deep, just inside the limit.
    readRtf("{\\rtf1 " + QByteArray(RtfLimits::MaxDepth - 2, '{') + "x" + QByteArray(RtfLimits::MaxDepth - 2, '}') + "}", doc);
    EXPECT_EQ(doc.toPlainText(), "x");
    // 9999999999 does not fit in 32 bits, yet its ten digits are allowed, so the reader must cope
    // with the value. \bin announces more bytes than are left. Only the start of the text is
    // checked, as it is the part before \bin.
    readRtf("{\\rtf1\\fs9999999999\\u9999999999\\uc9999999999\\f-9999999999\\cf9999999999 y\\bin99999 z}", doc);
    EXPECT_TRUE(doc.toPlainText().startsWith("y"));
}

// \'hh in the document's \ansicpg, and in a font whose \fcharset (or \cpg) names another page in
// that one, as Word and WordPad write Czech, Polish, Russian and Japanese text.
TEST(RtfCodec, CodePagesOfTheDocumentAndOfItsFonts) {
    // The same byte means different letters by page: 'f8 is ř in 1250, and 'cf is П in the font
    // with charset 204, which selects 1251. After that font's group closes, '80 is the euro of
    // 1252 again. Under charset 128 two bytes make one character, so 82 a0 is あ. With \cpg1251 the
    // font's own name is decoded in that page too, and an unknown \ansicpg still reads 'e9 as é.
    struct Case { const char* rtf; const char* text; const char* family; } cases[] = {
        {R"({\rtf1\ansi\ansicpg1250\deff0{\fonttbl{\f0\fnil\fcharset238 Arial;}}\f0\fs20 P\'f8\'edli\'9a\par})", "Příliš", "Arial"},
        {R"({\rtf1\ansi\ansicpg1250\deff0{\fonttbl{\f0\fswiss Calibri;}}Za\'bf\'f3\'b3\'e6 g\'ea\'9cl\'b9 ja\'9f\'f1\par})", "Zażółć gęślą jaźń", "Calibri"},
        {R"({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\fnil\fcharset0 Arial;}{\f1\fnil\fcharset204 Times;}})"
         R"(a\'e7\'e3o {\f1 \'cf\'f0\'e8\'e2\'e5\'f2} \'80\par})", "ação Привет €", "Arial"},
        {R"({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0 Arial;}{\f1\fcharset128 MS Mincho;}}{\f1 \'82\'a0\'82\'a2}\par})", "あい", "MS Mincho"},
        {R"({\rtf1\ansi\deff0{\fonttbl{\f0\cpg1251 \'d8\'f0\'e8\'f4\'f2;}}\'c4\'e0\par})", "Да", "Шрифт"},
        {R"({\rtf1\ansi\ansicpg99999\deff0{\fonttbl{\f0 Arial;}}\'e9t\'e9\par})", "été", "Arial"},
    };
    for (const Case& c : cases) {
        QTextDocument doc;
        readRtf(QByteArray(c.rtf), doc);
        // Trimming drops the empty paragraph that a final \par leaves.
        EXPECT_EQ(doc.toPlainText().trimmed(), QString::fromUtf8(c.text)) << c.rtf;
        QStringList families;
        for (const TextRun& r : runs(doc)) families << r.family;
        EXPECT_TRUE(families.contains(QString::fromUtf8(c.family))) << c.rtf << " " << families.join(',').toStdString();
    }
}
