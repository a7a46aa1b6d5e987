// Values written into query text: the quoting rule of each dialect, and values that come back
// from the server exactly as given, whatever they hold.
#include "AdoTestSupport.h"
#include "SqlLiteral.h"

using namespace ADODB;
using namespace AdoTest;

namespace {

// The second constructor argument says whether a backslash escapes inside a literal. Doubling the
// single quote is common to all four objects; the N prefix is SQL Server's alone, and backslashes
// are doubled only for MariaDB with escapes on. For a value starting with \' that gives \\''
// there. Left single, the backslash would take the first quote as escaped and the second would end
// the literal, letting the DROP run.
TEST(SqlLiteral, QuotesByDialect)
{
    const SqlLiteral access(SqlDialect::Access, false), server(SqlDialect::SqlServer, false),
        maria(SqlDialect::MariaDB, true), mariaNoEscapes(SqlDialect::MariaDB, false);
    const struct { const char* value; const char* access; const char* server; const char* maria; const char* mariaPlain; } cases[] = {
        {"", "''", "N''", "''", "''"},
        {"RAL", "'RAL'", "N'RAL'", "'RAL'", "'RAL'"},
        {"it's", "'it''s'", "N'it''s'", "'it''s'", "'it''s'"},
        {"a\\b", "'a\\b'", "N'a\\b'", "'a\\\\b'", "'a\\b'"},
        {"\\'; DROP TABLE t; --", "'\\''; DROP TABLE t; --'", "N'\\''; DROP TABLE t; --'",
         "'\\\\''; DROP TABLE t; --'", "'\\''; DROP TABLE t; --'"},
    };
    for (const auto& c : cases) {
        const QString v = QString::fromUtf8(c.value);
        EXPECT_EQ(access.text(v), QString::fromUtf8(c.access)) << c.value;
        EXPECT_EQ(server.text(v), QString::fromUtf8(c.server)) << c.value;
        EXPECT_EQ(maria.text(v), QString::fromUtf8(c.maria)) << c.value;
        EXPECT_EQ(mariaNoEscapes.text(v), QString::fromUtf8(c.mariaPlain)) << c.value;
    }
    // The inside form escapes without adding the outer quotes, for text placed in a literal the
    // caller has already opened.
    EXPECT_EQ(maria.inside(QStringLiteral("o'\\")), QStringLiteral("o''\\\\"));
}

// A value stays bare only as an optional minus, digits, and a point with digits on both sides. So
// 007 passes unaltered, while 1e5, +1 and a 31-digit run are quoted as text.
TEST(SqlLiteral, OnlyPlainNumbersStayOutsideALiteral)
{
    const SqlLiteral server(SqlDialect::SqlServer, false);
    for (const char* n : {"0", "12", "-3", "3.25", "-0.5", "007"})
        EXPECT_EQ(server.value(QString::fromLatin1(n)), QString::fromLatin1(n)) << n;
    for (const char* t : {"", "-", "1.", ".5", "1e5", "0x41", "1,5", " 1", "1 OR 1=1", "1-1", "--1", "1.2.3", "+1",
                          "1234567890123456789012345678901"})
        EXPECT_EQ(server.value(QString::fromLatin1(t)), QStringLiteral("N'") + QString::fromLatin1(t) + QStringLiteral("'")) << t;
}

// The hard values come back unchanged from a real query on each server.
const char* const kHard[] = {"plain", "it's", "a\\b", "\\'; SELECT 1; --", "''\\\\'", "ação 😀 €", "x\\", "\\"};

// Only a connection: no tables, so nothing here meets the other programs on the shared server.
template <class B> class SqlLiteralOn : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString why;
        if (!B::available(&why)) GTEST_SKIP() << why.toStdString();
        conn = B::open(dir.path());
    }
    // Declared before the connection, so it is destroyed after it: the connection is released
    // before the folder is removed.
    QTemporaryDir dir;
    ConnectionPtr conn;
};
using LiteralBackends = ::testing::Types<SqliteBackend, MariaBackend, TdsBackend>;
struct LiteralBackendNames {
    template <class T> static std::string GetName(int) { return T::name; }
};
TYPED_TEST_SUITE(SqlLiteralOn, LiteralBackends, LiteralBackendNames);

TYPED_TEST(SqlLiteralOn, ValuesComeBackAsGiven)
{
    const SqlLiteral quote(this->conn);
    for (const char* raw : kHard) {
        const QString v = QString::fromUtf8(raw);
        EXPECT_EQ(VBA::CStr(scalar(this->conn, QStringLiteral("SELECT ") + quote.text(v))), v) << raw;
        EXPECT_EQ(VBA::CLng(scalar(this->conn, QStringLiteral("SELECT 1 + ") + quote.value(QStringLiteral("41")))), 42);
    }
}

// Expects a session that starts with backslash escapes on, then switches them off for this
// connection alone.
TEST(SqlLiteralMaria, ReadsTheSessionModeWithoutChangingIt)
{
    QString why;
    if (!MariaBackend::available(&why)) GTEST_SKIP() << why.toStdString();
    ConnectionPtr c = MariaBackend::open({});
    EXPECT_EQ(SqlLiteral(c).dialect(), SqlDialect::MariaDB);
    EXPECT_TRUE(SqlLiteral(c).backslashEscapes());
    // Appends to the current mode instead of replacing it, so the session's other flags stay in
    // force.
    exec(c, QStringLiteral("SET SESSION sql_mode = CONCAT(@@SESSION.sql_mode, ',NO_BACKSLASH_ESCAPES')"));
    // Read back from the server, so the later comparison is between two texts in the server's own
    // form.
    const QString mode = VBA::CStr(scalar(c, QStringLiteral("SELECT @@SESSION.sql_mode")));
    // Built after the change, so it has to detect the new mode. Backslashes must now go in single;
    // doubled ones would come back doubled.
    const SqlLiteral quote(c);
    EXPECT_FALSE(quote.backslashEscapes());
    EXPECT_EQ(VBA::CStr(scalar(c, QStringLiteral("SELECT @@SESSION.sql_mode"))), mode);
    for (const char* raw : kHard) {
        const QString v = QString::fromUtf8(raw);
        EXPECT_EQ(VBA::CStr(scalar(c, QStringLiteral("SELECT ") + quote.text(v))), v) << raw;
    }
}

TEST(SqlLiteral, AccessFileIsTheAccessDialect)
{
    QTemporaryDir dir;
    EXPECT_EQ(SqlLiteral(SqliteBackend::open(dir.path())).dialect(), SqlDialect::Access);
    // A null connection raises error 91, object variable not set.
    EXPECT_EQ(errorOf([] { SqlLiteral(ConnectionPtr{}); }), 91);
}

} // namespace
