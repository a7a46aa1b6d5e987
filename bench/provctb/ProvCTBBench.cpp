// cProvCTB with memory mode off (every Add writes its record at once) against a bare loop that
// writes the same 95-byte records the way the file wants them written: pwrite at the record's
// offset, then fdatasync, one record at a time, into a file of its own (bare side: the system
// calls, no checks, no collection). Batches of 1,000, 4,000 and 20,000 lines (a month), each side
// from an empty file; the goal (1.3) holds at every size, so the cost of a batch stays linear.
#include "BenchCompare.h"
#include "cLinhaProvCTB.h"
#include "cProvCTB.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <Text1252.h>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

using vexProvCTBSageL50::cLinhaProvCTB;
using vexProvCTBSageL50::cProvCTB;

constexpr int kSizes[] = {1000, 4000, 20000};

QTemporaryDir& folder() {
    static QTemporaryDir dir;
    return dir;
}

QString dateOf(int i) { return QStringLiteral("%1.%2.2026").arg(i % 28 + 1, 2, 10, QLatin1Char('0')).arg(i % 12 + 1, 2, 10, QLatin1Char('0')); }

bool addLine(cProvCTB& batch, int i) {
    return batch.Add(dateOf(i), QStringLiteral("2111%1").arg(i % 997), 10, 1 + i % 999999, 7, 0, 1 + i, QStringLiteral("Venda %1").arg(i),
                     (i % 100000) / 100.0, i % 2 ? QStringLiteral("D") : QStringLiteral("C"), QStringLiteral("   "), {}, {}, 0, 0,
                     QStringLiteral("\r\n"));
}

// The records the batch writes, made once outside the timing.
QList<QByteArray> records(int n) {
    cProvCTB batch;
    for (int i = 0; i < n; ++i) addLine(batch, i);
    QList<QByteArray> out;
    for (int i = 1; i <= n; ++i) out << VBA::Cp1252::encode(batch.colLinhas()->Item(VBA::Variant(i))->FormataParaEscrita());
    return out;
}

void ours(benchmark::State& state, int n) {
    const QString dir = folder().filePath(QStringLiteral("ours"));
    for (auto _ : state) {
        state.PauseTiming();
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        state.ResumeTiming();
        cProvCTB batch;
        batch.setPercurso(dir);
        batch.setEmpresa(QStringLiteral("01"));
        batch.setMes(QStringLiteral("12"));
        batch.setDia(QStringLiteral("31"));
        batch.setExtensao(QStringLiteral("26"));
        batch.setEmMemoria(false);
        for (int i = 0; i < n; ++i) addLine(batch, i);
    }
    if (QFile(dir + QStringLiteral("/01P1231.726")).size() != qint64(n) * 95) state.SkipWithError("wrong file size");
    QDir(dir).removeRecursively();
}

void bare(benchmark::State& state, int n) {
    const QList<QByteArray> recs = records(n);
    const QByteArray path = QFile::encodeName(folder().filePath(QStringLiteral("bare.726")));
    for (auto _ : state) {
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        for (int i = 0; i < n; ++i) {
            if (::pwrite(fd, recs[i].constData(), size_t(recs[i].size()), off_t(i) * 95) != recs[i].size() || ::fdatasync(fd) != 0)
                state.SkipWithError("write failed");
        }
        ::close(fd);
    }
    ::unlink(path.constData());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    BenchCompare::initialize(&argc, argv);
    std::vector<BenchCompare::Pair> pairs;
    for (int n : kSizes) {
        const std::string o = "BM_Add_" + std::to_string(n), b = "BM_Bare_" + std::to_string(n);
        const int repetitions = n >= 20000 ? 1 : 3;
        BenchCompare::compared(benchmark::RegisterBenchmark(o.c_str(), [n](benchmark::State& s) { ours(s, n); }), repetitions, 0)
            ->Iterations(1);
        BenchCompare::compared(benchmark::RegisterBenchmark(b.c_str(), [n](benchmark::State& s) { bare(s, n); }), repetitions, 0)
            ->Iterations(1);
        pairs.push_back({o, b, 1.3, std::to_string(n) + " lines"});
    }
    BenchCompare::Reporter reporter(pairs, "pwrite of each 95-byte record at its offset, then fdatasync, in a plain loop");
    const int rc = BenchCompare::runAll(reporter);
    return rc;
}
