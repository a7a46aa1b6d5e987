// The report engine against the bare drawing it produces, in the same run:
//   BM_ReportToPdf  opens vendas.rpt, reads 10,000 rows from an SQLite file through ADODB,
//                   sorts, groups, totals, lays out and writes the PDF;
//   BM_BarePdfLoop  a QPdfWriter/QPainter loop drawing the same texts, lines and boxes at the
//                   same places with the same fonts (copied out of one run before timing),
//                   written to disk the same way (write, sync, rename).
// Min and median of each side and the ratio of the medians are printed at the end; then the
// scaling runs, 1k, 10k, 100k and 1M rows, each side in a child process of its own with its peak
// memory and its CPU time, and the time of five runs in a row in one process (later runs must
// not slow down). Goals: at 10k rows and more, CPU at most 1.5x the bare loop's, and the peak
// memory of the report at most MemoryGoalMb whatever the rows; a missed one fails the program.
#include "AtomicFile.h"
#include "BenchCompare.h"
#include "CRAXDRT.h"
#include "Locale.h"
#include "PdfAllocator.h"
#include "ReportFixtures.h"
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <chrono>
#include <ctime>
#include <map>

namespace {

constexpr int Rows = 10000;
constexpr double CpuGoal = 1.5;
constexpr double MemoryGoalMb = 64;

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

// The database of the run; a scaling child is given its own.
QString givenDatabase;

Shared& shared() {
    static Shared* s = [] {
        auto* sh = new Shared;
        if (!givenDatabase.isEmpty()) {
            sh->database = givenDatabase;
        } else {
            sh->database = sh->dir.filePath("vendas.mdb");
            ReportFixtures::createSalesDatabase(sh->database, ReportFixtures::sales(Rows));
        }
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

int exportPdf(const QString& out) {
    CRAXDRT::ReportPtr r = openReport();
    r->ExportOptions()->FormatType = CRAXDRT::crEFTPortableDocFormat;
    r->ExportOptions()->DestinationType = CRAXDRT::crEDTDiskFile;
    r->ExportOptions()->DiskFileName = out;
    r->Export(false);
    return 1;
}

void barePdf(const Drawing& d, const QString& out) {
    VBA::AtomicFile file(out);
    if (!file.open()) std::abort();
    QPdfWriter writer(file.device());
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
    if (!file.commit()) std::abort();
}

void BM_ReportToPdf(benchmark::State& state) {
    const QString out = shared().dir.filePath("report.pdf");
    for (auto _ : state) exportPdf(out);
    const int pages = drawing().pages;
    state.counters["pages"] = pages;
    state.counters["pages/s"] = benchmark::Counter(double(pages) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_BarePdfLoop(benchmark::State& state) {
    const Drawing& d = drawing();
    const QString out = shared().dir.filePath("bare.pdf");
    for (auto _ : state) barePdf(d, out);
    state.counters["pages"] = d.pages;
    state.counters["pages/s"] = benchmark::Counter(double(d.pages) * double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_ReportToPdf)->Apply([](auto* b) { BenchCompare::compared(b); });
BENCHMARK(BM_BarePdfLoop)->Apply([](auto* b) { BenchCompare::compared(b); });

// --- scaling: each side in a child of its own

// The child's own figure is the median CPU time of its timed runs (the painting thread's
// included).
int scaleChild(const std::string& side, int rows) {
    const QString out = shared().dir.filePath("scale.pdf");
    const int repetitions = rows >= 1000000 ? 1 : rows >= 100000 ? 2 : 3;
    std::vector<double> cpu;
    bool first = true;
    auto timed = [&](auto&& work) {
        const double t0 = BenchCompare::processCpuMs();
        work();
        if (!first) cpu.push_back(BenchCompare::processCpuMs() - t0);
        first = false;
    };
    auto cpuMedian = [&] { return BenchCompare::median(cpu); };
    if (side == "ours") return BenchCompare::childMeasure(repetitions, [&] { timed([&] { exportPdf(out); }); }, cpuMedian);
    const Drawing& d = drawing();
    return BenchCompare::childMeasure(repetitions, [&] { timed([&] { barePdf(d, out); }); }, cpuMedian);
}

// Gives false when a goal was missed.
bool scaling() {
    QTemporaryDir dir;
    bool met = true;
    std::printf("\nScaling: vendas.rpt to PDF (ours: template, ADODB read, sort, groups, layout, PDF; bare: the "
                "same drawing from memory through QPdfWriter); peak = resident growth during the first run\n");
    std::printf("%8s %23s %23s %9s %9s %9s %12s %12s  %s\n", "rows", "ours min/median ms", "bare min/median ms",
                "wall med", "ours CPU", "CPU x", "ours peak MB", "bare peak MB", "goals");
    for (int rows : {1000, 10000, 100000, 1000000}) {
        const QString db = dir.filePath(QStringLiteral("vendas-%1.mdb").arg(rows));
        ReportFixtures::createSalesDatabase(db, ReportFixtures::sales(rows));
        const auto o = BenchCompare::runChild({"--scale-child", "ours", std::to_string(rows), db.toStdString()});
        const auto b = BenchCompare::runChild({"--scale-child", "bare", std::to_string(rows), db.toStdString()});
        QFile::remove(db);
        if (!o.ok || !b.ok) {
            std::printf("%8d child failed\n", rows);
            met = false;
            continue;
        }
        const double cpu = o.extra / b.extra;
        const double peakMb = o.peakKb / 1024.0;
        std::printf("%8d %10.1f/%-12.1f %10.1f/%-12.1f %9.2f %9.0f %9.2f %12.1f %12.1f  ", rows, o.minMs, o.medianMs,
                    b.minMs, b.medianMs, o.medianMs / b.medianMs, o.extra, cpu, peakMb, b.peakKb / 1024.0);
        if (rows < Rows) {
            std::printf("(none below %d rows)\n", Rows);
            continue;
        }
        const bool cpuMet = cpu <= CpuGoal, memoryMet = peakMb <= MemoryGoalMb;
        met = met && cpuMet && memoryMet;
        std::printf("CPU <= %.2fx: %s; peak <= %.0f MB: %s\n", CpuGoal, cpuMet ? "met" : "MISSED", MemoryGoalMb,
                    memoryMet ? "met" : "MISSED");
    }
    std::fflush(stdout);
    return met;
}

// Five exports in a row in this process: a later run must cost what the first one did.
void laterRuns() {
    const QString out = shared().dir.filePath("again.pdf");
    std::printf("\nFive exports of %d rows in a row, one process (ms):", Rows);
    for (int i = 0; i < 5; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        exportPdf(out);
        std::printf(" %.1f", std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    VBA::Locale::set(VBA::LocaleProfile::portuguese());
    // The allocator as the programs that export set it up at their start (tuneAllocatorForPdf:
    // blocks up to 32 MB from the heap rather than mapped one by one, and up to 64 MB of freed
    // heap kept before it is trimmed), for both sides.
    ReportEngine::tuneAllocatorForPdf();
    if (argc == 5 && std::string(argv[1]) == "--scale-child") {
        givenDatabase = QString::fromLocal8Bit(argv[4]);
        if (!QFileInfo::exists(givenDatabase))   // run by hand: made here
            ReportFixtures::createSalesDatabase(givenDatabase, ReportFixtures::sales(std::atoi(argv[3])));
        const int rc = scaleChild(argv[2], std::atoi(argv[3]));
        shared().dir.remove();   // the run's data lives to the end of the process: its folder goes now
        return rc;
    }
    bool scale = true;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--no-scaling") scale = false;
    BenchCompare::initialize(&argc, argv);
    laterRuns();
    drawing();
    BenchCompare::Reporter reporter({{"BM_ReportToPdf", "BM_BarePdfLoop", CpuGoal, "report -> PDF, 10k rows", true}},
                                    "a QPdfWriter/QPainter loop drawing the texts, lines and boxes of one run of "
                                    "the report from memory, written through AtomicFile as the report is");
    const int rc = BenchCompare::runAll(reporter);
    const bool met = !scale || scaling();
    shared().dir.remove();
    return met ? rc : 1;
}
