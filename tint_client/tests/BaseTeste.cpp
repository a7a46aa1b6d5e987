/*
 * Builds a temporary database for each object from the sample's schema and a test's rows, and
 * opens it through the data-access layer.
 */
#include "BaseTeste.h"
#include "CDataAccess.h"
#include "CriaBaseDados.h"
#include "FormataLigacao.h"
#include "TestSupport.h"
#include <QDir>
#include <QFile>
#include <stdexcept>

QString BaseTeste::sqlDaAmostra() {
    QFile f(TestSupport::sourceDir() + QStringLiteral("/tint_client/dados/Dados.Morvela.sql"));
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("sample SQL not found");
    return QString::fromUtf8(f.readAll());
}

QString BaseTeste::esquema() {
    const QString sql = sqlDaAmostra();
    // Cuts before the first line starting with INSERT; with none, indexOf gives -1 and left(-1)
    // returns the whole text.
    return sql.left(sql.indexOf(QStringLiteral("\nINSERT ")));
}

BaseTeste::BaseTeste(const QString& linhas, bool comEsquema) {
    QDir(m_dir.path()).mkpath(QStringLiteral("dados"));
    // The cut drops the newline before INSERT; one is put back so the schema's last ";" still ends
    // its line.
    cliMorvela::CriaBaseDados(ficheiro(), (comEsquema ? esquema() + QLatin1Char('\n') : QString()) + linhas);
}

QString BaseTeste::ficheiro() const { return m_dir.path() + QStringLiteral("/dados/Dados.Morvela"); }

std::shared_ptr<VeltrixDataAccess::CDataAccess> BaseTeste::abrir() const {
    vex_geral::FormataLigacao ligacao;
    ligacao.setTipoLigacao(vex_geral::FormataLigacao::Access);
    ligacao.setNomeBasedados(ficheiro());
    auto bd = std::make_shared<VeltrixDataAccess::CDataAccess>();
    bd->OpenConnection(ligacao.ConstroiLigacao());
    return bd;
}
