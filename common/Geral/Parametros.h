#pragma once
// The settings keys of the connection classes and dialogs of this library: one reader and one
// writer per key, each over a fresh Cl_ini (and Cl_Seg for passwords). Writers give what
// Cl_ini::Escrever gives (False). Errors reach the caller.
#include <QString>
#include <cstdint>

namespace vex_geral::Parametros {

// The connection group when the caller names none.
inline const QString GrupoLigacao = QStringLiteral("Ligação");

QString LerLigacao_Servidor(const QString& ficheiro, const QString& grupo);
bool GravarLigacao_Servidor(const QString& ficheiro, const QString& valor, const QString& grupo);
QString LerLigacao_Username(const QString& ficheiro, const QString& grupo);
bool GravarLigacao_Username(const QString& ficheiro, const QString& valor, const QString& grupo);
QString LerLigacao_Password(const QString& ficheiro, const QString& grupo);
bool GravarLigacao_Password(const QString& ficheiro, const QString& valor, const QString& grupo);
QString LerLigacao_Empresa(const QString& ficheiro, const QString& grupo);
bool GravarLigacao_Empresa(const QString& ficheiro, const QString& valor, const QString& grupo);
// Always section "Ligação", whatever the group. 0 when missing or blank; otherwise the text as
// a 16-bit integer (type mismatch 13, overflow 6).
int16_t LerLigacao_Autenticacao(const QString& ficheiro);
bool GravarLigacao_Autenticacao(const QString& ficheiro, const QString& valor);

QString LerMySql_Host(const QString& ficheiro);
bool GravarMySql_Host(const QString& ficheiro, const QString& valor);
QString LerMySql_BaseDados(const QString& ficheiro);
bool GravarMySql_BaseDados(const QString& ficheiro, const QString& valor);
QString LerMySql_User(const QString& ficheiro);
bool GravarMySql_User(const QString& ficheiro, const QString& valor);
QString LerMySql_Password(const QString& ficheiro);
bool GravarMySql_Password(const QString& ficheiro, const QString& valor);
// "3306" when missing or blank; otherwise the value as stored.
QString LerMySql_Port(const QString& ficheiro);
bool GravarMySql_Port(const QString& ficheiro, const QString& valor);

QString LerNext_Empresa(const QString& ficheiro);
bool GravarNext_Empresa(const QString& ficheiro, const QString& valor);
QString LerNext_Login(const QString& ficheiro);
bool GravarNext_Login(const QString& ficheiro, const QString& valor);
QString LerNext_Password(const QString& ficheiro);
bool GravarNext_Password(const QString& ficheiro, const QString& valor);
QString LerNext_PercLog(const QString& ficheiro);
bool GravarNext_PercLog(const QString& ficheiro, const QString& valor);
QString LerNext_PercWindows(const QString& ficheiro);
bool GravarNext_PercWindows(const QString& ficheiro, const QString& valor);

} // namespace vex_geral::Parametros
