// The .xls writer against the plainest export of the same cells: a CSV file written through a
// buffered stream. 65,000 rows of 10 columns (text, numbers, a date and a Boolean), a bold
// heading row; both end with a complete file on disk. The last line printed is the ratio.
#include "XlsWriter.h"
#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <vector>

namespace {

constexpr int kRows = 65000;
constexpr int kCols = 10;

struct Row {
    QString code, name, unit;
    double values[5];
    VBA::Date date;
    bool active;
};

const std::vector<Row>& data() {
    static const std::vector<Row> rows = [] {
        std::vector<Row> r;
        r.reserve(kRows);
        for (int i = 0; i < kRows; ++i) {
            Row row;
            row.code = QStringLiteral("C%1").arg(i, 6, 10, QLatin1Char('0'));
            row.name = QStringLiteral("Tinta %1 \"Açores\", lote %2").arg(i % 997).arg(i);
            row.unit = i % 2 ? QStringLiteral("Litros") : QStringLiteral("Quilos");
            for (int v = 0; v < 5; ++v) row.values[v] = (i * 7 + v * 13) % 10007 / 100.0;
            row.date = VBA::Date{45000.0 + i % 3650};
            row.active = i % 3 != 0;
            r.push_back(row);
        }
        return r;
    }();
    return rows;
}

const QStringList kHeadings{"Código", "Nome", "Unidade", "Gramas", "Ml", "Acumulado", "Percentagem", "Valor", "Data", "Activo"};

void writeXls(const QString& path) {
    Export::XlsWriter w;
    const Export::CellStyle bold{{}, true}, money{QStringLiteral("#,##0.00"), false};
    for (int c = 0; c < kCols; ++c) w.setText(0, c, kHeadings[c], bold);
    int r = 1;
    for (const Row& row : data()) {
        w.setText(r, 0, row.code);
        w.setText(r, 1, row.name);
        w.setText(r, 2, row.unit);
        for (int v = 0; v < 5; ++v) w.setNumber(r, 3 + v, row.values[v], money);
        w.setDate(r, 8, row.date);
        w.setBoolean(r, 9, row.active);
        ++r;
    }
    w.save(path);
}

QByteArray csvText(const QString& s) {
    if (!s.contains(QLatin1Char(';')) && !s.contains(QLatin1Char('"')) && !s.contains(QLatin1Char('\n'))) return s.toUtf8();
    QString q = s;
    q.replace(QLatin1String("\""), QLatin1String("\"\""));
    return '"' + q.toUtf8() + '"';
}

void writeCsv(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) std::abort();
    QByteArray line;
    for (int c = 0; c < kCols; ++c) line += (c ? ";" : "") + csvText(kHeadings[c]);
    line += "\r\n";
    f.write(line);
    for (const Row& row : data()) {
        line.clear();
        line += csvText(row.code) + ';' + csvText(row.name) + ';' + csvText(row.unit);
        for (double v : row.values) line += ';' + QByteArray::number(v, 'g', 15);
        line += ';' + row.date.toQDate().toString(QStringLiteral("dd-MM-yyyy")).toLatin1();
        line += row.active ? ";1\r\n" : ";0\r\n";
        f.write(line);
    }
    f.close();
}

void BM_Xls(benchmark::State& state) {
    QTemporaryDir dir;
    data();
    for (auto _ : state) writeXls(dir.filePath(QStringLiteral("lista.xls")));
    state.SetItemsProcessed(state.iterations() * kRows * kCols);
}
BENCHMARK(BM_Xls)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Csv(benchmark::State& state) {
    QTemporaryDir dir;
    data();
    for (auto _ : state) writeCsv(dir.filePath(QStringLiteral("lista.csv")));
    state.SetItemsProcessed(state.iterations() * kRows * kCols);
}
BENCHMARK(BM_Csv)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Keeps each benchmark's time per iteration to print the ratio at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            const std::string name = r.benchmark_name();
            times[name.substr(0, name.find('/'))] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double xls = reporter.times["BM_Xls"], csv = reporter.times["BM_Csv"];
    if (xls > 0 && csv > 0) std::printf("\nxls/csv time ratio: %.2f (xls %.1f ms, csv %.1f ms)\n", xls / csv, xls, csv);
    return 0;
}
