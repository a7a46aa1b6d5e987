// ADODB against the bare database libraries on the same data, in the same run:
//   Read*      100,000 rows of 10 columns read into a disconnected recordset and walked field by
//              field, against a bare sqlite3_step loop / a bare bound-column block fetch (ODBC)
//              that reads every value into plain C++ rows;
//   DeleteHalf 80,000 of those rows read into a disconnected recordset, half of them deleted one
//              at a time by a walk over it (Delete, MoveNext, as ADO code does), against a bare
//              erase-remove over a vector of plain C++ rows of the same data (only the deleting
//              is timed on both sides);
//   batch      UpdateBatch of 10,000 changed rows, against a bare prepared UPDATE in one
//              transaction: stepped per row on SQLite, parameter arrays on ODBC (with the same
//              WHERE as UpdateBatch, the key and the value as read, and the count of rows found
//              checked). Each write is the first one of a fresh process (the program runs itself
//              again), ours and bare alternating: the process reads the rows, changes them, then
//              times the write alone, wall and CPU.
// Then the scaling runs: the SQLite read at 10k, 100k and 1M rows, each side in a child process
// of its own, with its peak memory next to the raw size of the cells (UTF-16 text, 8 bytes for
// a number or a date).
// The MariaDB pairs run when VELTRIX_MARIADB_PORT is set (scripts/peers/mariadb.sh); its tables
// are filled by a child process, so that no set-up runs in the measuring one. The allocator runs
// with its defaults, as in the application (VELTRIX_ADO_BENCH_FAULTS=1: each batch child prints
// the page faults of its write). Goals: the pairs below, and recordset memory at 1M
// rows at most 2x the raw data; a missed goal makes the program fail.
#include "ADODB.h"
#include "BenchCompare.h"
#include "Adox.h"
#include "Locale.h"
#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <map>
#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

constexpr int ReadRows = 100000;
constexpr int BatchRows = 10000;
constexpr int DeleteRows = 80000;

struct PlainRow {
    long long id;
    std::string code, name, city;
    long long qty, stock;
    double weight, factor, price;
    std::string made;
};

// --- data

void fillBig(sqlite3* db, int rows)
{
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO big VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", -1, &st, nullptr);
    for (int i = 1; i <= rows; ++i) {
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
}

const char* kBigTable = "CREATE TABLE big (id LONG PRIMARY KEY, code TEXT(20), name TEXT(50), city TEXT(30), "
                        "qty LONG, stock LONG, weight DOUBLE, factor DOUBLE, price CURRENCY, made DATETIME)";

// The file of the run; children are given their parent's.
QString accessPath()
{
    static QTemporaryDir dir;
    static QString path = [] {
        if (qEnvironmentVariableIsSet("VELTRIX_ADO_BENCH_FILE")) return qEnvironmentVariable("VELTRIX_ADO_BENCH_FILE");
        const QString p = dir.filePath(QStringLiteral("bench.mdb"));
        auto c = ADOX::Catalog::create()->Create(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + p);
        c->Execute(QString::fromLatin1(kBigTable));
        c->Execute(QStringLiteral("CREATE TABLE small (id LONG PRIMARY KEY, name TEXT(50), qty LONG)"));
        c->Close();
        // Filled through the bare library: faster, and the data is the same for both sides.
        sqlite3* db = nullptr;
        sqlite3_open(p.toUtf8().constData(), &db);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        fillBig(db, ReadRows);
        sqlite3_stmt* st = nullptr;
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

// Makes the MariaDB tables, with the same rows as the Access file (run in a child of its own).
void fillMaria()
{
    {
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
    }
}

ADODB::ConnectionPtr mariaConnection()
{
    static ADODB::ConnectionPtr c = [] {
        auto conn = ADODB::Connection::create();
        conn->Open(mariaString());
        return conn;
    }();
    return c;
}

// --- reading

// Reads `sql` into a disconnected recordset.
ADODB::RecordsetPtr readRecordset(const ADODB::ConnectionPtr& conn, const QString& sql = QStringLiteral("SELECT * FROM big"))
{
    auto rs = ADODB::Recordset::create();
    rs->setActiveConnection(conn);
    rs->setCursorLocation(ADODB::adUseClient);
    rs->setLockType(ADODB::adLockBatchOptimistic);
    rs->Open(VBA::Variant(sql), nullptr, ADODB::adOpenStatic);
    rs->setActiveConnection(nullptr);
    return rs;
}

// Reads every field of every row; gives the row count.
long long walkRecordset(const ADODB::RecordsetPtr& rs)
{
    std::vector<ADODB::FieldPtr> fields;
    for (int i = 0; i < rs->Fields()->Count(); ++i) fields.push_back(rs->Fields(i));
    long long n = 0;
    while (!rs->EOF_()) {
        for (const auto& f : fields) benchmark::DoNotOptimize(f->Value());
        ++n;
        rs->MoveNext();
    }
    return n;
}

void walk(benchmark::State& state, const ADODB::ConnectionPtr& conn)
{
    for (auto _ : state) {
        auto rs = readRecordset(conn);
        if (walkRecordset(rs) != ReadRows) state.SkipWithError("wrong row count");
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

std::vector<PlainRow> bareSqliteRead(sqlite3* db, const char* sql = "SELECT * FROM big")
{
    std::vector<PlainRow> rows;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
        rows.push_back(PlainRow{sqlite3_column_int64(st, 0), text(st, 1), text(st, 2), text(st, 3),
                                sqlite3_column_int64(st, 4), sqlite3_column_int64(st, 5), sqlite3_column_double(st, 6),
                                sqlite3_column_double(st, 7), sqlite3_column_double(st, 8), text(st, 9)});
    }
    sqlite3_finalize(st);
    for (const auto& r : rows) benchmark::DoNotOptimize(r);
    return rows;
}

void BM_ReadBareSqlite(benchmark::State& state)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(accessPath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    for (auto _ : state)
        if (bareSqliteRead(db).size() != ReadRows) state.SkipWithError("wrong row count");
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * ReadRows);
}

void BM_ReadMariaDB(benchmark::State& state)
{
    if (!haveMaria()) { state.SkipWithError("VELTRIX_MARIADB_PORT not set"); return; }
    walk(state, mariaConnection());
}

// --- deleting one row at a time

// Ours: half of the rows (those of Lisboa, every other one) deleted by a walk over the recordset.
void BM_DeleteHalf(benchmark::State& state)
{
    auto conn = ADODB::Connection::create();
    conn->Open(accessString());
    for (auto _ : state) {
        state.PauseTiming();
        auto rs = readRecordset(conn, QStringLiteral("SELECT * FROM big WHERE id <= %1").arg(DeleteRows));
        auto city = rs->Fields(QStringLiteral("city"));
        const VBA::Variant lisboa(QStringLiteral("Lisboa"));
        state.ResumeTiming();
        for (rs->MoveFirst(); !rs->EOF_(); rs->MoveNext())
            if (city->Value() == lisboa) rs->Delete();
        if (rs->RecordCount() != DeleteRows / 2) state.SkipWithError("wrong row count");
        state.PauseTiming();
        rs.reset();
        state.ResumeTiming();
    }
}

// Bare: the same rows in a vector of plain rows, the same half erased in one pass.
void BM_DeleteHalfBareVector(benchmark::State& state)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(accessPath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const std::string sql = "SELECT * FROM big WHERE id <= " + std::to_string(DeleteRows);
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<PlainRow> rows = bareSqliteRead(db, sql.c_str());
        state.ResumeTiming();
        rows.erase(std::remove_if(rows.begin(), rows.end(), [](const PlainRow& r) { return r.city == "Lisboa"; }), rows.end());
        benchmark::DoNotOptimize(rows.data());
        if (rows.size() != size_t(DeleteRows / 2)) state.SkipWithError("wrong row count");
        state.PauseTiming();
        rows = {};
        state.ResumeTiming();
    }
    sqlite3_close(db);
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

struct OdbcRow {
    long long id;
    std::string code, name, city;
    long long qty, stock;
    double weight, factor, price;
    SQL_TIMESTAMP_STRUCT made;
};

// Columns bound to arrays, fetched a block of rows per call.
void BM_ReadBareBlockFetch(benchmark::State& state)
{
    if (!haveMaria()) { state.SkipWithError("VELTRIX_MARIADB_PORT not set"); return; }
    mariaConnection();
    Odbc odbc;
    constexpr SQLULEN Block = 256;
    constexpr SQLLEN Code = 21 * 4, Name = 51 * 4, City = 31 * 4;
    std::vector<long long> id(Block), qty(Block), stock(Block);
    std::vector<double> weight(Block), factor(Block), price(Block);
    std::vector<char> code(Block * Code), name(Block * Name), city(Block * City);
    std::vector<SQL_TIMESTAMP_STRUCT> made(Block);
    std::vector<SQLLEN> ind(Block * 10);
    for (auto _ : state) {
        std::vector<OdbcRow> rows;
        SQLHSTMT st = SQL_NULL_HSTMT;
        SQLULEN fetched = 0;
        SQLAllocHandle(SQL_HANDLE_STMT, odbc.dbc, &st);
        SQLSetStmtAttr(st, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0);
        SQLSetStmtAttr(st, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(Block), 0);
        SQLSetStmtAttr(st, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
        SQLExecDirect(st, (SQLCHAR*)"SELECT * FROM big", SQL_NTS);
        SQLLEN* i = ind.data();
        SQLBindCol(st, 1, SQL_C_SBIGINT, id.data(), 0, i);
        SQLBindCol(st, 2, SQL_C_CHAR, code.data(), Code, i + Block);
        SQLBindCol(st, 3, SQL_C_CHAR, name.data(), Name, i + 2 * Block);
        SQLBindCol(st, 4, SQL_C_CHAR, city.data(), City, i + 3 * Block);
        SQLBindCol(st, 5, SQL_C_SBIGINT, qty.data(), 0, i + 4 * Block);
        SQLBindCol(st, 6, SQL_C_SBIGINT, stock.data(), 0, i + 5 * Block);
        SQLBindCol(st, 7, SQL_C_DOUBLE, weight.data(), 0, i + 6 * Block);
        SQLBindCol(st, 8, SQL_C_DOUBLE, factor.data(), 0, i + 7 * Block);
        SQLBindCol(st, 9, SQL_C_DOUBLE, price.data(), 0, i + 8 * Block);
        SQLBindCol(st, 10, SQL_C_TYPE_TIMESTAMP, made.data(), 0, i + 9 * Block);
        auto str = [&](const std::vector<char>& b, SQLLEN w, int col, SQLULEN r) {
            const SQLLEN n = i[size_t(col) * Block + r];
            return n > 0 ? std::string(b.data() + r * w, size_t(n)) : std::string();
        };
        SQLRETURN rc;
        while ((rc = SQLFetch(st)) == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) {
            for (SQLULEN r = 0; r < fetched; ++r)
                rows.push_back(OdbcRow{id[r], str(code, Code, 1, r), str(name, Name, 2, r), str(city, City, 3, r), qty[r],
                                       stock[r], weight[r], factor[r], price[r], made[r]});
        }
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        for (const auto& r : rows) benchmark::DoNotOptimize(r);
        if (rows.size() != ReadRows) state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * ReadRows);
}

// --- writing: each side's write the first of a fresh process

// Times `write` (wall and CPU) and prints the result line runChild reads; 1 when it failed.
template <class F> int timedOnce(F&& write)
{
    const double c0 = BenchCompare::processCpuMs();
    rusage u0{}, u1{};
    getrusage(RUSAGE_SELF, &u0);
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = write();
    getrusage(RUSAGE_SELF, &u1);
    if (qEnvironmentVariableIsSet("VELTRIX_ADO_BENCH_FAULTS"))
        std::fprintf(stderr, "faults %ld\n", u1.ru_minflt - u0.ru_minflt);
    const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = BenchCompare::processCpuMs() - c0;
    if (!ok) return 1;
    std::printf("scale-result %f %f 0 %f\n", wall, wall, cpu);
    std::fflush(stdout);
    return 0;
}

// Ours: the rows read into a disconnected recordset and changed, then UpdateBatch timed. Every
// row gets its value as read plus one, so that every UPDATE changes its row.
int oursBatch(const ADODB::ConnectionPtr& conn)
{
    auto rs = ADODB::Recordset::create();
    rs->setActiveConnection(conn);
    rs->setCursorLocation(ADODB::adUseClient);
    rs->setLockType(ADODB::adLockBatchOptimistic);
    rs->Open(VBA::Variant(QStringLiteral("SELECT id, name, qty FROM small")), nullptr, ADODB::adOpenStatic);
    rs->setActiveConnection(nullptr);
    auto qty = rs->Fields(QStringLiteral("qty"));
    for (; !rs->EOF_(); rs->MoveNext()) qty->setValue(VBA::CLng(qty->Value()) + 1);
    rs->setActiveConnection(conn);
    return timedOnce([&] {
        rs->UpdateBatch();
        return true;
    });
}

int bareSqliteBatch(int round)
{
    sqlite3* db = nullptr;
    sqlite3_open(accessPath().toUtf8().constData(), &db);
    const int rc = timedOnce([&] {
        bool ok = true;
        sqlite3_stmt* st = nullptr;
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db, "UPDATE small SET qty = ? WHERE id = ?", -1, &st, nullptr);
        for (int id = 1; id <= BatchRows; ++id) {
            sqlite3_bind_int(st, 1, round * 100000 + id);
            sqlite3_bind_int(st, 2, id);
            ok = sqlite3_step(st) == SQLITE_DONE && sqlite3_changes(db) == 1 && ok;
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        return sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
    });
    sqlite3_close(db);
    return rc;
}

// The rows go as parameter arrays: one SQLExecute sends them all. The statement is the one
// UpdateBatch sends (the row found by its key and the value as read), and every row must have
// been found.
int bareOdbcBatch()
{
    Odbc odbc;
    std::vector<SQLINTEGER> qty(BatchRows), id(BatchRows), read(BatchRows);
    std::vector<SQLUSMALLINT> status(BatchRows);
    // The values as read, as the recordset of the other side reads them before its timing.
    SQLHSTMT sel = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, odbc.dbc, &sel);
    SQLExecDirect(sel, (SQLCHAR*)"SELECT id, qty FROM small ORDER BY id", SQL_NTS);
    SQLINTEGER rowId = 0, rowQty = 0;
    SQLLEN idInd = 0, qtyInd = 0;
    SQLBindCol(sel, 1, SQL_C_SLONG, &rowId, 0, &idInd);
    SQLBindCol(sel, 2, SQL_C_SLONG, &rowQty, 0, &qtyInd);
    size_t n = 0;
    while (SQL_SUCCEEDED(SQLFetch(sel)) && n < size_t(BatchRows)) {
        id[n] = rowId;
        read[n] = rowQty;
        ++n;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, sel);
    if (n != size_t(BatchRows)) return 1;
    return timedOnce([&] {
        for (int i = 0; i < BatchRows; ++i) qty[size_t(i)] = read[size_t(i)] + 1;
        SQLSetConnectAttr(odbc.dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
        SQLHSTMT st = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, odbc.dbc, &st);
        SQLSetStmtAttr(st, SQL_ATTR_PARAM_BIND_TYPE, SQL_PARAM_BIND_BY_COLUMN, 0);
        SQLSetStmtAttr(st, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(BatchRows)), 0);
        SQLSetStmtAttr(st, SQL_ATTR_PARAM_STATUS_PTR, status.data(), 0);
        SQLPrepare(st, (SQLCHAR*)"UPDATE small SET qty = ? WHERE id = ? AND qty = ?", SQL_NTS);
        SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, qty.data(), 0, nullptr);
        SQLBindParameter(st, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, id.data(), 0, nullptr);
        SQLBindParameter(st, 3, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, read.data(), 0, nullptr);
        const SQLRETURN rc = SQLExecute(st);
        SQLLEN changed = 0;
        SQLRowCount(st, &changed);
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        const bool committed = SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, odbc.dbc, SQL_COMMIT));
        SQLSetConnectAttr(odbc.dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
        return SQL_SUCCEEDED(rc) && changed == BatchRows && committed;
    });
}

// In a child: one write of `side` ("ours-sqlite", "bare-sqlite", "ours-maria", "bare-maria").
int batchChild(const std::string& side, int round)
{
    if (side == "ours-sqlite") {
        auto conn = ADODB::Connection::create();
        conn->Open(accessString());
        return oursBatch(conn);
    }
    if (side == "bare-sqlite") return bareSqliteBatch(round);
    if (side == "ours-maria") return oursBatch(mariaConnection());
    if (side == "bare-maria") return bareOdbcBatch();
    return 1;
}

// The batch pairs, ours and bare alternating (which one goes first changes every round); the
// samples go to the reporter under the pairs' names. False when a child failed.
bool batchPairs(BenchCompare::Reporter& reporter, int rounds)
{
    struct Side { std::string name, child; };
    std::vector<std::pair<Side, Side>> pairs{{{"BM_BatchAccess", "ours-sqlite"}, {"BM_BatchBareSqlite", "bare-sqlite"}}};
    if (haveMaria()) pairs.push_back({{"BM_BatchMariaDB", "ours-maria"}, {"BM_BatchBareOdbc", "bare-maria"}});
    bool ok = true;
    int round = 0;
    for (int i = 0; i < rounds; ++i) {
        for (const auto& [ours, bare] : pairs) {
            for (const Side& side : i % 2 ? std::vector<Side>{bare, ours} : std::vector<Side>{ours, bare}) {
                const auto r = BenchCompare::runChild({"--batch-child", side.child, std::to_string(++round)});
                if (!r.ok) {
                    std::printf("batch child %s failed\n", side.child.c_str());
                    ok = false;
                    continue;
                }
                reporter.add(side.name, r.medianMs, r.extra);
            }
        }
    }
    return ok;
}

BENCHMARK(BM_ReadAccess)->Apply([](auto* b) { BenchCompare::compared(b); });
BENCHMARK(BM_ReadBareSqlite)->Apply([](auto* b) { BenchCompare::compared(b); });
BENCHMARK(BM_ReadMariaDB)->Apply([](auto* b) { BenchCompare::compared(b); });
BENCHMARK(BM_ReadBareBlockFetch)->Apply([](auto* b) { BenchCompare::compared(b); });
BENCHMARK(BM_DeleteHalf)->Apply([](auto* b) { BenchCompare::compared(b); });
BENCHMARK(BM_DeleteHalfBareVector)->Apply([](auto* b) { BenchCompare::compared(b); });

// --- scaling: the SQLite read at three sizes, each side in a child of its own

QString scalePath(int rows)
{
    static QTemporaryDir dir;
    const QString p = dir.filePath(QStringLiteral("scale-%1.mdb").arg(rows));
    if (QFileInfo::exists(p)) return p;
    auto c = ADOX::Catalog::create()->Create(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + p);
    c->Execute(QString::fromLatin1(kBigTable));
    c->Close();
    sqlite3* db = nullptr;
    sqlite3_open(p.toUtf8().constData(), &db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    fillBig(db, rows);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return p;
}

// The cells in their value types: UTF-16 text, 8 bytes for anything else that is not Null.
double rawBytes(const ADODB::RecordsetPtr& rs)
{
    double bytes = 0;
    for (int r = 0; r < rs->rowCount(); ++r)
        for (int c = 0; c < rs->columnCount(); ++c) {
            const VBA::Variant& v = rs->value(r, c);
            if (v.isString()) bytes += 2.0 * double(std::get<QString>(v.raw()).size());
            else if (!v.isNull()) bytes += 8;
        }
    return bytes;
}

int scaleChild(const std::string& side, const QString& path, int rows)
{
    const int repetitions = rows >= 1000000 ? 2 : 3;
    const QString cs = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + path;
    if (side == "ours") {
        auto conn = ADODB::Connection::create();
        conn->Open(cs);
        return BenchCompare::childMeasure(
            repetitions,
            [&] {
                auto rs = readRecordset(conn);
                if (walkRecordset(rs) != rows) std::abort();
            },
            [&] { return rawBytes(readRecordset(conn)); });
    }
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    return BenchCompare::childMeasure(
        repetitions, [&] { if (bareSqliteRead(db).size() != size_t(rows)) std::abort(); }, [] { return 0.0; });
}

// False when the memory goal is missed.
bool scaling()
{
    bool met = true;
    std::printf("\nScaling: SQLite read into memory (ours: disconnected recordset walked field by field; bare: "
                "sqlite3_step into plain C++ rows); peak = resident growth while the rows are held\n");
    std::printf("%9s %23s %23s %12s %12s %14s %10s\n", "rows", "ours min/median ms", "bare min/median ms",
                "ratio med", "ours B/row", "raw B/row", "ours/raw");
    for (int rows : {10000, 100000, 1000000}) {
        const QString path = scalePath(rows);
        const auto o = BenchCompare::runChild({"--scale-child", "ours", path.toStdString(), std::to_string(rows)});
        const auto b = BenchCompare::runChild({"--scale-child", "bare", path.toStdString(), std::to_string(rows)});
        if (!o.ok || !b.ok) {
            std::printf("%9d child failed\n", rows);
            met = false;
            continue;
        }
        const double ourRow = o.peakKb * 1024.0 / rows, rawRow = o.extra / rows;
        if (rows == 1000000 && ourRow > 2 * rawRow) met = false;
        std::printf("%9d %10.1f/%-12.1f %10.1f/%-12.1f %12.2f %12.0f %14.0f %10.2f  (bare %.0f B/row)\n", rows, o.minMs,
                    o.medianMs, b.minMs, b.medianMs, o.medianMs / b.medianMs, ourRow, rawRow, ourRow / rawRow,
                    b.peakKb * 1024.0 / rows);
    }
    std::printf("goal: recordset memory at 1M rows <= 2x the raw data: %s\n", met ? "met" : "MISSED");
    return met;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    VBA::Locale::set(VBA::LocaleProfile::portuguese());
    if (argc == 5 && std::string(argv[1]) == "--scale-child")
        return scaleChild(argv[2], QString::fromLocal8Bit(argv[3]), std::atoi(argv[4]));
    if (argc == 4 && std::string(argv[1]) == "--batch-child") return batchChild(argv[2], std::atoi(argv[3]));
    if (argc == 2 && std::string(argv[1]) == "--fill-maria") {
        fillMaria();
        std::printf("scale-result 0 0 0 0\n");
        return 0;
    }
    bool scale = true;
    int rounds = 7;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--no-scaling") scale = false;
        if (std::string(argv[i]).rfind("--batch-rounds=", 0) == 0) rounds = std::atoi(argv[i] + 15);
    }
    BenchCompare::initialize(&argc, argv);
    qputenv("VELTRIX_ADO_BENCH_FILE", accessPath().toLocal8Bit());
    if (haveMaria() && !BenchCompare::runChild({"--fill-maria"}).ok) {
        std::printf("the MariaDB tables could not be made\n");
        return 1;
    }
    BenchCompare::Reporter reporter(
        {{"BM_ReadAccess", "BM_ReadBareSqlite", 1.2, "read 100k x 10, SQLite"},
         {"BM_ReadMariaDB", "BM_ReadBareBlockFetch", 1.2, "read 100k x 10, MariaDB"},
         {"BM_DeleteHalf", "BM_DeleteHalfBareVector", 3.0, "delete half of 80k, one at a time"},
         {"BM_BatchAccess", "BM_BatchBareSqlite", 1.2, "UpdateBatch 10k, SQLite, fresh", true},
         {"BM_BatchMariaDB", "BM_BatchBareOdbc", 1.2, "UpdateBatch 10k, MariaDB, fresh", true}},
        "SQLite reads: sqlite3_step into a vector of plain rows (std::string text); ODBC reads: columns bound "
        "to arrays, a block of 256 rows per SQLFetch; deleting: std::remove_if + erase over a vector of plain rows; SQLite writes: one prepared UPDATE bound and stepped per row, in one transaction; ODBC writes: the "
        "UPDATE UpdateBatch sends (key and value as read in WHERE) with parameter arrays, all rows in one SQLExecute, in one transaction, "
        "every row checked found");
    const bool batched = batchPairs(reporter, rounds);
    const int rc = BenchCompare::runAll(reporter);
    const bool scaled = !scale || scaling();
    return scaled && batched ? rc : 1;
}
