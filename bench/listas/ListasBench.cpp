// The list window on 100,000 rows of 8 columns, each measure next to a bare fetch of the same
// rows through the SQLite C API in the same run:
//   BareFetch        prepare + step + read every column of every row
//   RecordsetOpen    the same query through ADODB (what the window's extraction costs)
//   OpenToFirstPaint a list window from creation to its first painted grid
//   SearchKeystroke  one keystroke of the incremental search (match ~99,000 rows down)
//   FilterApply      one column filter applied (half the rows hidden)
// Each measure is paired with the bare fetch, with its goal; a missed goal fails the program.
#include "ADODB.h"
#include "BareSqlite.h"
#include "GuiBenchMain.h"
#include "GridFilter.h"
#include "Locale.h"
#include "ScriptedServices.h"
#include "crmVwLstXRptFiltros.h"
#include "frmNewList.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

constexpr int kRows = 100000;
const char* const kQuery = "SELECT Codigo, Nome, Cidade, Saldo, Data, Qtd, Valor, Notas FROM clientes ORDER BY Codigo";

QTemporaryDir* folder = nullptr;
QString dbPath;
double bareFetchSeconds = 0;

void createDatabase() {
    folder = new QTemporaryDir();
    dbPath = folder->filePath(QStringLiteral("bench.mdb"));
    BareSqlite::createFile(dbPath, BareSqlite::clientesSql(kRows, false));
}

ADODB::ConnectionPtr connection() { return BareSqlite::connection(dbPath); }

void ratio(benchmark::State& state, double seconds) { BareSqlite::reportRatio(state, seconds, bareFetchSeconds); }

void BM_BareFetch(benchmark::State& state) { bareFetchSeconds = BareSqlite::timeBareFetch(state, dbPath, kQuery); }

void BM_RecordsetOpen(benchmark::State& state) {
    QElapsedTimer t;
    double total = 0;
    for (auto _ : state) {
        t.start();
        auto rs = ADODB::Recordset::create();
        rs->Open(QString::fromLatin1(kQuery), connection(), ADODB::adOpenStatic, ADODB::adLockReadOnly, ADODB::adCmdText);
        benchmark::DoNotOptimize(rs->RecordCount());
        total += t.nsecsElapsed() / 1e9;
    }
    ratio(state, total);
}

// Counts the paints of a widget.
class PaintWatch : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) painted = true;
        return false;
    }
};

std::unique_ptr<vex_listas::frmNewList> openList() {
    auto w = std::make_unique<vex_listas::frmNewList>();
    w->MotorBD = connection();
    w->Questao = QString::fromLatin1(kQuery);
    w->setModelo(QString());
    w->setCaption(QStringLiteral("Clientes"));
    w->extracao();
    return w;
}

void BM_OpenToFirstPaint(benchmark::State& state) {
    QElapsedTimer t;
    double total = 0;
    for (auto _ : state) {
        t.start();
        auto w = openList();
        w->ActTamanho();
        PaintWatch watch;
        w->Grelha->viewport()->installEventFilter(&watch);
        w->show();
        while (!watch.painted) QApplication::processEvents(QEventLoop::AllEvents, 5);
        total += t.nsecsElapsed() / 1e9;
        state.PauseTiming();
        w->Grelha->viewport()->removeEventFilter(&watch);
        w.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    ratio(state, total);
}

void BM_SearchKeystroke(benchmark::State& state) {
    auto w = openList();
    w->show();
    QApplication::processEvents();
    w->Grelha->setCol(2);
    QElapsedTimer t;
    double total = 0;
    int n = 0;
    for (auto _ : state) {
        // Alternating texts, so every keystroke changes the box and searches.
        const QString text = (n++ % 2) ? QStringLiteral("cliente 0990") : QStringLiteral("cliente 0991");
        t.start();
        w->txtPesq->setText(text);
        total += t.nsecsElapsed() / 1e9;
    }
    if (w->Grelha->Row() < 99000) state.SkipWithError("the search did not find its row");
    ratio(state, total);
}

void BM_FilterApply(benchmark::State& state) {
    auto w = openList();
    w->show();
    QApplication::processEvents();
    QElapsedTimer t;
    double total = 0;
    for (auto _ : state) {
        t.start();
        w->Filtros()->DynamicGridSetFilter(QStringLiteral("Cidade"), QStringLiteral("porto"), QStringLiteral("EQU"), false);
        total += t.nsecsElapsed() / 1e9;
        state.PauseTiming();
        if (DDSharpGridOLEDB2::SGFilterConditions::of(*w->Grelha).VisibleRowCount() != kRows / 2)
            state.SkipWithError("wrong number of rows left");
        w->Filtros()->DynamicGridResetAllFilter();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    ratio(state, total);
}

// Nine repetitions of each, interleaved: with three, one slow sample of the bare fetch on a busy
// machine moved every ratio by a third (the recordset and the bare fetch run the same
// instructions, yet their medians of three were 0.63 to 1.47 apart).
constexpr int kRepetitions = 9;
BENCHMARK(BM_BareFetch)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(kRepetitions);
BENCHMARK(BM_RecordsetOpen)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(kRepetitions);
BENCHMARK(BM_OpenToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(kRepetitions);
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(kRepetitions);
BENCHMARK(BM_FilterApply)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(kRepetitions);

} // namespace

int main(int argc, char** argv) {
    const int rc = GuiBench::run(argc, argv, [] {
        createDatabase();
        connection();   // opened once, outside every timer, as the bare side opens its database
    }, {{"BM_RecordsetOpen", "BM_BareFetch", 1.3, "recordset open, 100k rows / bare fetch"},
         {"BM_OpenToFirstPaint", "BM_BareFetch", 2.0, "list window to first paint / bare fetch"},
         {"BM_SearchKeystroke", "BM_BareFetch", 0.25, "search keystroke / bare fetch"},
         {"BM_FilterApply", "BM_BareFetch", 0.3, "column filter / bare fetch"}}, "prepare, step and read every column of every row through the SQLite C API");
    delete folder;
    return rc;
}
