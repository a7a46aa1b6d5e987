/*
 * Reads and writes the FTP, SFTP and SMTP settings, one section for each in the file whose path
 * comes with every call. Nothing is kept between calls, so a reader sees what was last written to
 * the file. Plain values go through ler and gravar, passwords through a pair that scrambles them,
 * and flags and numbers with a default are adjusted after reading. The file name helper at the end
 * works on text alone.
 */
#include "ParametrosComunic.h"
#include "Cl_Seg.h"
#include "Cl_ini.h"

namespace vexCom::Parametros {

namespace {

// Section names in the file; changing one would cut existing files off from their settings.
const QString kFtp = QStringLiteral("FTP");
const QString kSftp = QStringLiteral("SFTP");
const QString kSmtp = QStringLiteral("SMTP");

QString ler(const QString& ficheiro, const QString& grupo, const QString& chave) {
    vex_geral::Cl_ini ini;
    ini.setPercurso(ficheiro);
    return ini.Ler(grupo, chave);
}

void gravar(const QString& ficheiro, const QString& grupo, const QString& chave, const QString& valor) {
    vex_geral::Cl_ini ini;
    ini.setPercurso(ficheiro);
    ini.Escrever(grupo, chave, valor);
}

// The stored text is unscrambled on the way out. An empty one returns at once, so Desencripta
// never receives an empty string.
QString lerPassword(const QString& ficheiro, const QString& grupo) {
    const QString stored = ler(ficheiro, grupo, QStringLiteral("Password"));
    if (stored.isEmpty()) return QString();
    vex_geral::Cl_Seg seg;
    return seg.Desencripta(stored);
}

// The counterpart of lerPassword: the text is scrambled first and stored with EscreverPassword,
// not the Escrever used for the other values. An empty password goes through the same steps.
void gravarPassword(const QString& ficheiro, const QString& grupo, const QString& valor) {
    vex_geral::Cl_Seg seg;
    const QString stored = seg.Encripta(valor);
    vex_geral::Cl_ini ini;
    ini.setPercurso(ficheiro);
    ini.EscreverPassword(grupo, QStringLiteral("Password"), stored);
}

// Only the empty text takes the default; blanks are a value.
QString orDefault(const QString& v, const char* def) {
    return v.isEmpty() ? QString::fromLatin1(def) : v;
}

// Only the exact text "1" is on. Anything else, such as "01", " 1" or an empty value, reads as 0,
// so a damaged setting falls back to off and raises no error.
int16_t flag(const QString& v) { return v == QLatin1String("1") ? 1 : 0; }

} // namespace

QString LerServidorFTP(const QString& f) { return ler(f, kFtp, QStringLiteral("Servidor")); }
void GravarServidorFTP(const QString& f, const QString& v) { gravar(f, kFtp, QStringLiteral("Servidor"), v); }
QString LerUserNameFTP(const QString& f) { return ler(f, kFtp, QStringLiteral("UserName")); }
void GravarUserNameFTP(const QString& f, const QString& v) { gravar(f, kFtp, QStringLiteral("UserName"), v); }
QString LerPasswordFTP(const QString& f) { return lerPassword(f, kFtp); }
void GravarPasswordFTP(const QString& f, const QString& v) { gravarPassword(f, kFtp, v); }
QString LerDirectoriaFTP(const QString& f) { return ler(f, kFtp, QStringLiteral("Directoria")); }
void GravarDirectoriaFTP(const QString& f, const QString& v) { gravar(f, kFtp, QStringLiteral("Directoria"), v); }
// The reader gives a number but the writer takes text: write "1" for on, since flag() accepts
// nothing else.
int16_t LerTipoLigacaoFTP(const QString& f) { return flag(ler(f, kFtp, QStringLiteral("Tipo Ligacao"))); }
void GravarTipoLigacaoFTP(const QString& f, const QString& v) { gravar(f, kFtp, QStringLiteral("Tipo Ligacao"), v); }
int16_t LerModoTransferenciaFTP(const QString& f) { return flag(ler(f, kFtp, QStringLiteral("Modo Transferencia"))); }
void GravarModoTransferenciaFTP(const QString& f, const QString& v) { gravar(f, kFtp, QStringLiteral("Modo Transferencia"), v); }

QString LerServidorSFTP(const QString& f) { return ler(f, kSftp, QStringLiteral("Servidor")); }
void GravarServidorSFTP(const QString& f, const QString& v) { gravar(f, kSftp, QStringLiteral("Servidor"), v); }
QString LerUserNameSFTP(const QString& f) { return ler(f, kSftp, QStringLiteral("UserName")); }
void GravarUserNameSFTP(const QString& f, const QString& v) { gravar(f, kSftp, QStringLiteral("UserName"), v); }
QString LerPasswordSFTP(const QString& f) { return lerPassword(f, kSftp); }
void GravarPasswordSFTP(const QString& f, const QString& v) { gravarPassword(f, kSftp, v); }
QString LerDirectoriaSFTP(const QString& f) { return ler(f, kSftp, QStringLiteral("Directoria")); }
void GravarDirectoriaSFTP(const QString& f, const QString& v) { gravar(f, kSftp, QStringLiteral("Directoria"), v); }
// Returned as text and not checked for being a number: "2222" comes back as it is, an empty value
// as "22", and a blank stays a blank. The caller has to convert it.
QString LerPortaSFTP(const QString& f) { return orDefault(ler(f, kSftp, QStringLiteral("Porta")), "22"); }
void GravarPortaSFTP(const QString& f, const QString& v) { gravar(f, kSftp, QStringLiteral("Porta"), v); }
// The default applies on reading only; it is not written back, so the file stays without a value
// until someone saves one.
QString LerConnectTimeOutSFTP(const QString& f) { return orDefault(ler(f, kSftp, QStringLiteral("ConnectTimeOut")), "5000"); }
void GravarConnectTimeOutSFTP(const QString& f, const QString& v) { gravar(f, kSftp, QStringLiteral("ConnectTimeOut"), v); }
QString LerIdleTimeOutSFTP(const QString& f) { return orDefault(ler(f, kSftp, QStringLiteral("IdleTimeOut")), "10000"); }
void GravarIdleTimeOutSFTP(const QString& f, const QString& v) { gravar(f, kSftp, QStringLiteral("IdleTimeOut"), v); }

QString LerServidorSMTP(const QString& f) { return ler(f, kSmtp, QStringLiteral("Servidor")); }
void GravarServidorSMTP(const QString& f, const QString& v) { gravar(f, kSmtp, QStringLiteral("Servidor"), v); }
QString LerUserNameSMTP(const QString& f) { return ler(f, kSmtp, QStringLiteral("UserName")); }
void GravarUserNameSMTP(const QString& f, const QString& v) { gravar(f, kSmtp, QStringLiteral("UserName"), v); }
QString LerPasswordSMTP(const QString& f) { return lerPassword(f, kSmtp); }
void GravarPasswordSMTP(const QString& f, const QString& v) { gravarPassword(f, kSmtp, v); }
// Follows the same rule as the FTP flags: on for "1" alone.
int16_t LerAutenticacaoSMTP(const QString& f) { return flag(ler(f, kSmtp, QStringLiteral("Autenticacao"))); }
void GravarAutenticacaoSMTP(const QString& f, const QString& v) { gravar(f, kSmtp, QStringLiteral("Autenticacao"), v); }

// Gives what follows the last separator, accepting both kinds even when mixed: "C:\dados/a.txt"
// gives "a.txt". A path ending in a separator gives an empty name.
QString ExtraiNomeFicheiro(const QString& caminho) {
    // Blanks only, as the runtime's Trim: a tab is part of the name.
    qsizetype from = 0, to = caminho.size();
    while (from < to && caminho.at(from) == QLatin1Char(' ')) ++from;
    while (to > from && caminho.at(to - 1) == QLatin1Char(' ')) --to;
    const QString path = caminho.mid(from, to - from);
    // Searches from the end, so the first separator met is the last in the path. The signed index
    // lets the loop stop below zero.
    for (qsizetype i = path.size() - 1; i >= 0; --i)
        if (path.at(i) == QLatin1Char('\\') || path.at(i) == QLatin1Char('/')) return path.mid(i + 1);
    // No separator at all: the trimmed text is already the name.
    return path;
}

} // namespace vexCom::Parametros
