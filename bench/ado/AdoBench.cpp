// ADODB against the bare database libraries on the same data, in the same run:
//   Read*      100,000 rows of 10 columns read into a disconnected recordset and walked field by
//              field, against a bare sqlite3_step loop / a bare SQLFetch loop that reads every
//              value into plain C++ rows;
//   Batch*     UpdateBatch of 10,000 changed rows, against a bare prepared UPDATE loop in one
//              transaction.
// The MariaDB pairs run when VELTRIX_MARIADB_PORT is set (scripts/peers/mariadb.sh). The ratios
// are printed at the end. The allocator is told to keep freed memory, for both sides alike, so
// that the timings measure the work and not the page faults of memory handed back to the system
// after every iteration.
#include "ADODB.h"
#include "Adox.h"
#include "Locale.h"
#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <malloc.h>
#include <map>
#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

constexpr int ReadRows = 100000;
constexpr int BatchRows = 10000;

struct PlainRow {
    long long id;
    std::string code, name, city;
    long long qty, stock;
    double weight, factor, price;
    std::string made;
};

// --- data

QString accessPath()
{
    static QTemporaryDir dir;
    static QString path = [] {
        const QString p = dir.filePath(QStringLiteral("bench.mdb"));
        auto c = ADOX::Catalog::create()->Create(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + p);
        c->Execute(QStringLiteral("CREATE TABLE big (id LONG PRIMARY KEY, code TEXT(20), name TEXT(50), city TEXT(30), "
                                  "qty LONG, stock LONG, weight DOUBLE, factor DOUBLE, price CURRENCY, made DATETIME)"));
        c->Execute(QStringLiteral("CREATE TABLE small (id LONG PRIMARY KEY, name TEXT(50), qty LONG)"));
        c->Close();
        // Filled through the bare library: faster, and the data is the same for both sides.
        sqlite3* db = nullptr;
        sqlite3_open(p.toUtf8().constData(), &db);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO big VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", -1, &st, nullptr);
        for (int i = 1; i <= ReadRows; ++i) {
            const std::string code = "C" + std::to_string(100000 + i);
            const std::string name = "Artigo numero " + std::to_string(i) + " de teste";
            const std::string city = i % 2 ? "Lisboa" : "Porto";
            char made[32];
            std::snprintf(made, sizeof made, "2024-%02d-%02d 10:%02d:00", 1 + i % 12, 1 + i % 28, i % 60);
            sqlite3_bind_int(st, 1, i);
            sqlite3_bind_text(st, 2, code.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 3, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 4, city.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(st, 5, i % 1000);
            sqlite3_bind_int(st, 6, i % 77);
            sqlite3_bind_double(st, 7, i * 0.25);
            sqlite3_bind_double(st, 8, 1.0 / i);
            sqlite3_bind_double(st, 9, (i % 10000) / 100.0);
            sqlite3_bind_text(st, 10, made, -1, SQLITE_TRANSIENT);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_prepare_v2(db, "INSERT INTO small VALUES (?, ?, 0)", -1, &st, nullptr);
        for (int i = 1; i <= BatchRows; ++i) {
            const std::string name = "linha " + std::to_string(i);
            sqlite3_bind_int(st, 1, i);
            sqlite3_bind_text(st, 2, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return p;
    }();
    return path;
}

QString accessString() { return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + accessPath(); }

bool haveMaria() { return !qEnvironmentVariableIsEmpty("VELTRIX_MARIADB_PORT"); }

QString mariaString()
{
    return QStringLiteral("DRIVER={MySQL ODBC 5.1 Driver};SERVER=127.0.0.1;PORT=%1;DATABASE=%2;UID=%3;PWD=%4;OPTION=3")
        .arg(qEnvironmentVariable("VELTRIX_MARIADB_PORT"), qEnvironmentVariable("VELTRIX_MARIADB_DATABASE"),
             qEnvironmentVariable("VELTRIX_MARIADB_USER"), qEnvironmentVariable("VELTRIX_MARIADB_PASSWORD"));
}

ADODB::ConnectionPtr mariaConnection()
{
    static ADODB::ConnectionPtr c = [] {
        auto conn = ADODB::Connection::create();
        conn->Open(mariaString());
        conn->Execute(QStringLiteral("DROP TABLE IF EXISTS big"));
        conn->Execute(QStringLiteral("DROP TABLE IF EXISTS small"));
        conn->Execute(QStringLiteral("CREATE TABLE big (id INT PRIMARY KEY, code VARCHAR(20), name VARCHAR(50), city VARCHAR(30), "
                                     "qty INT, stock INT, weight DOUBLE, factor DOUBLE, price DECIMAL(19,4), made DATETIME) ENGINE=InnoDB"));
        conn->Execute(QStringLiteral("CREATE TABLE small (id INT PRIMARY KEY, name VARCHAR(50), qty INT) ENGINE=InnoDB"));
        // The same rows as the Access file, copied over in chunks.
        auto src = ADODB::Connection::create();
        src->Open(accessString());
        auto rs = src->Execute(QStringLiteral("SELECT * FROM big"));
        conn->BeginTrans();
        QStringList values;
        auto flush = [&] {
            if (values.isEmpty()) return;
            conn->Execute(QStringLiteral("INSERT INTO big VALUES ") + values.join(u','), nullptr, ADODB::adExecuteNoRecords);
            values.clear();
        };
        for (int r = 0; r < rs->rowCount(); ++r) {
            auto v = [&](int c) { return rs->value(r, c); };
            values << QStringLiteral("(%1,'%2','%3','%4',%5,%6,%7,%8,%9,'%10')")
                          .arg(VBA::CLng(v(0))).arg(VBA::CStr(v(1)), VBA::CStr(v(2)), VBA::CStr(v(3)))
                          .arg(VBA::CLng(v(4))).arg(VBA::CLng(v(5)))
                          .arg(VBA::CDbl(v(6)), 0, 'g', 17).arg(VBA::CDbl(v(7)), 0, 'g', 17)
                          .arg(VBA::CCur(v(8)).toInvariant())
                          .arg(VBA::CDate(v(9)).toQDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
            if (values.size() == 1000) flush();
        }
        flush();
        for (int i = 1; i <= BatchRows; i += 1000) {
            for (int k = i; k < i + 1000; ++k) values << QStringLiteral("(%1,'linha %1',0)").arg(k);
            conn->Execute(QStringLiteral("INSERT INTO small VALUES ") + values.join(u','), nullptr, ADODB::adExecuteNoRecords);
            values.clear();
        }
        conn->CommitTrans();
        return conn;
    }();
    return c;
}

// --- reading

void walk(benchmark::State& state, const ADODB::ConnectionPtr& conn)
{
    for (auto _ : state) {
        auto rs = ADODB::Recordset::create();
        rs->setActiveConnection(conn);
        rs->setCursorLocation(ADODB::adUseClient);
        rs->setLockType(ADODB::adLockBatchOptimistic);
        rs->Open(VBA::Variant(QStringLiteral("SELECT * FROM big")), nullptr, ADODB::adOpenStatic);
        rs->setActiveConnection(nullptr);
        std::vector<ADODB::FieldPtr> fields;
        for (int i = 0; i < rs->Fields()->Count(); ++i) fields.push_back(rs->Fields(i));
        long long n = 0;
        while (!rs->EOF_()) {
            for (const auto& f : fields) benchmark::DoNotOptimize(f->Value());
            ++n;
            rs->MoveNext();
        }
        if (n != ReadRows) state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * ReadRows);
}

void BM_ReadAccess(benchmark::State& state)
{
    auto conn = ADODB::Connection::create();
    conn->Open(accessString());
    walk(state, conn);
}

std::string text(sqlite3_stmt* st, int c)
{
    return std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, c)), size_t(sqlite3_column_bytes(st, c)));
}

void BM_ReadBareSqlite(benchmark::State& state)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(accessPath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    for (auto _ : state) {
        std::vector<PlainRow> rows;
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT * FROM big", -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            rows.push_back(PlainRow{sqlite3_column_int64(st, 0), text(st, 1), text(st, 2), text(st, 3),
                                    sqlite3_column_int64(st, 4), sqlite3_column_int64(st, 5), sqlite3_column_double(st, 6),
                                    sqlite3_column_double(st, 7), sqlite3_column_double(st, 8), text(st, 9)});
        }
        sqlite3_finalize(st);
        for (const auto& r : rows) benchmark::DoNotOptimize(r);
        if (rows.size() != ReadRows) state.SkipWithError("wrong row count");
    }
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * ReadRows);
}

void BM_ReadMariaDB(benchmark::State& state)
{
    if (!haveMaria()) { state.SkipWithError("VELTRIX_MARIADB_PORT not set"); return; }
    walk(state, mariaConnection());
}

struct Odbc {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    Odbc()
    {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
        const QByteArray cs = mariaString().toUtf8();
        SQLDriverConnect(dbc, nullptr, (SQLCHAR*)cs.constData(), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    }
    ~Odbc()
    {
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
};

std::string odbcText(SQLHSTMT st, SQLUSMALLINT c)
{
    char buf[256];
    SQLLEN ind = 0;
    SQLGetData(st, c, SQL_C_CHAR, buf, sizeof buf, &ind);
    return ind > 0 ? std::string(buf, size_t(ind)) : std::string();
}
long long odbcInt(SQLHSTMT st, SQLUSMALLINT c)
{
    long long v = 0;
    SQLLEN ind = 0;
    SQLGetData(st, c, SQL_C_SBIGINT, &v, 0, &ind);
    return v;
}
double odbcDouble(SQLHSTMT st, SQLUSMALLINT c)
{
    double v = 0;
    SQLLEN ind = 0;
    SQLGetData(st, c, SQL_C_DOUBLE, &v, 0, &ind);
    return v;
}

void BM_ReadBareSqlFetch(benchmark::State& state)
{
    if (!haveMaria()) { state.SkipWithError("VELTRIX_MARIADB_PORT not set"); return; }
    mariaConnection();
    Odbc odbc;
    for (auto _ : state) {
        std::vector<PlainRow> rows;
        SQLHSTMT st = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, odbc.dbc, &st);
        SQLExecDirect(st, (SQLCHAR*)"SELECT * FROM big", SQL_NTS);
        while (SQLFetch(st) == SQL_SUCCESS) {
            rows.push_back(PlainRow{odbcInt(st, 1), odbcText(st, 2), odbcText(st, 3), odbcText(st, 4), odbcInt(st, 5),
                                    odbcInt(st, 6), odbcDouble(st, 7), odbcDouble(st, 8), odbcDouble(st, 9), odbcText(st, 10)});
        }
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        for (const auto& r : rows) benchmark::DoNotOptimize(r);
        if (rows.size() != ReadRows) state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * ReadRows);
}

// --- writing

void batch(benchmark::State& state, const ADODB::ConnectionPtr& conn)
{
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++round;
        auto rs = ADODB::Recordset::create();
        rs->setActiveConnection(conn);
        rs->setCursorLocation(ADODB::adUseClient);
        rs->setLockType(ADODB::adLockBatchOptimistic);
        rs->Open(VBA::Variant(QStringLiteral("SELECT id, name, qty FROM small")), nullptr, ADODB::adOpenStatic);
        rs->setActiveConnection(nullptr);
        auto qty = rs->Fields(QStringLiteral("qty"));
        for (; !rs->EOF_(); rs->MoveNext()) qty->setValue(round * 100000 + VBA::CLng(rs->value(QStringLiteral("id"))));
        rs->setActiveConnection(conn);
        state.ResumeTiming();
        rs->UpdateBatch();
    }
    state.SetItemsProcessed(state.iterations() * BatchRows);
}

void BM_BatchAccess(benchmark::State& state)
{
    auto conn = ADODB::Connection::create();
    conn->Open(accessString());
    batch(state, conn);
}

void BM_BatchBareSqlite(benchmark::State& state)
{
    sqlite3* db = nullptr;
    sqlite3_open(accessPath().toUtf8().constData(), &db);
    int round = 0;
    for (auto _ : state) {
        ++round;
        sqlite3_stmt* st = nullptr;
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db, "UPDATE small SET qty = ? WHERE id = ?", -1, &st, nullptr);
        for (int id = 1; id <= BatchRows; ++id) {
            sqlite3_bind_int(st, 1, -(round * 100000 + id));
            sqlite3_bind_int(st, 2, id);
            if (sqlite3_step(st) != SQLITE_DONE || sqlite3_changes(db) != 1) state.SkipWithError("update failed");
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * BatchRows);
}

void BM_BatchMariaDB(benchmark::State& state)
{
    if (!haveMaria()) { state.SkipWithError("VELTRIX_MARIADB_PORT not set"); return; }
    batch(state, mariaConnection());
}

void BM_BatchBareOdbc(benchmark::State& state)
{
    if (!haveMaria()) { state.SkipWithError("VELTRIX_MARIADB_PORT not set"); return; }
    mariaConnection();
    Odbc odbc;
    int round = 0;
    for (auto _ : state) {
        ++round;
        SQLSetConnectAttr(odbc.dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
        SQLHSTMT st = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, odbc.dbc, &st);
        SQLPrepare(st, (SQLCHAR*)"UPDATE small SET qty = ? WHERE id = ?", SQL_NTS);
        SQLINTEGER qty = 0, id = 0;
        SQLLEN ind = 0;
        SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &qty, 0, &ind);
        SQLBindParameter(st, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0, &ind);
        for (id = 1; id <= BatchRows; ++id) {
            qty = -(round * 100000 + id);
            SQLExecute(st);
        }
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        SQLEndTran(SQL_HANDLE_DBC, odbc.dbc, SQL_COMMIT);
        SQLSetConnectAttr(odbc.dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    }
    state.SetItemsProcessed(state.iterations() * BatchRows);
}

BENCHMARK(BM_ReadAccess)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ReadBareSqlite)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ReadMariaDB)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ReadBareSqlFetch)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_BatchAccess)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_BatchBareSqlite)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_BatchMariaDB)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_BatchBareOdbc)->Unit(benchmark::kMillisecond)->MinTime(2);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred) {
                std::string name = r.benchmark_name();
                name = name.substr(0, name.find('/'));
                times[name] = r.GetAdjustedRealTime();
            }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const std::pair<const char*, const char*> pairs[] = {
            {"BM_ReadAccess", "BM_ReadBareSqlite"}, {"BM_ReadMariaDB", "BM_ReadBareSqlFetch"},
            {"BM_BatchAccess", "BM_BatchBareSqlite"}, {"BM_BatchMariaDB", "BM_BatchBareOdbc"}};
        for (const auto& [ours, bare] : pairs)
            if (times.count(ours) && times.count(bare))
                std::printf("%s / %s: %.2f (goal: under 1.5)\n", ours, bare, times[ours] / times[bare]);
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv)
{
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    QCoreApplication app(argc, argv);
    VBA::Locale::set(VBA::LocaleProfile::portuguese());
    benchmark::Initialize(&argc, argv);
    accessPath();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
