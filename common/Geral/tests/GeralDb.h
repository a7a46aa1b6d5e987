#pragma once
// A data-access object over a fresh database holding the tables of the logo and of the report
// templates: an "Access" file, and the MariaDB peer (temporary tables, so that other programs
// sharing its database never see ours).
#include "AdoTestSupport.h"
#include "CDataAccess.h"
#include <memory>

namespace GeralTest {

template <class B> class GeralDb : public ::testing::Test {
protected:
    static constexpr bool maria = std::is_same_v<B, AdoTest::MariaBackend>;

    void SetUp() override {
        QString why;
        if (!B::available(&why)) GTEST_SKIP() << why.toStdString();
        ASSERT_TRUE(dir.isValid());
        if (!maria) B::open(dir.path())->Close();
        da = std::make_shared<VeltrixDataAccess::CDataAccess>();
        ASSERT_TRUE(da->OpenConnection(B::connectionString(dir.path())));
        ASSERT_TRUE(da->GetConnection(conn));
        const QString create = maria ? QStringLiteral("CREATE TEMPORARY TABLE ") : QStringLiteral("CREATE TABLE ");
        exec(create + (maria ? QStringLiteral("vex_sistema (Numero INT, Logotipo LONGBLOB)")
                             : QStringLiteral("vex_sistema (Numero LONG, Logotipo LONGBINARY)")));
        exec(create + (maria ? QStringLiteral("vex_Modelos_Mapas (Aplic INT, Mapa INT, NomeMapa VARCHAR(50), "
                                              "ModeloMapa VARCHAR(20))")
                             : QStringLiteral("vex_Modelos_Mapas (Aplic LONG, Mapa LONG, NomeMapa TEXT(50), "
                                              "ModeloMapa TEXT(20))")));
    }

    void exec(const QString& sql) { AdoTest::exec(conn, sql); }
    VBA::Variant scalar(const QString& sql) { return AdoTest::scalar(conn, sql); }

    QTemporaryDir dir;
    std::shared_ptr<VeltrixDataAccess::CDataAccess> da;
    ADODB::ConnectionPtr conn;
};

using Databases = ::testing::Types<AdoTest::SqliteBackend, AdoTest::MariaBackend>;
struct DatabaseNames {
    template <class T> static std::string GetName(int) { return T::name; }
};

} // namespace GeralTest
