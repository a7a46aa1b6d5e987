#pragma once
// Internals shared by the ADODB objects and the two providers (SQLite for "Access" files,
// unixODBC for everything else). Not part of the public API.
#include "AdoTypes.h"
#include "ConnectionString.h"
#include "Errors.h"
#include "Variant.h"
#include "VbError.h"
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace ADODB::detail {

struct ColumnInfo {
    QString name;
    DataTypeEnum type = adVariant;
    long definedSize = 0;
    long attributes = 0;
    int precision = 0;
    int scale = 0;
    QString baseTable;     // table the column was read from ("" for expressions)
    QString baseColumn;
    bool key = false;      // part of the base table's primary key
    bool autoIncrement = false;
};

// Values of many rows, row-major, kept in their own types: a type byte and 4 bytes per cell
// (values that need 8 go to their block's wide list), texts in UTF-16 in shared blocks, a text
// met again shortly after stored once. Byte arrays, arrays, objects and long texts are kept as
// Variants on the side. Growing never moves what is there; reading a cell builds its Variant.
class CellVector {
public:
    CellVector() = default;
    CellVector(CellVector&& o) noexcept { *this = std::move(o); }
    CellVector& operator=(CellVector&& o) noexcept;
    CellVector(const CellVector&) = delete;
    CellVector& operator=(const CellVector&) = delete;
    ~CellVector() = default;

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    VBA::Variant operator[](size_t i) const { return get(i); }
    VBA::Variant get(size_t i) const;
    void set(size_t i, const VBA::Variant& v);
    // Without building the Variant: the type it would have and strict equality with `v`.
    int varType(size_t i) const;
    bool isNullOrEmpty(size_t i) const { const uint8_t t = tag(i); return t == TEmpty || t == TNull; }
    bool equals(size_t i, const VBA::Variant& v) const;
    // Strict equality of cell `i` with cell `j` of `o`.
    bool same(size_t i, const CellVector& o, size_t j) const
    {
        constexpr uint32_t exact = (1u << TEmpty) | (1u << TNull) | (1u << TInt16) | (1u << TInt32) | (1u << TCurrency) |
                                   (1u << TBool) | (1u << TByte);
        uint64_t a, b;
        const uint8_t t = tagAndData(i, &a);
        if (t == o.tagAndData(j, &b) && (exact >> t & 1u)) return a == b;
        return sameOther(i, o, j);
    }
    // The text of a cell kept in the text blocks, else false.
    bool textAt(size_t i, QStringView* out) const
    {
        if (tag(i) != TText) return false;
        *out = text(data(i));
        return true;
    }

    // A number, money or date cell's value, else false.
    bool orderAt(size_t i, OrderValue* out) const;

    void push_back(const VBA::Variant& v);
    template <class... A> void emplace_back(A&&... args) { push_back(VBA::Variant(std::forward<A>(args)...)); }
    void appendNull() { append(TNull, 0); }
    void appendDouble(double d) { uint64_t x; std::memcpy(&x, &d, 8); append(TDouble, x); }
    void appendSingle(float f) { uint32_t x; std::memcpy(&x, &f, 4); append(TSingle, x); }
    void appendDate(VBA::Date d) { uint64_t x; std::memcpy(&x, &d.serial, 8); append(TDate, x); }
    void appendCurrency(VBA::Currency c) { append(TCurrency, uint64_t(c.raw())); }
    void appendInt16(int16_t v) { append(TInt16, uint64_t(int64_t(v))); }
    void appendByte(uint8_t v) { append(TByte, v); }
    void appendBool(bool v) { append(TBool, v ? 1 : 0); }
    // A Long when it fits, else a Double.
    void appendWhole(int64_t v)
    {
        if (v >= INT32_MIN && v <= INT32_MAX) append(TInt32, uint64_t(v));
        else appendDouble(double(v));
    }
    // Text straight from the driver's UTF-8 or UTF-16, with no QString in between.
    void appendUtf8(const char* text, qsizetype bytes);
    void appendUtf16(const char16_t* text, qsizetype length);

    void resize(size_t n, const VBA::Variant& fill);
    // Removes the groups of `width` values numbered in `groups` (ascending), moving the rest down
    // in one pass.
    void eraseGroups(size_t width, const std::vector<long long>& groups);
    void clear();
    // Values moved down by eraseGroups in this process (for tests).
    static uint64_t moved() { return s_moved.load(std::memory_order_relaxed); }

private:
    friend class ParamArray;
    enum Tag : uint8_t { TEmpty, TNull, TInt16, TInt32, TSingle, TDouble, TCurrency, TDate, TText, TBool, TByte, TSide };
    static constexpr uint8_t Wide = 0x80;             // tag flag: the data is an index into `wide`
    static constexpr size_t Block = 4096;             // cells a block
    static constexpr qsizetype TextBlock = 32768;     // characters a text block
    static constexpr qsizetype LongText = 4096;       // longer texts are kept on the side
    static constexpr qsizetype SharedText = 256;      // texts up to this length are looked up again
    static constexpr size_t Recent = 4096;            // texts remembered for that (a power of 2)
    struct Cells { uint32_t data[Block]; uint8_t tags[Block]; std::vector<uint64_t> wide; };

    // The 8 bytes of a value made small when the value is: whole numbers near zero and doubles
    // with a short mantissa fit in 4.
    static uint64_t pack(uint8_t t, uint64_t d)
    {
        switch (t) {
        case TDouble: case TDate: return (d << 32) | (d >> 32);
        case TInt16: case TInt32: case TCurrency: return (d << 1) ^ uint64_t(int64_t(d) >> 63);
        default: return d;
        }
    }
    static uint64_t unpack(uint8_t t, uint64_t p)
    {
        switch (t) {
        case TDouble: case TDate: return (p << 32) | (p >> 32);
        case TInt16: case TInt32: case TCurrency: return (p >> 1) ^ (0 - (p & 1));
        default: return p;
        }
    }
    uint8_t tag(size_t i) const { return m_blocks[i / Block]->tags[i % Block] & uint8_t(~Wide); }
    uint64_t data(size_t i) const
    {
        uint64_t d;
        tagAndData(i, &d);
        return d;
    }
    // The tag and the data of a cell, its block looked up once.
    uint8_t tagAndData(size_t i, uint64_t* d) const
    {
        const Cells& b = *m_blocks[i / Block];
        const size_t k = i % Block;
        const uint8_t t = b.tags[k];
        const uint8_t plain = t & uint8_t(~Wide);
        *d = unpack(plain, t & Wide ? b.wide[b.data[k]] : b.data[k]);
        return plain;
    }
    void put(size_t i, uint8_t t, uint64_t d);        // over the cell's current value
    void append(uint8_t t, uint64_t d)
    {
        if (m_size == m_blocks.size() * Block) [[unlikely]] grow();
        Cells& b = *m_blocks[m_size / Block];
        const size_t k = m_size % Block;
        const uint64_t p = pack(t, d);
        ++m_size;
        if (p <= UINT32_MAX) [[likely]] {
            b.data[k] = uint32_t(p);
            b.tags[k] = t;
        } else {
            b.tags[k] = TEmpty;
            put(m_size - 1, t, d);
        }
    }
    void grow();
    bool sameOther(size_t i, const CellVector& o, size_t j) const;   // texts, floating point, side values
    static void encode(const VBA::Variant& v, uint8_t* t, uint64_t* d);
    void release(size_t i);                           // frees a side value
    char16_t* textRoom(qsizetype length);             // room in the current text block
    uint64_t commitText(qsizetype length);            // the cell data of the text just written
    QStringView text(uint64_t d) const
    {
        if (d == 0) return QStringView(u"");
        const char16_t* at = m_text[size_t((d - 1) / TextBlock)].get() + (d - 1) % TextBlock;
        return QStringView(at + 1, qsizetype(at[0]));
    }

    std::vector<std::unique_ptr<Cells>> m_blocks;
    size_t m_size = 0;
    std::vector<std::unique_ptr<char16_t[]>> m_text;  // each text is its length, then its characters
    qsizetype m_textUsed = TextBlock;                 // in the last text block
    std::vector<uint64_t> m_recent;                   // by hash: the data of a text stored lately
    std::vector<VBA::Variant> m_side;
    std::vector<uint32_t> m_freeSide;
    static inline std::atomic<uint64_t> s_moved{0};
};

// Rows read from a statement, row-major.
struct ResultSet {
    QList<ColumnInfo> columns;
    CellVector cells;
    long long rows = 0;
};

struct BoundParam {
    QString name;
    DataTypeEnum type = adEmpty;
    ParameterDirectionEnum direction = adParamInput;
    long size = 0;
    int precision = 0;
    int scale = 0;
    VBA::Variant value;
};

// One failing call's diagnostic records. The first one gives the raised error.
struct DiagRecord {
    long number = 0;
    QString description;
    QString sqlState;
    long nativeError = 0;
};

class ProviderError : public std::exception {
public:
    explicit ProviderError(QList<DiagRecord> r) : records(std::move(r)) {}
    ProviderError(long number, const QString& description, const QString& sqlState = {}, long native = 0)
        : records{DiagRecord{number, description, sqlState, native}} {}
    const char* what() const noexcept override { return "provider error"; }
    QList<DiagRecord> records;
};

// A cell of a CellVector.
struct CellRef {
    const CellVector* cells;
    size_t index;
};

// Parameter values of many runs of one statement, a column per parameter holding values of one
// type (and Nulls), as parameter arrays send them.
class ParamArray {
public:
    enum class Kind : uint8_t { Null, Bool, Int16, Int32, Byte, Single, Double, Currency, Date, Text, LongText, Bytes, LongBytes, None };
    // The values are kept as the driver takes them (Int32 as 4 bytes, no lengths for numbers
    // while none is Null), so that a driver binds most columns as they are.
    struct Column {
        Kind kind = Kind::Null;
        std::vector<int32_t> narrow;     // Int32
        std::vector<int64_t> whole;      // Bool, Int16, Byte; the raw value of Currency
        std::vector<double> real;        // Single, Double; the serial of Date
        // Per row -1 for Null, else the characters of a text, the bytes of a byte array, 0 for a
        // number. Empty in a column of numbers none of which is Null.
        std::vector<int64_t> length;
        std::vector<int64_t> start;      // where a text or byte array begins in `chars`/`bytes`
        std::u16string chars;
        std::string bytes;
        int64_t widest = 0;              // longest text or byte array
        bool isNull(size_t row) const { return !length.empty() && length[row] < 0; }
        int64_t lengthAt(size_t row) const { return length.empty() ? 0 : length[row]; }
    };
    // The column type of a value (Text up to 4000 characters, Bytes up to 8000 bytes; None for
    // arrays and objects).
    static Kind kindOf(const VBA::Variant& v);

    // No rows, `params` parameters; `rows` is how many rows are likely to come.
    void reset(size_t params, size_t rows = 0);
    void clear();                        // no rows, the same parameters
    size_t rows() const { return m_rows; }
    size_t params() const { return m_columns.size(); }
    const Column& column(size_t p) const { return m_columns[p]; }
    // Appends a row of cells; false (nothing added) when a value is not of its column's type or
    // the row would take the array past its limits. An empty array refuses only a value of no
    // column type.
    bool add(const std::vector<CellRef>& values);
    // The value of parameter `p` in row `row`, as it was added.
    VBA::Variant value(size_t row, size_t p) const;

    static constexpr size_t MaxRows = 16384;
    static constexpr size_t MaxBytes = size_t(4) << 20;   // of the buffers bound for one run

private:
    // A cell read for adding.
    struct Cell {
        Kind kind = Kind::Null;
        uint64_t data = 0;               // a number as CellVector keeps it
        QStringView text;
        QByteArray bytes;
        VBA::Variant side;               // keeps a value CellVector holds on the side
    };
    static void read(const CellRef& ref, Cell& out);
    bool addNumbers(const std::vector<CellRef>& values);
    static size_t width(Kind kind, int64_t widest);   // bytes a value takes in a bound buffer
    std::vector<Column> m_columns;
    std::vector<Cell> m_row;             // the row being added
    size_t m_rows = 0;
    size_t m_expected = 0;
};

enum class StatementKind { Query, Action };

// A provider session. Every method throws ProviderError on failure.
class Driver {
public:
    virtual ~Driver() = default;
    virtual QString errorSource() const = 0;        // "Microsoft JET Database Engine", ...
    virtual QString defaultDatabase() const = 0;
    virtual bool isAccess() const { return false; }
    // The server's product name as its driver reports it (empty for the Access files).
    virtual QString dbmsName() const { return {}; }
    virtual bool connectionAlive() { return true; }

    // Runs a statement. When it gives rows, they are read to the end into `rows` (if not null,
    // at most maxRows when maxRows > 0) and true is returned; `affected` gets the row count of
    // action statements (-1 when unknown).
    virtual bool execute(const QString& sql, const QList<BoundParam>& params, int timeoutSeconds,
                         ResultSet* rows, long long* affected, int maxRows = 0) = 0;
    // Runs a stored procedure.
    virtual bool callProcedure(const QString& name, const QList<BoundParam>& params, int timeoutSeconds,
                               ResultSet* rows, long long* affected) = 0;
    // Writes of a batch. A statement is prepared once per text and kept (until
    // clearStatementCache) under the number prepareCached gives; executeCached runs it and gives
    // the number of rows affected. Between beginWrites and endWrites each run has
    // `timeoutSeconds` (0: no limit).
    virtual int prepareCached(const QString& sql) = 0;
    virtual long long executeCached(int statement, const std::vector<VBA::Variant>& params) = 0;
    virtual void beginWrites(int timeoutSeconds) = 0;
    virtual void endWrites() = 0;
    virtual void clearStatementCache() = 0;
    // Whether executeCachedArray sends many rows at once; when not, rows go one by one.
    virtual bool sendsArrays() const { return false; }
    // Runs a cached statement once for each row of `values`, in as few round trips as the
    // driver can, and gives the number of rows all the runs affected together.
    virtual long long executeCachedArray(int statement, const ParamArray& values);
    virtual long long lastInsertId() = 0;

    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual int transactionDepth() const = 0;

    virtual QStringList primaryKey(const QString& table) = 0;
    virtual QString quoteIdentifier(const QString& name) const = 0;

    // Informational messages of the last call (ODBC SQL_SUCCESS_WITH_INFO).
    QList<DiagRecord> info;
};

struct ConnectionImpl {
    Connection* owner = nullptr;
    ErrorsPtr errors;
    std::unique_ptr<Driver> driver;
    QString connectionString;       // as set by the caller
    QString reportedString;         // as the provider reports it once open
    QString provider = QStringLiteral("MSDASQL");
    bool providerSet = false;

    Driver& requireOpen() const;    // 3709 when closed
    // Clears the error list, runs `f`, and turns a ProviderError into the raised error after
    // filling the error list.
    template <class F> auto call(F&& f) -> decltype(f());
    [[noreturn]] void raise(const ProviderError& e);
    [[noreturn]] void raiseWithSource(const ProviderError& e, const QString& source);
    void publishInfo();
};

// The command type within Open/Execute options (which may add ExecuteOptionEnum flags).
inline long commandTypeOf(long options)
{
    if (options == adOptionUnspecified) return adCmdUnspecified;
    const long t = options & 0x30F;
    return t == 0 ? long(adCmdUnspecified) : t;
}

// ADO's own errors.
[[noreturn]] void raiseAdo(long number, const QString& source, const QString& description = {});
QString adoText(long number);

// Type helpers.
bool isTextType(DataTypeEnum t);
bool isLongType(DataTypeEnum t);
bool isBinaryType(DataTypeEnum t);
long defaultSize(DataTypeEnum t);
// Converts a value to what a field of the type holds (3421/0x80040E07 when it cannot).
VBA::Variant coerce(const VBA::Variant& v, DataTypeEnum type, int scale = 0);

// LIKE with both wildcard sets ("%"/"*" any run, "_"/"?" one character), ignoring case.
bool likeMatch(QStringView pattern, QStringView text, QChar escape = QChar());
// LIKE of Access SQL: the same, and "#" one digit, "[a-z]" one of a set (ranges allowed),
// "[!a-z]" one not in it; "[*]", "[?]", "[#]", "[[]" stand for the character itself. A "["
// without its "]" is a syntax error (ProviderError 0x80040E14).
bool accessLikeMatch(QStringView pattern, QStringView text, QChar escape = QChar());

// The connection string FreeTDS gets for a SQL Server connection string (OLE DB or DRIVER={SQL Server}).
QString sqlServerOdbcString(const class ADODB::ConnectionStringParts& parts);
// The ODBC string with its database host checked against the network policy before any driver
// sees it: under VELTRIX_LOOPBACK_ONLY=1 a host that is not loopback is refused (ProviderError,
// 08001) and a name is replaced by its address; a SQL Server "host\instance" without a port
// gets its port from our own browser look-up, within the time-out. Throws ProviderError.
QString pinnedOdbcString(const QString& odbcString, bool sqlServer, int timeoutSeconds);

// Currency from a double as CCur gives it, without going through text when the value is not
// close to a half at the fourth decimal.
VBA::Currency currencyFromDouble(double d);

// Dates as the SQLite files keep them: "yyyy-mm-dd hh:nn:ss".
QString dateToSql(VBA::Date d);
bool sqlToDate(const QString& text, VBA::Date* out);
bool sqlToDate(const char* text, int len, VBA::Date* out);
// A date from its parts; false when they name no date or time.
bool partsToDate(int year, int month, int day, int hour, int minute, int second, VBA::Date* out);
// A DECIMAL/NUMERIC value from its text ("-123.45"): Currency for 1 to 4 decimals, a whole
// number for none, a Double beyond.
VBA::Variant decimalValue(const char* text, int len, int scale);

// A recordset over rows a statement gave (closed when it gave none), as Execute returns it.
RecordsetPtr makeRecordset(ResultSet&& rows, bool gaveRows, const ConnectionPtr& connection, const QString& source);

// Providers.
extern const QString kJetSource;       // "Microsoft JET Database Engine"
extern const QString kOdbcSource;      // "Microsoft OLE DB Provider for ODBC Drivers"
extern const QString kSqlServerSource; // "Microsoft OLE DB Provider for SQL Server"
struct AccessOpenOptions {
    QString path;
    QString password;       // "Jet OLEDB:Database Password"
    bool exclusive = false;
    bool readOnly = false;
};
std::unique_ptr<Driver> openAccess(const AccessOpenOptions& o);
// Creates an empty "Access" file (fails when it exists) with an optional database password.
void createAccessFile(const QString& path, const QString& password);
// Runs SQLite SQL as it is (no Access dialect) on an "Access" session: the catalog's own tables.
bool executeNativeAccess(Driver& d, const QString& sql, const QList<BoundParam>& params, ResultSet* rows);
// Writes a compacted copy of an "Access" file at `destPath` (VACUUM INTO a temporary file beside
// it, synced, then linked in under its name): the source is opened for sole use and checked
// against its password; the destination must not exist and gets `destPassword`.
void compactAccessFile(const QString& sourcePath, const QString& sourcePassword, const QString& destPath,
                       const QString& destPassword);
std::unique_ptr<Driver> openOdbc(const QString& odbcString, int loginTimeout, const QString& source);
QString normalizePath(const QString& path);

template <class F> auto ConnectionImpl::call(F&& f) -> decltype(f())
{
    errors->Clear();
    try {
        return f();
    } catch (const ProviderError& e) {
        raise(e);
    }
}

} // namespace ADODB::detail
