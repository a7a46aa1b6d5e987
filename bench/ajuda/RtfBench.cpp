// The help window's rich-text reader and writer against Qt's own loading and saving of the same
// text, in the same run. The bare side is QTextDocument itself: setHtml for formatted text (the
// HTML that Qt writes for the same document) and setPlainText for bare paragraphs; toHtml for
// writing. Each side builds a fresh QTextDocument (no window, no layout).
//
//   runs        one paragraph of 16,000 bold and plain runs (about 70 KB of rich text)
//   mixed       about 1 MB: paragraphs of 200 runs in three fonts, sizes, bold, italic,
//               underline, three colours, accents
//   paragraphs  1 MB of paragraph breaks
//   fonts       writing 40,000 runs, each in a font and a colour of its own
//
// Scaling (each side in a child process of its own, so that its peak memory is its own): the
// runs at 1, 10 and 100 times (up to about 7 MB), the paragraphs at 1 and 10 times and at the
// most paragraphs a document may have (RtfLimits::MaxParagraphs), with the time, the ratio to the
// bare side and the peak memory per byte of input. Goals: the same ratio at every size (the reader
// is linear) and a peak of at most 40 bytes per input byte. The paragraphs at 100 times (10 MB)
// are past that limit: the reader must refuse them with 321, in no more time than it takes to
// read the largest accepted document (twice that at most) and with no more memory than that
// document may take (it stops at the limit instead of reading on).
#include "BenchCompare.h"
#include "RtfCodec.h"
#include "VbError.h"
#include <QGuiApplication>
#include <QTextCursor>
#include <QTextDocument>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>

namespace {

// One paragraph of `count` runs, "{\b palavraN} texto " alternating with plain runs.
QByteArray runsRtf(int count) {
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ";
    for (int i = 0; i < count; ++i) {
        if (i % 2 == 0) out += "{\\b negrito" + QByteArray::number(i) + "}";
        else out += " normal ";
    }
    out += "}";
    return out;
}
QString runsHtml(int count) {
    QString out = QStringLiteral("<html><body><p style=\"font-family:'Arial'; font-size:10pt\">");
    for (int i = 0; i < count; ++i) {
        if (i % 2 == 0) out += QStringLiteral("<b>negrito%1</b>").arg(i);
        else out += QStringLiteral(" normal ");
    }
    out += QStringLiteral("</p></body></html>");
    return out;
}

// `count` paragraph breaks.
QByteArray breaksRtf(qsizetype count) {
    QByteArray out = "{\\rtf1\\ansi ";
    out.reserve(count * 6 + 16);
    for (qsizetype i = 0; i < count; ++i) out += "\\par\r\n";
    out += "}";
    return out;
}
// The breaks that make about `bytes` of rich text.
qsizetype breaksIn(qsizetype bytes) { return (bytes - 11 + 5) / 6; }
QByteArray paragraphsRtf(qsizetype bytes) { return breaksRtf(breaksIn(bytes)); }
QString paragraphsText(const QByteArray& rtf) { return QString(rtf.count("\\par"), QLatin1Char('\n')); }

QTextDocument& mixed() {
    static QTextDocument doc;
    if (doc.isEmpty()) {
        QTextCursor c(&doc);
        const char* families[] = {"Arial", "Verdana", "Liberation Serif"};
        const QColor colors[] = {QColor(0, 0, 0), QColor(200, 0, 0), QColor(0, 0, 160)};
        int i = 0;
        while (doc.characterCount() < 700000) {
            QTextCharFormat f;
            f.setFontFamilies({QString::fromLatin1(families[i % 3])});
            f.setFontPointSize(9 + i % 4);
            f.setFontWeight(i % 5 == 0 ? QFont::Bold : QFont::Normal);
            f.setFontItalic(i % 7 == 0);
            f.setFontUnderline(i % 11 == 0);
            f.setForeground(colors[i % 3]);
            c.insertText(QStringLiteral("A fórmula %1 usa a base BR-20 e o pigmento ocre; ").arg(i), f);
            if (++i % 200 == 0) c.insertBlock();
        }
    }
    return doc;
}

// 40,000 runs, each with a font and a colour that no other run has.
QTextDocument& manyFonts() {
    static QTextDocument doc;
    if (doc.isEmpty()) {
        QTextCursor c(&doc);
        for (int i = 0; i < 40000; ++i) {
            QTextCharFormat f;
            f.setFontFamilies({QStringLiteral("Fonte %1").arg(i)});
            f.setForeground(QColor::fromRgb(QRgb(0x010203u * unsigned(i + 1) & 0xFFFFFFu)));
            c.insertText(QStringLiteral("t%1 ").arg(i), f);
            if (i % 100 == 99) c.insertBlock();
        }
    }
    return doc;
}

struct Texts {
    QByteArray runsRtf = ::runsRtf(16000);
    QString runsHtml = ::runsHtml(16000);
    QByteArray mixedRtf = Ajuda::writeRtf(mixed());
    QString mixedHtml = mixed().toHtml();
    QByteArray paragraphsRtf = ::paragraphsRtf(1 << 20);
    QString paragraphsText = ::paragraphsText(paragraphsRtf);
};
const Texts& texts() {
    static const Texts t;
    return t;
}

void readRtf(const QByteArray& rtf) {
    QTextDocument d;
    Ajuda::readRtf(rtf, d);
    benchmark::DoNotOptimize(d.characterCount());
}
void readHtml(const QString& html) {
    QTextDocument d;
    d.setHtml(html);
    benchmark::DoNotOptimize(d.characterCount());
}
void readPlain(const QString& text) {
    QTextDocument d;
    d.setPlainText(text);
    benchmark::DoNotOptimize(d.characterCount());
}

void BM_RtfReadRuns(benchmark::State& s) { for (auto _ : s) readRtf(texts().runsRtf); }
void BM_HtmlReadRuns(benchmark::State& s) { for (auto _ : s) readHtml(texts().runsHtml); }
void BM_RtfReadMixed(benchmark::State& s) { for (auto _ : s) readRtf(texts().mixedRtf); }
void BM_HtmlReadMixed(benchmark::State& s) { for (auto _ : s) readHtml(texts().mixedHtml); }
void BM_RtfReadParagraphs(benchmark::State& s) { for (auto _ : s) readRtf(texts().paragraphsRtf); }
void BM_PlainReadParagraphs(benchmark::State& s) { for (auto _ : s) readPlain(texts().paragraphsText); }
void BM_RtfWriteMixed(benchmark::State& s) { for (auto _ : s) benchmark::DoNotOptimize(Ajuda::writeRtf(mixed()).size()); }
void BM_HtmlWriteMixed(benchmark::State& s) { for (auto _ : s) benchmark::DoNotOptimize(mixed().toHtml().size()); }
void BM_RtfWriteFonts(benchmark::State& s) { for (auto _ : s) benchmark::DoNotOptimize(Ajuda::writeRtf(manyFonts()).size()); }
void BM_HtmlWriteFonts(benchmark::State& s) { for (auto _ : s) benchmark::DoNotOptimize(manyFonts().toHtml().size()); }

BENCHMARK(BM_RtfReadRuns)->Apply([](auto* b) { BenchCompare::compared(b); });
BENCHMARK(BM_HtmlReadRuns)->Apply([](auto* b) { BenchCompare::compared(b); });
BENCHMARK(BM_RtfReadMixed)->Apply([](auto* b) { BenchCompare::compared(b); });
BENCHMARK(BM_HtmlReadMixed)->Apply([](auto* b) { BenchCompare::compared(b); });
BENCHMARK(BM_RtfReadParagraphs)->Apply([](auto* b) { BenchCompare::compared(b); });
BENCHMARK(BM_PlainReadParagraphs)->Apply([](auto* b) { BenchCompare::compared(b); });
BENCHMARK(BM_RtfWriteMixed)->Apply([](auto* b) { BenchCompare::compared(b); });
BENCHMARK(BM_HtmlWriteMixed)->Apply([](auto* b) { BenchCompare::compared(b); });
BENCHMARK(BM_RtfWriteFonts)->Apply([](auto* b) { BenchCompare::compared(b); });
BENCHMARK(BM_HtmlWriteFonts)->Apply([](auto* b) { BenchCompare::compared(b); });

// ---- scaling, each side in a child of its own

constexpr double kScaleRatioGoal = 2.0;     // rich text / Qt's own, at every size
constexpr double kBytesPerInputByte = 40;   // peak memory of the reader per byte of rich text
constexpr double kRefusalTimeGoal = 2.0;    // refusing / reading the largest accepted document

// The child: `side` is "ours", "bare" or "refused" (ours on text past a limit: the error number
// is reported as the extra figure). `size` is the times of the runs text, or the paragraphs.
int scaleChild(const std::string& kind, const std::string& side, qsizetype size) {
    const int repetitions = (kind == "runs" ? size >= 100 : size > 500000) ? 1 : 3;
    if (kind == "runs") {
        const QByteArray rtf = runsRtf(16000 * int(size));
        if (side == "ours") return BenchCompare::childMeasure(repetitions, [&] { readRtf(rtf); }, [&] { return double(rtf.size()); });
        const QString html = runsHtml(16000 * int(size));
        return BenchCompare::childMeasure(repetitions, [&] { readHtml(html); }, [&] { return double(rtf.size()); });
    }
    const QByteArray rtf = breaksRtf(size);
    if (side == "refused") {
        long number = 0;
        return BenchCompare::childMeasure(repetitions, [&] {
            try {
                readRtf(rtf);
                number = 0;
            } catch (const VBA::Error& e) {
                number = e.Number();
            }
        }, [&] { return double(number); });
    }
    if (side == "ours") return BenchCompare::childMeasure(repetitions, [&] { readRtf(rtf); }, [&] { return double(rtf.size()); });
    const QString text = paragraphsText(rtf);
    return BenchCompare::childMeasure(repetitions, [&] { readPlain(text); }, [&] { return double(rtf.size()); });
}

bool scaling() {
    std::printf("\nScaling: each side in a child process; peak = resident growth while reading\n");
    std::printf("%-11s %7s %9s %21s %21s %7s %10s %10s %9s\n", "text", "size", "rtf KB", "ours min/median ms",
                "bare min/median ms", "ratio", "ours MB", "bare MB", "B/byte");
    bool met = true;
    struct Row { const char* kind; const char* label; qsizetype size; };
    const qsizetype limit = Ajuda::RtfLimits::MaxParagraphs;
    const Row rows[] = {{"runs", "x1", 1}, {"runs", "x10", 10}, {"runs", "x100", 100},
                        {"paragraphs", "x1", breaksIn(100000)}, {"paragraphs", "x10", breaksIn(1000000)},
                        {"paragraphs", "limit", limit}};
    BenchCompare::ScaleResult largest;   // ours on the most paragraphs accepted
    double largestBytes = 0;
    for (const Row& row : rows) {
        const auto o = BenchCompare::runChild({"--scale-child", row.kind, "ours", std::to_string(row.size)});
        const auto b = BenchCompare::runChild({"--scale-child", row.kind, "bare", std::to_string(row.size)});
        if (!o.ok || !b.ok) {
            std::printf("%-11s %7s child failed\n", row.kind, row.label);
            met = false;
            continue;
        }
        const double ratio = o.medianMs / b.medianMs;
        const double perByte = o.peakKb * 1024.0 / o.extra;
        std::printf("%-11s %7s %9.0f %10.1f/%-10.1f %10.1f/%-10.1f %7.2f %10.1f %10.1f %9.1f\n", row.kind, row.label,
                    o.extra / 1024, o.minMs, o.medianMs, b.minMs, b.medianMs, ratio, o.peakKb / 1024.0,
                    b.peakKb / 1024.0, perByte);
        if (ratio > kScaleRatioGoal || perByte > kBytesPerInputByte) met = false;
        if (row.size == limit) {
            largest = o;
            largestBytes = o.extra;
        }
    }
    // Past the limit: refused, at about the cost of the largest accepted document.
    const qsizetype past = breaksIn(10000000);
    const auto r = BenchCompare::runChild({"--scale-child", "paragraphs", "refused", std::to_string(past)});
    bool refused = r.ok && largest.ok && r.extra == Ajuda::errInvalidFileFormat;
    const double timeRatio = largest.ok ? r.medianMs / largest.medianMs : 0;
    const double memoryMb = r.peakKb / 1024.0, memoryGoalMb = kBytesPerInputByte * largestBytes / (1024.0 * 1024.0);
    refused = refused && timeRatio <= kRefusalTimeGoal && memoryMb <= memoryGoalMb;
    std::printf("%-11s %7s %9.0f %10.1f/%-10.1f refused with %.0f in %.2fx the time of the limit's read "
                "(<= %.2f), %.1f MB (<= %.1f MB): %s\n",
                "paragraphs", "x100", double(past * 6 + 12) / 1024, r.minMs, r.medianMs, r.extra, timeRatio,
                kRefusalTimeGoal, memoryMb, memoryGoalMb, refused ? "met" : "MISSED");
    if (!refused) met = false;
    std::printf("goal: ratio <= %.2f at every accepted size, peak <= %.0f bytes per byte of rich text, past the "
                "paragraph limit refused: %s\n", kScaleRatioGoal, kBytesPerInputByte, met ? "met" : "MISSED");
    return met;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc == 5 && std::strcmp(argv[1], "--scale-child") == 0) return scaleChild(argv[2], argv[3], std::atoll(argv[4]));
    bool scale = true;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--no-scaling") == 0) scale = false;
    BenchCompare::initialize(&argc, argv);
    std::printf("texts: runs %.0f KB, mixed %.2f MB, paragraphs %.2f MB of rich text\n", texts().runsRtf.size() / 1024.0,
                texts().mixedRtf.size() / 1e6, texts().paragraphsRtf.size() / 1e6);
    BenchCompare::Reporter reporter(
        {{"BM_RtfReadRuns", "BM_HtmlReadRuns", 1.5, "read, 16,000 runs in a paragraph"},
         {"BM_RtfReadMixed", "BM_HtmlReadMixed", 1.5, "read, 1 MB of 200-run paragraphs"},
         {"BM_RtfReadParagraphs", "BM_PlainReadParagraphs", 2.0, "read, 1 MB of paragraph breaks"},
         {"BM_RtfWriteMixed", "BM_HtmlWriteMixed", 1.5, "write, 1 MB of 200-run paragraphs"},
         // HTML names the font and colour on each span; rich text also builds both tables and
         // looks every run's entries up, by hash (linear: 384x the bare side when it was not).
         {"BM_RtfWriteFonts", "BM_HtmlWriteFonts", 3.0, "write, 40,000 fonts and colours"}},
        "QTextDocument's own readers and writers of the same text: setHtml (the HTML Qt writes "
        "for the same document) or setPlainText, and toHtml, each on a fresh document");
    const int rc = BenchCompare::runAll(reporter);
    const bool met = !scale || scaling();
    return met ? rc : 1;
}
