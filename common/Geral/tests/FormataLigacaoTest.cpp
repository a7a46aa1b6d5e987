/*
 * Checks the connection strings that FormataLigacao builds from its properties for four kinds of
 * link: 0 an Access file, 1 SQL Server, 2 an ODBC data source, 3 MySQL through ODBC. One table
 * fixes the exact text, down to blanks and semicolons. A second test feeds awkward values through
 * ADODB::ConnectionStringParts::parse and expects them back whole, so the quoting is checked from
 * the reading side as well.
 */
#include "ConnectionString.h"
#include "FormataLigacao.h"
#include <QVariant>
#include <gtest/gtest.h>

using vex_geral::FormataLigacao;

namespace {

// One row of the table. Several rows also fill fields that their kind does not use, which shows
// that these are ignored.
struct Case {
    // Becomes part of the test's name, so it must be unique and hold only letters and digits.
    const char* name;
    // 0 to 3 choose a form; the other values tried, 4 and -1, give an empty string.
    int tipo;
    const char* servidor;
    const char* base;
    const char* user;
    const char* password;
    const char* dsn;
    // When set for kind 1, it takes the place of Provider and SQLOLEDB moves to Data Provider.
    const char* dataShape;
    const char* expected;
};

// Two ways of quoting. Kinds 0 and 1 put a value with ";" or outer blanks in double quotes, one
// with a double quote in single quotes, and one with both in double quotes with the inner ones
// doubled: a"b'c gives "a""b'c". Kinds 2 and 3 use braces and double the closing one: a;b}c gives
// {a;b}}c}. For kind 1, integrated security is chosen only when user and password are both empty.
const Case kCases[] = {
    {"AccessEmpty", 0, "", "", "", "", "", "",
     "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=;Jet OLEDB:Engine Type=5;;Jet OLEDB:Database Password=;"},
    {"AccessFileAndPassword", 0, "ignored", "/opt/app/dados/Dados.Morvela", "ignored", "segredo", "x", "y",
     "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/opt/app/dados/Dados.Morvela;Jet OLEDB:Engine Type=5;"
     ";Jet OLEDB:Database Password=segredo;"},
    {"AccessPasswordWithSemicolon", 0, "", "C:\\dados\\b.mdb", "", "a;b", "", "",
     "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\dados\\b.mdb;Jet OLEDB:Engine Type=5;"
     ";Jet OLEDB:Database Password=\"a;b\";"},
    {"AccessPasswordWithBothQuotes", 0, "", "f", "", "a\"b'c", "", "",
     "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=f;Jet OLEDB:Engine Type=5;"
     ";Jet OLEDB:Database Password=\"a\"\"b'c\";"},
    {"SqlIntegrated", 1, "S1", "DB", "", "", "", "",
     "Provider=SQLOLEDB;Data Source=S1;Initial Catalog=DB;Integrated Security=SSPI;"},
    {"SqlUserNoPassword", 1, "S1", "DB", "u", "", "", "",
     "Provider=SQLOLEDB;Data Source=S1;Initial Catalog=DB;User Id=u;Password=; "},
    {"SqlPasswordOnly", 1, "S1", "DB", "", "p", "", "",
     "Provider=SQLOLEDB;Data Source=S1;Initial Catalog=DB;User Id=;Password=p; "},
    {"SqlPasswordWithSemicolon", 1, "S1", "DB", "sa", "x;Initial Catalog=master", "", "",
     "Provider=SQLOLEDB;Data Source=S1;Initial Catalog=DB;User Id=sa;Password=\"x;Initial Catalog=master\"; "},
    {"SqlPasswordWithDoubleQuote", 1, "S1", "DB", "sa", "a\"b", "", "",
     "Provider=SQLOLEDB;Data Source=S1;Initial Catalog=DB;User Id=sa;Password='a\"b'; "},
    {"SqlPasswordWithBlanks", 1, "S1", "DB", "sa", " pw ", "", "",
     "Provider=SQLOLEDB;Data Source=S1;Initial Catalog=DB;User Id=sa;Password=\" pw \"; "},
    {"SqlDataShape", 1, "S1\\INST", "DB", "u", "p", "", "MSDataShape",
     "Provider=MSDataShape;Data Provider=SQLOLEDB;Data Source=S1\\INST;Initial Catalog=DB;User Id=u;Password=p; "},
    {"SqlDataShapeIntegrated", 1, "S1", "DB", "", "", "", "MSDataShape",
     "Provider=MSDataShape;Data Provider=SQLOLEDB;Data Source=S1;Initial Catalog=DB;Integrated Security=SSPI;"},
    {"Odbc", 2, "", "", "", "", "D", "",
     "DSN=D;UID=;PWD=;"},
    {"OdbcWithLogin", 2, "h", "b", "u", "p", "D", "",
     "DSN=D;UID=u;PWD=p;"},
    {"OdbcPasswordWithSemicolonAndBrace", 2, "", "", "u", "a;b}c", "D", "",
     "DSN=D;UID=u;PWD={a;b}}c};"},
    {"MySql", 3, "h", "b", "u", "", "", "",
     "DRIVER={MySQL ODBC 5.1 Driver};SERVER=h;DATABASE=b;UID=u;PWD=;OPTION=18475"},
    {"MySqlWithPassword", 3, "127.0.0.1", "vendas", "root", "pw", "", "",
     "DRIVER={MySQL ODBC 5.1 Driver};SERVER=127.0.0.1;DATABASE=vendas;UID=root;PWD=pw;OPTION=18475"},
    {"MySqlPasswordWithSemicolon", 3, "h", "b", "u", "p;OPTION=3", "", "",
     "DRIVER={MySQL ODBC 5.1 Driver};SERVER=h;DATABASE=b;UID=u;PWD={p;OPTION=3};OPTION=18475"},
    {"KindFour", 4, "h", "b", "u", "p", "d", "s", ""},
    {"KindMinusOne", -1, "h", "b", "u", "p", "d", "s", ""},
};

class FormataLigacaoCases : public ::testing::TestWithParam<Case> {};

TEST_P(FormataLigacaoCases, BuildsTheExactString) {
    const Case& c = GetParam();
    FormataLigacao f;
    f.setTipoLigacao(c.tipo);
    f.setServidor(QString::fromUtf8(c.servidor));
    f.setNomeBasedados(QString::fromUtf8(c.base));
    f.setUserName(QString::fromUtf8(c.user));
    f.setPassword(QString::fromUtf8(c.password));
    f.setDSN(QString::fromUtf8(c.dsn));
    f.setDataShape(QString::fromUtf8(c.dataShape));
    EXPECT_EQ(f.ConstroiLigacao(), QString::fromUtf8(c.expected));
    // Asked again, the same string.
    EXPECT_EQ(f.ConstroiLigacao(), QString::fromUtf8(c.expected));
}

// Without this name function the cases would be numbered; with it a failure names its row, such as
// SqlIntegrated.
INSTANTIATE_TEST_SUITE_P(Kinds, FormataLigacaoCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FormataLigacao, NewObjectGivesTheAccessString) {
    FormataLigacao f;
    // Kind 0 is the default, so an object with nothing set gives the same text as the AccessEmpty
    // row.
    EXPECT_EQ(f.TipoLigacao(), int(FormataLigacao::Access));
    EXPECT_EQ(f.ConstroiLigacao(),
              QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=;Jet OLEDB:Engine Type=5;;Jet OLEDB:Database Password=;"));
}

TEST(FormataLigacao, PropertiesReadBackAsWrittenAndByName) {
    FormataLigacao f;
    // Writing by name reaches the getter only for a declared property; a misspelled name would
    // create a dynamic one and leave Servidor() empty. The outer blanks are kept as written.
    f.setProperty("Servidor", QStringLiteral("  srv  "));
    f.setProperty("TipoLigacao", 3);
    EXPECT_EQ(f.Servidor(), QStringLiteral("  srv  "));
    EXPECT_EQ(f.property("Servidor").toString(), QStringLiteral("  srv  "));
    EXPECT_EQ(f.TipoLigacao(), 3);
    QString s;
    // invokeMethod finds only slots and invokable methods, so this fails if ConstroiLigacao stops
    // being one.
    ASSERT_TRUE(QMetaObject::invokeMethod(&f, "ConstroiLigacao", Q_RETURN_ARG(QString, s)));
    EXPECT_EQ(s, f.ConstroiLigacao());
}

// Whatever the values hold, the platform's parser reads each one back whole, and no value adds
// or changes a key.
TEST(FormataLigacao, EveryValueReadsBackThroughThePlatformParser) {
    // The list holds separators, both quotes, both braces, outer blanks, nothing at all, and a
    // value that tries to bring in a key of its own.
    const QStringList nasty = {
        QStringLiteral("plain"), QStringLiteral("a;Initial Catalog=master;"), QStringLiteral("x\"y'z"),
        QStringLiteral("{braced}"), QStringLiteral("}{;=\"\"''"), QStringLiteral(" blanks "), QString(),
        QStringLiteral("C:\\dados\\b;c.mdb")};
    // A null key means that the kind does not write this value. "Data Source" is the file for kind
    // 0 but the server for kind 1.
    struct Kind { int tipo; const char* serverKey; const char* baseKey; const char* userKey; const char* passwordKey; };
    const Kind kinds[] = {
        {0, nullptr, "Data Source", nullptr, "Jet OLEDB:Database Password"},
        {1, "Data Source", "Initial Catalog", "User Id", "Password"},
        {2, nullptr, nullptr, "UID", "PWD"},
        {3, "SERVER", "DATABASE", "UID", "PWD"},
    };
    for (const Kind& k : kinds) {
        for (const QString& v : nasty) {
            FormataLigacao f;
            f.setTipoLigacao(k.tipo);
            // A different letter after each value shows when one ends up under the wrong key. It
            // also keeps user and password from being empty, so kind 1 writes both instead of
            // choosing integrated security.
            f.setServidor(v + QStringLiteral("s"));
            f.setNomeBasedados(v + QStringLiteral("b"));
            f.setUserName(v + QStringLiteral("u"));
            f.setPassword(v + QStringLiteral("p"));
            f.setDSN(v + QStringLiteral("d"));
            const QString text = f.ConstroiLigacao();
            const auto parts = ADODB::ConnectionStringParts::parse(text);
            auto check = [&](const char* key, const QString& expected) {
                // Skips the values that this kind leaves out of its string.
                if (key) {
                    EXPECT_EQ(parts.value(QLatin1String(key)), expected) << k.tipo << " " << key << " in " << text.toStdString();
                }
            };
            check(k.serverKey, v + QStringLiteral("s"));
            check(k.baseKey, v + QStringLiteral("b"));
            check(k.userKey, v + QStringLiteral("u"));
            check(k.passwordKey, v + QStringLiteral("p"));
            // Only kind 2 writes the data source name, so the other kinds have no DSN to read
            // back.
            if (k.tipo == 2) check("DSN", v + QStringLiteral("d"));
            // Unquoted, the password "a;Initial Catalog=master;p" would add a key and switch the
            // database. For kinds without that key the comparison holds as well.
            EXPECT_FALSE(parts.value(QStringLiteral("Initial Catalog")) == QStringLiteral("master")) << text.toStdString();
        }
    }
}

} // namespace
