#pragma once
// The data of the list benchmarks and their bare side: an "Access" file made by the provider and
// filled through the SQLite C API, and a fetch of every column of every row of a query through
// that API alone.
#include "ADODB.h"
#include "Adox.h"
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>

namespace BareSqlite {

// Creates the file at `path` through the provider, then runs `sql` on it; exits on failure.
inline void createFile(const QString& path, const QByteArray& sql) {
    ADOX::Catalog::create()->Create(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1;").arg(path))->Close();
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    char* err = nullptr;
    if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        fprintf(stderr, "bench data: %s\n", err);
        std::exit(1);
    }
    sqlite3_close(db);
}

// The clients table of `rows` rows: Codigo, Nome, Cidade, Saldo (currency), Data, Qtd, Valor,
// Notas, and with `extra` two more text columns, Pais and Estado.
inline QByteArray clientesSql(int rows, bool extra) {
    return QStringLiteral(
               "CREATE TABLE clientes (Codigo VARCHAR(10), Nome VARCHAR(40), Cidade VARCHAR(30), Saldo CURRENCY, "
               "Data DATETIME, Qtd INTEGER, Valor DOUBLE, Notas VARCHAR(60)%2);"
               "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
               "INSERT INTO clientes SELECT printf('C%06d', i), printf('Cliente %06d', i), "
               "CASE i % 4 WHEN 0 THEN 'Lisboa' WHEN 1 THEN 'Porto' WHEN 2 THEN 'PORTO' ELSE 'Braga' END, "
               "i * 1.25 - 5000, 45292 + i % 3000, i % 97, i / 7.0, 'Notas da linha ' || i%3 FROM n;")
        .arg(rows - 1)
        .arg(extra ? QStringLiteral(", Pais VARCHAR(20), Estado VARCHAR(10)") : QString(),
             extra ? QStringLiteral(", 'Portugal', CASE i % 2 WHEN 0 THEN 'Activo' ELSE 'Inactivo' END") : QString())
        .toUtf8();
}

// prepare + step + read every column of every row.
inline void fetchAll(sqlite3* db, const char* query) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, query, -1, &st, nullptr);
    const int columns = sqlite3_column_count(st);
    long long sum = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_TEXT: sum += sqlite3_column_bytes(st, c); benchmark::DoNotOptimize(sqlite3_column_text(st, c)); break;
            case SQLITE_INTEGER: sum += sqlite3_column_int64(st, c); break;
            default: sum += (long long)sqlite3_column_double(st, c); break;
            }
        }
    }
    sqlite3_finalize(st);
    benchmark::DoNotOptimize(sum);
}

// Reports the mean time per iteration as "ms" and, once the bare side has run, its ratio to
// that side's mean as "x_bare".
inline void reportRatio(benchmark::State& state, double totalSeconds, double bareSeconds) {
    const double mean = totalSeconds / double(state.iterations());
    state.counters["ms"] = mean * 1000.0;
    if (bareSeconds > 0) state.counters["x_bare"] = mean / bareSeconds;
}

// The bare side: fetchAll of `query` on the file at `path`, timed; the mean seconds per iteration.
inline double timeBareFetch(benchmark::State& state, const QString& path, const char* query) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    QElapsedTimer t;
    double total = 0;
    for (auto _ : state) {
        t.start();
        fetchAll(db, query);
        total += t.nsecsElapsed() / 1e9;
    }
    sqlite3_close(db);
    const double mean = total / double(state.iterations());
    reportRatio(state, total, mean);
    return mean;
}

// The provider's connection to the file, opened once.
inline ADODB::ConnectionPtr connection(const QString& path) {
    static ADODB::ConnectionPtr c;
    if (!c) {
        c = ADODB::Connection::create();
        c->Open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1;").arg(path));
    }
    return c;
}

} // namespace BareSqlite
