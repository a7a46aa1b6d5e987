// The help window's rich-text reader and writer on about 1 MB of formatted text (paragraphs of
// runs in three fonts, bold, italic, underline, two colours, accents) against QTextDocument's own
// HTML reader and writer of the same document, in the same run. The benchmark prints the ratios.
#include "RtfCodec.h"
#include <QGuiApplication>
#include <QTextCursor>
#include <QTextDocument>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

QTextDocument& sample() {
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
            if (++i % 8 == 0) c.insertBlock();
        }
    }
    return doc;
}

const QByteArray& sampleRtf() {
    static const QByteArray rtf = Ajuda::writeRtf(sample());
    return rtf;
}
const QString& sampleHtml() {
    static const QString html = sample().toHtml();
    return html;
}

double g_rtfRead, g_htmlRead, g_rtfWrite, g_htmlWrite;

void RtfRead(benchmark::State& s) {
    for (auto _ : s) {
        QTextDocument d;
        Ajuda::readRtf(sampleRtf(), d);
        benchmark::DoNotOptimize(d.characterCount());
    }
    s.SetBytesProcessed(s.iterations() * sampleRtf().size());
}
void HtmlRead(benchmark::State& s) {
    for (auto _ : s) {
        QTextDocument d;
        d.setHtml(sampleHtml());
        benchmark::DoNotOptimize(d.characterCount());
    }
}
void RtfWrite(benchmark::State& s) {
    for (auto _ : s) benchmark::DoNotOptimize(Ajuda::writeRtf(sample()).size());
}
void HtmlWrite(benchmark::State& s) {
    for (auto _ : s) benchmark::DoNotOptimize(sample().toHtml().size());
}

// Collects each benchmark's real time per iteration for the ratios.
class Ratios : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            const double t = r.GetAdjustedRealTime();
            const std::string n = r.benchmark_name();
            if (n.rfind("RtfRead", 0) == 0) g_rtfRead = t;
            if (n.rfind("HtmlRead", 0) == 0) g_htmlRead = t;
            if (n.rfind("RtfWrite", 0) == 0) g_rtfWrite = t;
            if (n.rfind("HtmlWrite", 0) == 0) g_htmlWrite = t;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

BENCHMARK(RtfRead)->Unit(benchmark::kMillisecond);
BENCHMARK(HtmlRead)->Unit(benchmark::kMillisecond);
BENCHMARK(RtfWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(HtmlWrite)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    std::printf("sample: %.2f MB of rich text, %.2f MB of HTML\n", sampleRtf().size() / 1e6, sampleHtml().size() * 2 / 1e6);
    Ratios reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (g_htmlRead > 0 && g_htmlWrite > 0)
        std::printf("ratio read rtf/html: %.2f   ratio write rtf/html: %.2f\n", g_rtfRead / g_htmlRead, g_rtfWrite / g_htmlWrite);
    return 0;
}
