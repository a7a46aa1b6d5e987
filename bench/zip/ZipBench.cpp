// Veltrix.Zip against the zip and unzip tools on the same files, in the same run:
//   Criar_zip        cl_zip packs about 100 MB (text files that deflate about 4:1, random binary
//                    files that do not, and many small files) into a new archive, names alone,
//                    against `zip -q -6 -j` (the same level, names alone);
//   DescompactarZip  cl_zip extracts that archive flat into an empty folder, every file written
//                    whole through the atomic writer (synced and renamed), against
//                    `unzip -q -j -o`.
// Both sides use wall time; the ratios are printed at the end (goal: within 1.5).
#include "BoundedArray.h"
#include "cl_zip.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>

namespace {

struct Data {
    QTemporaryDir dir;
    QStringList files;
    qint64 bytes = 0;
    QString archive;   // made once by cl_zip, extracted by both sides

    Data() {
        QRandomGenerator rng(20261217);
        const QList<QByteArray> words = {"tinta", "base", "verniz", "cor", "nuance", "componente", "gramas", "litros",
                                         "densidade", "fórmula", "sistema", "origem", "preço", "quantidade", "total"};
        auto add = [&](const QString& name, const QByteArray& bytes) {
            QFile f(dir.filePath(name));
            f.open(QIODevice::WriteOnly);
            f.write(bytes);
            files << f.fileName();
            this->bytes += bytes.size();
        };
        for (int i = 0; i < 24; ++i) {   // text, about 2.5 MB each
            QByteArray text;
            text.reserve(2600000);
            while (text.size() < 2500000) {
                text += words[rng.bounded(words.size())];
                text += rng.bounded(8) == 0 ? "\r\n" : " ";
                if (rng.bounded(5) == 0) text += QByteArray::number(rng.bounded(100000));
            }
            add(QStringLiteral("texto%1.txt").arg(i), text);
        }
        for (int i = 0; i < 36; ++i) {   // binary, 1 MB each
            QByteArray bin(1 << 20, Qt::Uninitialized);
            rng.fillRange(reinterpret_cast<quint32*>(bin.data()), bin.size() / 4);
            add(QStringLiteral("dados%1.bin").arg(i), bin);
        }
        for (int i = 0; i < 400; ++i) add(QStringLiteral("pequeno%1.csv").arg(i), QByteArray::number(i).repeated(2000));
        archive = dir.filePath(QStringLiteral("fonte.zip"));
        vex_zip::cl_zip z;
        VBA::BoundedArray<QString> list(0, long(files.size()) - 1);
        for (int i = 0; i < files.size(); ++i) list[i] = files[i];
        QString name = archive;
        if (!z.Criar_zip(name, list)) std::fprintf(stderr, "cannot make the source archive\n");
    }
};

Data& data() {
    static Data d;
    return d;
}

void runTool(benchmark::State& state, const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(600000) || p.exitCode() != 0) state.SkipWithError("the tool failed");
}

void BM_CriarZip(benchmark::State& state) {
    Data& d = data();
    VBA::BoundedArray<QString> list(0, long(d.files.size()) - 1);
    for (int i = 0; i < d.files.size(); ++i) list[i] = d.files[i];
    const QString target = d.dir.filePath(QStringLiteral("ours.zip"));
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(target);
        state.ResumeTiming();
        vex_zip::cl_zip z;
        QString name = target;
        if (!z.Criar_zip(name, list)) state.SkipWithError("Criar_zip failed");
    }
    state.SetBytesProcessed(state.iterations() * d.bytes);
}

void BM_ZipTool(benchmark::State& state) {
    Data& d = data();
    const QString target = d.dir.filePath(QStringLiteral("tool.zip"));
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(target);
        state.ResumeTiming();
        runTool(state, QStringLiteral("zip"), QStringList{QStringLiteral("-q"), QStringLiteral("-6"), QStringLiteral("-j"), target} + d.files);
    }
    state.SetBytesProcessed(state.iterations() * d.bytes);
}

void BM_DescompactarZip(benchmark::State& state) {
    Data& d = data();
    const QString folder = d.dir.filePath(QStringLiteral("ours"));
    for (auto _ : state) {
        state.PauseTiming();
        QDir(folder).removeRecursively();
        state.ResumeTiming();
        vex_zip::cl_zip z;
        QString archive = d.archive, destino = folder;
        z.DescompactarZip(archive, destino);
    }
    state.SetBytesProcessed(state.iterations() * d.bytes);
}

void BM_UnzipTool(benchmark::State& state) {
    Data& d = data();
    const QString folder = d.dir.filePath(QStringLiteral("tool"));
    for (auto _ : state) {
        state.PauseTiming();
        QDir(folder).removeRecursively();
        state.ResumeTiming();
        runTool(state, QStringLiteral("unzip"), {QStringLiteral("-q"), QStringLiteral("-j"), QStringLiteral("-o"), d.archive,
                                                 QStringLiteral("-d"), folder});
    }
    state.SetBytesProcessed(state.iterations() * d.bytes);
}

BENCHMARK(BM_CriarZip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ZipTool)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DescompactarZip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_UnzipTool)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred) {
                std::string name = r.benchmark_name();
                times[name.substr(0, name.find('/'))] = r.GetAdjustedRealTime();
            }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const std::pair<const char*, const char*> pairs[] = {{"BM_CriarZip", "BM_ZipTool"}, {"BM_DescompactarZip", "BM_UnzipTool"}};
        for (const auto& [ours, tool] : pairs)
            if (times.count(ours) && times.count(tool))
                std::printf("%s / %s: %.2f (goal: within 1.5)\n", ours, tool, times[ours] / times[tool]);
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    data();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
