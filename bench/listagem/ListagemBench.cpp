// The listing on 10,000 rows of 10 columns, each measure next to a bare fetch of the same rows
// through the SQLite C API in the same run:
//   BareFetch         prepare + step + read every column of every row
//   Extraction        ExtraiListagem: the query read and bound, columns sized, pages set up
//   Pagination        the grid's pages laid out and counted
//   FirstPreviewPage  extraction, MostraListagem and the first preview page painted
// Each measure is paired with the bare fetch, with its goal; a missed goal fails the program.
#include "ADODB.h"
#include "BareSqlite.h"
#include "GuiBenchMain.h"
#include "GridPrint.h"
#include "Listagem.h"
#include "Locale.h"
#include "PageViewer.h"
#include "ScriptedServices.h"
#include "frmNewListagem.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

constexpr int kRows = 10000;
const char* const kQuery =
    "SELECT Codigo, Nome, Cidade, Saldo, Data, Qtd, Valor, Notas, Pais, Estado FROM clientes ORDER BY Codigo";

QTemporaryDir* folder = nullptr;
QString dbPath;
double bareFetchSeconds = 0;

void createDatabase() {
    folder = new QTemporaryDir();
    dbPath = folder->filePath(QStringLiteral("bench.mdb"));
    BareSqlite::createFile(dbPath, BareSqlite::clientesSql(kRows, true));
}

ADODB::ConnectionPtr connection() { return BareSqlite::connection(dbPath); }

void ratio(benchmark::State& state, double seconds) { BareSqlite::reportRatio(state, seconds, bareFetchSeconds); }

void BM_BareFetch(benchmark::State& state) { bareFetchSeconds = BareSqlite::timeBareFetch(state, dbPath, kQuery); }

void prepare(vex_listagem::Listagem& l) {
    l.setLigacaoBD(connection());
    l.setQuestaoSQL(QString::fromLatin1(kQuery));
    l.setTitulo_ListaGem(QStringLiteral("Clientes"));
}

void BM_Extraction(benchmark::State& state) {
    QElapsedTimer t;
    double total = 0;
    for (auto _ : state) {
        vex_listagem::Listagem l;
        prepare(l);
        t.start();
        l.ExtraiListagem();
        total += t.nsecsElapsed() / 1e9;
        if (l.Janela()->Grelha->RowCount() != kRows) state.SkipWithError("rows missing");
    }
    ratio(state, total);
}

void BM_Pagination(benchmark::State& state) {
    vex_listagem::Listagem l;
    prepare(l);
    l.ExtraiListagem();
    auto& settings = DDSharpGridOLEDB2::SGPrintSettings::of(*l.Janela()->Grelha);
    QElapsedTimer t;
    double total = 0;
    for (auto _ : state) {
        t.start();
        const auto pages = settings.Pages();
        benchmark::DoNotOptimize(pages->pageCount());
        total += t.nsecsElapsed() / 1e9;
    }
    ratio(state, total);
}

void BM_FirstPreviewPage(benchmark::State& state) {
    QElapsedTimer t;
    double total = 0;
    for (auto _ : state) {
        vex_listagem::Listagem l;
        prepare(l);
        t.start();
        l.ExtraiListagem();
        QPointer<vex_listagem::frmNewListagem> w = l.Janela();
        l.MostraListagem();
        const auto source = w->Visualizador->source();
        QImage page((source->pageSizePoints(0) * 96.0 / 72.0).toSize(), QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter p(&page);
        p.scale(96.0 / 72.0, 96.0 / 72.0);
        source->paintPage(0, p, 96.0 / 72.0);
        p.end();
        total += t.nsecsElapsed() / 1e9;
        state.PauseTiming();
        delete w.data();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    ratio(state, total);
}

BENCHMARK(BM_BareFetch)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(5);
BENCHMARK(BM_Extraction)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(5);
BENCHMARK(BM_Pagination)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(5);
BENCHMARK(BM_FirstPreviewPage)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(5);

} // namespace

int main(int argc, char** argv) {
    const int rc = GuiBench::run(argc, argv, [] {
        createDatabase();
        connection();   // opened once, outside every timer, as the bare side opens its database
    }, {{"BM_Extraction", "BM_BareFetch", 2.0, "extraction, 10k rows / bare fetch"},
         {"BM_Pagination", "BM_BareFetch", 0.05, "pagination / bare fetch"},
         {"BM_FirstPreviewPage", "BM_BareFetch", 3.0, "to first preview page / bare fetch"}}, "prepare, step and read every column of every row through the SQLite C API");
    delete folder;
    return rc;
}
