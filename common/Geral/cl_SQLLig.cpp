#include "cl_SQLLig.h"
#include "Cl_Seg.h"
#include "Cl_ini.h"

namespace vex_geral {

QString cl_SQLLig::readerGroup() const {
    return m_grupo.trimmed().isEmpty() ? QStringLiteral("Ligação") : m_grupo;
}

QString cl_SQLLig::read(const QString& key) const { return TrataIni::Ler(File_ini, readerGroup(), key); }

QString cl_SQLLig::Servidor() const { return read(QStringLiteral("Servidor")).trimmed(); }
QString cl_SQLLig::User() const { return read(QStringLiteral("Username")).trimmed(); }
QString cl_SQLLig::password() const { return Cl_Seg().Desencripta(read(QStringLiteral("Password"))).trimmed(); }
QString cl_SQLLig::BaseDados() const { return read(QStringLiteral("Empresa")).trimmed(); }

} // namespace vex_geral
