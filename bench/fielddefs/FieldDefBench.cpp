// The field-definition reader against the bare work under it, in the same run:
//   BM_ReadFieldDefFile  reads a file of 40,000 fields (types checked, repeated names refused);
//   BM_BareLineSplit     reads the same file's lines and splits each at its tabs.
// The ratio of their times is printed at the end; it stays flat as the file grows.
#include "AtomicFile.h"
#include "FieldDefFile.h"
#include "Text1252.h"
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>

namespace {

QString file(int fields) {
    static QTemporaryDir dir;
    static std::map<int, QString> made;
    auto& path = made[fields];
    if (path.isEmpty()) {
        path = dir.filePath(QStringLiteral("campos%1.ttx").arg(fields));
        QByteArray text = "; Veltrix field definitions\r\n";
        for (int i = 0; i < fields; ++i) text += "Campo " + QByteArray::number(i) + "\tString\t50\r\n";
        if (!VBA::writeFileAtomically(path, text)) std::abort();
    }
    return path;
}

std::map<std::string, double> g_seconds;

void BM_ReadFieldDefFile(benchmark::State& state) {
    const QString path = file(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(ReportEngine::readFieldDefFile(path).size());
}

void BM_BareLineSplit(benchmark::State& state) {
    const QString path = file(int(state.range(0)));
    for (auto _ : state) {
        qsizetype n = 0;
        for (const QString& line : VBA::Cp1252::readLines(path)) n += line.split(QLatin1Char('\t')).size();
        benchmark::DoNotOptimize(n);
    }
}

BENCHMARK(BM_ReadFieldDefFile)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareLineSplit)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

class Ratio : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) g_seconds[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Ratio reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* n : {"10000", "40000"}) {
        const double ours = g_seconds[std::string("BM_ReadFieldDefFile/") + n];
        const double bare = g_seconds[std::string("BM_BareLineSplit/") + n];
        if (bare > 0) std::printf("field-definition reader / bare line split, %s fields: %.2f\n", n, ours / bare);
    }
    return 0;
}
