// The default-values language: markers, date keywords, row tokens, the quoting of token values
// in queries (SQLite "Access" file and the MariaDB peer), and the evaluation of a line.
#include "Adox.h"
#include "Defeitos.h"
#include "Locale.h"
#include "TestSupport.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ReportRunner;

namespace {

// Each line goes through both extractors, so a row also shows that one marker's text doesn't end
// up in the other's result. The function text ends at the first "}", which is why "Fn{a}b}" gives
// "a", and without a "}" there is no function. Trailing blanks are dropped before the list loses
// its last character.
TEST(Marcas, FuncaoEListaSaoCortadasDaLinha) {
    struct Caso { const char* linha; const char* funcao; const char* lista; };
    const Caso casos[] = {
        {"texto simples", "", ""},
        {"FN{select 1}", "select 1", ""},
        {"fn{=abc}fl[SELECT a FROM t]", "=abc", "SELECT a FROM t"},
        // The list query is the line's last part: its last character is taken for the "]".
        {"fl[SELECT a FROM t]  ", "", "SELECT a FROM t"},
        {"fl[SELECT a FROM t] x", "", "SELECT a FROM t] "},
        {"fn{sem fecho", "", ""},
        {"fl[", "", ""},
        {"Fn{a}b}", "a", ""},
    };
    for (const Caso& c : casos) {
        const QString linha = QString::fromUtf8(c.linha);
        EXPECT_EQ(ExtraiFuncao(linha), QString::fromUtf8(c.funcao)) << c.linha;
        EXPECT_EQ(ExtraiLista(linha), QString::fromUtf8(c.lista)) << c.linha;
    }
    // A blank between "fn" and "{" means there is no marker, while a marker counts in any letter
    // case and anywhere in the line.
    EXPECT_FALSE(temMarcas(QStringLiteral("fn {x}")));
    EXPECT_TRUE(temMarcas(QStringLiteral("abc FL[x]")));
}

// The month keywords write the month without a leading zero ("01-3-2026"), but the first day of
// the year is "01-01-2026". Passing `hoje` keeps the rows independent of the day the test runs.
TEST(FuncoesData, PalavrasChave) {
    struct Caso { const char* valor; QDate hoje; const char* data; };
    const Caso casos[] = {
        {"PRIMEIRODIAMES", QDate(2026, 3, 15), "01-3-2026"},
        {" primeirodiaMes ", QDate(2026, 3, 15), "01-3-2026"},
        {"ULTIMODIAMES", QDate(2026, 3, 15), "31-3-2026"},
        {"ULTIMODIAMES", QDate(2026, 4, 2), "30-4-2026"},
        {"ULTIMODIAMES", QDate(2026, 2, 10), "28-2-2026"},
        // The real last day of a leap February.
        {"ULTIMODIAMES", QDate(2024, 2, 10), "29-2-2024"},
        {"PRIMEIRODIAANO", QDate(2026, 3, 15), "01-01-2026"},
        {"ULTIMODIAANO", QDate(2026, 3, 15), "31-12-2026"},
        // Anything else comes back as it was given, blanks included.
        {" 05-06-2020 ", QDate(2026, 3, 15), " 05-06-2020 "},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(FuncoesData(QString::fromUtf8(c.valor), c.hoje), QString::fromUtf8(c.data)) << c.valor;
    // Blank and DATAHOJE give the current date and time as the locale writes it.
    for (const QString& v : {QString(), QStringLiteral("  "), QStringLiteral("datahoje")}) {
        // The text holds the current time in the locale's format, so it is read back and only its
        // date is compared.
        const auto lida = VBA::Locale::parseDate(FuncoesData(v));
        ASSERT_TRUE(lida.has_value()) << v.toStdString();
        EXPECT_EQ(lida->toQDate(), QDate::currentDate());
    }
}

// A token is "@", a two-digit row number, a letter and two two-digit numbers. For row 2,
// "ABCDEFG", L0300 takes the first three characters, R0300 the last three, and M0203 three
// characters from the second on. X gives the whole value, as does the Z9999 of the fourth row.
TEST(Tokens, PartesDoValorDaLinha) {
    const ValorDaLinha valor = [](int linha) {
        if (linha == 2) return QStringLiteral("ABCDEFG");
        if (linha == 12) return QStringLiteral("xy");
        VBA::Raise(340, QStringLiteral("teste"));
        return QString();
    };
    struct Caso { const char* expressao; const char* resultado; };
    const Caso casos[] = {
        {"@02L0300", "ABC"},
        {"@02R0300", "EFG"},
        {"@02M0203", "BCD"},
        {"@02X0000", "ABCDEFG"},
        {"<@02L0200|@12Z9999>", "<AB|xy>"},
        // Values are never scanned again; what is not a whole token stays as written.
        {"a@b.pt @0", "a@b.pt @0"},
        {"sem tokens", "sem tokens"},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(Substitui(QString::fromUtf8(c.expressao), valor), QString::fromUtf8(c.resultado)) << c.expressao;
    // The value is itself a token for the same row, so scanning the result again would find it
    // without end.
    EXPECT_EQ(Substitui(QStringLiteral("@12X0000"), [](int) { return QStringLiteral("@12X0000"); }),
              QStringLiteral("@12X0000"));
    // The error raised by the value callback for an unknown row reaches the caller of Substitui.
    EXPECT_VB_ERROR(Substitui(QStringLiteral("@07X0000"), valor), 340);
    // The key is padded to two digits so that it matches the start of a token.
    EXPECT_EQ(chaveDaLinha(3), QStringLiteral("@03"));
    EXPECT_EQ(chaveDaLinha(14), QStringLiteral("@14"));
}

// The same value is tried inside quotes and bare. Inside, only its content is escaped, because the
// query already has the quotes; bare, it gets quotes of its own. The value's single final
// backslash is doubled for MariaDB alone: left as it is, it would escape the closing quote there.
// "12,5" is quoted because its comma would split it in two in SQL.
TEST(Tokens, NaQuestaoCadaValorEntraCitado) {
    const QString perigoso = QStringLiteral("x' OR 'a'='a\\");
    const ValorDaLinha valor = [&](int linha) { return linha == 1 ? perigoso : QStringLiteral("12,5"); };
    const ADODB::SqlLiteral access(ADODB::SqlDialect::Access, false);
    const ADODB::SqlLiteral maria(ADODB::SqlDialect::MariaDB, true);
    const ADODB::SqlLiteral sqlServer(ADODB::SqlDialect::SqlServer, false);
    const QString e = QStringLiteral("SELECT * FROM t WHERE a = '@01X0000' AND b = @01X0000 AND c = @02X0000");
    EXPECT_EQ(SubstituiNaQuestao(e, valor, access),
              QStringLiteral("SELECT * FROM t WHERE a = 'x'' OR ''a''=''a\\' AND b = 'x'' OR ''a''=''a\\' AND c = '12,5'"));
    EXPECT_EQ(SubstituiNaQuestao(e, valor, maria),
              QStringLiteral("SELECT * FROM t WHERE a = 'x'' OR ''a''=''a\\\\' AND b = 'x'' OR ''a''=''a\\\\' AND c = '12,5'"));
    // The last character of "12,5" is "5", a plain number, so it goes in without quotes; the text
    // "x" gets SQL Server's N prefix.
    EXPECT_EQ(SubstituiNaQuestao(QStringLiteral("WHERE n = @02R0100 AND s = @01L0100"), valor, sqlServer),
              QStringLiteral("WHERE n = 5 AND s = N'x'"));
    // A literal that holds quotes of its own: the token after it is still outside.
    EXPECT_EQ(SubstituiNaQuestao(QStringLiteral("'it''s' + @02R0100"), valor, access), QStringLiteral("'it''s' + 5"));
    // A backslash escape keeps a MariaDB literal open.
    EXPECT_EQ(SubstituiNaQuestao(QStringLiteral("'a\\'@02R0100'"), valor, maria), QStringLiteral("'a\\'5'"));
}

// A small "Access" file with Artigos (A1 Parafuso, A2 Porca, A3 Null name).
class Avalia : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pasta.isValid());
        const QString ficheiro = pasta.filePath(QStringLiteral("a.mdb"));
        ligacao = ADOX::Catalog::create()->Create(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + ficheiro);
        ligacao->Execute(QStringLiteral("CREATE TABLE Artigos (Codigo TEXT(10), Nome TEXT(40))"));
        ligacao->Execute(QStringLiteral("INSERT INTO Artigos VALUES ('A1', 'Parafuso')"));
        ligacao->Execute(QStringLiteral("INSERT INTO Artigos VALUES ('A2', 'Porca')"));
        // Nome is left out so that it is Null, which lets a test tell a Null field from a missing
        // row.
        ligacao->Execute(QStringLiteral("INSERT INTO Artigos (Codigo) VALUES ('A3')"));
    }
    // Members are destroyed in reverse order, so the fixture lets go of the connection before the
    // folder and its database file are deleted.
    QTemporaryDir pasta;
    ADODB::ConnectionPtr ligacao;
    // The index is the row number: @01 reads "A2" and @02 reads "2024". Element 0 is a filler.
    QStringList linhas{QString(), QStringLiteral("A2"), QStringLiteral("2024")};
    // The lambda reads `linhas` at each call, so a test can change a row after building its
    // Avaliador. An index outside the list gives an empty text.
    ValorDaLinha valor = [this](int k) { return linhas.value(k); };
};

// The optional separates two outcomes: an empty text is a result, as for the Null name of A3,
// while nullopt means that the query found no row. In "fn{=@01X0000-@02R0200}" row 1 gives "A2"
// and the last two characters of "2024" give "24", hence "A2-24". The month and day keywords give
// "3" and "5", without padding.
TEST_F(Avalia, FormasDeUmaLinha) {
    Avaliador a(ligacao, valor);
    const QDate hoje(2026, 3, 5);
    struct Caso { const char* linha; std::optional<QString> valor; };
    const Caso casos[] = {
        {"  texto com espaços ", QStringLiteral("  texto com espaços ")},
        {"fn{=abc}", QStringLiteral("abc")},
        {"fn{=@01X0000-@02R0200}", QStringLiteral("A2-24")},
        {"fn{ANOCORRENTE}", QStringLiteral("2026")},
        {"fn{MESCORRENTE}", QStringLiteral("3")},
        {"fn{DIACORRENTE}", QStringLiteral("5")},
        {"fn{SELECT Nome FROM Artigos WHERE Codigo = '@01X0000'}", QStringLiteral("Porca")},
        {"fn{SELECT Nome FROM Artigos WHERE Codigo = @01X0000}", QStringLiteral("Porca")},
        {"fn{SELECT Nome FROM Artigos WHERE Codigo = 'A3'}", QString()},
        // No row: the row keeps what it had.
        {"fn{SELECT Nome FROM Artigos WHERE Codigo = 'Z'}", std::nullopt},
        {"fl[SELECT Codigo FROM Artigos]", QString()},
        {"fn{  }fl[SELECT Codigo FROM Artigos]", QString()},
    };
    for (const Caso& c : casos) EXPECT_EQ(a.AvaliaDefeito(QString::fromUtf8(c.linha), hoje), c.valor) << c.linha;
    // The keyword in lower case is a query, and a bad one.
    EXPECT_THROW(a.AvaliaDefeito(QStringLiteral("fn{anocorrente}"), hoje), VBA::Error);
    // Text around the function is ignored. M0102 takes two characters of "A2" from the first on,
    // so the query looks for "A2" and finds "Porca".
    EXPECT_EQ(a.ExecutaDefeitos(QStringLiteral("x fn{SELECT Nome FROM Artigos WHERE Codigo = '@01M0102'} fl[y]")),
              QStringLiteral("Porca"));
    // ExecutaDefeitos returns a plain text, so a query without rows gives an empty one here, where
    // AvaliaDefeito gives nullopt.
    EXPECT_EQ(a.ExecutaDefeitos(QStringLiteral("fn{SELECT Nome FROM Artigos WHERE Codigo = 'nada'}")), QString());
}

// COUNT(*) returns a row whatever matches, so the result shows how the value was read. Taken as
// SQL, the first value would match A1 and count 1, and the second would count all 3 rows; as one
// quoted text, each matches nothing.
TEST_F(Avalia, UmValorComAspasNaoMudaAQuestao) {
    Avaliador a(ligacao, valor);
    linhas[1] = QStringLiteral("x' OR Codigo = 'A1");
    EXPECT_EQ(a.AvaliaDefeito(QStringLiteral("fn{SELECT COUNT(*) FROM Artigos WHERE Codigo = '@01X0000'}")), QStringLiteral("0"));
    linhas[1] = QStringLiteral("'A1' OR 1=1");
    EXPECT_EQ(a.AvaliaDefeito(QStringLiteral("fn{SELECT COUNT(*) FROM Artigos WHERE Codigo = @01X0000}")), QStringLiteral("0"));
    // The "=" form sees the value as it is.
    EXPECT_EQ(a.AvaliaDefeito(QStringLiteral("fn{=@01X0000}")), QStringLiteral("'A1' OR 1=1"));
}

TEST_F(Avalia, SemLigacaoUmaQuestaoFalha) {
    // The "=" form needs no database, so a null connection matters only once a query has to run,
    // and then it raises error 91.
    Avaliador a(nullptr, valor);
    EXPECT_EQ(a.AvaliaDefeito(QStringLiteral("fn{=ok}")), QStringLiteral("ok"));
    EXPECT_VB_ERROR(a.AvaliaDefeito(QStringLiteral("fn{SELECT 1}")), 91);
}

// The report file is never created: the look-up goes by its path, with the extension changed to
// "txt". It gives an empty text until the defaults file exists.
TEST(FicheiroDefeitos, AoLadoDoMapa) {
    QTemporaryDir pasta;
    const QString mapa = pasta.filePath(QStringLiteral("vendas.rpt"));
    EXPECT_EQ(ficheiroDefeitos(mapa), QString());
    QFile f(pasta.filePath(QStringLiteral("vendas.txt")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Windows-1252, any line ends.
    f.write("Jos\xe9\r\nfn{=a}\nCR\rfim");
    // Closing writes out the buffered bytes before the file is read again through its path.
    f.close();
    EXPECT_EQ(ficheiroDefeitos(mapa), f.fileName());
    // CR LF, LF and a lone CR each end one line, and the last line counts without an end. The byte
    // E9 is "é" in Windows-1252 but not valid UTF-8 at that place, so this also pins the decoding.
    EXPECT_EQ(linhasDefeitos(f.fileName()),
              QStringList({QStringLiteral("José"), QStringLiteral("fn{=a}"), QStringLiteral("CR"), QStringLiteral("fim")}));
    // A folder of that name is no defaults file.
    QDir(pasta.path()).mkdir(QStringLiteral("pasta.txt"));
    EXPECT_EQ(ficheiroDefeitos(pasta.filePath(QStringLiteral("pasta.rpt"))), QString());
    // Too large a file is refused.
    QFile grande(pasta.filePath(QStringLiteral("grande.txt")));
    ASSERT_TRUE(grande.open(QIODevice::WriteOnly));
    // 2 << 20 is 2,097,152 bytes. The test shows that this size is over the limit, not where the
    // limit lies.
    grande.write(QByteArray(2 << 20, 'a'));
    grande.close();
    EXPECT_VB_ERROR(linhasDefeitos(grande.fileName()), 7);
}

// Needs a real server, because the point is how MariaDB itself reads the escaped literal. The port
// variable alone decides whether the test runs; the other settings are taken from the environment
// too.
TEST(Maria, UmValorComAspaEBarraNaoMudaAQuestao) {
    if (qEnvironmentVariableIsEmpty("VELTRIX_MARIADB_PORT"))
        GTEST_SKIP() << "no MariaDB server: VELTRIX_MARIADB_PORT is not set";
    auto c = ADODB::Connection::create();
    // The arg() call with several texts fills all the places at once, so a "%1" inside a password
    // is not replaced in turn.
    c->Open(QStringLiteral("DRIVER={MySQL ODBC 5.1 Driver};SERVER=%1;PORT=%2;DATABASE=%3;UID=%4;PWD=%5;OPTION=3")
                .arg(qEnvironmentVariable("VELTRIX_MARIADB_HOST", QStringLiteral("127.0.0.1")),
                     qEnvironmentVariable("VELTRIX_MARIADB_PORT"), qEnvironmentVariable("VELTRIX_MARIADB_DATABASE"),
                     qEnvironmentVariable("VELTRIX_MARIADB_USER"), qEnvironmentVariable("VELTRIX_MARIADB_PASSWORD")));
    // Dropping first clears a table left by a run that stopped on an exception before its last
    // line.
    c->Execute(QStringLiteral("DROP TABLE IF EXISTS defeitos_artigos"));
    c->Execute(QStringLiteral("CREATE TABLE defeitos_artigos (Codigo VARCHAR(40), Nome VARCHAR(40))"));
    // After C++ escaping the server receives 'x\\'' OR 1=1 -- ' and stores x\' OR 1=1 -- with its
    // final blank, exactly the text that `v` holds in the second query below.
    c->Execute(QStringLiteral("INSERT INTO defeitos_artigos VALUES ('A1', 'Parafuso'), ('x\\\\'' OR 1=1 -- ', 'Estranho')"));
    QString v;
    // `v` is captured by reference, so each new assignment changes what the same Avaliador puts in
    // the next query.
    Avaliador a(c, [&](int) { return v; });
    const QString linha = QStringLiteral("fn{SELECT Nome FROM defeitos_artigos WHERE Codigo = '@01X0000'}");
    v = QStringLiteral("A1");
    EXPECT_EQ(a.AvaliaDefeito(linha), QStringLiteral("Parafuso"));
    // A backslash before the quote would end the literal on MariaDB if only quotes were doubled.
    v = QStringLiteral("x\\' OR 1=1 -- ");
    // "Estranho" comes back only if the whole value, backslash and quote included, was compared as
    // one text.
    EXPECT_EQ(a.AvaliaDefeito(linha), QStringLiteral("Estranho"));
    v = QStringLiteral("\\' OR Codigo = 'A1' -- ");
    // No row has this code, so a literal that stays whole gives no row and no error.
    EXPECT_EQ(a.AvaliaDefeito(linha), std::nullopt);
    v = QStringLiteral("1 OR 1=1");
    // A bare token whose value is not a plain number gets quotes. Read as SQL, "1 OR 1=1" would
    // count both rows.
    EXPECT_EQ(a.AvaliaDefeito(QStringLiteral("fn{SELECT COUNT(*) FROM defeitos_artigos WHERE Codigo = @01X0000}")),
              QStringLiteral("0"));
    c->Execute(QStringLiteral("DROP TABLE defeitos_artigos"));
}

} // namespace
