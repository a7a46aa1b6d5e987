/*
 * Builds database files through the ADOX catalog classes and checks which tables and indexes
 * survive, what the collections refuse, and how JRO compaction behaves when it succeeds, when its
 * target already exists and when its process is killed. Every test gets its own temporary folder,
 * in which SetUp creates cat.mdb and keeps both the catalog and the connection that creation
 * returned. Tables are put together in memory and reach the file when they are appended to the
 * catalog, so the catalog's own list can be held against a count taken by SQL. The compaction
 * tests close the connection before they work on the file by its path.
 */
#include "ADODB.h"
#include "Adox.h"
#include "AtomicFile.h"
#include "FileSizeLimit.h"
#include "TestSupport.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class Adox : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with a
        // null catalog.
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("cat.mdb"));
        catalog = ADOX::Catalog::create();
        connection = catalog->Create(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1").arg(path));
    }
    ADOX::TablePtr table(const QString& name)
    {
        auto t = ADOX::Table::create();
        t->Name = name;
        // ADOX provider properties such as AutoIncrement need the parent catalog, so it is set
        // before a caller adds columns.
        t->setParentCatalog(catalog);
        return t;
    }
    long tableCount()
    {
        // Asks the file itself rather than the catalog, so a table left behind shows even if the
        // catalog's list has dropped it. Internal tables are left out by their prefixes.
        return VBA::CLng(connection->Execute(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'MSys%' "
                                                            "AND name NOT LIKE 'sqlite%'"))->Fields(0)->Value());
    }

    QTemporaryDir dir;
    QString path;
    ADOX::CatalogPtr catalog;
    ADODB::ConnectionPtr connection;
};

TEST_F(Adox, AFailingAppendLeavesNothingOfTheTable)
{
    auto t = table(QStringLiteral("T"));
    t->Columns().Append(QStringLiteral("A"), ADODB::adInteger);
    auto ix = ADOX::Index::create();
    ix->Name = QStringLiteral("IX");
    // The table has no column NOPE. Building the index must still work here; the refusal is
    // expected when the whole table is appended.
    ix->Columns().Append(QStringLiteral("NOPE"));
    t->Indexes().Append(ix);
    EXPECT_ANY_THROW(catalog->Tables().Append(t));
    EXPECT_EQ(tableCount(), 0);
    EXPECT_EQ(catalog->Tables().Count(), 0);

    // Same index name in two tables; a duplicate table name is refused.
    for (const char* name : {"T", "U"}) {
        // T comes first on purpose: it succeeds only if the failed append above left that name
        // free.
        auto ok = table(QString::fromUtf8(name));
        ok->Columns().Append(QStringLiteral("A"), ADODB::adInteger);
        auto i = ADOX::Index::create();
        i->Name = QStringLiteral("IX");
        i->Unique = true;
        i->Columns().Append(QStringLiteral("A"));
        ok->Indexes().Append(i);
        catalog->Tables().Append(ok);
    }
    EXPECT_EQ(catalog->Tables().Count(), 2);
    // Lower case against the existing T: table names are compared without regard to case.
    auto again = table(QStringLiteral("t"));
    again->Columns().Append(QStringLiteral("B"), ADODB::adInteger);
    EXPECT_ANY_THROW(catalog->Tables().Append(again));
    EXPECT_EQ(tableCount(), 2);
    // The unique index holds.
    connection->Execute(QStringLiteral("INSERT INTO T (A) VALUES (1)"));
    EXPECT_ANY_THROW(connection->Execute(QStringLiteral("INSERT INTO T (A) VALUES (1)")));
}

TEST_F(Adox, CollectionsRefuseWhatAccessRefuses)
{
    auto t = table(QStringLiteral("T"));
    t->Columns().Append(QStringLiteral("A"));
    EXPECT_VB_ERROR(t->Columns().Append(QStringLiteral("a")), ADODB::adErrObjectInCollection);
    EXPECT_VB_ERROR(t->Columns().Item(QStringLiteral("B")), ADODB::adErrItemNotFound);
    EXPECT_VB_ERROR(t->Columns().Item(QStringLiteral("A"))->Properties(QStringLiteral("Nope")), ADODB::adErrItemNotFound);
    for (const char* bad : {"", "a.b", "a]b", " a", "x[y", "a!b"})
        EXPECT_ANY_THROW(ADOX::quoteAccessName(QString::fromUtf8(bad))) << bad;
    // Inner spaces and accented letters are allowed; only the brackets are added.
    EXPECT_EQ(ADOX::quoteAccessName(QStringLiteral("Código do cliente")), QStringLiteral("[Código do cliente]"));
    // An AutoNumber must be a long integer.
    auto u = table(QStringLiteral("U"));
    // Setting the property on a text column is accepted; the refusal comes when the table is
    // appended to the catalog.
    u->Columns().Append(QStringLiteral("A"), ADODB::adVarWChar, 10)->Properties(QStringLiteral("AutoIncrement")).Value = VBA::Variant(true);
    EXPECT_ANY_THROW(catalog->Tables().Append(u));
}

TEST_F(Adox, CompactDatabaseWritesAWholeCopyAndKeepsTheSource)
{
    connection->Execute(QStringLiteral("CREATE TABLE T (A LONG)"));
    connection->Execute(QStringLiteral("INSERT INTO T VALUES (7)"));
    connection->Close();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray original = f.readAll();
    f.close();
    const QString copy = dir.filePath(QStringLiteral("copia.mdb"));
    auto jro = JRO::JetEngine::create();
    jro->CompactDatabase(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1").arg(path),
                         QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1;Jet OLEDB:Database Password=nova;"
                                        "Jet OLEDB:Engine Type=5").arg(copy));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), original);
    auto c = ADODB::Connection::create();
    // The source has no password, so this refusal shows that the one in the destination string was
    // put on the copy.
    EXPECT_ANY_THROW(c->Open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1").arg(copy)));
    c->Open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1;Jet OLEDB:Database Password=nova").arg(copy));
    EXPECT_EQ(VBA::CLng(c->Execute(QStringLiteral("SELECT A FROM T"))->Fields(0)->Value()), 7);
    c->Close();
    // The destination is never overwritten.
    EXPECT_ANY_THROW(jro->CompactDatabase(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1").arg(path),
                                          QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1").arg(copy)));
}

// A compaction killed on the way (here by the file-size limit of its process, the signal at its
// default) leaves its copy under a temporary name that the next write into the folder removes.
TEST_F(Adox, AKilledCompactionLeavesNothingThatStays)
{
    // The 50 texts of 1000 characters make 50,000 characters, well past the 16,384 bytes the child
    // may write, so the copy cannot be finished.
    connection->Execute(QStringLiteral("CREATE TABLE T (A MEMO)"));
    for (int i = 0; i < 50; ++i)
        connection->Execute(QStringLiteral("INSERT INTO T VALUES ('%1')").arg(QString(1000, QLatin1Char('a' + i % 26))));
    connection->Close();
    const QDir into(dir.filePath(QStringLiteral("copias")));
    // An empty folder of its own, so that whatever is listed in it later came from the compaction
    // or from the write after it.
    ASSERT_TRUE(into.mkpath(QStringLiteral(".")));
    const int code = TestSupport::childUnderFileSizeLimit(16 * 1024, [&] {
        try {
            JRO::JetEngine::create()->CompactDatabase(
                QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1").arg(path),
                QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1").arg(into.filePath(QStringLiteral("copia.mdb"))));
        } catch (...) {   // only a kill leaves the temporary file behind
            return 1;
        }
        return 0;
    });
    // The callback returns 0 or 1, so a negative code means that the child ended without
    // returning.
    ASSERT_LT(code, 0) << "the compaction was to be killed";
    ASSERT_FALSE(into.entryList(QDir::Files | QDir::Hidden).isEmpty());
    ASSERT_TRUE(VBA::writeFileAtomically(into.filePath(QStringLiteral("outro")), "x"));
    // The whole listing is compared, hidden files included: the leftover must be gone, and the new
    // write must leave no temporary file of its own.
    EXPECT_EQ(into.entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("outro")});
}

} // namespace
