#pragma once
// The library's settings keys, sections "FTP", "SFTP" and "SMTP" of the settings file whose path
// every call is given: one reader and one writer per key, each over a fresh Cl_ini (and Cl_Seg
// for passwords, which are stored only scrambled; storing one makes the file owner-only).
//
// Readers give the value as stored (not trimmed); "Porta", "ConnectTimeOut" and "IdleTimeOut"
// give "22", "5000" and "10000" for the empty text only (blanks stay blanks); flags give 1 only
// for exactly "1". A missing file is created empty; errors of the file (76 missing folder, 75,
// 70) reach the caller unchanged.
#include <QString>
#include <cstdint>

namespace vexCom::Parametros {

QString LerServidorFTP(const QString& ficheiro);
void GravarServidorFTP(const QString& ficheiro, const QString& valor);
QString LerUserNameFTP(const QString& ficheiro);
void GravarUserNameFTP(const QString& ficheiro, const QString& valor);
QString LerPasswordFTP(const QString& ficheiro);
void GravarPasswordFTP(const QString& ficheiro, const QString& valor);
QString LerDirectoriaFTP(const QString& ficheiro);
void GravarDirectoriaFTP(const QString& ficheiro, const QString& valor);
int16_t LerTipoLigacaoFTP(const QString& ficheiro);
void GravarTipoLigacaoFTP(const QString& ficheiro, const QString& valor);
int16_t LerModoTransferenciaFTP(const QString& ficheiro);
void GravarModoTransferenciaFTP(const QString& ficheiro, const QString& valor);

QString LerServidorSFTP(const QString& ficheiro);
void GravarServidorSFTP(const QString& ficheiro, const QString& valor);
QString LerUserNameSFTP(const QString& ficheiro);
void GravarUserNameSFTP(const QString& ficheiro, const QString& valor);
QString LerPasswordSFTP(const QString& ficheiro);
void GravarPasswordSFTP(const QString& ficheiro, const QString& valor);
QString LerDirectoriaSFTP(const QString& ficheiro);
void GravarDirectoriaSFTP(const QString& ficheiro, const QString& valor);
QString LerPortaSFTP(const QString& ficheiro);              // "22" for ""
void GravarPortaSFTP(const QString& ficheiro, const QString& valor);
QString LerConnectTimeOutSFTP(const QString& ficheiro);     // "5000" for "" (milliseconds)
void GravarConnectTimeOutSFTP(const QString& ficheiro, const QString& valor);
QString LerIdleTimeOutSFTP(const QString& ficheiro);        // "10000" for "" (milliseconds)
void GravarIdleTimeOutSFTP(const QString& ficheiro, const QString& valor);

QString LerServidorSMTP(const QString& ficheiro);
void GravarServidorSMTP(const QString& ficheiro, const QString& valor);
QString LerUserNameSMTP(const QString& ficheiro);
void GravarUserNameSMTP(const QString& ficheiro, const QString& valor);
QString LerPasswordSMTP(const QString& ficheiro);
void GravarPasswordSMTP(const QString& ficheiro, const QString& valor);
int16_t LerAutenticacaoSMTP(const QString& ficheiro);
void GravarAutenticacaoSMTP(const QString& ficheiro, const QString& valor);

// The file-name part of a local path: the text after the last "\" or "/" of the trimmed path
// ("" when it ends in one), the whole trimmed text when it has neither.
QString ExtraiNomeFicheiro(const QString& caminho);

} // namespace vexCom::Parametros
