// The ODBC route (unixODBC, the network look-ups and QtNetwork) is loaded with the first ODBC
// connection, not with the library: a program on "Access" files never maps it; and the "Access"
// route (SQLite) with the first file opened or made. This program links only the library, so
// what its children map is what the library brings.
#include "ADODB.h"
#include "Adox.h"
#include "TestSupport.h"
#include <QFile>
#include <QTemporaryDir>

using namespace ADODB;

namespace {

const char* const kRoute[] = {"libveltrix_platform_ado_odbc.so", "libodbc.so", "libodbcinst.so", "libQt6Network.so",
                              "libveltrix_platform_net.so"};

QString mapped() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) ? QString::fromLatin1(maps.readAll()) : QString();
}

const char* const kAccessRoute[] = {"libveltrix_platform_ado_access.so", "libsqlite3.so"};

void expectAccessRouteMapped(bool expected, const char* when) {
    const QString now = mapped();
    ASSERT_FALSE(now.isEmpty());
    for (const char* library : kAccessRoute) EXPECT_EQ(now.contains(QLatin1String(library)), expected) << library << " " << when;
}

void expectRouteMapped(bool expected, const char* when) {
    const QString now = mapped();
    ASSERT_FALSE(now.isEmpty());
    for (const char* library : kRoute) EXPECT_EQ(now.contains(QLatin1String(library)), expected) << library << " " << when;
}

// A fresh process: an "Access" file opened and read, then ODBC connections.
VELTRIX_CHILD_TEST(OdbcRouteChild, LoadedWithTheFirstOdbcConnection) {
    expectRouteMapped(false, "at start");
    expectAccessRouteMapped(false, "at start");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        ADOX::CatalogPtr catalog = ADOX::Catalog::create();
        ConnectionPtr c = catalog->Create(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + dir.path() +
                                          QStringLiteral("/a.mdb"));
        c->Execute(QStringLiteral("CREATE TABLE t (n INTEGER)"));
        c->Execute(QStringLiteral("INSERT INTO t VALUES (7)"));
        RecordsetPtr rs = c->Execute(QStringLiteral("SELECT n FROM t"));
        EXPECT_EQ(VBA::CLng(rs->value(QStringLiteral("n"))), 7);
        rs->Close();
        c->Close();
    }
    expectRouteMapped(false, "after an Access file");
    expectAccessRouteMapped(true, "after an Access file");

    // The first ODBC connection loads the route; its host check runs there (this one is refused
    // by the loopback policy before any driver is asked).
    ConnectionPtr refused = Connection::create();
    const TestSupport::Raised r = TestSupport::raised(
        [&] { refused->Open(QStringLiteral("DRIVER={MySQL ODBC 5.1 Driver};SERVER=192.0.2.1;PORT=3306;UID=u;PWD=p")); });
    EXPECT_EQ(r.number, Provider::Unspecified);
    EXPECT_TRUE(r.description.contains(QStringLiteral("not a loopback address"))) << r.description.toStdString();
    expectRouteMapped(true, "after the first ODBC connection");

    // And a real server through it, when one runs.
    if (!qEnvironmentVariableIsEmpty("VELTRIX_MARIADB_PORT")) {
        ConnectionPtr c = Connection::create();
        c->Open(QStringLiteral("DRIVER={MySQL ODBC 5.1 Driver};SERVER=127.0.0.1;PORT=%1;DATABASE=%2;UID=%3;PWD=%4;OPTION=3")
                    .arg(qEnvironmentVariable("VELTRIX_MARIADB_PORT"), qEnvironmentVariable("VELTRIX_MARIADB_DATABASE"),
                         qEnvironmentVariable("VELTRIX_MARIADB_USER"), qEnvironmentVariable("VELTRIX_MARIADB_PASSWORD")));
        RecordsetPtr rs = c->Execute(QStringLiteral("SELECT 6 * 7 AS n"));
        EXPECT_EQ(VBA::CLng(rs->value(QStringLiteral("n"))), 42);
        rs->Close();
        c->Close();
    }
}

TEST(OdbcRoute, LoadedWithTheFirstOdbcConnection) {
    EXPECT_EQ(TestSupport::runSelves(QStringLiteral("OdbcRouteChild.LoadedWithTheFirstOdbcConnection"),
                                     {{QStringLiteral("VELTRIX_LOOPBACK_ONLY=1")}}),
              QList<int>{0});
}

} // namespace
