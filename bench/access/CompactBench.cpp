// Compacting a database of VELTRIX_BENCH_ACCESS_MB megabytes (200 by default), half of its rows
// deleted, through JRO.JetEngine against `sqlite3 FILE "VACUUM INTO 'COPY'"` on the same file.
// Reports the ratio of the times and the extra disk either side needs at its peak.
#include "../BenchCompare.h"
#include "ADODB.h"
#include "Adox.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <sqlite3.h>

namespace {

// Builds one SQLite-format database, compacts it by two routes into separate copies, and compares
// wall times and copy sizes. The namespace variables carry the state: makeSource must set the
// folder, path and source size before any benchmark runs, and each benchmark leaves its copy's
// size for main to print. The exit code depends on the time ratio alone; the disk figures are only
// printed.
QTemporaryDir* folder = nullptr;
QString source;
qint64 sourceBytes = 0;
qint64 oursCopy = 0, toolCopy = 0;

void makeSource()
{
    folder = new QTemporaryDir();
    source = folder->filePath(QStringLiteral("grande.mdb"));
    auto cat = ADOX::Catalog::create();
    cat->Create(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1").arg(source))->Close();
    // Unset, non-numeric, zero and negative values all fall back to 200.
    const int mb = qEnvironmentVariableIntValue("VELTRIX_BENCH_ACCESS_MB") > 0 ? qEnvironmentVariableIntValue("VELTRIX_BENCH_ACCESS_MB") : 200;
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(source).constData(), &db);
    // Two rows of about 1 KB x 2 make each megabyte's share: 200 MB gives 200 * 1024 / 2 = 102400
    // rows, of which the 51200 with odd Id survive the DELETE.
    const QByteArray sql = "CREATE TABLE Linhas (Id INTEGER PRIMARY KEY, Texto TEXT, Dados BLOB);"
                           "INSERT INTO Linhas (Texto, Dados) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                           QByteArray::number(mb * 1024 / 2) +
                           ") SELECT printf('linha %d', i), randomblob(2000) FROM n;"
                           "DELETE FROM Linhas WHERE Id % 2 = 0;";
    sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    sourceBytes = QFileInfo(source).size();
}

void BM_CompactDatabase(benchmark::State& state)
{
    const QString copy = folder->filePath(QStringLiteral("ours.mdb"));
    auto jro = JRO::JetEngine::create();
    for (auto _ : state) {
        QFile::remove(copy);
        jro->CompactDatabase(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1").arg(source),
                             QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1;Jet OLEDB:Engine Type=5").arg(copy));
        // Read here because the copy is removed after the loop; the last repetition's size is the
        // one main prints.
        oursCopy = QFileInfo(copy).size();
    }
    QFile::remove(copy);
}

void BM_Sqlite3VacuumInto(benchmark::State& state)
{
    const QString copy = folder->filePath(QStringLiteral("tool.mdb"));
    for (auto _ : state) {
        // VACUUM INTO fails when its target already holds data, so the old copy must go first.
        QFile::remove(copy);
        QProcess::execute(QStringLiteral("sqlite3"), {source, QStringLiteral("VACUUM INTO '%1'").arg(copy)});
        toolCopy = QFileInfo(copy).size();
    }
    QFile::remove(copy);
}

// The reporter's table is labelled in ms and stores times in the benchmark's unit, so the unit
// must stay. Wall time is needed because the tool works in another process. One iteration, three
// repetitions: the goal is judged on the median of three.
BENCHMARK(BM_CompactDatabase)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_Sqlite3VacuumInto)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    BenchCompare::initialize(&argc, argv);
    makeSource();
    // At 1.2, a tool median of 1000 ms allows ours 1200 ms.
    BenchCompare::Reporter reporter({{"BM_CompactDatabase", "BM_Sqlite3VacuumInto", 1.2, "compact vs sqlite3 VACUUM INTO"}},
                                    "the sqlite3 tool, VACUUM INTO on the same file");
    const int rc = BenchCompare::runAll(reporter);
    std::printf("source %.1f MB; peak extra disk: ours %.1f MB (one copy, %.2f of the source), tool %.1f MB\n",
                sourceBytes / 1048576.0, oursCopy / 1048576.0, double(oursCopy) / double(sourceBytes), toolCopy / 1048576.0);
    delete folder;
    return rc;
}
