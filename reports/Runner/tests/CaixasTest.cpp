// The runners' error boxes: the "[Erro nº]" text, and database passwords masked where they stand
// as values (connection-string keys and quoted values), never letters inside other words.
#include "Caixas.h"
#include <gtest/gtest.h>

using namespace ReportRunner;

namespace {

TEST(Caixas, ErroComNumero) {
    EXPECT_EQ(caixaDeErro(QStringLiteral("Erro ao imprimir o mapa."), 3021, QStringLiteral("Sem registo")),
              QStringLiteral("Erro ao imprimir o mapa.\r\n[Erro nº 3021]\r\n\r\nSem registo"));
}

TEST(Caixas, APasswordSoSeTapaOndeEValor) {
    struct Caso {
        const char* nome;
        const char* password;
        const char* texto;
        const char* esperado;
    };
    const Caso casos[] = {
        // A one-letter password never blanks the letters of a path or a word.
        {"curta num caminho", "a", "Erro ao abrir /srv/mapas/vendas.rpt: a tabela falta",
         "Erro ao abrir /srv/mapas/vendas.rpt: a tabela falta"},
        {"curta numa ligação SQL", "a",
         "Provider=SQLOLEDB;Data Source=srv;Initial Catalog=vendas;User Id=sa;Password=a; falhou",
         "Provider=SQLOLEDB;Data Source=srv;Initial Catalog=vendas;User Id=sa;Password=****; falhou"},
        {"curta entre aspas", "a", "Login failed for user 'sa' with password 'a'.",
         "Login failed for user 'sa' with password '****'."},
        // Whatever the value, and in any letter case of the key.
        {"ODBC com chavetas", "x", "[unixODBC] DSN=Vendas;UID=sa;pwd={p;w}}d};APP=x",
         "[unixODBC] DSN=Vendas;UID=sa;pwd=****;APP=x"},
        {"Access", "S3gr3do!x",
         "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/d/a.mdb;Jet OLEDB:Database Password=S3gr3do!x;",
         "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/d/a.mdb;Jet OLEDB:Database Password=****;"},
        {"MySQL no fim", "segredo-7", "DRIVER={MySQL ODBC 5.1 Driver};SERVER=h;UID=u;PWD=segredo-7",
         "DRIVER={MySQL ODBC 5.1 Driver};SERVER=h;UID=u;PWD=****"},
        {"vazia fica vazia", "", "DSN=D;UID=;PWD=;", "DSN=D;UID=;PWD=;"},
        {"outra chave parecida não", "pass", "PasswordHint=pass; Pwdx=pass", "PasswordHint=pass; Pwdx=pass"},
    };
    for (const Caso& c : casos) {
        EXPECT_EQ(semPassword(QString::fromUtf8(c.texto), {QString::fromUtf8(c.password)}), QString::fromUtf8(c.esperado))
            << c.nome;
    }
}

} // namespace
