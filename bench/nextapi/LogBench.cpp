// The API error log's Save on an empty log and on a 100 MB one, against a bare append of the
// same block's bytes (open for appending, one write, close), in the same run.
//   SaveOnEmptyLog / SaveOn100MBLog  LogErrosApi with a header, ten lines and lots, saved to a
//                                    fresh log and to a log of 100 MB;
//   BareAppend                       the bytes of that block written with open(O_APPEND), write,
//                                    close: what a log costs at the least.
// Goals: a block on the 100 MB log costs what it costs on an empty one (ratio <= 1.2), and at
// most 4x the bare append: formatting the block (header pairs, lines, grouped numbers) costs about
// as much as writing it, and the append takes its lock.
#include "BenchCompare.h"
#include "BenchFiles.h"
#include "LogErrosApi.h"
#include "Text1252.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <unistd.h>

namespace {

using VeltrixNextApi::LogErrosApi;

std::unique_ptr<LogErrosApi> makeLog()
{
    auto log = std::make_unique<LogErrosApi>();
    log->setErroTxt(QStringLiteral("Artigo desconhecido: ZZ999 (linha 4)"));
    log->setErroModulo(QStringLiteral("DAL_Next: "));
    log->setErroRotina(QStringLiteral("DocGenInserir"));
    log->setErroOperacao(QStringLiteral("Inserção"));
    for (int i = 0; i < 12; ++i) {
        QString v = QStringLiteral("valor %1").arg(i), n = QStringLiteral("campo%1").arg(i);
        log->HdrAdd(v, n);
    }
    for (int16_t i = 1; i <= 10; ++i) {
        QString art = QStringLiteral("TB%1").arg(i, 3, 10, QLatin1Char('0')), nom, arm = QStringLiteral("A1");
        double pr = 12.5 * i, q = i;
        log->LinAdd(i, art, nom, pr, q, arm);
    }
    return log;
}

struct Folders {
    QTemporaryDir empty, big;
    std::unique_ptr<LogErrosApi> log = makeLog();
    QByteArray block = VBA::Cp1252::encode(VBA::Cp1252::joinLines(log->blockLines()));
    Folders()
    {
        // Made by coreutils: no buffer of this process's allocator.
        if (!BenchFiles::textFile(QDir(big.path()).filePath(LogErrosApi::fileName()), 100LL << 20,
                                  QStringLiteral("17-12-2026 10:00:00  DocGenInserir  Artigo desconhecido")))
            std::abort();
    }
};

Folders& folders()
{
    static Folders f;
    return f;
}

void BM_SaveOnEmptyLog(benchmark::State& state)
{
    auto& f = folders();
    const QString path = QDir(f.empty.path()).filePath(LogErrosApi::fileName());
    for (auto _ : state) {
        QFile::remove(path);
        f.log->Save(f.empty.path());
    }
}

void BM_SaveOn100MBLog(benchmark::State& state)
{
    auto& f = folders();
    for (auto _ : state) f.log->Save(f.big.path());
}

void BM_BareAppend(benchmark::State& state)
{
    auto& f = folders();
    const QByteArray path = QFile::encodeName(QDir(f.empty.path()).filePath(QStringLiteral("bare.log")));
    for (auto _ : state) {
        ::unlink(path.constData());
        const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        if (::write(fd, f.block.constData(), size_t(f.block.size())) != f.block.size()) state.SkipWithError("write");
        ::close(fd);
    }
}

} // namespace

BENCHMARK(BM_SaveOnEmptyLog)->Apply([](auto* b) { BenchCompare::compared(b); });
BENCHMARK(BM_SaveOn100MBLog)->Apply([](auto* b) { BenchCompare::compared(b); });
BENCHMARK(BM_BareAppend)->Apply([](auto* b) { BenchCompare::compared(b); });

int main(int argc, char** argv)
{
    BenchCompare::initialize(&argc, argv);
    BenchCompare::Reporter reporter({{"BM_SaveOn100MBLog", "BM_SaveOnEmptyLog", 1.2, "a block, 100 MB log / empty log"},
                                     {"BM_SaveOnEmptyLog", "BM_BareAppend", 4.0, "a block, ours / bare append"}},
                                    "open(O_APPEND), one write of the same block's bytes, close");
    const int rc = BenchCompare::runAll(reporter);
    return rc;
}
