#include "RazarizTestSupport.h"
#include "ADODB.h"
#include "TestSupport.h"
#include <QFile>
#include <QUuid>

namespace RazarizTeste {

QString dado(const QString& nome) { return TestSupport::dataDir() + QLatin1Char('/') + nome; }

ServidorSql servidorSql() {
    if (qEnvironmentVariableIsEmpty("VELTRIX_TDS_PORT")) return {};
    return {qEnvironmentVariable("VELTRIX_TDS_HOST", QStringLiteral("127.0.0.1")) + QLatin1Char(',') +
                qEnvironmentVariable("VELTRIX_TDS_PORT"),
            qEnvironmentVariable("VELTRIX_TDS_USER"), qEnvironmentVariable("VELTRIX_TDS_PASSWORD")};
}

QString criaBaseDeArtigos(const ServidorSql& s) {
    const QString nome = QStringLiteral("vxr_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    auto ligacao = [&](const QString& bd) {
        auto c = ADODB::Connection::create();
        c->Open(QStringLiteral("Provider=SQLOLEDB.1;Data Source=%1;Initial Catalog=%2;User ID=%3;Password=%4")
                    .arg(s.endereco, bd, s.utilizador, s.password));
        return c;
    };
    ligacao(QStringLiteral("master"))->Execute(QStringLiteral("CREATE DATABASE ") + nome);
    auto c = ligacao(nome);
    c->Execute(QStringLiteral("CREATE TABLE Artigos (Codigo VARCHAR(10), Nome VARCHAR(40), Preco FLOAT)"));
    c->Execute(QStringLiteral("INSERT INTO Artigos VALUES ('A1', 'Parafuso', 1.5)"));
    c->Execute(QStringLiteral("INSERT INTO Artigos VALUES ('A2', 'Porca', 0.25)"));
    c->Execute(QStringLiteral("INSERT INTO Artigos VALUES ('A3', 'Anilha', 0.1)"));
    c->Close();
    return nome;
}

QString copiaComTitulo(const QString& nome, const QString& pasta, const QString& titulo) {
    QFile f(dado(nome));
    if (!f.open(QIODevice::ReadOnly)) return {};
    QByteArray texto = f.readAll();
    const int i = texto.indexOf("\"title\": \"");
    const int fim = texto.indexOf('"', i + 10);
    texto.replace(i + 10, fim - i - 10, titulo.toUtf8());
    const QString destino = pasta + QLatin1Char('/') + nome;
    QFile out(destino);
    if (!out.open(QIODevice::WriteOnly)) return {};
    out.write(texto);
    return destino;
}

void Base::SetUp() {
    servicos = std::make_unique<Ui::ScriptedServices>();
    ASSERT_TRUE(pasta.isValid());
}

QStringList Base::caixas() const {
    QStringList l;
    for (const auto& m : servicos->msg->asked) l << m.prompt;
    return l;
}

} // namespace RazarizTeste
