// The report engine against the bare drawing it produces, in the same run:
//   BM_ReportToPdf  opens vendas.rpt, reads 10,000 rows from an SQLite file through ADODB,
//                   sorts, groups, totals, lays out and writes the PDF;
//   BM_BarePdfLoop  a QPdfWriter/QPainter loop drawing the same texts, lines and boxes at the
//                   same places with the same fonts (copied out of one run before timing).
// Both report pages per second; the ratio of their times is printed at the end.
#include "CRAXDRT.h"
#include "Locale.h"
#include "ReportFixtures.h"
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>

namespace {

constexpr int Rows = 10000;

struct Drawing {
    struct Text { double x, y; int font; QString text; };
    struct Shape { bool line; double x1, y1, x2, y2; int pen; };
    struct Font { QFont font; QColor color; };
    std::vector<Font> fonts;
    std::vector<std::pair<QPen, QBrush>> pens;
    std::vector<std::vector<Text>> texts;
    std::vector<std::vector<Shape>> shapes;
    QPageLayout layout;
    int pages = 0;
};

struct Shared {
    QTemporaryDir dir;
    QString database;
    Drawing drawing;
};

Shared& shared() {
    static Shared* s = [] {
        auto* sh = new Shared;
        sh->database = sh->dir.filePath("vendas.mdb");
        ReportFixtures::createSalesDatabase(sh->database, ReportFixtures::sales(Rows));
        return sh;
    }();
    return *s;
}

CRAXDRT::ReportPtr openReport() {
    CRAXDRT::ReportPtr r = CRAXDRT::Application().OpenReport(QStringLiteral(VELTRIX_REPORT_TEMPLATE));
    r->Database()->Tables()->Item(1)->setLocation(shared().database);
    return r;
}

// The texts, lines and boxes of one run, with plain Qt fonts and pens.
const Drawing& drawing() {
    Drawing& d = shared().drawing;
    if (d.pages) return d;
    auto pages = openReport()->render();
    d.pages = pages->pageCount();
    d.layout = pages->pageLayout();
    std::map<int, int> fonts, pens;
    for (int p = 0; p < d.pages; ++p) {
        d.texts.emplace_back();
        d.shapes.emplace_back();
        for (const ReportEngine::PageItem& it : pages->pageItems(p)) {
            if (it.kind == ReportEngine::PageItem::Text) {
                auto [f, added] = fonts.emplace(it.style, int(d.fonts.size()));
                const ReportEngine::TextStyle& ts = pages->textStyle(it.style);
                if (added) d.fonts.push_back({ts.font, ts.color});
                d.texts.back().push_back({it.x1, it.y1 + ts.ascent, f->second, it.text});
            } else if (it.kind != ReportEngine::PageItem::Image) {
                auto [q, added] = pens.emplace(it.style, int(d.pens.size()));
                if (added) d.pens.push_back({pages->shapeStyle(it.style).pen, pages->shapeStyle(it.style).brush});
                d.shapes.back().push_back({it.kind == ReportEngine::PageItem::Line, it.x1, it.y1, it.x2, it.y2, q->second});
            }
        }
    }
    return d;
}

void BM_ReportToPdf(benchmark::State& state) {
    const QString out = shared().dir.filePath("report.pdf");
    int pages = 0;
    for (auto _ : state) {
        CRAXDRT::ReportPtr r = openReport();
        r->ExportOptions()->FormatType = CRAXDRT::crEFTPortableDocFormat;
        r->ExportOptions()->DestinationType = CRAXDRT::crEDTDiskFile;
        r->ExportOptions()->DiskFileName = out;
        r->Export(false);
        pages = r->render()->pageCount();
    }
    state.counters["pages"] = pages;
    state.counters["pages/s"] = benchmark::Counter(double(pages) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_BarePdfLoop(benchmark::State& state) {
    const Drawing& d = drawing();
    const QString out = shared().dir.filePath("bare.pdf");
    for (auto _ : state) {
        QSaveFile file(out);
        file.open(QIODevice::WriteOnly);
        QPdfWriter writer(&file);
        writer.setResolution(1440);
        writer.setPageLayout(d.layout);
        QPainter painter(&writer);
        for (int p = 0; p < d.pages; ++p) {
            if (p) writer.newPage();
            for (const auto& s : d.shapes[size_t(p)]) {
                painter.setPen(d.pens[size_t(s.pen)].first);
                painter.setBrush(d.pens[size_t(s.pen)].second);
                if (s.line) painter.drawLine(QPointF(s.x1, s.y1), QPointF(s.x2, s.y2));
                else painter.drawRect(QRectF(QPointF(s.x1, s.y1), QPointF(s.x2, s.y2)));
            }
            int font = -1;
            for (const auto& t : d.texts[size_t(p)]) {
                if (t.font != font) {
                    painter.setFont(d.fonts[size_t(t.font)].font);
                    painter.setPen(d.fonts[size_t(t.font)].color);
                    font = t.font;
                }
                painter.drawText(QPointF(t.x, t.y), t.text);
            }
        }
        painter.end();
        file.commit();
    }
    state.counters["pages"] = d.pages;
    state.counters["pages/s"] = benchmark::Counter(double(d.pages) * double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_ReportToPdf)->Unit(benchmark::kMillisecond)->MinTime(2)->Repetitions(3);
BENCHMARK(BM_BarePdfLoop)->Unit(benchmark::kMillisecond)->MinTime(2)->Repetitions(3);

// Prints the ratio of the two benchmarks (best repetition of each, wall and CPU time) once both
// have run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration) continue;
            const std::string name = r.run_name.function_name;
            auto& [real, cpu] = best[name];
            real = real > 0 ? std::min(real, r.GetAdjustedRealTime()) : r.GetAdjustedRealTime();
            cpu = cpu > 0 ? std::min(cpu, r.GetAdjustedCPUTime()) : r.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto engine = best["BM_ReportToPdf"], bare = best["BM_BarePdfLoop"];
        if (engine.first > 0 && bare.first > 0)
            std::printf("report engine / bare loop: %.2f wall, %.2f CPU (best of 3 each; goal: under 2)\n",
                        engine.first / bare.first, engine.second / bare.second);
    }
    std::map<std::string, std::pair<double, double>> best;
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    VBA::Locale::set(VBA::LocaleProfile::portuguese());
    benchmark::Initialize(&argc, argv);
    drawing();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
