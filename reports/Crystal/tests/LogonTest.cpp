// The logon of a report's tables and subreports, the connection strings and the two password
// settings.
#include "CRAXDRT.h"
#include "CrystalTestSupport.h"
#include "DefinicoesAcesso.h"
#include "modCrystal.h"
#include <QFile>
#include <QFileInfo>

using vex_cristal::modCrystal;
using namespace CrystalTeste;

namespace {

class Logon : public Base {
protected:
    // The subreports' tables (Resumo: Totais; Encomendas: Encomendas, Linhas) after a run.
    QList<CRAXDRT::DatabaseTable*> tabelas(const modCrystal& r) {
        // The main report's table comes first, then the subreports' in the order they are opened:
        // index 0 is the main one, 1 is Totais, 2 Encomendas and 3 Linhas. Tests that index the
        // list depend on this order.
        QList<CRAXDRT::DatabaseTable*> l;
        auto junta = [&](CRAXDRT::Database* bd) {
            // The Tables collection counts from 1, as in VB, so the loop runs up to and including
            // Count().
            for (int i = 1; i <= bd->Tables()->Count(); ++i) l << bd->Tables()->Item(i);
        };
        junta(r.Mapa()->Database());
        // Kept in a member so that the subreports outlast this function: the raw table pointers
        // returned lead into them. The next call replaces m_subs, so don't keep using the pointers
        // of an earlier one.
        m_subs = {r.Mapa()->OpenSubreport(QStringLiteral("Resumo")), r.Mapa()->OpenSubreport(QStringLiteral("Encomendas"))};
        for (const auto& s : m_subs) junta(s->Database());
        return l;
    }
    // Runs the report with subreports under the given access type. The four connection values are
    // all different words, so a value that lands in the wrong property can't pass unnoticed.
    std::shared_ptr<modCrystal> corre(int tipo) {
        auto r = runner(QStringLiteral("subrelatorios.rpt"));
        r->in_TipoAcesso = tipo;
        r->in_Destino = modCrystal::Tv_Perguntar;
        r->in_Servidor = QStringLiteral("servidor");
        r->in_bd = QStringLiteral("empresa");
        r->in_UserId = QStringLiteral("utilizador");
        r->in_Password = QStringLiteral("segredo");
        QStringList nada;
        // EXPECT and not ASSERT, because ASSERT returns without a value and can't be used in a
        // function that returns one. The boxes' text is added to the failure to tell why the run
        // stopped.
        EXPECT_EQ(r->ExecutaMapa(nada), 0) << caixas().join('|').toStdString();
        return r;
    }
    static QString valor(CRAXDRT::DatabaseTable* t, const char* nome) {
        return VBA::CStr(t->ConnectionProperties()->Item(QLatin1String(nome))->Value());
    }
    QList<CRAXDRT::ReportPtr> m_subs;
};

TEST_F(Logon, AccessEmTodasAsTabelasESubrelatorios) {
    auto r = corre(modCrystal::ta_Access);
    const auto l = tabelas(*r);
    // One table in the main report, one in Resumo and two in Encomendas. Without the count, the
    // loop would also pass if a subreport's tables were missing.
    ASSERT_EQ(l.size(), 4);
    for (CRAXDRT::DatabaseTable* t : l) {
        // For Access, in_bd is the database file and becomes the table's location; the server and
        // the user have no part in this check.
        EXPECT_EQ(t->Location(), QStringLiteral("empresa")) << t->Name().toStdString();
        EXPECT_EQ(valor(t, "Database Password"), QStringLiteral("segredo"));
    }
}

TEST_F(Logon, OdbcSemPasswordEComUtilizadorSoQuandoHa) {
    auto r = corre(modCrystal::ta_odbc);
    for (CRAXDRT::DatabaseTable* t : tabelas(*r)) {
        // For ODBC, in_bd becomes the DSN. in_Password is "segredo" here, yet it must appear
        // neither in the buffer string nor in the Password property.
        EXPECT_EQ(t->ConnectBufferString(), QStringLiteral("DSN=empresa;UID=utilizador")) << t->Name().toStdString();
        EXPECT_TRUE(valor(t, "Password").isEmpty());
    }
    // A user made only of blanks counts as none. The same runner runs again, so this also shows
    // that the UID of the first run doesn't stay behind.
    r->in_UserId = QStringLiteral("   ");
    QStringList nada;
    EXPECT_EQ(r->ExecutaMapa(nada), 0);
    for (CRAXDRT::DatabaseTable* t : tabelas(*r)) EXPECT_EQ(t->ConnectBufferString(), QStringLiteral("DSN=empresa"));
}

TEST_F(Logon, SqlServerPelasPropriedadesDaLigacao) {
    auto r = corre(modCrystal::Ta_SQL);
    for (CRAXDRT::DatabaseTable* t : tabelas(*r)) {
        // For SQL Server the values go in as separate connection properties, in_bd as Initial
        // Catalog, in the subreports' tables as well as the main one.
        EXPECT_EQ(valor(t, "Provider"), QStringLiteral("SQLOLEDB"));
        EXPECT_EQ(valor(t, "Data Source"), QStringLiteral("servidor"));
        EXPECT_EQ(valor(t, "User ID"), QStringLiteral("utilizador"));
        EXPECT_EQ(valor(t, "Password"), QStringLiteral("segredo"));
        EXPECT_EQ(valor(t, "Initial Catalog"), QStringLiteral("empresa"));
    }
}

TEST_F(Logon, SemTipoOMapaFicaComASuaLigacao) {
    auto r = runner(QStringLiteral("subrelatorios.rpt"));
    // With type 9 the run still succeeds, but none of the tables is given a new logon.
    r->in_TipoAcesso = 9;
    r->in_Destino = modCrystal::Tv_Perguntar;
    QStringList nada;
    EXPECT_EQ(r->ExecutaMapa(nada), 0);
    const auto l = tabelas(*r);
    // Index 0 is the main report's table, still on its own file; index 2 is the first table of the
    // Encomendas subreport, still on its stored server.
    EXPECT_TRUE(l[0]->Location().endsWith(QStringLiteral("vendas.mdb")));
    EXPECT_EQ(valor(l[2], "Data Source"), QStringLiteral("antigo"));
}

// nome becomes the end of the test's name, so it must be unique and hold only letters, digits and
// underscores, as GoogleTest requires.
struct CasoLigacao {
    const char* nome;
    int tipo;
    QString servidor, bd, user, password;
    QString esperada;
};
// Base already brings the test fixture, so the parameter is added through WithParamInterface;
// TestWithParam would bring in a second testing::Test.
class StringDeLigacao : public Base, public ::testing::WithParamInterface<CasoLigacao> {};

TEST_P(StringDeLigacao, Exacta) {
    const CasoLigacao& c = GetParam();
    modCrystal r;
    r.in_TipoAcesso = c.tipo;
    r.in_Servidor = c.servidor;
    r.in_bd = c.bd;
    r.in_UserId = c.user;
    r.in_Password = c.password;
    // Carries the in_ fields over to the values the string is built from, so it must come after
    // they are set and before ConstroiStringLigacao.
    r.TraduzInputs();
    EXPECT_EQ(r.ConstroiStringLigacao(), c.esperada);
}

// Each type has its own quoting: Access puts the value in double quotes, ODBC and SQL Server in
// braces, with a closing brace inside doubled. So p}w becomes {p}}w}, while a plain value such as
// pw stays bare. The comparison is exact, down to the doubled semicolon after Engine Type=5.
INSTANTIATE_TEST_SUITE_P(
    Casos, StringDeLigacao,
    ::testing::Values(
        CasoLigacao{"access", modCrystal::ta_Access, "", "/dados/mapas.mdb", "", "abc",
                    "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/dados/mapas.mdb;Jet OLEDB:Engine Type=5;"
                    ";Jet OLEDB:Database Password=abc;"},
        CasoLigacao{"accessSemPassword", modCrystal::ta_Access, "", "/dados/mapas.mdb", "", "",
                    "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/dados/mapas.mdb;Jet OLEDB:Engine Type=5;"
                    ";Jet OLEDB:Database Password=;"},
        CasoLigacao{"odbc", modCrystal::ta_odbc, "", "Vendas", "ana", "pw", "DSN=Vendas;UID=ana;PWD=pw;"},
        CasoLigacao{"sql", modCrystal::Ta_SQL, "srv\\inst", "Empresa", "sa", "pw",
                    "DRIVER={SQL SERVER};Provider=SQLOLEDB;server=srv\\inst;Database=Empresa;UID=sa;pwd=pw"},
        // Values holding separators are quoted: they can't add or change keywords.
        CasoLigacao{"accessPontoEVirgula", modCrystal::ta_Access, "", "/d/m.mdb", "", "a;b=c",
                    "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/d/m.mdb;Jet OLEDB:Engine Type=5;"
                    ";Jet OLEDB:Database Password=\"a;b=c\";"},
        CasoLigacao{"odbcPontoEVirgula", modCrystal::ta_odbc, "", "Vendas", "ana", "x;DSN=outra",
                    "DSN=Vendas;UID=ana;PWD={x;DSN=outra};"},
        CasoLigacao{"sqlChaveta", modCrystal::Ta_SQL, "srv", "Emp;resa", "sa", "p}w",
                    "DRIVER={SQL SERVER};Provider=SQLOLEDB;server=srv;Database={Emp;resa};UID=sa;pwd={p}}w}"}),
    [](const ::testing::TestParamInfo<CasoLigacao>& i) { return std::string(i.param.nome); });

// With nothing set and TraduzInputs not called, the string is the Access one, with its keywords
// present and the file and password empty.
TEST_F(Logon, StringDeUmRunnerNovo) {
    modCrystal r;
    EXPECT_EQ(r.ConstroiStringLigacao(),
              QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=;Jet OLEDB:Engine Type=5;;Jet OLEDB:Database Password=;"));
}

TEST_F(Logon, PasswordsDasDefinicoesParaVurESage) {
    namespace D = vex_cristal::DefinicoesAcesso;
    // Without a settings file the built-in values, whatever in_Password holds.
    modCrystal r;
    r.in_Password = QStringLiteral("do chamador");
    r.in_TipoAcesso = modCrystal::Ta_AccessVur;
    r.TraduzInputs();
    EXPECT_FALSE(r.ConstroiStringLigacao().contains(QStringLiteral("do chamador")));
    // Reading the built-in values must not create the settings file.
    EXPECT_FALSE(QFile::exists(D::ficheiro()));

    D::GravarPasswordAccessVur(QStringLiteral("12345678"));
    D::GravarPasswordAccessSage(QStringLiteral("ABCDEFGHI"));
    // The settings file lies in the test's own folder, so the passwords saved here don't touch the
    // user's settings.
    EXPECT_TRUE(D::ficheiro().startsWith(pasta.path()));
    // Takes away the owner's read and write bits; whatever is left, for the group, for others or
    // for running the file, must be nothing. Qt has separate flags for the owner and for the
    // current user, so both pairs are in the mask.
    EXPECT_EQ(QFileInfo(D::ficheiro()).permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
              QFile::Permissions());
    // Kept scrambled.
    QFile f(D::ficheiro());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray conteudo = f.readAll();
    EXPECT_FALSE(conteudo.contains("12345678"));
    EXPECT_FALSE(conteudo.contains("ABCDEFGHI"));
    f.close();

    // Needed again after the passwords were saved, and once more after the type changes below: the
    // string uses what the last TraduzInputs took in.
    r.TraduzInputs();
    EXPECT_TRUE(r.ConstroiStringLigacao().endsWith(QStringLiteral("Password=12345678;")));
    r.in_TipoAcesso = modCrystal::ta_AccessSage;
    r.TraduzInputs();
    EXPECT_TRUE(r.ConstroiStringLigacao().endsWith(QStringLiteral("Password=ABCDEFGHI;")));

    // A file that others could read is made private again when it is read.
    QFile::setPermissions(D::ficheiro(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    // The order matters: this read is what tightens the permissions, so they can be checked only
    // after it.
    EXPECT_EQ(D::PasswordAccessSage(), QStringLiteral("ABCDEFGHI"));
    EXPECT_FALSE(QFileInfo(D::ficheiro()).permissions() & (QFile::ReadGroup | QFile::ReadOther));
}

// The settings' password is masked where it stands as a value; a file that merely bears the
// same name is named whole, so the box still says which database is missing.
TEST_F(Logon, PasswordDasDefinicoesSoSeTapaOndeEValor) {
    vex_cristal::DefinicoesAcesso::GravarPasswordAccessVur(QStringLiteral("87654321"));
    auto r = runner(QStringLiteral("artigos.rpt"));
    r->in_TipoAcesso = modCrystal::Ta_AccessVur;
    // The file's name is the password itself, and no such file exists, so the run returns 1 and
    // its box has to name the path.
    r->in_bd = pasta.filePath(QStringLiteral("87654321.mdb"));
    r->in_Destino = modCrystal::tv_PDF;
    r->FicheiroPDF = pasta.filePath(QStringLiteral("x.pdf"));
    QStringList nada;
    EXPECT_EQ(r->ExecutaMapa(nada), 1);
    ASSERT_EQ(servicos->msg->asked.size(), 1);
    // The whole path must be there: masking each occurrence of the password would turn the file's
    // name into ****.mdb.
    EXPECT_TRUE(servicos->msg->asked[0].prompt.contains(r->in_bd)) << servicos->msg->asked[0].prompt.toStdString();
    // Both forms that count as a value are masked: after "Password=" up to the semicolon, and
    // alone between quotes. The keyword and the quotes stay.
    EXPECT_EQ(r->semSegredos(QStringLiteral("Jet OLEDB:Database Password=87654321; '87654321'")),
              QStringLiteral("Jet OLEDB:Database Password=****; '****'"));
}

} // namespace
