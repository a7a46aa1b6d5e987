// The ODBC provider: SQL Server (through FreeTDS), MariaDB/MySQL and any DSN or DRIVER string.
#include "ConnectionImpl.h"
#include <QDate>
#include <algorithm>
#include <QMutex>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <sql.h>
#include <sqlext.h>
#include <thread>

namespace ADODB::detail {

namespace {

// wstr and qstr reinterpret QString's UTF-16 storage as SQLWCHAR without converting it. With a
// 4-byte SQLWCHAR both directions would read wrong characters and run past the buffers.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "unixODBC with 16-bit SQLWCHAR expected");

// The pointer borrows the string's own storage, so the QString has to stay alive and unchanged for
// as long as ODBC may read it.
const SQLWCHAR* wstr(const QString& s) { return reinterpret_cast<const SQLWCHAR*>(s.utf16()); }
// The count is in UTF-16 units, not bytes. Callers that get a byte length from ODBC halve it
// first.
QString qstr(const SQLWCHAR* s, qsizetype chars) { return QString(reinterpret_cast<const QChar*>(s), chars); }

// SQL_NO_DATA does not count as success here, so callers for whom it is a normal outcome test for
// it separately.
bool ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// The first matching test wins, so their order matters: 42S02 has to come before the general "42"
// prefix, or a missing table would be reported as a syntax error. A state that no test knows ends
// as Unspecified.
long numberForState(const QString& state, long native)
{
    if (native == 18456) return Provider::LoginFailed;   // SQL Server's refused login, whatever state the driver gives
    if (state.startsWith(u"08")) return Provider::Unspecified;
    if (state == u"HYT00" || state == u"HYT01" || state == u"70100") return Provider::Timeout;
    if (state == u"42S02") return Provider::NoSuchTable;
    if (state.startsWith(u"42") || state == u"37000") return Provider::Syntax;
    if (state.startsWith(u"23")) return Provider::Integrity;
    if (state == u"28000") return Provider::LoginFailed;
    if (state == u"22001") return Provider::TextTooLong;
    if (state == u"22003") return hresultNumber(0x80040E39u);
    if (state == u"22018" || state == u"22005" || state == u"22007" || state == u"07006") return Provider::DataConversion;
    if (state == u"07002" || state == u"07001") return hresultNumber(0x80040E10u);
    // The state HY000 is too general to classify, so here the native code decides: 1045 counts as
    // a refused login, and other codes fall through to Unspecified.
    if (state == u"HY000" && (native == 1045)) return Provider::LoginFailed;
    return Provider::Unspecified;
}

// ODBC numbers diagnostic records from 1, and the loop ends at the first number that has none. The
// records belong to the last call on the handle, so this has to run before another ODBC call on it
// replaces them.
QList<DiagRecord> diagnostics(SQLSMALLINT type, SQLHANDLE h)
{
    QList<DiagRecord> out;
    for (SQLSMALLINT i = 1;; ++i) {
        SQLWCHAR state[6] = {0};
        SQLINTEGER native = 0;
        SQLWCHAR msg[2048];
        SQLSMALLINT len = 0;
        const SQLRETURN rc = SQLGetDiagRecW(type, h, i, state, &native, msg, SQLSMALLINT(std::size(msg)), &len);
        if (!ok(rc)) break;
        const QString st = qstr(state, 5);
        // ODBC reports the full length of the message even when it was cut to fit. The length is
        // therefore capped at 2047, the buffer's 2048 units less the terminator.
        out.append(DiagRecord{numberForState(st, native), qstr(msg, std::min<qsizetype>(len, std::size(msg) - 1)), st, long(native)});
    }
    return out;
}

// The error raised has at least one record: when the driver left none, the fallback text stands in
// with the Unspecified number and an empty state.
[[noreturn]] void raiseDiag(SQLSMALLINT type, SQLHANDLE h, const QString& fallback)
{
    QList<DiagRecord> r = diagnostics(type, h);
    if (r.isEmpty()) r.append(DiagRecord{Provider::Unspecified, fallback, {}, 0});
    throw ProviderError(r);
}

// One environment serves the whole process; the static initializer runs once even when several
// threads open connections together. The ODBC version has to be set before a connection is
// allocated from it. If the allocation fails the handle stays null, and openOdbc then fails to
// allocate its connection and raises.
SQLHENV environment()
{
    static SQLHENV env = [] {
        SQLHENV e = SQL_NULL_HENV;
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &e);
        SQLSetEnvAttr(e, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        return e;
    }();
    return env;
}

// Cancels the running statement when its time is up (SQLCancel from another thread). Arming
// again with a later deadline does not wake the thread: it wakes at the old deadline and waits
// on, so statements in a row cost no thread switches.
class Watchdog {
public:
    Watchdog() : m_thread([this] { loop(); }) {}
    // The stop flag is set under the lock so that the loop cannot miss it between its test and its
    // wait. The join is required, because destroying a std::thread that is still joinable ends the
    // process.
    ~Watchdog()
    {
        { std::lock_guard l(m_mutex); m_stop = true; }
        m_cv.notify_all();
        m_thread.join();
    }
    void arm(SQLHSTMT st, int seconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        bool wake;
        {
            std::lock_guard l(m_mutex);
            m_stmt = st;
            m_fired = false;
            // The thread needs waking if it waits without a deadline or would sleep past the new
            // one. If it sleeps until second 30, a statement due at second 15 must wake it, while
            // one due at second 65 need not.
            wake = !m_timedWait || deadline < m_deadline;
            m_deadline = deadline;
            m_armed = true;
        }
        if (wake) m_cv.notify_all();
    }
    // True when the statement was cancelled for its time-out.
    bool disarm()
    {
        // loop() calls SQLCancel while holding this mutex, so once disarm returns no cancel is in
        // progress and none will start until the next arm. That is what lets the caller close or
        // free the statement afterwards.
        std::lock_guard l(m_mutex);
        m_armed = false;
        return m_fired;
    }

private:
    void loop()
    {
        std::unique_lock l(m_mutex);
        while (!m_stop) {
            if (!m_armed) {
                // Clearing the flag tells arm that this thread sleeps without a deadline, so the
                // next arm has to notify it.
                m_timedWait = false;
                m_cv.wait(l);
                continue;
            }
            m_timedWait = true;
            // The wait releases the mutex, and arm may change m_deadline meanwhile. A copy keeps
            // the value being waited for stable.
            const auto deadline = m_deadline;
            m_cv.wait_until(l, deadline);
            // A wake-up proves nothing by itself: it may be spurious, or the statement may have
            // been disarmed or replaced by one with a later deadline. Both conditions are checked
            // again under the lock before anything is cancelled.
            if (m_armed && std::chrono::steady_clock::now() >= m_deadline) {
                m_fired = true;
                m_armed = false;
                // The cancel runs with the mutex held, so disarm waits for it and the handle
                // cannot be freed underneath it. The blocked ODBC call in the other thread then
                // returns.
                SQLCancel(m_stmt);
            }
        }
    }
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_stop = false, m_armed = false, m_fired = false, m_timedWait = false;
    SQLHSTMT m_stmt = SQL_NULL_HSTMT;
    std::chrono::steady_clock::time_point m_deadline;
    // The thread is declared last because members are built in declaration order, and loop() uses
    // the mutex, the condition variable and the flags as soon as it starts.
    std::thread m_thread;
};

// The time-out of one statement, from its execution to its last row.
class TimedScope {
public:
    // Zero or negative seconds mean no time limit, and the watchdog is then left alone.
    TimedScope(Watchdog& w, SQLHSTMT h, int seconds) : m_w(w), m_h(h), m_on(seconds > 0)
    {
        if (m_on) m_w.arm(h, seconds);
    }
    // Disarming here covers the paths left by an exception, so the watchdog cannot later cancel a
    // handle that has been freed or given to other work.
    ~TimedScope() { if (m_on) m_w.disarm(); }
    // Raises the time-out when the watchdog cancelled the statement.
    void check()
    {
        if (!m_on || !m_w.disarm()) return;
        // Switching the scope off keeps the destructor from disarming a second time. The statement
        // is closed before the throw, so a cached one can be executed again.
        m_on = false;
        SQLFreeStmt(m_h, SQL_CLOSE);
        throw ProviderError(Provider::Timeout, QStringLiteral("Query timeout expired"), QStringLiteral("HYT00"));
    }

private:
    Watchdog& m_w;
    SQLHSTMT m_h;
    bool m_on;
};

// Parameter buffers that live until the statement has run.
struct ParamBuffers {
    // ODBC keeps the addresses it is given and reads the values at execution. A deque does not
    // move its elements when it grows at the end, whereas a vector could relocate them and leave
    // earlier parameters pointing at freed memory.
    std::deque<QByteArray> bytes;
    std::deque<QString> texts;
    std::deque<SQL_TIMESTAMP_STRUCT> stamps;
    std::deque<SQLLEN> indicators;
    std::deque<int64_t> ints;
    std::deque<double> doubles;
};

// The structure starts zeroed and its fraction is not filled in, so anything below a whole second
// is dropped.
SQL_TIMESTAMP_STRUCT toStamp(VBA::Date d)
{
    const QDateTime dt = d.toQDateTime();
    SQL_TIMESTAMP_STRUCT ts{};
    ts.year = SQLSMALLINT(dt.date().year());
    ts.month = SQLUSMALLINT(dt.date().month());
    ts.day = SQLUSMALLINT(dt.date().day());
    ts.hour = SQLUSMALLINT(dt.time().hour());
    ts.minute = SQLUSMALLINT(dt.time().minute());
    ts.second = SQLUSMALLINT(dt.time().second());
    return ts;
}

// Types without a case of their own, among them the text types and adEmpty, are sent as wide text.
// This also decides the type of a Null that has no declared type.
SQLSMALLINT sqlTypeFor(DataTypeEnum t)
{
    switch (t) {
    case adSmallInt: return SQL_SMALLINT;
    case adInteger: return SQL_INTEGER;
    case adTinyInt: case adUnsignedTinyInt: return SQL_TINYINT;
    case adBigInt: return SQL_BIGINT;
    case adSingle: return SQL_REAL;
    case adDouble: return SQL_DOUBLE;
    case adCurrency: case adNumeric: case adDecimal: return SQL_DECIMAL;
    case adBoolean: return SQL_BIT;
    case adDate: case adDBDate: case adDBTimeStamp: return SQL_TYPE_TIMESTAMP;
    case adBinary: case adVarBinary: return SQL_VARBINARY;
    case adLongVarBinary: return SQL_LONGVARBINARY;
    default: return SQL_WVARCHAR;
    }
}

// The type held in the variant decides how the value is sent; the declared type is used just for
// Null and Empty, which carry no type. The driver keeps pointers into `b`, so `b` has to outlive
// the execution.
void bindOne(SQLHSTMT st, SQLUSMALLINT i, const VBA::Variant& v, DataTypeEnum declared, ParamBuffers& b)
{
    const auto& raw = v.raw();
    // Zero suits the fixed-size kinds, whose length the driver does not read. The text, byte and
    // currency branches overwrite it with a real length, and the Null branch with SQL_NULL_DATA.
    SQLLEN& ind = b.indicators.emplace_back(0);
    SQLRETURN rc;
    if (v.isNull() || v.isEmpty()) {
        ind = SQL_NULL_DATA;
        const SQLSMALLINT sqlType = sqlTypeFor(declared);
        // A decimal Null is described with the same precision 19 and scale 4 that currency values
        // use; other types get a column size of 1. The data pointer may be null because the
        // indicator says there is nothing to read.
        rc = SQLBindParameter(st, i, SQL_PARAM_INPUT, SQL_C_CHAR, sqlType, sqlType == SQL_DECIMAL ? 19 : 1,
                              sqlType == SQL_DECIMAL ? 4 : 0, nullptr, 0, &ind);
    } else if (std::holds_alternative<bool>(raw)) {
        // True goes out as 1, the value a bit column holds, and not as the -1 that VBA uses for
        // True.
        int64_t& x = b.ints.emplace_back(std::get<bool>(raw) ? 1 : 0);
        rc = SQLBindParameter(st, i, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIT, 1, 0, &x, 0, &ind);
    } else if (std::holds_alternative<int16_t>(raw) || std::holds_alternative<int32_t>(raw) ||
               std::holds_alternative<uint8_t>(raw)) {
        int64_t& x = b.ints.emplace_back(VBA::CLng(v));
        const SQLSMALLINT sqlType = std::holds_alternative<int16_t>(raw) ? SQL_SMALLINT
                                  : std::holds_alternative<uint8_t>(raw) ? SQL_TINYINT : SQL_INTEGER;
        rc = SQLBindParameter(st, i, SQL_PARAM_INPUT, SQL_C_SBIGINT, sqlType, 0, 0, &x, 0, &ind);
    } else if (std::holds_alternative<float>(raw) || std::holds_alternative<double>(raw)) {
        double& x = b.doubles.emplace_back(VBA::CDbl(v));
        rc = SQLBindParameter(st, i, SQL_PARAM_INPUT, SQL_C_DOUBLE,
                              std::holds_alternative<float>(raw) ? SQL_REAL : SQL_DOUBLE, 0, 0, &x, 0, &ind);
    } else if (auto* c = std::get_if<VBA::Currency>(&raw)) {
        // Currency travels as decimal text so that its four decimals arrive exactly; a double
        // could round them.
        QByteArray& t = b.bytes.emplace_back(c->toInvariant().toLatin1());
        ind = SQLLEN(t.size());
        rc = SQLBindParameter(st, i, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_DECIMAL, 19, 4, t.data(), SQLLEN(t.size()), &ind);
    } else if (auto* d = std::get_if<VBA::Date>(&raw)) {
        SQL_TIMESTAMP_STRUCT& ts = b.stamps.emplace_back(toStamp(*d));
        rc = SQLBindParameter(st, i, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 19, 0, &ts, 0, &ind);
    } else if (auto* s = std::get_if<QString>(&raw)) {
        QString& t = b.texts.emplace_back(*s);
        // The indicator is in bytes, two for each UTF-16 unit, while the column size below is in
        // units. An empty string has a length of 0 but a column size of 1, so it stays a valid
        // value distinct from Null.
        ind = SQLLEN(t.size() * 2);
        const SQLULEN chars = SQLULEN(std::max<qsizetype>(t.size(), 1));
        // Up to 4000 units the value goes as SQL_WVARCHAR; from 4001 on it is declared as long
        // text.
        rc = SQLBindParameter(st, i, SQL_PARAM_INPUT, SQL_C_WCHAR, chars > 4000 ? SQL_WLONGVARCHAR : SQL_WVARCHAR,
                              chars, 0, const_cast<ushort*>(t.utf16()), ind, &ind);
    } else if (auto* a = std::get_if<QByteArray>(&raw)) {
        QByteArray& t = b.bytes.emplace_back(*a);
        ind = SQLLEN(t.size());
        // The column size is kept at 1 or more for an empty array, whose indicator still says 0
        // bytes. Above 8000 bytes the value is declared as long binary.
        const SQLULEN n = SQLULEN(std::max<qsizetype>(t.size(), 1));
        rc = SQLBindParameter(st, i, SQL_PARAM_INPUT, SQL_C_BINARY, n > 8000 ? SQL_LONGVARBINARY : SQL_VARBINARY, n, 0,
                              t.data(), SQLLEN(t.size()), &ind);
    } else {
        throw ProviderError(Provider::DataConversion,
                            QStringLiteral("Parameter %1 has a type the provider cannot send (%2).").arg(i).arg(v.typeName()));
    }
    if (!ok(rc)) raiseDiag(SQL_HANDLE_STMT, st, QStringLiteral("Parameter %1 could not be bound.").arg(i));
}

// Buffers of parameter arrays that live until the statement has run.
struct ArrayBuffers {
    // The outer deque keeps earlier buffers in place as further parameters are added, and each
    // inner vector gets its final size at creation, so the data pointers handed to ODBC stay
    // valid.
    std::deque<std::vector<SQLLEN>> indicators;
    std::deque<std::vector<char>> bytes;
    std::deque<std::vector<SQLWCHAR>> texts;
    std::deque<std::vector<SQL_TIMESTAMP_STRUCT>> stamps;
};

// Binds parameter `i` to the values of column `c` for `rows` runs, bound by column, with the
// types bindOne gives each value. With `stampsAsText` dates go as "yyyy-mm-dd hh:mm:ss": MariaDB's
// driver loses a converted time for every row of an array of timestamp structs.
void bindArray(SQLHSTMT st, SQLUSMALLINT i, const ParamArray::Column& c, size_t rows, ArrayBuffers& b,
               bool stampsAsText)
{
    using K = ParamArray::Kind;
    // The array's own lengths are handed to the driver by a plain pointer cast, which works as
    // long as the element sizes agree and -1 means Null on both sides.
    static_assert(sizeof(SQLLEN) == sizeof(int64_t) && SQL_NULL_DATA == -1, "lengths serve as indicators");
    // Numbers and Nulls are bound where the array keeps them: -1 (Null) and 0 are the indicators
    // the driver reads, and no lengths at all when none is Null.
    auto* given = c.length.empty() ? nullptr : reinterpret_cast<SQLLEN*>(const_cast<int64_t*>(c.length.data()));
    // The other kinds get indicators of their own, written below.
    auto indicators = [&] {
        std::vector<SQLLEN>& ind = b.indicators.emplace_back(rows);
        for (size_t r = 0; r < rows; ++r) ind[r] = c.isNull(r) ? SQL_NULL_DATA : 0;
        return ind.data();
    };
    // ODBC's binding call takes non-const pointers even for input. The casts are acceptable
    // because an input parameter is read and not written.
    auto* whole = const_cast<int64_t*>(c.whole.data());
    auto* real = const_cast<double*>(c.real.data());
    SQLRETURN rc = SQL_ERROR;
    switch (c.kind) {
    case K::Null: {
        std::vector<char>& none = b.bytes.emplace_back(rows);
        // A column of nothing but Nulls gives no hint of its type, so it is bound as wide text, as
        // bindOne does for a Null whose declared type is adEmpty.
        rc = SQLBindParameter(st, i, SQL_PARAM_INPUT, SQL_C_CHAR, sqlTypeFor(adEmpty), 1, 0, none.data(), 1, given);
        break;
    }
    // A buffer length of 0 works for the fixed-size C types: with column-wise binding the driver
    // steps from row to row by the size of the type.
    case K::Bool: rc = SQLBindParameter(st, i, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIT, 1, 0, whole, 0, given); break;
    case K::Int16: rc = SQLBindParameter(st, i, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_SMALLINT, 0, 0, whole, 0, given); break;
    case K::Int32:
        // 4-byte values: the driver sends them as they are.
        rc = SQLBindParameter(st, i, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, const_cast<int32_t*>(c.narrow.data()), 0,
                              given);
        break;
    case K::Byte: rc = SQLBindParameter(st, i, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_TINYINT, 0, 0, whole, 0, given); break;
    case K::Single: rc = SQLBindParameter(st, i, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_REAL, 0, 0, real, 0, given); break;
    case K::Double: rc = SQLBindParameter(st, i, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, real, 0, given); break;
    case K::Currency: {
        SQLLEN* ind = indicators();
        // The longest text of a 64-bit amount with four decimals has 21 characters, as in
        // -922337203685477.5808, so it fits a slot of 24.
        constexpr size_t W = 24;
        std::vector<char>& text = b.bytes.emplace_back(rows * W);
        for (size_t r = 0; r < rows; ++r) {
            if (ind[r] == SQL_NULL_DATA) continue;
            const QByteArray t = VBA::Currency::fromRaw(c.whole[r]).toInvariant().toLatin1();
            // No terminator is copied; the indicator set next gives the driver the length. Row r
            // starts at r * W, the stride passed as the buffer length below.
            std::memcpy(text.data() + r * W, t.constData(), size_t(t.size()));
            ind[r] = SQLLEN(t.size());
        }
        rc = SQLBindParameter(st, i, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_DECIMAL, 19, 4, text.data(), SQLLEN(W), ind);
        break;
    }
    case K::Date: {
        SQLLEN* ind = indicators();
        if (stampsAsText) {
            // The text form takes 19 characters, as in "2024-03-05 07:08:09", and snprintf needs
            // one more for its terminator.
            constexpr size_t W = 20;
            std::vector<char>& text = b.bytes.emplace_back(rows * W);
            for (size_t r = 0; r < rows; ++r) {
                if (ind[r] == SQL_NULL_DATA) continue;
                const SQL_TIMESTAMP_STRUCT t = toStamp(VBA::Date{c.real[r]});
                const int n = std::snprintf(text.data() + r * W, W, "%04d-%02u-%02u %02u:%02u:%02u", int(t.year),
                                            unsigned(t.month), unsigned(t.day), unsigned(t.hour), unsigned(t.minute),
                                            unsigned(t.second));
                ind[r] = SQLLEN(n);
            }
            rc = SQLBindParameter(st, i, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_TYPE_TIMESTAMP, 19, 0, text.data(), SQLLEN(W), ind);
            break;
        }
        // The rows of Nulls keep zeroed structures, which the driver does not look at because
        // their indicators say Null.
        std::vector<SQL_TIMESTAMP_STRUCT>& ts = b.stamps.emplace_back(rows);
        for (size_t r = 0; r < rows; ++r)
            if (ind[r] != SQL_NULL_DATA) ts[r] = toStamp(VBA::Date{c.real[r]});
        rc = SQLBindParameter(st, i, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 19, 0, ts.data(), 0, ind);
        break;
    }
    case K::Text: case K::LongText: {
        SQLLEN* ind = indicators();
        // One spare unit is added to the widest text, and a column of empty texts still gets a
        // width of 1. With a widest text of 5 units, w is 6, each slot takes 12 bytes, row 3
        // starts at unit 18, and the declared column size is 5.
        const size_t w = size_t(std::max<int64_t>(c.widest, 1)) + 1;
        std::vector<SQLWCHAR>& text = b.texts.emplace_back(rows * w);
        for (size_t r = 0; r < rows; ++r) {
            if (ind[r] == SQL_NULL_DATA) continue;
            // The column keeps its texts end to end in one buffer. start[r] finds a text there,
            // and its length in units is doubled to give bytes.
            std::memcpy(text.data() + r * w, c.chars.data() + c.start[r], size_t(c.length[r]) * 2);
            ind[r] = SQLLEN(c.length[r] * 2);
        }
        rc = SQLBindParameter(st, i, SQL_PARAM_INPUT, SQL_C_WCHAR, c.kind == K::LongText ? SQL_WLONGVARCHAR : SQL_WVARCHAR,
                              w - 1, 0, text.data(), SQLLEN(w * 2), ind);
        break;
    }
    case K::Bytes: case K::LongBytes: {
        SQLLEN* ind = indicators();
        // Bytes need no terminator, so the slot is exactly as wide as the longest value, and at
        // least 1 so that the stride is not zero.
        const size_t w = size_t(std::max<int64_t>(c.widest, 1));
        std::vector<char>& data = b.bytes.emplace_back(rows * w);
        for (size_t r = 0; r < rows; ++r) {
            if (ind[r] == SQL_NULL_DATA) continue;
            std::memcpy(data.data() + r * w, c.bytes.data() + c.start[r], size_t(c.length[r]));
            ind[r] = SQLLEN(c.length[r]);
        }
        rc = SQLBindParameter(st, i, SQL_PARAM_INPUT, SQL_C_BINARY, c.kind == K::LongBytes ? SQL_LONGVARBINARY : SQL_VARBINARY,
                              w, 0, data.data(), SQLLEN(w), ind);
        break;
    }
    // A column without a kind binds nothing. rc keeps its initial SQL_ERROR, so the test below
    // raises instead of executing with a missing parameter.
    case K::None: break;
    }
    if (!ok(rc)) raiseDiag(SQL_HANDLE_STMT, st, QStringLiteral("Parameter %1 could not be bound.").arg(i));
}

// The reader says how a value is fetched, and OdbcColumn's type says what it becomes. A small
// integer and a big one share the Int reader and differ just in the variant made from them.
enum class OdbcReader { Int, Bool, Double, Decimal, Stamp, Text, Utf8Text, Binary };

struct OdbcColumn {
    OdbcReader reader;
    DataTypeEnum type;
    int scale;
};

// Fills `out.columns` and `cols` in step, one entry per result column. BlockReader::bind and
// readRows rely on the same position meaning the same column in both lists, while ODBC itself
// counts from 1.
void describe(SQLHSTMT st, SQLSMALLINT n, ResultSet& out, std::vector<OdbcColumn>& cols, bool utf8Text)
{
    out.columns.clear();
    cols.clear();
    for (SQLUSMALLINT c = 1; c <= SQLUSMALLINT(n); ++c) {
        SQLWCHAR name[512];
        SQLSMALLINT nameLen = 0, sqlType = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        // The result is not tested. After a failure sqlType is still 0, which takes the default
        // case as text of size 0, and BlockReader refuses that size, so the column is read cell by
        // cell.
        SQLDescribeColW(st, c, name, SQLSMALLINT(std::size(name)), &nameLen, &sqlType, &size, &digits, &nullable);
        ColumnInfo ci;
        ci.name = qstr(name, std::min<qsizetype>(nameLen, std::size(name) - 1));
        SQLLEN isUnsigned = SQL_FALSE, autoUnique = SQL_FALSE;
        SQLColAttributeW(st, c, SQL_DESC_UNSIGNED, nullptr, 0, nullptr, &isUnsigned);
        SQLColAttributeW(st, c, SQL_DESC_AUTO_UNIQUE_VALUE, nullptr, 0, nullptr, &autoUnique);
        SQLWCHAR buf[512];
        SQLSMALLINT len = 0;
        // SQLColAttributeW reports lengths in bytes, hence the halving; SQLDescribeColW above
        // gives characters.
        if (ok(SQLColAttributeW(st, c, SQL_DESC_BASE_TABLE_NAME, buf, sizeof buf, &len, nullptr)))
            ci.baseTable = qstr(buf, std::min<qsizetype>(len / 2, std::size(buf) - 1));
        if (ok(SQLColAttributeW(st, c, SQL_DESC_BASE_COLUMN_NAME, buf, sizeof buf, &len, nullptr)))
            ci.baseColumn = qstr(buf, std::min<qsizetype>(len / 2, std::size(buf) - 1));
        QString typeName;
        if (ok(SQLColAttributeW(st, c, SQL_DESC_TYPE_NAME, buf, sizeof buf, &len, nullptr)))
            typeName = qstr(buf, std::min<qsizetype>(len / 2, std::size(buf) - 1)).toLower();
        // When the driver names the base table but not the base column, the name in the result is
        // taken as the column's own name.
        if (ci.baseColumn.isEmpty() && !ci.baseTable.isEmpty()) ci.baseColumn = ci.name;
        ci.autoIncrement = autoUnique == SQL_TRUE;
        const bool uns = isUnsigned == SQL_TRUE;
        OdbcColumn oc{OdbcReader::Text, adVarWChar, 0};
        bool fixed = true, isLong = false;
        auto set = [&](OdbcReader r, DataTypeEnum t, long s) { oc.reader = r; oc.type = t; ci.definedSize = s; };
        switch (sqlType) {
        case SQL_CHAR: set(OdbcReader::Text, adChar, long(size)); break;
        case SQL_WCHAR: set(OdbcReader::Text, adWChar, long(size)); break;
        case SQL_VARCHAR: set(OdbcReader::Text, adVarChar, long(size)); fixed = false; break;
        case SQL_WVARCHAR: set(OdbcReader::Text, adVarWChar, long(size)); fixed = false; break;
        // Drivers can report huge sizes for unbounded columns. The cap keeps the size within a
        // signed 32-bit number, and the wide case below uses half of that because each unit takes
        // two bytes.
        case SQL_LONGVARCHAR: set(OdbcReader::Text, adLongVarChar, long(std::min<SQLULEN>(size, 2147483647))); fixed = false; isLong = true; break;
        case SQL_WLONGVARCHAR: set(OdbcReader::Text, adLongVarWChar, long(std::min<SQLULEN>(size, 1073741823))); fixed = false; isLong = true; break;
        // The size given is the 16 bytes of the GUID, although it is fetched as text, which is
        // longer. BlockReader::bind therefore must not size a buffer from it and turns such
        // columns away.
        case SQL_GUID: set(OdbcReader::Text, adGUID, 16); break;
        case SQL_BIT: set(OdbcReader::Bool, adBoolean, 2); break;
        case SQL_TINYINT: set(OdbcReader::Int, uns ? adUnsignedTinyInt : adTinyInt, 1); break;
        case SQL_SMALLINT: set(OdbcReader::Int, uns ? adUnsignedSmallInt : adSmallInt, 2); break;
        case SQL_INTEGER: set(OdbcReader::Int, uns ? adUnsignedInt : adInteger, 4); break;
        case SQL_BIGINT: set(OdbcReader::Int, uns ? adUnsignedBigInt : adBigInt, 8); break;
        case SQL_REAL: set(OdbcReader::Double, adSingle, 4); break;
        case SQL_FLOAT: case SQL_DOUBLE: set(OdbcReader::Double, adDouble, 8); break;
        case SQL_DECIMAL: case SQL_NUMERIC:
            // The type name tells money from other decimals, since both arrive with the same SQL
            // type; "smallmoney" matches as well. Money is read with a scale of 4 whatever number
            // of digits the driver reports.
            if (typeName.contains(u"money")) set(OdbcReader::Decimal, adCurrency, 8);
            else set(OdbcReader::Decimal, adNumeric, 19);
            ci.precision = int(size);
            ci.scale = digits;
            oc.scale = typeName.contains(u"money") ? 4 : digits;
            break;
        case SQL_TYPE_DATE: case SQL_DATE: set(OdbcReader::Stamp, adDBDate, 6); break;
        case SQL_TYPE_TIME: case SQL_TIME: set(OdbcReader::Stamp, adDBTime, 6); break;
        case SQL_TYPE_TIMESTAMP: case SQL_TIMESTAMP: set(OdbcReader::Stamp, adDBTimeStamp, 16); break;
        case SQL_BINARY: set(OdbcReader::Binary, adBinary, long(size)); break;
        case SQL_VARBINARY: set(OdbcReader::Binary, adVarBinary, long(size)); fixed = false; break;
        case SQL_LONGVARBINARY: set(OdbcReader::Binary, adLongVarBinary, long(std::min<SQLULEN>(size, 2147483647))); fixed = false; isLong = true; break;
        default: set(OdbcReader::Text, adVarWChar, long(size)); fixed = false; break;
        }
        // GUIDs stay with the UTF-16 reader; the other text columns switch to UTF-8 when the
        // connection delivers it.
        if (utf8Text && oc.reader == OdbcReader::Text && oc.type != adGUID) oc.reader = OdbcReader::Utf8Text;
        ci.type = oc.type;
        if (ci.type == adCurrency) ci.scale = 4;
        ci.attributes = 0;
        // Without a base table, as for an expression, a column is not marked updatable, nor is one
        // the server numbers itself.
        if (!ci.baseTable.isEmpty() && !ci.autoIncrement) ci.attributes |= adFldUpdatable | adFldUnknownUpdatable;
        // A driver that does not know whether a column takes Null is treated as if it does.
        if (nullable != SQL_NO_NULLS) ci.attributes |= adFldIsNullable | adFldMayBeNull;
        if (fixed) ci.attributes |= adFldFixed;
        if (isLong) ci.attributes |= adFldLong | adFldMayDefer;
        out.columns.append(ci);
        cols.push_back(oc);
    }
}

// Values beyond 32 bits become a double: 3000000000 does. A double holds whole numbers exactly up
// to 2^53.
VBA::Variant wholeOrDouble(int64_t v)
{
    if (v >= INT32_MIN && v <= INT32_MAX) return VBA::Variant(int(v));
    return VBA::Variant(double(v));
}

// Reads one cell of the current row. A failed SQLGetData breaks out of the switch to the raise at
// the end, so no case returns a value it did not receive.
VBA::Variant readCell(SQLHSTMT st, SQLUSMALLINT c, const OdbcColumn& col)
{
    SQLLEN ind = 0;
    SQLRETURN rc;
    switch (col.reader) {
    case OdbcReader::Int: {
        int64_t v = 0;
        rc = SQLGetData(st, c, SQL_C_SBIGINT, &v, 0, &ind);
        if (!ok(rc)) break;
        if (ind == SQL_NULL_DATA) return VBA::Variant::Null();
        // The narrow types are used when the value fits them. Anything else, including signed tiny
        // integers, goes through wholeOrDouble.
        if (col.type == adSmallInt && v >= INT16_MIN && v <= INT16_MAX) return VBA::Variant(int16_t(v));
        if (col.type == adUnsignedTinyInt && v >= 0 && v <= 255) return VBA::Variant(uint8_t(v));
        return wholeOrDouble(v);
    }
    case OdbcReader::Bool: {
        unsigned char v = 0;
        rc = SQLGetData(st, c, SQL_C_BIT, &v, 0, &ind);
        if (!ok(rc)) break;
        if (ind == SQL_NULL_DATA) return VBA::Variant::Null();
        return VBA::Variant(v != 0);
    }
    case OdbcReader::Double: {
        double v = 0;
        rc = SQLGetData(st, c, SQL_C_DOUBLE, &v, 0, &ind);
        if (!ok(rc)) break;
        if (ind == SQL_NULL_DATA) return VBA::Variant::Null();
        return col.type == adSingle ? VBA::Variant(float(v)) : VBA::Variant(v);
    }
    case OdbcReader::Decimal: {
        char buf[80];
        rc = SQLGetData(st, c, SQL_C_CHAR, buf, sizeof buf, &ind);
        if (!ok(rc)) break;
        if (ind == SQL_NULL_DATA) return VBA::Variant::Null();
        // The indicator may give the full length of a text that was cut, so it is limited to the
        // 79 characters the buffer can hold.
        return decimalValue(buf, int(std::min<SQLLEN>(ind, sizeof buf - 1)), col.scale);
    }
    case OdbcReader::Stamp: {
        // The canonical text form ("yyyy-mm-dd hh:mm:ss[.fff]", "hh:mm:ss" for times).
        char buf[64];
        rc = SQLGetData(st, c, SQL_C_CHAR, buf, sizeof buf, &ind);
        if (!ok(rc)) break;
        if (ind == SQL_NULL_DATA) return VBA::Variant::Null();
        const int len = int(std::min<SQLLEN>(ind, sizeof buf - 1));
        if (col.type == adDBTime) {
            int h = 0, m = 0, s = 0;
            // A time becomes a fraction of a day: 18:30:00 gives 66600 / 86400, about 0.7708. Two
            // fields are enough, with the seconds then taken as 0; fewer give Null.
            if (std::sscanf(buf, "%d:%d:%d", &h, &m, &s) >= 2) return VBA::Variant(VBA::Date{(h * 3600 + m * 60 + s) / 86400.0});
            return VBA::Variant::Null();
        }
        VBA::Date d;
        // A text shorter than the full 19 characters is cut to its first 10, the date alone, so
        // "2024-03-05 07:08" is read without its time.
        if (sqlToDate(buf, len < 19 ? std::min(len, 10) : len, &d)) return VBA::Variant(d);
        return VBA::Variant::Null();   // zero dates of MySQL
    }
    case OdbcReader::Text: {
        SQLWCHAR buf[512];
        rc = SQLGetData(st, c, SQL_C_WCHAR, buf, sizeof buf, &ind);
        if (!ok(rc)) break;
        if (ind == SQL_NULL_DATA) return VBA::Variant::Null();
        if (rc == SQL_SUCCESS) return VBA::Variant(qstr(buf, ind / 2));
        // Long text: the rest in further pieces.
        QString s = qstr(buf, std::size(buf) - 1);
        // A success with info means the piece was cut to fit. Each cut piece holds 511 units plus
        // a terminator, so a text of 1200 units arrives as 511, 511 and 178, and the indicator of
        // the last piece gives its own length.
        for (;;) {
            rc = SQLGetData(st, c, SQL_C_WCHAR, buf, sizeof buf, &ind);
            if (rc == SQL_NO_DATA) break;
            if (!ok(rc)) raiseDiag(SQL_HANDLE_STMT, st, QStringLiteral("Text could not be read."));
            if (rc == SQL_SUCCESS) { s += qstr(buf, ind / 2); break; }
            s += qstr(buf, std::size(buf) - 1);
        }
        return VBA::Variant(s);
    }
    case OdbcReader::Utf8Text: {
        // Text the driver hands over in UTF-8 as it came from the server.
        char buf[1024];
        rc = SQLGetData(st, c, SQL_C_CHAR, buf, sizeof buf, &ind);
        if (!ok(rc)) break;
        if (ind == SQL_NULL_DATA) return VBA::Variant::Null();
        if (rc == SQL_SUCCESS) return VBA::Variant(QString::fromUtf8(buf, ind));
        // The pieces are gathered as bytes and decoded once at the end. A UTF-8 character may be
        // split between two pieces, and decoding each piece by itself would damage it.
        QByteArray a(buf, sizeof buf - 1);
        for (;;) {
            rc = SQLGetData(st, c, SQL_C_CHAR, buf, sizeof buf, &ind);
            if (rc == SQL_NO_DATA) break;
            if (!ok(rc)) raiseDiag(SQL_HANDLE_STMT, st, QStringLiteral("Text could not be read."));
            if (rc == SQL_SUCCESS) { a.append(buf, ind); break; }
            a.append(buf, sizeof buf - 1);
        }
        return VBA::Variant(QString::fromUtf8(a));
    }
    case OdbcReader::Binary: {
        char buf[4096];
        rc = SQLGetData(st, c, SQL_C_BINARY, buf, sizeof buf, &ind);
        if (!ok(rc)) break;
        if (ind == SQL_NULL_DATA) return VBA::Variant::Null();
        if (rc == SQL_SUCCESS) return VBA::Variant(QByteArray(buf, ind));
        // Binary pieces have no terminator, so a cut piece fills the whole buffer: 10000 bytes
        // arrive as 4096, 4096 and 1808.
        QByteArray a(buf, sizeof buf);
        for (;;) {
            rc = SQLGetData(st, c, SQL_C_BINARY, buf, sizeof buf, &ind);
            if (rc == SQL_NO_DATA) break;
            if (!ok(rc)) raiseDiag(SQL_HANDLE_STMT, st, QStringLiteral("Binary data could not be read."));
            if (rc == SQL_SUCCESS) { a.append(buf, ind); break; }
            a.append(buf, sizeof buf);
        }
        return VBA::Variant(a);
    }
    }
    // Reached when the first SQLGetData of a case failed; the driver's records for that call are
    // still on the statement.
    raiseDiag(SQL_HANDLE_STMT, st, QStringLiteral("A value could not be read."));
}

// Columns bound to arrays, a block of rows per SQLFetch. Only for results whose every column
// has a bounded size: long data is read cell by cell with SQLGetData.
class BlockReader {
public:
    static constexpr SQLULEN Rows = 256;

    // False (nothing bound) when some column needs SQLGetData.
    bool bind(SQLHSTMT h, const std::vector<OdbcColumn>& cols, const QList<ColumnInfo>& info, SQLULEN rows)
    {
        // The handle is stored first so that release can undo whatever follows. ODBC learns of no
        // buffer until every column has been accepted, so a refusal at a later column leaves
        // nothing half bound.
        m_h = h;
        // With a limit of 10 rows the block shrinks to 10. With a limit of 1000 it stays at 256,
        // and readRows stops 232 rows into the fourth block.
        m_rows = std::min(rows, Rows);
        for (size_t c = 0; c < cols.size(); ++c) {
            const ColumnInfo& ci = info[qsizetype(c)];
            const long size = ci.definedSize;
            Bound b{cols[c], SQL_C_CHAR, 0, {}, {}};
            if (ci.attributes & adFldLong) return false;
            switch (cols[c].reader) {
            case OdbcReader::Int: b.cType = SQL_C_SBIGINT; b.width = sizeof(int64_t); break;
            case OdbcReader::Bool: b.cType = SQL_C_BIT; b.width = 1; break;
            case OdbcReader::Double: b.cType = SQL_C_DOUBLE; b.width = sizeof(double); break;
            case OdbcReader::Decimal: b.cType = SQL_C_CHAR; b.width = 80; break;
            case OdbcReader::Stamp:
                if (cols[c].type == adDBTime) { b.cType = SQL_C_CHAR; b.width = 64; }
                else { b.cType = SQL_C_TYPE_TIMESTAMP; b.width = sizeof(SQL_TIMESTAMP_STRUCT); }
                break;
            case OdbcReader::Text:
                if (cols[c].type == adGUID || size <= 0 || size > 4000) return false;
                // A character may need two UTF-16 units, and the terminator one more. A column of
                // 50 characters gets 101 units, or 202 bytes.
                b.cType = SQL_C_WCHAR; b.width = SQLLEN(size * 2 + 1) * SQLLEN(sizeof(SQLWCHAR));
                break;
            case OdbcReader::Utf8Text:
                if (size <= 0 || size > 4000) return false;
                // A UTF-8 character takes up to four bytes, so 50 characters need 200 bytes and
                // one for the terminator.
                b.cType = SQL_C_CHAR; b.width = SQLLEN(size) * 4 + 1;
                break;
            // One binary column sends the entire result to the cell-by-cell path, since a refusal
            // here applies to all columns.
            case OdbcReader::Binary: return false;
            }
            b.data.resize(size_t(b.width) * m_rows);
            b.ind.resize(m_rows);
            m_cols.push_back(std::move(b));
        }
        m_status.resize(m_rows);
        // A driver that refuses row blocks is not an error: bind returns false and readRows goes
        // on cell by cell.
        if (!ok(SQLSetStmtAttr(h, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0)) ||
            !ok(SQLSetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(m_rows), 0))) {
            release();
            return false;
        }
        // Set before the remaining attributes and bindings, so that a failure in SQLBindCol makes
        // release bring the block size back to 1.
        m_bound = true;
        // The driver writes the row count and the row states through these addresses at each
        // fetch, so this object must stay where it is while it is bound.
        SQLSetStmtAttr(h, SQL_ATTR_ROWS_FETCHED_PTR, &m_fetched, 0);
        SQLSetStmtAttr(h, SQL_ATTR_ROW_STATUS_PTR, m_status.data(), 0);
        for (size_t c = 0; c < m_cols.size(); ++c) {
            Bound& b = m_cols[c];
            if (!ok(SQLBindCol(h, SQLUSMALLINT(c + 1), b.cType, b.data.data(), b.width, b.ind.data()))) {
                release();
                return false;
            }
        }
        return true;
    }
    // The destructor body runs before the vectors are freed, so the statement drops its pointers
    // while the buffers still exist.
    ~BlockReader() { release(); }

    SQLULEN fetched() const { return m_fetched; }
    bool rowOk(SQLULEN r) const { return m_status[r] != SQL_ROW_ERROR && m_status[r] != SQL_ROW_NOROW; }

    // Appends the value of column `c` in row `r` of the block; texts go in without a QString.
    void append(size_t c, SQLULEN r, CellVector& out) const
    {
        // The common kinds go into the cell vector directly, without a Variant in between. Kinds
        // that need a narrower type, such as small integers and singles, are left to value(), so
        // both ways have to agree on what a cell becomes.
        const Bound& b = m_cols[c];
        const SQLLEN ind = b.ind[r];
        const char* p = b.data.data() + size_t(b.width) * r;
        if (ind != SQL_NULL_DATA && b.col.reader == OdbcReader::Text) {
            checkLength(ind, b);
            out.appendUtf16(reinterpret_cast<const char16_t*>(p), ind / 2);
        } else if (ind != SQL_NULL_DATA && b.col.reader == OdbcReader::Utf8Text) {
            checkLength(ind, b);
            out.appendUtf8(p, ind);
        } else if (ind == SQL_NULL_DATA) {
            out.appendNull();
        } else if (b.col.reader == OdbcReader::Int && b.col.type != adSmallInt && b.col.type != adUnsignedTinyInt) {
            int64_t v;
            // Copying the bytes avoids reading a char buffer through a pointer to another type,
            // which C++ does not allow.
            std::memcpy(&v, p, sizeof v);
            out.appendWhole(v);
        } else if (b.col.reader == OdbcReader::Double && b.col.type != adSingle) {
            double v;
            std::memcpy(&v, p, sizeof v);
            out.appendDouble(v);
        } else if (b.col.reader == OdbcReader::Stamp && b.cType == SQL_C_TYPE_TIMESTAMP) {
            SQL_TIMESTAMP_STRUCT ts;
            std::memcpy(&ts, p, sizeof ts);
            VBA::Date d;
            if (partsToDate(ts.year, ts.month, ts.day, ts.hour, ts.minute, ts.second, &d)) out.appendDate(d);
            else out.appendNull();   // zero dates of MySQL
        } else if (b.col.reader == OdbcReader::Decimal) {
            int64_t v;
            bool money;
            // When plainDecimal does not accept the text, value() converts it through
            // decimalValue, the conversion readCell uses too. Otherwise `money` tells whether the
            // whole number in v is a raw currency amount or a plain integer.
            if (!plainDecimal(p, int(std::min<SQLLEN>(ind, b.width - 1)), b.col.scale, &v, &money)) out.push_back(value(c, r));
            else if (money) out.appendCurrency(VBA::Currency::fromRaw(v));
            else out.appendWhole(v);
        } else {
            out.push_back(value(c, r));
        }
    }

    // The value of column `c` in row `r` of the block.
    VBA::Variant value(size_t c, SQLULEN r) const
    {
        // Follows the same rules as readCell, so a result has the same types whether it was
        // fetched in blocks or cell by cell. The differences lie in the sources: timestamps come
        // as structures here and as text there.
        const Bound& b = m_cols[c];
        const SQLLEN ind = b.ind[r];
        if (ind == SQL_NULL_DATA) return VBA::Variant::Null();
        const char* p = b.data.data() + size_t(b.width) * r;
        switch (b.col.reader) {
        case OdbcReader::Int: {
            int64_t v;
            std::memcpy(&v, p, sizeof v);
            if (b.col.type == adSmallInt && v >= INT16_MIN && v <= INT16_MAX) return VBA::Variant(int16_t(v));
            if (b.col.type == adUnsignedTinyInt && v >= 0 && v <= 255) return VBA::Variant(uint8_t(v));
            return wholeOrDouble(v);
        }
        case OdbcReader::Bool: return VBA::Variant(*p != 0);
        case OdbcReader::Double: {
            double v;
            std::memcpy(&v, p, sizeof v);
            return b.col.type == adSingle ? VBA::Variant(float(v)) : VBA::Variant(v);
        }
        case OdbcReader::Decimal: return decimalValue(p, int(std::min<SQLLEN>(ind, b.width - 1)), b.col.scale);
        case OdbcReader::Stamp: {
            if (b.cType == SQL_C_CHAR) {
                int hh = 0, mm = 0, ss = 0;
                if (std::sscanf(p, "%d:%d:%d", &hh, &mm, &ss) >= 2) return VBA::Variant(VBA::Date{(hh * 3600 + mm * 60 + ss) / 86400.0});
                return VBA::Variant::Null();
            }
            SQL_TIMESTAMP_STRUCT ts;
            std::memcpy(&ts, p, sizeof ts);
            VBA::Date d;
            if (partsToDate(ts.year, ts.month, ts.day, ts.hour, ts.minute, ts.second, &d)) return VBA::Variant(d);
            return VBA::Variant::Null();   // zero dates of MySQL
        }
        case OdbcReader::Text:
            checkLength(ind, b);
            return VBA::Variant(qstr(reinterpret_cast<const SQLWCHAR*>(p), ind / 2));
        case OdbcReader::Utf8Text:
            checkLength(ind, b);
            return VBA::Variant(QString::fromUtf8(p, ind));
        case OdbcReader::Binary: break;
        }
        return VBA::Variant::Null();
    }

private:
    struct Bound {
        OdbcColumn col;
        SQLSMALLINT cType;
        SQLLEN width;
        std::vector<char> data;
        std::vector<SQLLEN> ind;
    };
    // A text longer than its column said it could be is not cut short silently.
    static void checkLength(SQLLEN ind, const Bound& b)
    {
        // The room excludes the terminator: 202 bytes of wide text leave 200. SQL_NO_TOTAL is
        // tested by name because it is negative and would pass the comparison.
        const SQLLEN room = b.width - (b.cType == SQL_C_WCHAR ? SQLLEN(sizeof(SQLWCHAR)) : 1);
        if (ind == SQL_NO_TOTAL || ind > room)
            throw ProviderError(Provider::Unspecified, QStringLiteral("Text could not be read: longer than its column."));
    }
    void release()
    {
        // The handle is cleared at the end, so a second call, as from the destructor after a
        // failed bind, does nothing.
        if (!m_h) return;
        SQLFreeStmt(m_h, SQL_UNBIND);
        if (m_bound) {
            // The statement outlives this reader and may be fetched from again. Without the reset
            // it would go on fetching blocks and write the count and states through pointers to a
            // destroyed object.
            SQLSetStmtAttr(m_h, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(1)), 0);
            SQLSetStmtAttr(m_h, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
            SQLSetStmtAttr(m_h, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
        }
        m_bound = false;
        m_h = SQL_NULL_HSTMT;
    }

    SQLHSTMT m_h = SQL_NULL_HSTMT;
    SQLULEN m_rows = Rows;
    SQLULEN m_fetched = 0;
    bool m_bound = false;
    std::vector<Bound> m_cols;
    std::vector<SQLUSMALLINT> m_status;
};

class Statement {
public:
    explicit Statement(SQLHDBC dbc)
    {
        // No statement exists yet at this point, so the diagnostics are read from the connection.
        if (!ok(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &h))) raiseDiag(SQL_HANDLE_DBC, dbc, QStringLiteral("Statement could not be created."));
    }
    // Freeing the handle also closes its cursor and drops its bindings. Copying is disabled
    // because two owners would free it twice.
    ~Statement() { if (h) SQLFreeHandle(SQL_HANDLE_STMT, h); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    SQLHSTMT h = SQL_NULL_HSTMT;
};

class OdbcDriver final : public Driver {
public:
    // The order matters: the product name has to be known before isSqlServer and the MariaDB test
    // can answer. The members, including the watchdog, are ready before the body runs, so execute
    // can be used here.
    OdbcDriver(SQLHDBC dbc, QString source) : m_dbc(dbc), m_source(std::move(source))
    {
        SQLWCHAR buf[256];
        SQLSMALLINT len = 0;
        if (ok(SQLGetInfoW(dbc, SQL_DBMS_NAME, buf, sizeof buf, &len))) m_dbms = qstr(buf, len / 2);
        // A driver without quoted identifiers reports a blank, which trimming turns into an empty
        // text; the double quote then takes its place.
        if (ok(SQLGetInfoW(dbc, SQL_IDENTIFIER_QUOTE_CHAR, buf, sizeof buf, &len))) m_quote = qstr(buf, len / 2).trimmed();
        if (ok(SQLGetInfoW(dbc, SQL_DATABASE_NAME, buf, sizeof buf, &len))) m_database = qstr(buf, len / 2);
        if (m_quote.isEmpty()) m_quote = QStringLiteral("\"");
        // SQL Server names the base table of each result column only in browse mode; updates through
        // a recordset need it.
        if (isSqlServer()) simple(QStringLiteral("SET NO_BROWSETABLE ON"));
        // MariaDB's driver converts text to UTF-16 slowly; when the results come in UTF-8 they are
        // read as such.
        if (m_dbms.contains(u"MariaDB", Qt::CaseInsensitive) || m_dbms.contains(u"MySQL", Qt::CaseInsensitive)) {
            try {
                ResultSet rs;
                execute(QStringLiteral("SELECT @@character_set_results"), {}, 0, &rs, nullptr, 1);
                // m_utf8Text is still false while this query runs, so its own answer is read as
                // UTF-16. The prefix test accepts utf8mb3 and utf8mb4 as well as utf8; if the
                // query fails, the flag stays false.
                m_utf8Text = rs.rows == 1 && VBA::CStr(rs.cells[0]).startsWith(QStringLiteral("utf8"));
            } catch (const ProviderError&) {
            }
        }
    }
    ~OdbcDriver() override
    {
        // The cached statements belong to the connection and are freed before it. An open
        // transaction is rolled back first because ODBC refuses to disconnect while one is active.
        clearStatementCache();
        if (m_depth > 0) SQLEndTran(SQL_HANDLE_DBC, m_dbc, SQL_ROLLBACK);
        SQLDisconnect(m_dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
    }

    QString errorSource() const override { return m_source; }
    QString defaultDatabase() const override { return m_database; }
    QString dbmsName() const override { return m_dbms; }

    bool connectionAlive() override
    {
        // The starting value means that a driver which does not support the attribute counts as
        // alive. The answer is the last state the driver knows of, so a connection lost since the
        // last request may still pass.
        SQLUINTEGER dead = SQL_CD_FALSE;
        SQLGetConnectAttr(m_dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr);
        return dead != SQL_CD_TRUE;
    }

    bool execute(const QString& sql, const QList<BoundParam>& params, int timeout, ResultSet* rows,
                 long long* affected, int maxRows) override
    {
        // A fresh statement for each call keeps cursors, bindings and attributes of one query from
        // reaching the next. It is freed on return, after its rows have been copied out.
        Statement st(m_dbc);
        return runStatement(st.h, sql, params, timeout, rows, affected, maxRows, true);
    }

    bool callProcedure(const QString& name, const QList<BoundParam>& params, int timeout, ResultSet* rows,
                       long long* affected) override
    {
        // Two parameters give {call name(?, ?)}. Without parameters the parentheses are left out
        // too.
        QStringList marks;
        for (qsizetype i = 0; i < params.size(); ++i) marks << QStringLiteral("?");
        const QString call = marks.isEmpty() ? QStringLiteral("{call %1}").arg(name)
                                             : QStringLiteral("{call %1(%2)}").arg(name, marks.join(QStringLiteral(", ")));
        return execute(call, params, timeout, rows, affected, 0);
    }

    int prepareCached(const QString& sql) override
    {
        // The number returned is the position in m_cache. Entries are added at the end and removed
        // just all together, so a number stays valid until clearStatementCache. The lookup
        // compares the exact text of the statement.
        auto it = m_cacheIndex.find(sql);
        if (it != m_cacheIndex.end()) return it->second;
        auto st = std::make_unique<Statement>(m_dbc);
        if (!ok(SQLPrepareW(st->h, const_cast<SQLWCHAR*>(wstr(sql)), SQL_NTS)))
            raiseDiag(SQL_HANDLE_STMT, st->h, QStringLiteral("Statement could not be prepared."));
        // The statement enters the cache after it has been prepared successfully; a failed one is
        // freed by its unique_ptr during the raise.
        m_cache.push_back(std::move(st));
        m_cacheIndex.emplace(sql, int(m_cache.size()) - 1);
        return int(m_cache.size()) - 1;
    }

    long long executeCached(int statement, const std::vector<VBA::Variant>& params) override
    {
        SQLHSTMT h = m_cache.at(size_t(statement))->h;
        // The previous run bound parameters in buffers that are gone by now. Closing and resetting
        // removes those addresses before new ones are bound.
        SQLFreeStmt(h, SQL_CLOSE);
        SQLFreeStmt(h, SQL_RESET_PARAMS);
        ParamBuffers b;
        for (size_t i = 0; i < params.size(); ++i) bindOne(h, SQLUSMALLINT(i + 1), params[i], adEmpty, b);
        TimedScope timed(m_watchdog, h, m_writeTimeout);
        const SQLRETURN rc = SQLExecute(h);
        // The time-out is checked before the return code, because a cancelled statement also comes
        // back as failed and would otherwise be reported as a general failure.
        timed.check();
        // SQL_NO_DATA is how ODBC answers an update or delete that touched no row, so it is not a
        // failure here.
        if (!ok(rc) && rc != SQL_NO_DATA) raiseDiag(SQL_HANDLE_STMT, h, QStringLiteral("Statement failed."));
        SQLLEN count = 0;
        SQLRowCount(h, &count);
        SQLFreeStmt(h, SQL_CLOSE);
        return count;
    }

    bool sendsArrays() const override { return true; }

    long long executeCachedArray(int statement, const ParamArray& values) override
    {
        SQLHSTMT h = m_cache.at(size_t(statement))->h;
        SQLFreeStmt(h, SQL_CLOSE);
        SQLFreeStmt(h, SQL_RESET_PARAMS);
        const size_t rows = values.rows();
        // The status array is a member so that its storage is reused from batch to batch. It
        // starts as SQL_PARAM_UNUSED, which the check after the execution rejects, so a row the
        // driver says nothing about is not taken as done.
        std::vector<SQLUSMALLINT>& status = m_paramStatus;
        status.assign(rows, SQL_PARAM_UNUSED);
        SQLULEN processed = 0;
        // The statement goes back to one run per execute whatever happens.
        struct OneRun {
            // `processed` is declared before this guard and so outlives it: the statement forgets
            // that address before the variable goes away. The cached handle also serves
            // executeCached, which needs a parameter set size of 1.
            SQLHSTMT h;
            ~OneRun()
            {
                SQLFreeStmt(h, SQL_CLOSE);
                SQLFreeStmt(h, SQL_RESET_PARAMS);
                SQLSetStmtAttr(h, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(1)), 0);
                SQLSetStmtAttr(h, SQL_ATTR_PARAM_STATUS_PTR, nullptr, 0);
                SQLSetStmtAttr(h, SQL_ATTR_PARAMS_PROCESSED_PTR, nullptr, 0);
            }
        } oneRun{h};
        if (!ok(SQLSetStmtAttr(h, SQL_ATTR_PARAM_BIND_TYPE, SQL_PARAM_BIND_BY_COLUMN, 0)) ||
            !ok(SQLSetStmtAttr(h, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(rows)), 0)) ||
            !ok(SQLSetStmtAttr(h, SQL_ATTR_PARAM_STATUS_PTR, status.data(), 0)) ||
            !ok(SQLSetStmtAttr(h, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0)))
            raiseDiag(SQL_HANDLE_STMT, h, QStringLiteral("Parameter arrays could not be set."));
        ArrayBuffers b;
        // Dates are sent as text to servers other than SQL Server. The buffers in `b` have to stay
        // until SQLExecute has returned.
        for (size_t p = 0; p < values.params(); ++p) bindArray(h, SQLUSMALLINT(p + 1), values.column(p), rows, b, !isSqlServer());
        TimedScope timed(m_watchdog, h, m_writeTimeout);
        const SQLRETURN rc = SQLExecute(h);
        timed.check();
        if (!ok(rc) && rc != SQL_NO_DATA) raiseDiag(SQL_HANDLE_STMT, h, QStringLiteral("Statement failed."));
        // A row that failed may leave the execute itself successful.
        const bool allRan = processed == rows && std::all_of(status.begin(), status.end(), [](SQLUSMALLINT s) {
            // SQL_PARAM_DIAG_UNAVAILABLE is accepted because drivers that run the array as one
            // unit cannot report on single rows. The states for an error or an unused row fail the
            // test.
            return s == SQL_PARAM_SUCCESS || s == SQL_PARAM_SUCCESS_WITH_INFO || s == SQL_PARAM_DIAG_UNAVAILABLE;
        });
        if (!allRan) raiseDiag(SQL_HANDLE_STMT, h, QStringLiteral("Statement failed for some rows."));
        long long count = 0;
        // A driver may report one count for the whole array or one for each row; adding them
        // covers both, so three results of 1 give 3. Unknown counts of -1 are skipped by the test
        // for n > 0.
        for (;;) {
            SQLLEN n = 0;
            if (ok(SQLRowCount(h, &n)) && n > 0) count += n;
            const SQLRETURN more = SQLMoreResults(h);
            if (more == SQL_NO_DATA) break;
            if (!ok(more)) raiseDiag(SQL_HANDLE_STMT, h, QStringLiteral("Statement failed."));
        }
        return count;
    }

    // The limit applies to executeCached and executeCachedArray until endWrites puts it back to 0,
    // which means none. A negative value is treated as 0.
    void beginWrites(int timeout) override { m_writeTimeout = std::max(0, timeout); }
    void endWrites() override { m_writeTimeout = 0; }

    void clearStatementCache() override
    {
        // This frees the prepared statements and makes the numbers given out by prepareCached
        // invalid; a caller has to prepare again.
        m_cache.clear();
        m_cacheIndex.clear();
    }

    long long lastInsertId() override
    {
        const bool sqlServer = m_dbms.contains(u"SQL Server", Qt::CaseInsensitive);
        ResultSet rs;
        // The server keeps this value for each connection, so the query has to run on the one that
        // made the insert. No row or a Null gives 0.
        execute(sqlServer ? QStringLiteral("SELECT @@IDENTITY") : QStringLiteral("SELECT LAST_INSERT_ID()"), {}, 0, &rs, nullptr, 1);
        if (rs.rows == 0 || rs.cells.empty() || rs.cells[0].isNull()) return 0;
        return static_cast<long long>(VBA::CDbl(rs.cells[0]));
    }

    void begin() override
    {
        // The first level turns autocommit off; deeper levels are savepoints named after the depth
        // before it is raised. A second begin at depth 1 creates vx_1 and leaves the depth at 2,
        // and the matching commit or rollback finds it again as m_depth - 1.
        if (m_depth == 0) {
            if (!ok(SQLSetConnectAttr(m_dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0)))
                raiseDiag(SQL_HANDLE_DBC, m_dbc, QStringLiteral("Transaction could not begin."));
        } else {
            simple(isSqlServer() ? QStringLiteral("SAVE TRANSACTION vx_%1").arg(m_depth)
                                 : QStringLiteral("SAVEPOINT vx_%1").arg(m_depth));
        }
        // The depth goes up after the server has accepted the step, so a begin that raises leaves
        // the count as it was.
        ++m_depth;
    }
    void commit() override
    {
        if (m_depth == 0) notInTransaction();
        // Just the outermost commit makes changes permanent. An inner one releases its savepoint,
        // and on SQL Server it merely lowers the depth, since savepoints are not released there.
        if (m_depth == 1) endTransaction(SQL_COMMIT);
        else if (!isSqlServer()) simple(QStringLiteral("RELEASE SAVEPOINT vx_%1").arg(m_depth - 1));
        --m_depth;
    }
    void rollback() override
    {
        if (m_depth == 0) notInTransaction();
        // At depth 1 the entire transaction is undone. Deeper down the work since the savepoint is
        // undone and the outer transaction goes on.
        if (m_depth == 1) endTransaction(SQL_ROLLBACK);
        else simple(isSqlServer() ? QStringLiteral("ROLLBACK TRANSACTION vx_%1").arg(m_depth - 1)
                                  : QStringLiteral("ROLLBACK TO SAVEPOINT vx_%1").arg(m_depth - 1));
        --m_depth;
    }
    int transactionDepth() const override { return m_depth; }

    QStringList primaryKey(const QString& table) override
    {
        Statement st(m_dbc);
        QMap<int, QString> cols;
        if (!ok(SQLPrimaryKeysW(st.h, nullptr, 0, nullptr, 0, const_cast<SQLWCHAR*>(wstr(table)), SQL_NTS))) return {};
        // Columns 4 and 5 of this catalog result are the column name and its place in the key. The
        // map sorts by that place, so the caller gets the key in its own order; a driver that
        // cannot answer gives an empty list.
        while (ok(SQLFetch(st.h))) {
            SQLWCHAR name[256];
            SQLLEN ind = 0;
            SQLSMALLINT seq = 0;
            SQLLEN seqInd = 0;
            SQLGetData(st.h, 4, SQL_C_WCHAR, name, sizeof name, &ind);
            SQLGetData(st.h, 5, SQL_C_SSHORT, &seq, 0, &seqInd);
            if (ind > 0) cols.insert(seq, qstr(name, std::min<qsizetype>(ind / 2, std::size(name) - 1)));
        }
        return cols.values();
    }

    QString quoteIdentifier(const QString& name) const override
    {
        QString v = name;
        // A quote character inside the name is doubled, so with double quotes a"b becomes "a""b"
        // and the name cannot end early.
        v.replace(m_quote, m_quote + m_quote);
        return m_quote + v + m_quote;
    }

private:
    bool isSqlServer() const { return m_dbms.contains(u"SQL Server", Qt::CaseInsensitive); }

    [[noreturn]] void notInTransaction()
    {
        throw ProviderError(hresultNumber(0x8004D00Eu), QStringLiteral("No transaction is active."));
    }

    void endTransaction(SQLSMALLINT how)
    {
        const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, m_dbc, how);
        SQLSetConnectAttr(m_dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
        if (!ok(rc)) raiseDiag(SQL_HANDLE_DBC, m_dbc, QStringLiteral("Transaction could not end."));
    }

    // For commands whose outcome is just success or an error: rows and counts are discarded, and
    // there is no time limit.
    void simple(const QString& sql) { execute(sql, {}, 0, nullptr, nullptr, 0); }

    bool runStatement(SQLHSTMT h, const QString& sql, const QList<BoundParam>& params, int timeout, ResultSet* rows,
                      long long* affected, int maxRows, bool direct)
    {
        ParamBuffers b;
        SQLRETURN rc;
        // Parameters need a prepared statement. Without them the text is sent directly, which
        // saves the preparation.
        if (!params.isEmpty() || !direct) {
            if (!ok(SQLPrepareW(h, const_cast<SQLWCHAR*>(wstr(sql)), SQL_NTS)))
                raiseDiag(SQL_HANDLE_STMT, h, QStringLiteral("Statement could not be prepared."));
            // The declared type goes along so that a Null can be sent with the type of its
            // parameter.
            for (qsizetype i = 0; i < params.size(); ++i) bindOne(h, SQLUSMALLINT(i + 1), params[i].value, params[i].type, b);
        }
        TimedScope timed(m_watchdog, h, timeout);
        if (params.isEmpty() && direct) rc = SQLExecDirectW(h, const_cast<SQLWCHAR*>(wstr(sql)), SQL_NTS);
        else rc = SQLExecute(h);
        timed.check();
        if (!ok(rc) && rc != SQL_NO_DATA) raiseDiag(SQL_HANDLE_STMT, h, QStringLiteral("Statement failed."));
        if (rc == SQL_SUCCESS_WITH_INFO) info << diagnostics(SQL_HANDLE_STMT, h);
        bool gaveRows = false;
        // -1 means that no statement reported a count. Once one does, the counts add up: updates
        // of 3 and 2 rows give 5.
        long long changes = -1;
        for (;;) {
            // Each pass handles one result. No columns means a count; the first result with
            // columns is read as the rows, and further ones with columns are passed over.
            SQLSMALLINT ncols = 0;
            SQLNumResultCols(h, &ncols);
            if (ncols > 0 && !gaveRows) {
                ResultSet scratch;
                // The rows are read even when the caller does not want them; they then go into a
                // scratch set.
                readRows(h, ncols, rows ? *rows : scratch, maxRows, timed);
                gaveRows = true;
            } else if (ncols == 0) {
                SQLLEN n = -1;
                if (ok(SQLRowCount(h, &n)) && n >= 0) changes = (changes < 0 ? 0 : changes) + n;
            }
            const SQLRETURN more = SQLMoreResults(h);
            timed.check();
            if (more == SQL_NO_DATA) break;
            // In a batch, a later statement can fail after the first one succeeded, and that
            // failure comes out of SQLMoreResults.
            if (!ok(more)) raiseDiag(SQL_HANDLE_STMT, h, QStringLiteral("Statement failed."));
        }
        // Once rows were returned the count is reported as -1, whatever other statements of the
        // batch changed.
        if (affected) *affected = gaveRows ? -1 : changes;
        return gaveRows;
    }

    void readRows(SQLHSTMT h, SQLSMALLINT n, ResultSet& out, int maxRows, TimedScope& timed)
    {
        std::vector<OdbcColumn> cols;
        // Describing comes first because the choice between blocks and single cells, and the
        // buffer sizes, depend on the columns' types and sizes.
        describe(h, n, out, cols, m_utf8Text);
        out.cells.clear();
        out.rows = 0;
        // The reader lives just for this result, so its destructor unbinds the buffers before
        // runStatement moves on to another result with other columns.
        BlockReader block;
        // A maxRows of 0 means no limit, and the block then has its full size.
        if (block.bind(h, cols, out.columns, maxRows > 0 ? SQLULEN(maxRows) : BlockReader::Rows)) {
            for (;;) {
                const SQLRETURN rc = SQLFetch(h);
                if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) timed.check();
                if (rc == SQL_NO_DATA) break;
                if (!ok(rc)) raiseDiag(SQL_HANDLE_STMT, h, QStringLiteral("Rows could not be read."));
                for (SQLULEN r = 0; r < block.fetched(); ++r) {
                    // A fetch can succeed for the block as a whole while a single row in it
                    // failed, so the state of each row is checked before its buffers are used.
                    if (!block.rowOk(r)) raiseDiag(SQL_HANDLE_STMT, h, QStringLiteral("Rows could not be read."));
                    for (size_t c = 0; c < cols.size(); ++c) block.append(c, r, out.cells);
                    ++out.rows;
                    if (maxRows > 0 && out.rows >= maxRows) break;
                }
                // The break above leaves just the loop over the block, so the same test is needed
                // here to stop fetching.
                if (maxRows > 0 && out.rows >= maxRows) break;
            }
            SQLCloseCursor(h);
            timed.check();
            return;
        }
        for (;;) {
            const SQLRETURN rc = SQLFetch(h);
            if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) timed.check();
            if (rc == SQL_NO_DATA) break;
            if (!ok(rc)) raiseDiag(SQL_HANDLE_STMT, h, QStringLiteral("Rows could not be read."));
            try {
                // Cells are read from left to right because many drivers let SQLGetData move just
                // forward within a row. They are stored row after row, so a row takes n
                // neighbouring cells.
                for (SQLUSMALLINT c = 1; c <= SQLUSMALLINT(n); ++c) out.cells.push_back(readCell(h, c, cols[c - 1]));
            } catch (const ProviderError&) {
                timed.check();   // a cancelled statement is a time-out
                throw;
            }
            ++out.rows;
            if (maxRows > 0 && out.rows >= maxRows) break;
        }
        SQLCloseCursor(h);
        timed.check();
    }

    SQLHDBC m_dbc;
    QString m_source;
    QString m_dbms;
    QString m_quote;
    QString m_database;
    // 0 means autocommit, 1 an open transaction, and higher values savepoints inside it.
    int m_depth = 0;
    bool m_utf8Text = false;
    std::vector<std::unique_ptr<Statement>> m_cache;   // the batch writes' statements, by number
    std::map<QString, int> m_cacheIndex;
    std::vector<SQLUSMALLINT> m_paramStatus;           // of the rows of the last parameter arrays
    int m_writeTimeout = 0;
    Watchdog m_watchdog;
};

} // namespace

// The connection handle belongs to this function until OdbcDriver takes it over; on failure it is
// freed here. The caller gets either an open connection or a ProviderError.
std::unique_ptr<Driver> openOdbc(const QString& odbcString, int loginTimeout, const QString& source)
{
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!ok(SQLAllocHandle(SQL_HANDLE_DBC, environment(), &dbc)))
        throw ProviderError(Provider::Unspecified, QStringLiteral("The ODBC driver manager could not be used."));
    if (loginTimeout > 0) {
        // The login time-out has to be set before connecting. ODBC takes the number itself in the
        // pointer argument, hence the cast. The results are not tested, so a driver without these
        // attributes can still connect.
        SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(intptr_t(loginTimeout)), 0);
        SQLSetConnectAttr(dbc, SQL_ATTR_CONNECTION_TIMEOUT, reinterpret_cast<SQLPOINTER>(intptr_t(loginTimeout)), 0);
    }
    SQLWCHAR out[2048];
    SQLSMALLINT outLen = 0;
    // SQL_DRIVER_NOPROMPT makes an incomplete connection string fail instead of opening a dialog.
    // The completed string written to `out` is not used.
    const SQLRETURN rc = SQLDriverConnectW(dbc, nullptr, const_cast<SQLWCHAR*>(wstr(odbcString)), SQL_NTS, out,
                                           SQLSMALLINT(std::size(out)), &outLen, SQL_DRIVER_NOPROMPT);
    if (!ok(rc)) {
        // The diagnostics belong to the handle, so they are copied before it is freed.
        QList<DiagRecord> r = diagnostics(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        if (r.isEmpty()) r.append(DiagRecord{Provider::Unspecified, QStringLiteral("The connection could not be opened."), {}, 0});
        // A failed connection is the provider's unspecified failure unless the login itself was refused.
        for (auto& d : r)
            if (d.number != Provider::LoginFailed) d.number = Provider::Unspecified;
        throw ProviderError(r);
    }
    auto d = std::make_unique<OdbcDriver>(dbc, source);
    if (rc == SQL_SUCCESS_WITH_INFO) d->info = diagnostics(SQL_HANDLE_DBC, dbc);
    return d;
}

} // namespace ADODB::detail
