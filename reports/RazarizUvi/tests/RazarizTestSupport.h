#pragma once
// Shared pieces of the report-control tests: the fixtures, the scripted services, a database of
// articles on the SQL Server test server (skipped without it), and a copy of a fixture report
// under a title of its own (a print job is found by its title).
#include "ScriptedServices.h"
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace RazarizTeste {

QString dado(const QString& nome);

// The SQL Server test server's address ("127.0.0.1,port"), user and password; empty address
// when it is not running.
struct ServidorSql {
    QString endereco, utilizador, password;
};
ServidorSql servidorSql();
// A new database on the test server with the table Artigos (Codigo, Nome, Preco): A1 Parafuso
// 1.50, A2 Porca 0.25, A3 Anilha 0.10. Gives its name.
QString criaBaseDeArtigos(const ServidorSql& s);

// A copy of fixture `nome` in `pasta` with the report title `titulo`.
QString copiaComTitulo(const QString& nome, const QString& pasta, const QString& titulo);

class Base : public ::testing::Test {
protected:
    void SetUp() override;
    QStringList caixas() const;   // the prompts of the boxes shown

    std::unique_ptr<Ui::ScriptedServices> servicos;
    QTemporaryDir pasta;
};

} // namespace RazarizTeste
