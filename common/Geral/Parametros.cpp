/*
 * Binds fixed section and key names to settings stored in an ini file whose path the caller passes
 * on every call. Each public function is a one-step wrapper that ends in ler, gravar, lerPassword
 * or gravarPassword, the last two adding decryption after the read and encryption before the
 * write. No settings are cached, so a read goes back to Cl_ini every time. A reader and its writer
 * meet only through equal section and key text.
 */
#include "Parametros.h"
#include "Cl_Seg.h"
#include "Cl_ini.h"
#include "Variant.h"

namespace vex_geral::Parametros {

namespace {

// These section names are part of the stored format: with a changed spelling, values already saved
// under the old one would no longer be asked for.
const QString kMySql = QStringLiteral("mySQL");
const QString kNext = QStringLiteral("Api Next");

QString ler(const QString& ficheiro, const QString& grupo, const QString& chave) {
    Cl_ini ini;
    ini.setPercurso(ficheiro);
    return ini.Ler(grupo, chave);
}

bool gravar(const QString& ficheiro, const QString& grupo, const QString& chave, const QString& valor) {
    Cl_ini ini;
    ini.setPercurso(ficheiro);
    return ini.Escrever(grupo, chave, valor);
}

// An empty stored value is returned before Desencripta is called, so an unset password reads as
// empty; any other text, even blanks alone, is decrypted.
QString lerPassword(const QString& ficheiro, const QString& grupo, const QString& chave) {
    const QString stored = ler(ficheiro, grupo, chave);
    if (stored.isEmpty()) return QString();
    Cl_Seg seg;
    return seg.Desencripta(stored);
}

// Takes the plain password and encrypts it first, so Cl_ini receives only the result of Encripta.
// It writes through EscreverPassword, not the Escrever used for ordinary values.
bool gravarPassword(const QString& ficheiro, const QString& grupo, const QString& chave, const QString& valor) {
    Cl_Seg seg;
    const QString stored = seg.Encripta(valor);
    Cl_ini ini;
    ini.setPercurso(ficheiro);
    return ini.EscreverPassword(grupo, chave, stored);
}

// Empty or nothing but blanks.
bool blank(const QString& s) {
    // Only the space character counts: an empty string skips the loop and gives true, while a lone
    // tab gives false.
    for (QChar c : s) if (c != QLatin1Char(' ')) return false;
    return true;
}

} // namespace

QString LerLigacao_Servidor(const QString& f, const QString& g) { return ler(f, g, QStringLiteral("Servidor")); }
// The public writers take value before group, but gravar wants group, key, value. All are QString,
// so the compiler would accept a swapped pair and the value would become a section name.
bool GravarLigacao_Servidor(const QString& f, const QString& v, const QString& g) { return gravar(f, g, QStringLiteral("Servidor"), v); }
QString LerLigacao_Username(const QString& f, const QString& g) { return ler(f, g, QStringLiteral("Username")); }
bool GravarLigacao_Username(const QString& f, const QString& v, const QString& g) { return gravar(f, g, QStringLiteral("Username"), v); }
QString LerLigacao_Password(const QString& f, const QString& g) { return lerPassword(f, g, QStringLiteral("Password")); }
bool GravarLigacao_Password(const QString& f, const QString& v, const QString& g) { return gravarPassword(f, g, QStringLiteral("Password"), v); }
QString LerLigacao_Empresa(const QString& f, const QString& g) { return ler(f, g, QStringLiteral("Empresa")); }
bool GravarLigacao_Empresa(const QString& f, const QString& v, const QString& g) { return gravar(f, g, QStringLiteral("Empresa"), v); }

int16_t LerLigacao_Autenticacao(const QString& f) {
    // The accented key must stay identical here and in the writer below, or saved values would not
    // be found.
    const QString v = ler(f, GrupoLigacao, QStringLiteral("Autenticação"));
    // Tested before the conversion because CInt raises an error on text that is no number. For
    // example, blanks give 0, "1" gives 1 and "40000" overflows, being above 32767.
    if (blank(v)) return 0;
    return VBA::CInt(VBA::Variant(v));
}
bool GravarLigacao_Autenticacao(const QString& f, const QString& v) { return gravar(f, GrupoLigacao, QStringLiteral("Autenticação"), v); }

QString LerMySql_Host(const QString& f) { return ler(f, kMySql, QStringLiteral("Host")); }
bool GravarMySql_Host(const QString& f, const QString& v) { return gravar(f, kMySql, QStringLiteral("Host"), v); }
QString LerMySql_BaseDados(const QString& f) { return ler(f, kMySql, QStringLiteral("BaseDados")); }
bool GravarMySql_BaseDados(const QString& f, const QString& v) { return gravar(f, kMySql, QStringLiteral("BaseDados"), v); }
QString LerMySql_User(const QString& f) { return ler(f, kMySql, QStringLiteral("User")); }
bool GravarMySql_User(const QString& f, const QString& v) { return gravar(f, kMySql, QStringLiteral("User"), v); }
QString LerMySql_Password(const QString& f) { return lerPassword(f, kMySql, QStringLiteral("Password")); }
bool GravarMySql_Password(const QString& f, const QString& v) { return gravarPassword(f, kMySql, QStringLiteral("Password"), v); }
// The default is only returned, never written to the file. Blanks alone give "3306", while " 3307"
// comes back with its leading space, since nothing is trimmed.
QString LerMySql_Port(const QString& f) {
    const QString v = ler(f, kMySql, QStringLiteral("Port"));
    return blank(v) ? QStringLiteral("3306") : v;
}
bool GravarMySql_Port(const QString& f, const QString& v) { return gravar(f, kMySql, QStringLiteral("Port"), v); }

QString LerNext_Empresa(const QString& f) { return ler(f, kNext, QStringLiteral("Empresa")); }
bool GravarNext_Empresa(const QString& f, const QString& v) { return gravar(f, kNext, QStringLiteral("Empresa"), v); }
QString LerNext_Login(const QString& f) { return ler(f, kNext, QStringLiteral("Login")); }
bool GravarNext_Login(const QString& f, const QString& v) { return gravar(f, kNext, QStringLiteral("Login"), v); }
// This section's password key is written in lower case, unlike the other two; keep reader and
// writer alike.
QString LerNext_Password(const QString& f) { return lerPassword(f, kNext, QStringLiteral("password")); }
bool GravarNext_Password(const QString& f, const QString& v) { return gravarPassword(f, kNext, QStringLiteral("password"), v); }
QString LerNext_PercLog(const QString& f) { return ler(f, kNext, QStringLiteral("perclog")); }
bool GravarNext_PercLog(const QString& f, const QString& v) { return gravar(f, kNext, QStringLiteral("perclog"), v); }
QString LerNext_PercWindows(const QString& f) { return ler(f, kNext, QStringLiteral("PercWindows")); }
bool GravarNext_PercWindows(const QString& f, const QString& v) { return gravar(f, kNext, QStringLiteral("PercWindows"), v); }

} // namespace vex_geral::Parametros
