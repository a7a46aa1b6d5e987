/*
 * Turns a default-value line into its value: the definition is cut out of its markers, row values
 * replace its "@" tokens, and the result is a literal text, a part of the date or the first field
 * of a query. Plain and query substitution share one scanner, which quotes values only when it is
 * given a SqlLiteral. Avaliador holds the connection and the row look-up, and creates the quoting
 * rules when a query first needs them. The file reading and the date keywords stand apart, and
 * Avaliador does not call them.
 */
#include "Defeitos.h"
#include "AtomicFile.h"
#include "DateTime.h"
#include "Text1252.h"
#include "Variant.h"
#include "VbError.h"
#include <QDate>
#include <QFile>
#include <QFileInfo>

namespace ReportRunner {

namespace {

const QString kSource = QStringLiteral("Defeitos");
constexpr qint64 kMaxFicheiro = 1 << 20;
constexpr int kMaxLinha = 1 << 16;
constexpr int kTamanhoToken = 8;

// isDigit also accepts digits of other scripts; the limit of 127 leaves 0 to 9, which toInt can
// read. A position past the end counts as no digit.
bool digitos(const QString& t, int de, int n) {
    for (int i = de; i < de + n; ++i)
        if (i >= t.size() || !t[i].isDigit() || t[i].unicode() > 127) return false;
    return true;
}

// A token at `p`: "@", NN, a letter, AA, BB. Anything else is not a token and stays as written.
bool eToken(const QString& t, int p) {
    return p + kTamanhoToken <= t.size() && digitos(t, p + 1, 2) && t[p + 3].isLetter() && digitos(t, p + 4, 4);
}

// The part of the row's value that the token asks for.
QString parteDoValor(const QString& token, const ValorDaLinha& valor) {
    const int linha = token.mid(1, 2).toInt();
    const QChar x = token[3];
    const int aa = token.mid(4, 2).toInt();
    const int bb = token.mid(6, 2).toInt();
    // With "ABCDEF" in row 5, "@05L0300" gives "ABC", "@05R0200" gives "EF" and "@05M0203" gives
    // "BCD". The letters are compared in upper case only; any other letter gives the whole value.
    const QString v = valor(linha);
    if (x == QLatin1Char('L')) return v.left(aa);
    if (x == QLatin1Char('R')) return v.right(aa);
    // AA counts from 1 and mid from 0. Position 00 is read as the start, because mid(-1, BB) would
    // return one character too few.
    if (x == QLatin1Char('M')) return aa >= 1 ? v.mid(aa - 1, bb) : v.left(bb);
    return v;
}

// One pass from the start: each token is replaced, the values put in are never scanned. With
// `sql`, quotes are followed so that each value is quoted for its place in the statement.
QString substitui(const QString& e, const ValorDaLinha& valor, const ADODB::SqlLiteral* sql) {
    if (!e.contains(QLatin1Char('@'))) return e;
    QString r;
    r.reserve(e.size());
    // True while the scan stands between single quotes; it decides whether a value is escaped for
    // the open literal or written as a complete one.
    bool literal = false;
    for (int i = 0; i < e.size();) {
        const QChar c = e[i];
        if (c == QLatin1Char('@') && eToken(e, i)) {
            const QString v = parteDoValor(e.mid(i, kTamanhoToken), valor);
            if (!sql) r += v;
            else r += literal ? sql->inside(v) : sql->value(v);
            i += kTamanhoToken;
            continue;
        }
        if (sql) {
            if (c == QLatin1Char('\'')) {
                // A doubled quote inside a literal flips this twice, so the state is right again
                // after the pair.
                literal = !literal;
            } else if (literal && c == QLatin1Char('\\') && sql->backslashEscapes() && i + 1 < e.size()) {
                // The backslash and the character after it are copied together, so that an escaped
                // quote does not end the literal. This holds only for servers whose dialect
                // escapes with backslashes.
                r += c;
                r += e[i + 1];
                i += 2;
                continue;
            }
        }
        r += c;
        ++i;
    }
    return r;
}

} // namespace

QString ficheiroDefeitos(const QString& mapa) {
    // Three characters are replaced and the dot is kept: "vendas.rpt" gives "vendas.txt". A
    // shorter path has nothing to replace.
    if (mapa.size() < 3) return QString();
    const QString ficheiro = mapa.left(mapa.size() - 3) + QStringLiteral("txt");
    return VBA::isRegularFile(ficheiro) ? ficheiro : QString();
}

QStringList linhasDefeitos(const QString& ficheiro) {
    // The size is tested before the read, so an oversized file is never loaded into memory.
    if (QFileInfo(ficheiro).size() > kMaxFicheiro)
        VBA::Raise(VBA::errOutOfMemory, kSource,
                   QStringLiteral("O ficheiro de valores por defeito '%1' é maior que 1 MB.").arg(ficheiro));
    const QStringList linhas = VBA::Cp1252::readLines(ficheiro);
    for (int i = 0; i < linhas.size(); ++i)
        if (linhas[i].size() > kMaxLinha)
            VBA::Raise(VBA::errOutOfMemory, kSource,
                       QStringLiteral("A linha %1 do ficheiro '%2' é demasiado longa.").arg(i + 1).arg(ficheiro));
    return linhas;
}

bool temMarcas(const QString& linha) {
    return linha.contains(QStringLiteral("fn{"), Qt::CaseInsensitive) ||
           linha.contains(QStringLiteral("fl["), Qt::CaseInsensitive);
}

QString ExtraiFuncao(const QString& linha) {
    const qsizetype a = linha.indexOf(QStringLiteral("fn{"), 0, Qt::CaseInsensitive);
    if (a < 0) return QString();
    const qsizetype b = linha.indexOf(QLatin1Char('}'), a + 3);
    if (b < 0) return QString();
    // In "fn{=A}" a is 0 and b is 5, which gives the two characters "=A" from position 3.
    return linha.mid(a + 3, b - a - 3);
}

QString ExtraiLista(const QString& linha) {
    const qsizetype a = linha.indexOf(QStringLiteral("fl["), 0, Qt::CaseInsensitive);
    if (a < 0) return QString();
    const QString resto = linha.mid(a + 3).trimmed();
    // The last character is dropped without being looked at, so the list must end the line; blanks
    // after it were trimmed above.
    return resto.isEmpty() ? QString() : resto.left(resto.size() - 1);
}

QString FuncoesData(const QString& valor, const std::optional<QDate>& hoje) {
    const QString chave = valor.trimmed().toUpper();
    if (chave.isEmpty() || chave == QStringLiteral("DATAHOJE")) return VBA::CStr(VBA::Variant(VBA::Now()));
    const QDate d = hoje.value_or(QDate::currentDate());
    // The month is written without a leading zero: in March 2024 the first day is "01-3-2024".
    const QString m = QString::number(d.month());
    const QString y = QString::number(d.year());
    if (chave == QStringLiteral("PRIMEIRODIAMES")) return QStringLiteral("01-") + m + QLatin1Char('-') + y;
    // The month's real last day, 29 in a leap February.
    if (chave == QStringLiteral("ULTIMODIAMES"))
        return QString::number(d.daysInMonth()) + QLatin1Char('-') + m + QLatin1Char('-') + y;
    if (chave == QStringLiteral("PRIMEIRODIAANO")) return QStringLiteral("01-01-") + y;
    if (chave == QStringLiteral("ULTIMODIAANO")) return QStringLiteral("31-12-") + y;
    return valor;
}

// Adding 100 keeps the leading zero: row 5 becomes "105" and then "@05".
QString chaveDaLinha(int linha) { return QLatin1Char('@') + QString::number(linha + 100).right(2); }

QString Substitui(const QString& expressao, const ValorDaLinha& valor) { return substitui(expressao, valor, nullptr); }

QString SubstituiNaQuestao(const QString& expressao, const ValorDaLinha& valor, const ADODB::SqlLiteral& sql) {
    return substitui(expressao, valor, &sql);
}

// ---- Avaliador --------------------------------------------------------------------------------

Avaliador::Avaliador(ADODB::ConnectionPtr ligacao, ValorDaLinha valor)
    : m_ligacao(std::move(ligacao)), m_valor(std::move(valor)) {}

// Created at the first call and kept for later queries. Without a connection there is no dialect
// to quote for, hence error 91.
const ADODB::SqlLiteral& Avaliador::literais() {
    if (!m_ligacao) VBA::Raise(VBA::errObjectVariableNotSet, kSource);
    if (!m_literais) m_literais.emplace(m_ligacao);
    return *m_literais;
}

QString Avaliador::questao(const QString& expressao) {
    // A query without "@" needs no quoting rules, so they are not created for it.
    if (!expressao.contains(QLatin1Char('@'))) return expressao;
    return SubstituiNaQuestao(expressao, m_valor, literais());
}

std::optional<QString> Avaliador::primeiroValor(const QString& sql) {
    if (!m_ligacao) VBA::Raise(VBA::errObjectVariableNotSet, kSource);
    ADODB::RecordsetPtr rs = ADODB::Recordset::create();
    rs->Open(VBA::Variant(sql), m_ligacao, ADODB::adOpenDynamic, ADODB::adLockReadOnly, ADODB::adCmdText);
    // Stays without a value when there is no row, while a Null gives "": AvaliaDefeito's caller
    // can tell the two apart.
    std::optional<QString> r;
    if (!rs->BOF() && !rs->EOF_()) {
        const VBA::Variant v = rs->Fields(0)->Value();
        r = v.isNull() ? QString() : VBA::CStr(v);
    }
    rs->Close();
    return r;
}

std::optional<QString> Avaliador::AvaliaDefeito(const QString& linha, const std::optional<QDate>& hoje) {
    if (!temMarcas(linha)) return linha;
    const QString d = ExtraiFuncao(linha);
    // A line that has only a list part, or a blank definition, gives an empty value and runs no
    // query.
    if (d.trimmed().isEmpty()) return QString();
    // Values go in unquoted here, which serves only to recognise a literal text or a date keyword.
    const QString simples = Substitui(d);
    if (simples.startsWith(QLatin1Char('='))) return simples.mid(1);
    const QDate agora = hoje.value_or(QDate::currentDate());
    if (simples == QStringLiteral("ANOCORRENTE")) return QString::number(agora.year());
    if (simples == QStringLiteral("MESCORRENTE")) return QString::number(agora.month());
    if (simples == QStringLiteral("DIACORRENTE")) return QString::number(agora.day());
    // Starts again from the definition and not from `simples`, whose values are not quoted for a
    // statement.
    return primeiroValor(questao(d));
}

// Takes the definition as a query at once, without the "=" and date keyword cases of
// AvaliaDefeito, and turns a missing row into "".
QString Avaliador::ExecutaDefeitos(const QString& Questao) {
    return primeiroValor(questao(ExtraiFuncao(Questao))).value_or(QString());
}

} // namespace ReportRunner
