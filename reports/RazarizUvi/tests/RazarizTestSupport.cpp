/*
 * Gives the report tests their fixture paths, a filled article database and a clean set of
 * scripted services. A test asks servidorSql for the logon first and passes it to
 * criaBaseDeArtigos only when the address is not empty. Base builds the services and the temporary
 * folder anew for each test, so the boxes that caixas lists belong to that test alone.
 */
#include "RazarizTestSupport.h"
#include "SqlServerPeer.h"
#include "TestSupport.h"
#include <QFile>

namespace RazarizTeste {

QString dado(const QString& nome) { return TestSupport::dataDir() + QLatin1Char('/') + nome; }

ServidorSql servidorSql() {
    const SqlServerPeer::Server s = SqlServerPeer::server();
    return {s.address, s.user, s.password};
}

QString criaBaseDeArtigos(const ServidorSql& s) {
    return SqlServerPeer::newDatabase({s.endereco, s.utilizador, s.password}, QStringLiteral("vxr_"),
                                      {QStringLiteral("CREATE TABLE Artigos (Codigo VARCHAR(10), Nome VARCHAR(40), Preco FLOAT)"),
                                       QStringLiteral("INSERT INTO Artigos VALUES ('A1', 'Parafuso', 1.5)"),
                                       QStringLiteral("INSERT INTO Artigos VALUES ('A2', 'Porca', 0.25)"),
                                       QStringLiteral("INSERT INTO Artigos VALUES ('A3', 'Anilha', 0.1)")});
}

// Gives the path of the copy, or an empty string when a file cannot be opened.
QString copiaComTitulo(const QString& nome, const QString& pasta, const QString& titulo) {
    QFile f(dado(nome));
    if (!f.open(QIODevice::ReadOnly)) return {};
    QByteArray texto = f.readAll();
    // The searched text is 10 bytes long, so i + 10 is the first byte of the old title, which runs
    // to the next quotation mark. The fixture must have the key with exactly this spacing, and the
    // new title goes in unescaped, so it must hold no quotation mark or backslash.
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
    // A fatal failure in SetUp keeps the test body from running without a folder.
    ASSERT_TRUE(pasta.isValid());
}

QStringList Base::caixas() const {
    QStringList l;
    for (const auto& m : servicos->msg->asked) l << m.prompt;
    return l;
}

} // namespace RazarizTeste
