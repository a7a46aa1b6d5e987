// The "Access" provider: SQLite files with the Access SQL dialect and Access behaviours.
#include "AccessFunctions.h"
#include "AccessSql.h"
#include "ConnectionImpl.h"
#include "AtomicFile.h"
#include "Format.h"
#include "Text1252.h"
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

namespace ADODB::detail {

namespace {

constexpr int kApplicationId = 0x56584A54;   // marks files made by this provider
// Stored beside each hash when a password is written, and read back from the file when one is
// checked. Changing this number therefore affects new passwords alone, and files written with
// another count still verify.
constexpr int kPasswordRounds = 20000;
// Holds one row (salt, hash, rounds) while the file has a password. writePassword empties the
// table before it inserts, and drops it when the new password is empty.
const char* kPasswordTable = "MSysDbSecurity";

// Binds one value by its held type; `i` counts from 1, as SQLite numbers parameters. Null and
// Empty both become NULL. True is stored as -1, as Access does, so SQL that compares a field with
// -1 finds it. A held type with no branch here raises an error instead of being stored as
// something else.
int bindValue(sqlite3_stmt* st, int i, const VBA::Variant& v)
{
    const auto& raw = v.raw();
    if (v.isNull() || v.isEmpty()) return sqlite3_bind_null(st, i);
    if (auto* p = std::get_if<bool>(&raw)) return sqlite3_bind_int(st, i, *p ? -1 : 0);
    if (auto* p = std::get_if<int16_t>(&raw)) return sqlite3_bind_int(st, i, *p);
    if (auto* p = std::get_if<int32_t>(&raw)) return sqlite3_bind_int(st, i, *p);
    if (auto* p = std::get_if<uint8_t>(&raw)) return sqlite3_bind_int(st, i, *p);
    if (auto* p = std::get_if<float>(&raw)) return sqlite3_bind_double(st, i, *p);
    if (auto* p = std::get_if<double>(&raw)) return sqlite3_bind_double(st, i, *p);
    // Currency goes in as a floating-point number; the Currency reader in `cell` turns it back
    // with currencyFromDouble.
    if (auto* p = std::get_if<VBA::Currency>(&raw)) return sqlite3_bind_double(st, i, p->toDouble());
    if (auto* p = std::get_if<VBA::Date>(&raw)) {
        const QByteArray t = dateToSql(*p).toUtf8();
        // SQLITE_TRANSIENT makes SQLite take its own copy at once. The UTF-8 buffer is a local
        // that ends with this return, while the statement runs later.
        return sqlite3_bind_text(st, i, t.constData(), int(t.size()), SQLITE_TRANSIENT);
    }
    if (auto* p = std::get_if<QString>(&raw)) {
        const QByteArray t = p->toUtf8();
        return sqlite3_bind_text(st, i, t.constData(), int(t.size()), SQLITE_TRANSIENT);
    }
    if (auto* p = std::get_if<QByteArray>(&raw))
        return sqlite3_bind_blob(st, i, p->constData(), int(p->size()), SQLITE_TRANSIENT);
    throw ProviderError(Provider::DataConversion, QStringLiteral("Parameter %1 has a type the provider cannot store (%2).")
                                                      .arg(i).arg(v.typeName()));
}


// PBKDF2 with HMAC-SHA256, 32 bytes (one block). Done on QtCore's HMAC so that the library does
// not bring QtNetwork and its Kerberos and proxy libraries into every program that opens a file.
QByteArray passwordHash(const QString& password, const QByteArray& salt, int rounds)
{
    // The password keys the HMAC. The first round hashes the salt followed by the block number,
    // and each later round hashes the result before it. With `rounds` at 1 the loop does not run
    // and the key is that first result.
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, password.toUtf8());
    mac.addData(salt);
    mac.addData("\0\0\0\1", 4);   // block 1
    QByteArray u = mac.result();
    QByteArray key = u;
    for (int i = 1; i < rounds; ++i) {
        mac.reset();
        mac.addData(u);
        u = mac.result();
        // The key is the XOR of all the rounds' results, not the last one, so no round can be
        // skipped or taken out of order.
        for (qsizetype j = 0; j < key.size(); ++j) key[j] = char(key[j] ^ u[j]);
    }
    return key;
}

// Compares without stopping at the first difference: the differing bits of all bytes gather in
// `diff`, so the time taken does not tell how many leading bytes agree. Different lengths return
// early.
bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i) diff |= uchar(a[i]) ^ uchar(b[i]);
    return diff == 0;
}

// How a column's cells are read.
enum class Reader { Int, Double, Single, Currency, Date, Bool, Text, Binary, Numeric, Dynamic };

// Chooses the reader once per column, so that `cell` needs no look at the declared type for each
// row. A column with no known declared type, such as an expression, is Dynamic: its values are
// read as stored and settleDynamicColumn picks its type afterwards.
Reader readerFor(const DeclaredType& d)
{
    if (!d.known) return Reader::Dynamic;
    switch (d.type) {
    case adInteger: case adSmallInt: case adTinyInt: case adUnsignedTinyInt: case adBigInt: return Reader::Int;
    case adDouble: return Reader::Double;
    case adSingle: return Reader::Single;
    case adCurrency: return Reader::Currency;
    case adDate: return Reader::Date;
    case adBoolean: return Reader::Bool;
    case adNumeric: return Reader::Numeric;
    case adVarBinary: case adLongVarBinary: return Reader::Binary;
    default: return Reader::Text;
    }
}

// One open file. Text in the Access dialect comes in through `execute`, is translated and goes to
// `run`; runNative enters `run` with SQLite's own SQL; batch writes skip both and use numbered
// prepared statements. The paths share one connection, one progress handler and the count of
// writes that tells when kept primary keys are out of date. The driver owns the connection and the
// lock descriptor.
class SqliteDriver final : public Driver {
public:
    SqliteDriver(sqlite3* db, int lockFd, QString path) : m_db(db), m_lockFd(lockFd), m_path(std::move(path)) {}
    ~SqliteDriver() override
    {
        // The order matters. sqlite3_close_v2 puts off the real close while prepared statements
        // remain, so the kept ones are finalized first, and an open transaction is rolled back.
        // The lock descriptor goes last, so nobody gets the file exclusively while this connection
        // still has it open.
        clearStatementCache();
        if (m_depth > 0) sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(m_db);
        if (m_lockFd >= 0) ::close(m_lockFd);
    }

    QString errorSource() const override { return kJetSource; }
    QString defaultDatabase() const override { return {}; }
    bool isAccess() const override { return true; }

    bool execute(const QString& sql, const QList<BoundParam>& params, int timeout, ResultSet* rows,
                 long long* affected, int maxRows) override
    {
        // A password change is not SQL that SQLite could run, so the translator reports it as a
        // kind of its own and it is handled here: it gives no rows and affects none.
        const AccessStatement st = translated(sql);
        if (st.kind == AccessStatement::Kind::SetPassword) {
            setPassword(st.newPassword, st.oldPassword);
            if (affected) *affected = 0;
            return false;
        }
        return run(st.sql.toUtf8(), params, timeout, rows, affected, maxRows);
    }

    bool callProcedure(const QString& name, const QList<BoundParam>& params, int timeout, ResultSet* rows,
                       long long* affected) override
    {
        // Saved queries are views here: a procedure call reads the view.
        return execute(QStringLiteral("SELECT * FROM [%1]").arg(name), params, timeout, rows, affected, 0);
    }

    // Gives a number that stays valid until clearStatementCache. The text is prepared as it
    // stands, without the Access translation, so callers pass SQLite's SQL, as RowWriter does with
    // its quoted names. Equal text returns the number it got the first time.
    int prepareCached(const QString& sql) override
    {
        auto it = m_cacheIndex.constFind(sql);
        if (it != m_cacheIndex.constEnd()) return *it;
        sqlite3_stmt* st = nullptr;
        const QByteArray utf8 = sql.toUtf8();
        if (sqlite3_prepare_v3(m_db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK)
            fail(sqlite3_extended_errcode(m_db), true);
        m_cache.push_back(st);
        m_cacheIndex.insert(sql, int(m_cache.size()) - 1);
        return int(m_cache.size()) - 1;
    }

    // Runs one prepared write and returns the rows it changed. RowWriter takes 0 from an UPDATE or
    // DELETE as a row that was changed or deleted meanwhile, so the count must come from this very
    // statement. `params` must cover the placeholders in order: values left out would keep what
    // the previous run bound.
    long long executeCached(int statement, const std::vector<VBA::Variant>& params) override
    {
        // Every run ends with a reset, so the statement is ready for its values.
        sqlite3_stmt* st = m_cache.at(size_t(statement));
        ++m_writes;
        for (size_t i = 0; i < params.size(); ++i) bindValue(st, int(i + 1), params[i]);
        // The row's own limit starts at the first progress check (a thousand steps in): most
        // rows finish before it and never read the clock.
        if (m_writeTimeout > 0) m_deadline = {};
        const int rc = sqlite3_step(st);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
            // The reset comes before the error is raised, so that the statement can be used again.
            // It leaves the message of the failed step in place for `fail` to read.
            sqlite3_reset(st);
            fail(rc, false);
        }
        sqlite3_reset(st);
        return sqlite3_changes64(m_db);
    }

    // One arm for the whole batch: each write then only moves the deadline.
    void beginWrites(int timeout) override
    {
        // Must be paired with endWrites; RowWriter does so in its constructor and destructor. A
        // timeout of 0 or less arms nothing and leaves the connection's usual busy wait as it was.
        m_writeTimeout = std::max(0, timeout);
        if (m_writeTimeout > 0) {
            sqlite3_progress_handler(m_db, 1000, &Deadline::check, this);
            // The progress handler counts steps of a running statement and is not called while
            // SQLite waits for a lock, so the wait needs a limit of its own, in milliseconds: a
            // timeout of 30 gives 30000.
            sqlite3_busy_timeout(m_db, m_writeTimeout * 1000);
        }
    }
    void endWrites() override
    {
        if (m_writeTimeout > 0) {
            sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
            // Back to the busy wait that sqliteOpenAccess sets.
            sqlite3_busy_timeout(m_db, 5000);
        }
        m_writeTimeout = 0;
    }

    void clearStatementCache() override
    {
        for (auto* st : m_cache) sqlite3_finalize(st);
        m_cache.clear();
        m_cacheIndex.clear();
        // Kept reads are prepared statements too, so this one call releases all that would hold up
        // closing the connection.
        dropKeptReads();
    }

    // A translation that did not read the schema depends on the text alone, so it is kept.
    AccessStatement translated(const QString& sql)
    {
        // Returns a copy, so a later clearing of the map does not touch a statement the caller
        // still holds.
        if (auto it = m_translated.constFind(sql); it != m_translated.constEnd()) return *it;
        bool readSchema = false;
        AccessStatement st = translateAccessSql(
            sql,
            [this, &readSchema](const QString& table) {
                // Either callback being called marks the translation as dependent on the schema.
                // Such a result is not kept, because a table created or altered later could make
                // the same text translate differently.
                readSchema = true;
                return storedColumns(table);
            },
            [this, &readSchema](const QString& name) {
                readSchema = true;
                return storedName(name);
            });
        // Statements of another kind, such as a password change, are translated anew each time, so
        // their text is not kept in memory here.
        if (!readSchema && st.kind == AccessStatement::Kind::Sql) {
            if (m_translated.size() >= kKept) m_translated.clear();
            m_translated.insert(sql, st);
        }
        return st;
    }

    long long lastInsertId() override { return sqlite3_last_insert_rowid(m_db); }

    void begin() override
    {
        // The first level is a real transaction and deeper ones are savepoints named after the
        // depth they start from. Three calls in a row run BEGIN, SAVEPOINT vx_1 and SAVEPOINT
        // vx_2. The depth grows after the statement succeeds, so a failed one leaves it unchanged.
        exec(m_depth == 0 ? QByteArray("BEGIN") : QByteArray("SAVEPOINT vx_") + QByteArray::number(m_depth));
        ++m_depth;
    }
    void commit() override
    {
        if (m_depth == 0) notInTransaction();
        // Ends the innermost level. At depth 3 this releases vx_2, the savepoint opened when the
        // depth was 2; at depth 1 it commits to the file.
        exec(m_depth == 1 ? QByteArray("COMMIT") : QByteArray("RELEASE vx_") + QByteArray::number(m_depth - 1));
        --m_depth;
    }
    void rollback() override
    {
        if (m_depth == 0) notInTransaction();
        if (m_depth == 1) exec("ROLLBACK");
        else {
            const QByteArray sp = "vx_" + QByteArray::number(m_depth - 1);
            // ROLLBACK TO undoes the work but leaves the savepoint open. Without the RELEASE that
            // follows, it would stay on SQLite's stack while m_depth says it is gone.
            exec("ROLLBACK TO " + sp);
            exec("RELEASE " + sp);
        }
        --m_depth;
    }
    int transactionDepth() const override { return m_depth; }

    // A table's key is asked after every read of it: it is kept until the file changes (a
    // statement of this connection that may write, or a commit of another connection).
    QStringList primaryKey(const QString& table) override
    {
        unsigned int version = 0;
        // Two signs are needed. The file's data version moves with commits, also those of other
        // connections, while m_writes catches this connection's own statements that are not
        // committed yet, such as a CREATE TABLE inside a transaction.
        sqlite3_file_control(m_db, "main", SQLITE_FCNTL_DATA_VERSION, &version);
        if (version != m_keysVersion || m_writes != m_keysWrites || m_keys.size() >= kKept) {
            m_keys.clear();
            m_keysVersion = version;
            m_keysWrites = m_writes;
        }
        if (auto it = m_keys.constFind(table); it != m_keys.constEnd()) return *it;
        const QStringList key = readPrimaryKey(table);
        m_keys.insert(table, key);
        return key;
    }

    QStringList readPrimaryKey(const QString& table)
    {
        QMap<int, QString> cols;
        sqlite3_stmt* st = nullptr;
        const QByteArray sql = "PRAGMA table_info(" + quoteIdentifier(table).toUtf8() + ")";
        if (sqlite3_prepare_v2(m_db, sql.constData(), -1, &st, nullptr) != SQLITE_OK) return {};
        while (sqlite3_step(st) == SQLITE_ROW) {
            // Column 5 of table_info is the column's place in the key, counted from 1, and 0 for a
            // column outside it. The map sorts by that place, so a table with columns a, b and
            // PRIMARY KEY (b, a) gives b, a. A table without a key, or one that is not found,
            // gives an empty list.
            const int pk = sqlite3_column_int(st, 5);
            if (pk > 0) cols.insert(pk, fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1))));
        }
        sqlite3_finalize(st);
        return cols.values();
    }

    // The columns of a table (or view) in their order, with their declared types.
    // Every name of the schema (tables, views, indexes, columns) by its case-folded form, read
    // again when the schema changes.
    QString storedName(const QString& name)
    {
        // SQLite changes this number whenever the schema changes, so comparing it spares reading
        // all names again. An empty map is read again too, whatever the number.
        const int version = pragmaInt("PRAGMA schema_version");
        if (version != m_namesVersion || m_names.isEmpty()) {
            m_names.clear();
            m_namesVersion = version;
            QStringList tables;
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(m_db, "SELECT name, type FROM sqlite_schema", -1, &st,
                                   nullptr) == SQLITE_OK) {
                while (sqlite3_step(st) == SQLITE_ROW) {
                    const QString n = fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
                    // Tables, views and indexes go in first and columns afterwards, where not
                    // already present. If a table is stored as Orders and a column elsewhere as
                    // ORDERS, the lookup gives Orders. An unknown name gives an empty string.
                    m_names.insert(n.toCaseFolded(), n);
                    const QByteArray type(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
                    if (type == "table" || type == "view") tables << n;
                }
            }
            sqlite3_finalize(st);
            for (const QString& t : tables)
                for (const StoredColumn& c : storedColumns(t))
                    if (!m_names.contains(c.name.toCaseFolded())) m_names.insert(c.name.toCaseFolded(), c.name);
        }
        return m_names.value(name.toCaseFolded());
    }

    int pragmaInt(const char* sql)
    {
        sqlite3_stmt* st = nullptr;
        int v = -1;
        if (sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) v = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        return v;
    }

    QList<StoredColumn> storedColumns(const QString& table)
    {
        QList<StoredColumn> cols;
        sqlite3_stmt* st = nullptr;
        const QByteArray sql = "PRAGMA table_info(" + quoteIdentifier(table).toUtf8() + ")";
        // Table_info gives the name in column 1 and the declared type in column 2. A table that
        // does not exist gives no rows, and so an empty list, not an error.
        if (sqlite3_prepare_v2(m_db, sql.constData(), -1, &st, nullptr) != SQLITE_OK) return {};
        while (sqlite3_step(st) == SQLITE_ROW)
            cols.append({fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1))),
                         parseDeclaredType(fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 2))))});
        sqlite3_finalize(st);
        return cols;
    }

    QString quoteIdentifier(const QString& name) const override
    {
        QString v = name;
        // A double quote inside the name is doubled, so that it does not end the identifier: a"b
        // becomes "a""b".
        v.replace(u'"', QStringLiteral("\"\""));
        return u'"' + v + u'"';
    }

    void checkPassword(const QString& password)
    {
        QByteArray salt, hash;
        int rounds = 0;
        if (!readPassword(&salt, &hash, &rounds)) return;
        // Hashes with the salt and round count read from the file, so the result matches only if
        // all three inputs are those used when the password was written.
        if (!sameBytes(passwordHash(password, salt, rounds), hash))
            throw ProviderError(Provider::Unspecified, QStringLiteral("Not a valid password."));
    }

    void setPassword(const std::optional<QString>& newPw, const std::optional<QString>& oldPw)
    {
        QByteArray salt, hash;
        int rounds = 0;
        const bool has = readPassword(&salt, &hash, &rounds);
        const QString old = oldPw.value_or(QString());
        // With a password stored, the old one must match it. Without one, the old password must be
        // absent or empty, so naming an old password for a file that has none is refused. A
        // missing password counts as an empty one on both sides, and an empty new one removes the
        // protection.
        if (has ? !sameBytes(passwordHash(old, salt, rounds), hash) : !old.isEmpty())
            throw ProviderError(Provider::Unspecified, QStringLiteral("Not a valid password."));
        writePassword(newPw.value_or(QString()));
    }

    void writePassword(const QString& pw)
    {
        // Created first even when the password is being removed, so that the DELETE and the DROP
        // below find a table and do not fail on a file that never had one.
        exec(QByteArray("CREATE TABLE IF NOT EXISTS ") + kPasswordTable + " (salt BLOB, hash BLOB, rounds INTEGER)");
        exec(QByteArray("DELETE FROM ") + kPasswordTable);
        if (pw.isEmpty()) {
            exec(QByteArray("DROP TABLE ") + kPasswordTable);
            return;
        }
        QByteArray salt(16, 0);
        // Fills the 16 bytes as four 32-bit words from the system's random source. The generator
        // takes a range of whole words, so the salt's length must stay a multiple of 4. A new salt
        // for each write gives equal passwords different hashes.
        QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(salt.data()),
                                             reinterpret_cast<quint32*>(salt.data() + salt.size()));
        const QByteArray hash = passwordHash(pw, salt, kPasswordRounds);
        sqlite3_stmt* st = nullptr;
        const QByteArray sql = QByteArray("INSERT INTO ") + kPasswordTable + " VALUES (?, ?, ?)";
        if (sqlite3_prepare_v2(m_db, sql.constData(), -1, &st, nullptr) != SQLITE_OK) fail(sqlite3_extended_errcode(m_db), true);
        sqlite3_bind_blob(st, 1, salt.constData(), int(salt.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(st, 2, hash.constData(), int(hash.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 3, kPasswordRounds);
        const int rc = sqlite3_step(st);
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE) fail(rc, false);
    }

    // SQLite SQL as it is, without the Access dialect.
    bool runNative(const QString& sql, const QList<BoundParam>& params, ResultSet* rows)
    {
        long long affected = 0;
        return run(sql.toUtf8(), params, 0, rows, &affected, 0);
    }

    void exec(const QByteArray& sql)
    {
        // Counted whatever the statement is, BEGIN and COMMIT included. Counting too often costs
        // one more reading of a primary key, while missing a write could leave an outdated key in
        // use.
        ++m_writes;
        if (sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(sqlite3_extended_errcode(m_db), false);
    }

    // Turns the connection's last error into the provider error that ADO callers expect, from the
    // most specific test to the most general. The message is read from the connection, so this
    // must be called before other SQLite work replaces it. `prepare` says that the statement did
    // not compile.
    [[noreturn]] void fail(int rc, bool prepare)
    {
        const QString msg = fromUtf8(sqlite3_errmsg(m_db));
        // The low byte of an extended code is its primary code: SQLITE_CONSTRAINT_NOTNULL is 1299,
        // and 1299 & 255 is 19, SQLITE_CONSTRAINT. The full code is still used below to tell the
        // constraints apart.
        const int primary = rc & 0xff;
        // A message of the form vx:number:text carries its own error number. From vx:13:Type
        // mismatch this takes 13 as the number and Type mismatch as the text. It is tested first
        // because the SQLite code that comes with it says less.
        if (msg.startsWith(u"vx:")) {
            const qsizetype c = msg.indexOf(u':', 3);
            throw ProviderError(msg.mid(3, c - 3).toLong(), msg.mid(c + 1));
        }
        // A progress handler that returns nonzero makes SQLite stop with this code, which is how a
        // passed deadline arrives here.
        if (primary == SQLITE_INTERRUPT) throw ProviderError(Provider::Timeout, QStringLiteral("Query timeout expired"), QStringLiteral("HYT00"));
        if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
            throw ProviderError(Provider::Unspecified, QStringLiteral("Could not update; currently locked."), {}, rc);
        if (primary == SQLITE_READONLY)
            throw ProviderError(Provider::Unspecified, QStringLiteral("Cannot update. Database or object is read-only."), {}, rc);
        if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT)
            throw ProviderError(Provider::Unspecified, QStringLiteral("Unrecognized database format '%1'.").arg(m_path), {}, rc);
        if (primary == SQLITE_CONSTRAINT) {
            static const QString sizeTag = QStringLiteral("vx_size_");
            // The field name follows the tag in the constraint's name: a message ending in
            // vx_size_City reports the field City. This must come before the general constraint
            // error, which would speak of duplicate values.
            const qsizetype p = msg.indexOf(sizeTag);
            if (p >= 0)
                throw ProviderError(Provider::TextTooLong,
                                    QStringLiteral("The field '%1' is too small to accept the amount of data you attempted to add. "
                                                   "Try inserting or pasting less data.").arg(msg.mid(p + sizeTag.size())),
                                    QStringLiteral("22001"), rc);
            if (rc == SQLITE_CONSTRAINT_NOTNULL)
                throw ProviderError(Provider::Integrity,
                                    QStringLiteral("The field '%1' cannot contain a Null value because the Required property for this field is set to True. "
                                                   "Enter a value in this field.").arg(msg.section(u':', 1).trimmed()),
                                    QStringLiteral("23000"), rc);
            throw ProviderError(Provider::Integrity,
                                QStringLiteral("The changes you requested to the table were not successful because they would create "
                                               "duplicate values in the index, primary key, or relationship. (%1)").arg(msg),
                                QStringLiteral("23000"), rc);
        }
        if (msg.startsWith(u"no such table: ")) {
            // SQLite may put the database before the table: from main.Orders only the part after
            // the last point, Orders, is reported.
            const QString name = msg.mid(15).section(u'.', -1);
            throw ProviderError(Provider::NoSuchTable,
                                QStringLiteral("The Microsoft Jet database engine cannot find the input table or query '%1'. "
                                               "Make sure it exists and that its name is spelled correctly.").arg(name),
                                QStringLiteral("42S02"), rc);
        }
        if (msg.startsWith(u"no such column: "))
            throw ProviderError(hresultNumber(0x80040E10u),
                                QStringLiteral("No value given for one or more required parameters. (unknown name '%1')").arg(msg.mid(16)),
                                QStringLiteral("07002"), rc);
        if (msg.startsWith(u"no such function: "))
            throw ProviderError(Provider::Syntax, QStringLiteral("Undefined function '%1' in expression.").arg(msg.mid(18)),
                                QStringLiteral("42000"), rc);
        if (msg.contains(u"already exists"))
            throw ProviderError(hresultNumber(0x80040E3Fu), msg, QStringLiteral("42S01"), rc);
        // A statement that failed to compile for a reason not matched above is reported as a
        // syntax error; the same message from a running statement falls through to the unspecified
        // error.
        if (prepare || msg.contains(u"syntax error"))
            throw ProviderError(Provider::Syntax, QStringLiteral("Syntax error in query. %1").arg(msg), QStringLiteral("42000"), rc);
        throw ProviderError(Provider::Unspecified, msg, {}, rc);
    }

private:
    // Limits one call of `run`, with all the statements in its text, and disarms itself when the
    // call ends, also by an exception. With 0 or fewer seconds it does nothing.
    struct Deadline {
        Deadline(SqliteDriver* d, int seconds) : m_d(d)
        {
            if (seconds <= 0) return;
            d->m_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
            sqlite3_progress_handler(d->m_db, 1000, &Deadline::check, d);
            sqlite3_busy_timeout(d->m_db, seconds * 1000);
            m_set = true;
        }
        ~Deadline()
        {
            if (!m_set) return;
            sqlite3_progress_handler(m_d->m_db, 0, nullptr, nullptr);
            sqlite3_busy_timeout(m_d->m_db, 5000);
        }
        static int check(void* p)
        {
            auto* d = static_cast<SqliteDriver*>(p);
            const auto now = std::chrono::steady_clock::now();
            // An empty deadline means that a batch write has just begun, so the clock starts here.
            // A row that finishes before the first check pays nothing for its limit. Returning 1
            // interrupts the statement.
            if (d->m_deadline == std::chrono::steady_clock::time_point{}) {
                d->m_deadline = now + std::chrono::seconds(d->m_writeTimeout);
                return 0;
            }
            return now > d->m_deadline ? 1 : 0;
        }
        SqliteDriver* m_d;
        bool m_set = false;
    };

    [[noreturn]] void notInTransaction()
    {
        throw ProviderError(hresultNumber(0x8004D00Eu), QStringLiteral("No transaction is active."));
    }

    bool readPassword(QByteArray* salt, QByteArray* hash, int* rounds)
    {
        sqlite3_stmt* st = nullptr;
        const QByteArray sql = QByteArray("SELECT salt, hash, rounds FROM ") + kPasswordTable;
        if (sqlite3_prepare_v2(m_db, sql.constData(), -1, &st, nullptr) != SQLITE_OK) {
            const int rc = sqlite3_extended_errcode(m_db);
            if ((rc & 0xff) == SQLITE_NOTADB || (rc & 0xff) == SQLITE_CORRUPT) fail(rc, false);
            return false;   // no such table: no password
        }
        bool found = false;
        if (sqlite3_step(st) == SQLITE_ROW) {
            *salt = QByteArray(static_cast<const char*>(sqlite3_column_blob(st, 0)), sqlite3_column_bytes(st, 0));
            *hash = QByteArray(static_cast<const char*>(sqlite3_column_blob(st, 1)), sqlite3_column_bytes(st, 1));
            *rounds = sqlite3_column_int(st, 2);
            found = true;
        }
        sqlite3_finalize(st);
        return found;
    }

    // What a read's columns are, looked up once per preparation of its statement.
    struct Columns {
        QList<ColumnInfo> info;
        std::vector<Reader> readers;
        std::vector<int> types;
        std::vector<int> scales;
    };

    // A lone read, kept prepared with its columns while SQLite has not had to prepare it again.
    struct KeptRead {
        sqlite3_stmt* st = nullptr;
        int prepared = 0;   // SQLITE_STMTSTATUS_REPREPARE when `columns` were read
        Columns columns;
    };

    static constexpr int kKeptReads = 64;

    void dropKeptReads()
    {
        // Finalized by hand, because KeptRead holds a bare pointer and removing it from the map
        // would not release the statement.
        for (const KeptRead& k : std::as_const(m_reads)) sqlite3_finalize(k.st);
        m_reads.clear();
    }

    // Resets a statement on leaving, so that no read keeps the file locked.
    struct Reset {
        // Set to null to disarm the reset once the statement has been finalized by other means.
        sqlite3_stmt* st;
        ~Reset()
        {
            if (!st) return;
            sqlite3_reset(st);
            sqlite3_clear_bindings(st);
        }
    };

    void bindAll(sqlite3_stmt* st, const QList<BoundParam>& params)
    {
        const int want = sqlite3_bind_parameter_count(st);
        // Too few values is an error, raised before the first is bound. Surplus values are
        // ignored: with two placeholders and three values, the third is not looked at.
        if (want > params.size())
            throw ProviderError(hresultNumber(0x80040E10u), QStringLiteral("No value given for one or more required parameters."),
                                QStringLiteral("07002"));
        for (int i = 0; i < want; ++i) bindValue(st, i + 1, params[i].value);
    }

    // Runs a kept read; false when its statement no longer prepares (its table went or changed
    // past it): it is dropped, and the text is prepared afresh to report what a new read reports.
    bool runKept(QHash<QByteArray, KeptRead>::iterator it, const QList<BoundParam>& params, ResultSet* rows, int maxRows)
    {
        KeptRead& k = *it;
        sqlite3_stmt* st = k.st;
        // Made before the values are bound, since binding can throw as well as reading. Either way
        // the statement goes back reset, and it stays in the map for the next call.
        Reset reset{st};
        bindAll(st, params);
        const int rc = sqlite3_step(st);
        // A general error at the first step may only mean that the schema has moved on, so the
        // read is dropped and `run` prepares the text again. Other failures, such as a locked file
        // or a timeout, go on to readRows, which raises them.
        if (rc != SQLITE_ROW && rc != SQLITE_DONE && ((rc & 0xff) == SQLITE_ERROR || (rc & 0xff) == SQLITE_SCHEMA)) {
            // The reset is disarmed first: it would otherwise touch a statement that has been
            // finalized. After the erase below, `k` refers to nothing either.
            reset.st = nullptr;
            sqlite3_finalize(st);
            m_reads.erase(it);
            return false;
        }
        // Read after the step, because that is where SQLite prepares a statement again after a
        // schema change. A count that differs from the kept one means the columns may be different
        // now; an equal count lets their description be reused.
        const int prepared = sqlite3_stmt_status(st, SQLITE_STMTSTATUS_REPREPARE, 0);
        if (prepared != k.prepared) {
            k.columns = describe(st);
            k.prepared = prepared;
        }
        ResultSet scratch;
        readRows(st, rc, k.columns, rows ? *rows : scratch, maxRows);
        return true;
    }

    // Whether nothing but white space and semicolons is left. A comment after the statement counts
    // as more text, so such a read works but is not kept.
    static bool blank(const char* p, const char* end)
    {
        for (; p < end; ++p)
            if (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r' && *p != ';') return false;
        return true;
    }

    bool run(const QByteArray& sql, const QList<BoundParam>& params, int timeout, ResultSet* rows,
             long long* affected, int maxRows)
    {
        Deadline dl(this, timeout);
        // Looked up by the exact text. Texts land in this map only when they are one read-only
        // statement, so a hit cannot pass over a second statement.
        if (auto it = m_reads.find(sql); it != m_reads.end() && runKept(it, params, rows, maxRows)) {
            if (affected) *affected = -1;
            return true;
        }
        const char* tail = sql.constData();
        const char* end = tail + sql.size();
        bool gaveRows = false;
        bool first = true;
        long long changes = 0;
        while (tail < end) {
            sqlite3_stmt* st = nullptr;
            // Statements are prepared one at a time, after those before them have run, and `tail`
            // moves to the next. Text that creates a table and then fills it works for that
            // reason.
            if (sqlite3_prepare_v2(m_db, tail, int(end - tail), &st, &tail) != SQLITE_OK)
                fail(sqlite3_extended_errcode(m_db), true);
            if (!st) break;   // only blanks left
            std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(st, sqlite3_finalize);
            const bool readOnly = sqlite3_stmt_readonly(st);
            // Counted before the statement runs, so a write that fails halfway also makes the kept
            // primary keys be read again.
            if (!readOnly) ++m_writes;
            // The values belong to the first statement; placeholders in later ones stay unbound,
            // which SQLite reads as NULL.
            if (first) bindAll(st, params);
            const bool lone = first && blank(tail, end);
            first = false;
            const int ncols = sqlite3_column_count(st);
            // The first statement with columns fills the caller's rows. Later ones that return
            // rows take the other branch, where they are stepped to their end and their rows
            // dropped.
            if (ncols > 0 && !gaveRows) {
                ResultSet scratch;
                const int rc = sqlite3_step(st);
                // The first step comes before the columns are looked at: when another connection
                // has changed the schema, SQLite prepares the statement again there, and its
                // columns are then the new ones.
                Columns columns = describe(st);
                readRows(st, rc, columns, rows ? *rows : scratch, maxRows);
                gaveRows = true;
                if (lone && readOnly) {
                    // When full, the whole set is dropped instead of choosing one to give up;
                    // reads still in use come back at their next run.
                    if (m_reads.size() >= kKeptReads) dropKeptReads();
                    // Reset before it is kept: a statement left in the middle of its rows would go
                    // on holding its read lock on the file.
                    sqlite3_reset(st);
                    sqlite3_clear_bindings(st);
                    m_reads.insert(sql, {guard.release(), sqlite3_stmt_status(st, SQLITE_STMTSTATUS_REPREPARE, 0),
                                         std::move(columns)});
                }
            } else {
                int rc;
                while ((rc = sqlite3_step(st)) == SQLITE_ROW) {}
                if (rc != SQLITE_DONE) fail(rc, false);
                changes = sqlite3_changes64(m_db);
            }
        }
        // Rows and a count exclude each other: -1 stands for a text that returned rows, even if it
        // also wrote.
        if (affected) *affected = gaveRows ? -1 : changes;
        return gaveRows;
    }

    // Call this after the first step. Names, types and origins come from the prepared statement,
    // and the key and null rules from the base table when the column comes straight from one.
    Columns describe(sqlite3_stmt* st)
    {
        const int n = sqlite3_column_count(st);
        Columns out;
        out.readers.resize(size_t(n));
        out.types.resize(size_t(n));
        out.info.reserve(n);
        out.scales.resize(size_t(n));
        for (int c = 0; c < n; ++c) {
            ColumnInfo ci;
            ci.name = fromUtf8(sqlite3_column_name(st, c));
            const char* decl = sqlite3_column_decltype(st, c);
            const DeclaredType dt = parseDeclaredType(fromUtf8(decl));
            const char* table = sqlite3_column_table_name(st, c);
            const char* origin = sqlite3_column_origin_name(st, c);
            // SQLite gives no origin for an expression such as a sum. It then gets no base table
            // and is neither updatable nor part of a key, and RowWriter does not count it as one
            // of the table's own fields.
            if (table && origin) {
                ci.baseTable = fromUtf8(table);
                ci.baseColumn = fromUtf8(origin);
                const char* dbName = sqlite3_column_database_name(st, c);
                const char* declType = nullptr;
                const char* coll = nullptr;
                int notNull = 0, pk = 0, autoinc = 0;
                sqlite3_table_column_metadata(m_db, dbName, table, origin, &declType, &coll, &notNull, &pk, &autoinc);
                ci.key = pk != 0;
                // In SQLite a lone primary key column declared exactly INTEGER is the row's id and
                // is filled in on insert. The key's size is checked because in a key of two
                // columns an INTEGER column is an ordinary one that the caller must set.
                ci.autoIncrement = autoinc != 0 || dt.autoIncrement ||
                                   (pk && declType && QByteArray(declType).toUpper() == "INTEGER" &&
                                    primaryKey(ci.baseTable).size() == 1);
                // An autoincrement field is marked neither updatable nor nullable, even though
                // SQLite reports no NOT NULL on it.
                ci.attributes = ci.autoIncrement ? 0 : (adFldUpdatable | adFldUnknownUpdatable);
                if (!notNull && !ci.autoIncrement) ci.attributes |= adFldIsNullable | adFldMayBeNull;
                if (pk) ci.attributes |= adFldKeyColumn;
            } else {
                ci.attributes = adFldMayBeNull | adFldIsNullable;
            }
            if (dt.known) {
                ci.type = DataTypeEnum(dt.type);
                ci.definedSize = dt.size;
                ci.precision = dt.precision;
                ci.scale = dt.scale;
                if (dt.fixed) ci.attributes |= adFldFixed;
                if (dt.isLong) ci.attributes |= adFldLong | adFldMayDefer;
            }
            out.readers[size_t(c)] = readerFor(dt);
            out.types[size_t(c)] = dt.type;
            out.info.append(ci);
            out.scales[size_t(c)] = ci.scale;
        }
        return out;
    }

    // Reads the rows of `st`, whose first step gave `rc`.
    void readRows(sqlite3_stmt* st, int rc, const Columns& columns, ResultSet& out, int maxRows)
    {
        const int n = int(columns.info.size());
        // A copy, because settleDynamicColumn changes the result's types to suit these rows. The
        // kept description stays undecided, so the next run of the same read settles on its own
        // values.
        out.columns = columns.info;
        out.cells.clear();
        out.rows = 0;
        for (; rc == SQLITE_ROW; rc = sqlite3_step(st)) {
            for (int c = 0; c < n; ++c) cell(st, c, columns.readers[size_t(c)], columns.types[size_t(c)], columns.scales[size_t(c)], out.cells);
            ++out.rows;
            // Reaching the limit counts as a normal end. The statement is left in the middle of
            // its rows, and the caller resets or finalizes it. A limit of 0 means no limit.
            if (maxRows > 0 && out.rows >= maxRows) { rc = SQLITE_DONE; break; }
        }
        if (rc != SQLITE_DONE) fail(rc, false);
        // Columns without a declared type take the type of their values.
        for (int c = 0; c < n; ++c)
            if (columns.readers[size_t(c)] == Reader::Dynamic) settleDynamicColumn(out, c);
    }

    // Appends the value of column `c` of the current row to `out`.
    static void cell(sqlite3_stmt* st, int c, Reader r, int type, int scale, CellVector& out)
    {
        // One look-up of the column's value; the sqlite3_value_* calls read it without the
        // statement's checks.
        sqlite3_value* v = sqlite3_column_value(st, c);
        // The type is taken before the value is read as anything: asking for text may convert the
        // value in place, and its type is not dependable after that. Each path below must append
        // exactly one cell, since cells are found by row times column count plus column.
        const int ct = sqlite3_value_type(v);
        if (ct == SQLITE_NULL) { out.appendNull(); return; }
        auto text = [v] { return reinterpret_cast<const char*>(sqlite3_value_text(v)); };
        switch (r) {
        case Reader::Text: {
            const char* t = text();
            if (!t) break;   // out of memory: read as the value's own type below
            // The length is asked after the text, so that it counts the bytes of the UTF-8 form
            // just made.
            out.appendUtf8(t, sqlite3_value_bytes(v));
            return;
        }
        case Reader::Int:
            if (ct == SQLITE_INTEGER) {
                const sqlite3_int64 i = sqlite3_value_int64(v);
                // SQLite does not hold an integer to its declared size. A value of 40000 in a
                // small integer column does not fit 16 bits, so it is appended as a whole number
                // of a wider type instead of being cut.
                if (type == adSmallInt && i >= INT16_MIN && i <= INT16_MAX) out.appendInt16(int16_t(i));
                else if (type == adUnsignedTinyInt && i >= 0 && i <= 255) out.appendByte(uint8_t(i));
                else out.appendWhole(i);
                return;
            }
            break;
        case Reader::Double:
            if (ct == SQLITE_INTEGER || ct == SQLITE_FLOAT) { out.appendDouble(sqlite3_value_double(v)); return; }
            break;
        case Reader::Single:
            if (ct == SQLITE_INTEGER || ct == SQLITE_FLOAT) { out.appendSingle(float(sqlite3_value_double(v))); return; }
            break;
        case Reader::Currency:
            if (ct == SQLITE_INTEGER || ct == SQLITE_FLOAT) { out.appendCurrency(currencyFromDouble(sqlite3_value_double(v))); return; }
            break;
        case Reader::Numeric:
            if (ct == SQLITE_INTEGER || ct == SQLITE_FLOAT) {
                const double d = sqlite3_value_double(v);
                // Currency holds four decimals exactly, so scales 1 to 4 fit in it. Scale 0 gives
                // a whole number, dropping a fraction if one is stored (2.7 becomes 2), and larger
                // scales stay floating point.
                if (scale >= 1 && scale <= 4) out.appendCurrency(currencyFromDouble(d));
                else if (scale == 0) out.appendWhole(sqlite3_int64(d));
                else out.appendDouble(d);
                return;
            }
            break;
        case Reader::Date:
            if (ct == SQLITE_TEXT) {
                VBA::Date d;
                const char* t = text();
                if (sqlToDate(t, sqlite3_value_bytes(v), &d)) {
                    out.appendDate(d);
                    return;
                }
            } else if (ct == SQLITE_INTEGER || ct == SQLITE_FLOAT) {
                // A number in a date column is taken as the date's serial value as it stands. Text
                // that does not parse as a date leaves the switch and is returned as text.
                out.appendDate(VBA::Date{sqlite3_value_double(v)});
                return;
            }
            break;
        case Reader::Bool:
            // Any number but zero is True, so both -1, which bindValue stores, and 1 read the
            // same.
            if (ct == SQLITE_INTEGER || ct == SQLITE_FLOAT) { out.appendBool(sqlite3_value_double(v) != 0.0); return; }
            break;
        case Reader::Binary:
            if (ct == SQLITE_BLOB) {
                const void* b = sqlite3_value_blob(v);
                out.emplace_back(QByteArray(static_cast<const char*>(b), sqlite3_value_bytes(v)));
                return;
            }
            break;
        case Reader::Dynamic:
            break;
        }
        // A value stored with another type than the column declares, or an expression.
        switch (ct) {
        case SQLITE_INTEGER: out.appendWhole(sqlite3_value_int64(v)); return;
        case SQLITE_FLOAT: out.appendDouble(sqlite3_value_double(v)); return;
        case SQLITE_BLOB: {
            const void* b = sqlite3_value_blob(v);
            out.emplace_back(QByteArray(static_cast<const char*>(b), sqlite3_value_bytes(v)));
            return;
        }
        default: {
            const char* t = text();
            const int len = sqlite3_value_bytes(v);
            VBA::Date d;
            // Expressions have no declared type, so text of 19 characters, the length of
            // yyyy-mm-dd hh:mm:ss, is tried as a date. In a column declared with another type it
            // stays text, even if it looks like a date.
            if (r == Reader::Dynamic && len == 19 && sqlToDate(t, len, &d)) out.appendDate(d);
            else out.appendUtf8(t, len);
        }
        }
    }

    // Picks one type for a column that declares none, by looking through its values. Nulls do not
    // count; a column of nothing but Nulls, or with no rows, becomes text of 255 characters.
    static void settleDynamicColumn(ResultSet& out, int c)
    {
        const int n = int(out.columns.size());
        int vt = -1;
        bool mixed = false;
        long maxLen = 0;
        for (long long r = 0; r < out.rows; ++r) {
            // Cells lie row after row: with 3 columns, row 2 of column 1 is cell 2 * 3 + 1 = 7.
            const size_t i = size_t(r * n + c);
            if (out.cells.varType(i) == VBA::vbNull) continue;
            const int t = out.cells.varType(i);
            if (t == VBA::vbString) maxLen = std::max<long>(maxLen, long(std::get<QString>(out.cells.get(i).raw()).size()));
            if (vt < 0) vt = t;
            else if (vt != t) {
                // Whole numbers and doubles together make a double column: 1, 2.5, 3 goes from
                // Long to Double at the second value and stays there. Other mixtures, such as a
                // number and a string, make the column a Variant, and its cells keep their own
                // types.
                const bool numeric = (vt == VBA::vbLong || vt == VBA::vbDouble) && (t == VBA::vbLong || t == VBA::vbDouble);
                if (numeric) vt = VBA::vbDouble;
                else mixed = true;
            }
        }
        ColumnInfo& ci = out.columns[c];
        if (mixed) { ci.type = adVariant; ci.definedSize = 16; return; }
        switch (vt) {
        case VBA::vbLong: ci.type = adInteger; ci.definedSize = 4; ci.attributes |= adFldFixed; break;
        case VBA::vbDouble:
            ci.type = adDouble; ci.definedSize = 8; ci.attributes |= adFldFixed;
            for (long long r = 0; r < out.rows; ++r) {
                const size_t i = size_t(r * n + c);
                // Whole numbers read before or after the first double are converted here, so that
                // the cells agree with the type the column now reports.
                if (out.cells.varType(i) == VBA::vbLong) out.cells.set(i, VBA::Variant(VBA::CDbl(out.cells.get(i))));
            }
            break;
        case VBA::vbDate: ci.type = adDate; ci.definedSize = 8; ci.attributes |= adFldFixed; break;
        case VBA::vbArray + VBA::vbByte: ci.type = adLongVarBinary; ci.definedSize = 1073741823; ci.attributes |= adFldLong; break;
        default:
            if (maxLen > 255) { ci.type = adLongVarWChar; ci.definedSize = 536870910; ci.attributes |= adFldLong; }
            else { ci.type = adVarWChar; ci.definedSize = 255; }
        }
    }

    // The limit for both the kept translations and the kept primary keys; each map is emptied when
    // it reaches it.
    static constexpr int kKept = 256;
    sqlite3* m_db;
    // Holds the advisory lock taken on opening, or -1 for a file being created, which has none.
    int m_lockFd;
    QString m_path;
    int m_depth = 0;
    std::vector<sqlite3_stmt*> m_cache;     // the batch writes' statements, by number
    QHash<QString, int> m_cacheIndex;
    QHash<QByteArray, KeptRead> m_reads;            // lone reads, by their SQL
    QHash<QString, AccessStatement> m_translated;   // translations that read no schema, by text
    QHash<QString, QString> m_names;                // storedName's, by case-folded name
    int m_namesVersion = -1;
    QHash<QString, QStringList> m_keys;             // primary keys, by table
    unsigned int m_keysVersion = 0;
    unsigned long long m_keysWrites = 0;
    unsigned long long m_writes = 0;                // statements run that may change the file
    int m_writeTimeout = 0;
    // Used by both reads and batch writes. The empty value means that the time of the current
    // write has not begun to count.
    std::chrono::steady_clock::time_point m_deadline;
};

[[noreturn]] void fileError(const QString& text) { throw ProviderError(Provider::Unspecified, text); }

// A file's application id is one PRAGMA away from anyone: on every connection, no SQL may corrupt
// the file on purpose (defensive), and the file's own views, triggers, defaults and checks may
// use only side-effect-free functions and tables (schema not trusted).
void distrustFile(sqlite3* db)
{
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    // A double-quoted name that matches nothing is an error, never a string.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
}

// The file's application id, or -1 when it cannot be read (not a database).
int applicationId(sqlite3* db)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA application_id", -1, &st, nullptr) != SQLITE_OK) return -1;
    const int id = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
    sqlite3_finalize(st);
    return id;
}

} // namespace

// Paths may come in Windows form: blanks around them go and backslashes become slashes, so
// data\orders.mdb is looked for as data/orders.mdb.
QString normalizePath(const QString& path)
{
    QString p = path.trimmed();
    p.replace(u'\\', u'/');
    return p;
}

// Opens a file in a fixed order: the lock, the connection and its limits, the check that the file
// is this provider's own, the functions, then the password. The driver is returned only after all
// of them pass.
std::unique_ptr<Driver> sqliteOpenAccess(const AccessOpenOptions& o)
{
    const QString path = normalizePath(o.path);
    const QFileInfo fi(path);
    if (path.isEmpty() || !fi.exists() || fi.isDir())
        fileError(QStringLiteral("Could not find file '%1'.").arg(path));
    const bool writable = fi.isWritable() && !o.readOnly;
    const QByteArray native = QFile::encodeName(path);
    const int lockFd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (lockFd < 0)
        fileError(QStringLiteral("The Microsoft Jet database engine cannot open the file '%1'. It is already opened exclusively "
                                 "by another user, or you need permission to view its data.").arg(path));
    // Shared openers can be together, while an exclusive one needs to be alone. LOCK_NB makes a
    // conflict fail at once instead of waiting. The lock belongs to this descriptor, so it lasts
    // until the driver closes it.
    if (::flock(lockFd, (o.exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        ::close(lockFd);
        fileError(QStringLiteral("Could not use '%1'; file already in use.").arg(path));
    }
    sqlite3* db = nullptr;
    // SQLITE_OPEN_NOMUTEX leaves out SQLite's own locking of the connection, so two threads must
    // not use one driver at the same time.
    const int flags = (writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(native.constData(), &db, flags, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a connection even when opening fails, and it has to be closed
        // all the same.
        sqlite3_close_v2(db);
        ::close(lockFd);
        fileError(QStringLiteral("The Microsoft Jet database engine cannot open the file '%1'. It is already opened exclusively "
                                 "by another user, or you need permission to view its data.").arg(path));
    }
    distrustFile(db);
    // From here on the driver owns the connection and the lock, so the errors raised below release
    // both as it is destroyed.
    auto driver = std::make_unique<SqliteDriver>(db, lockFd, path);
    // Without this, a step returns primary codes only, and `fail` could not tell a missing
    // required value from a duplicate key.
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 5000);
    // Only files this provider made: anything else (not a database, an empty file, another
    // program's SQLite file) is refused as Access refuses a file that is not its own.
    if (applicationId(db) != kApplicationId)
        fileError(QStringLiteral("Unrecognized database format '%1'.").arg(path));
    registerFunctions(db);
    // SQLite leaves foreign keys unchecked unless each connection asks for it, and it ignores the
    // request inside a transaction, so this is done while none is open.
    sqlite3_exec(db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
    driver->checkPassword(o.password);
    return driver;
}

void sqliteCreateAccessFile(const QString& pathIn, const QString& password)
{
    const QString path = normalizePath(pathIn);
    if (path.isEmpty()) fileError(QStringLiteral("Could not find file ''."));
    if (QFileInfo::exists(path))
        throw ProviderError(hresultNumber(0x80040E17u), QStringLiteral("Database already exists."));
    if (!QFileInfo(QFileInfo(path).absolutePath()).isDir())
        fileError(QStringLiteral("Could not find file '%1'.").arg(path));
    sqlite3* db = nullptr;
    const QByteArray native = QFile::encodeName(path);
    if (sqlite3_open_v2(native.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        fileError(QStringLiteral("Could not create file '%1'.").arg(path));
    }
    distrustFile(db);
    // The mark that sqliteOpenAccess looks for; a file without it is refused as an unrecognized
    // format.
    const QByteArray pragma = "PRAGMA application_id = " + QByteArray::number(kApplicationId);
    sqlite3_exec(db, pragma.constData(), nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA user_version = 1", nullptr, nullptr, nullptr);
    {
        // The driver takes over the connection, with no lock descriptor, and closes it at the end
        // of this block. An empty password writes no password table at all.
        SqliteDriver d(db, -1, path);
        if (!password.isEmpty()) d.writePassword(password);
    }   // closes the file
}

bool sqliteExecuteNativeAccess(Driver& d, const QString& sql, const QList<BoundParam>& params, ResultSet* rows)
{
    // Native SQL is a feature of this driver alone; another kind of driver is refused before its
    // type is relied on.
    auto* s = dynamic_cast<SqliteDriver*>(&d);
    if (!s) throw ProviderError(Provider::Unspecified, QStringLiteral("Object or provider is not capable of performing requested operation."));
    return s->runNative(sql, params, rows);
}

// Makes a compacted copy beside the destination, gives it the destination's password, forces it to
// disk and only then gives it its final name. The source is opened read-only throughout.
void sqliteCompactAccessFile(const QString& sourcePath, const QString& sourcePassword, const QString& destPathIn,
                       const QString& destPassword)
{
    AccessOpenOptions o;
    o.path = sourcePath;
    o.password = sourcePassword;
    o.exclusive = true;     // a file open elsewhere is refused: "file already in use"
    o.readOnly = true;
    std::unique_ptr<Driver> source = sqliteOpenAccess(o);
    const QString dest = normalizePath(destPathIn);
    if (dest.isEmpty()) fileError(QStringLiteral("Could not find file ''."));
    const QFileInfo di(dest);
    // A link whose target is missing counts as not existing, so links are asked about separately.
    if (di.exists() || di.isSymLink())
        throw ProviderError(hresultNumber(0x80040E17u), QStringLiteral("Database already exists."));
    const QString folder = di.absolutePath();
    if (!QFileInfo(folder).isDir()) fileError(QStringLiteral("Could not find file '%1'.").arg(dest));
    // The copy is made under the atomic writer's temporary name (created empty, which VACUUM INTO
    // accepts): a compaction killed on the way leaves a file the next writer in the folder removes.
    VBA::AtomicFile made(dest);
    if (!made.open()) fileError(QStringLiteral("Could not create file '%1'.").arg(dest));
    const QString temp = made.temporaryPath();
    const QByteArray tempNative = QFile::encodeName(temp);
    BoundParam into;
    // The path is bound as a value, so quotes in a folder's name need no escaping in the SQL.
    into.value = VBA::Variant(temp);
    static_cast<SqliteDriver&>(*source).runNative(QStringLiteral("VACUUM INTO ?"), {into}, nullptr);
    source.reset();
    // The copy brings along the source's tables, the password table among them, so it opens with
    // the source's password. With equal passwords there is nothing to rewrite.
    if (destPassword != sourcePassword) {
        AccessOpenOptions t;
        t.path = temp;
        t.password = sourcePassword;
        t.exclusive = true;
        // Closed at the end of this block, so the new password is in the file before it is forced
        // to disk below.
        auto copy = sqliteOpenAccess(t);
        static_cast<SqliteDriver&>(*copy).writePassword(destPassword);
    }
    const int fd = ::open(tempNative.constData(), O_RDONLY | O_CLOEXEC);
    // The contents must reach the disk before the name does; otherwise a power failure could leave
    // the final name on an incomplete file.
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    if (!synced) fileError(QStringLiteral("Could not create file '%1'.").arg(dest));
    // The copy appears under its name whole, and never over a file that appeared meanwhile.
    if (::link(tempNative.constData(), QFile::encodeName(dest).constData()) != 0) {
        // A hard link fails when the name is already taken, where a rename would replace the file
        // there. A file that appeared after the check above is thus reported, not overwritten.
        if (errno == EEXIST) throw ProviderError(hresultNumber(0x80040E17u), QStringLiteral("Database already exists."));
        fileError(QStringLiteral("Could not create file '%1'.").arg(dest));
    }
    // The new name is an entry in the folder, so the folder is synced too. A failure here is not
    // reported, as the copy is already in place.
    const int dfd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) { ::fsync(dfd); ::close(dfd); }
}

} // namespace ADODB::detail

// C linkage keeps the name unmangled and the visibility attribute exports it, so the function can
// be found by name in the built library.
extern "C" __attribute__((visibility("default"))) const ADODB::detail::AccessRoute* veltrix_ado_access_route()
{
    using namespace ADODB::detail;
    // Fails the build when this function's signature no longer matches the type AccessRouteEntry,
    // which a lookup by name could not notice.
    static_assert(std::is_same_v<decltype(&veltrix_ado_access_route), AccessRouteEntry>);
    // Filled by position, so the order must follow the fields of AccessRoute. Being static, it
    // outlives the call and the returned pointer stays good.
    static const AccessRoute route{sqliteOpenAccess, sqliteCreateAccessFile, sqliteExecuteNativeAccess, sqliteCompactAccessFile};
    return &route;
}
