// The field-definition reader against the bare work under it, in the same run:
//   BM_ReadFieldDefFile  reads a file of 40,000 fields (types checked, repeated names refused);
//   BM_BareLineSplit     reads the same file's lines and splits each at its tabs.
// Goal: the reader at most 3x the bare split at either size.
#include "AtomicFile.h"
#include "BenchCompare.h"
#include "FieldDefFile.h"
#include "Text1252.h"
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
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

BENCHMARK(BM_ReadFieldDefFile)->Arg(10000)->Arg(40000)->Apply([](auto* b) { BenchCompare::compared(b); });
BENCHMARK(BM_BareLineSplit)->Arg(10000)->Arg(40000)->Apply([](auto* b) { BenchCompare::compared(b); });

} // namespace

int main(int argc, char** argv) {
    BenchCompare::initialize(&argc, argv);
    BenchCompare::Reporter reporter({{"BM_ReadFieldDefFile/10000", "BM_BareLineSplit/10000", 3.0, "field definitions, 10,000"},
                                     {"BM_ReadFieldDefFile/40000", "BM_BareLineSplit/40000", 3.0, "field definitions, 40,000"}},
                                    "the file's lines read and each split at its tabs");
    return BenchCompare::runAll(reporter);
}
