#pragma once
// The databases the shared suite runs on: an "Access" file (SQLite), the MariaDB server that
// scripts/peers/mariadb.sh starts (skipped when VELTRIX_MARIADB_PORT is not set) and the SQL Server
// test server of scripts/peers/tds.sh through FreeTDS (skipped when VELTRIX_TDS_PORT is not set).
#include "ADODB.h"
#include "Adox.h"
#include "TestSupport.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace AdoTest {

// Runs a statement on a connection, no records.
void exec(const ADODB::ConnectionPtr& c, const QString& sql);
// First column of the first row.
VBA::Variant scalar(const ADODB::ConnectionPtr& c, const QString& sql);
// A client-side, static, batch-optimistic recordset detached from its connection, as the
// data-access class hands them out.
ADODB::RecordsetPtr disconnected(const ADODB::ConnectionPtr& c, const QString& sql);

// Number of a raised VBA::Error, or 0 when `f` raised nothing.
template <class F> long errorOf(F&& f, QString* description = nullptr)
{
    try {
        f();
    } catch (const VBA::Error& e) {
        if (description) *description = e.Description();
        return e.Number();
    }
    return 0;
}

struct SqliteBackend {
    static constexpr const char* name = "Access";
    static bool available(QString*) { return true; }
    static QString connectionString(const QString& folder);
    static ADODB::ConnectionPtr open(const QString& folder);   // creates the file
    static QStringList schema();
    static QString slowQuery();                  // runs for many seconds
    static constexpr ADODB::DataTypeEnum priceType = ADODB::adCurrency;
    static constexpr ADODB::DataTypeEnum dateType = ADODB::adDate;
};

struct MariaBackend {
    static constexpr const char* name = "MariaDB";
    static bool available(QString* why);
    // A database of this test program's own, created on first use: programs running side by side
    // each make the same tables.
    static QString database();
    static QString connectionString(const QString& folder = {});
    static ADODB::ConnectionPtr open(const QString& folder);
    static QStringList schema();
    static QString slowQuery();
    static constexpr ADODB::DataTypeEnum priceType = ADODB::adNumeric;
    static constexpr ADODB::DataTypeEnum dateType = ADODB::adDBTimeStamp;
};

struct TdsBackend {
    static constexpr const char* name = "SqlServer";
    static bool available(QString* why);
    // A database of its own for each test folder, created on first use.
    static QString connectionString(const QString& folder);
    static ADODB::ConnectionPtr open(const QString& folder);
    static QStringList schema();
    static QString slowQuery();
    static constexpr ADODB::DataTypeEnum priceType = ADODB::adCurrency;
    static constexpr ADODB::DataTypeEnum dateType = ADODB::adDBTimeStamp;
    // The server's own connection string (OLE DB form) for `database`.
    static QString serverString(const QString& database);
    static QString database(const QString& folder);   // the test folder's database
};

// The three backends, for typed tests named after them.
using Backends = ::testing::Types<SqliteBackend, MariaBackend, TdsBackend>;
struct BackendNames {
    template <class T> static std::string GetName(int) { return T::name; }
};

template <class B> class BackendTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString why;
        if (!B::available(&why)) GTEST_SKIP() << why.toStdString();
        ASSERT_TRUE(dir.isValid());
        conn = B::open(dir.path());
        for (const QString& s : B::schema()) exec(conn, s);
    }
    QString connectionString() const { return B::connectionString(dir.path()); }
    ADODB::ConnectionPtr second()
    {
        auto c = ADODB::Connection::create();
        c->Open(connectionString());
        return c;
    }

    QTemporaryDir dir;
    ADODB::ConnectionPtr conn;
};

} // namespace AdoTest
