#pragma once
// The default-values language of the request windows: the defaults file beside a report, the
// markers of a line ("fn{definition}", "fl[list query]"), the row tokens "@NNXAABB", the date
// keywords, and the evaluation of a line on a database connection.
//
// A line of a text row:
//   no "fn{" nor "fl[" (any case)   the whole line is the value
//   fn{=texto}                      "texto", as it stands after the tokens are put in
//   fn{ANOCORRENTE}                 the current year (MESCORRENTE, DIACORRENTE: month, day)
//   fn{SELECT ...}                  the first column of the query's first row
//   ... fl[SELECT ...]              the query of the row's list button (the line's last part)
// A token is "@", two digits NN (a row), one letter X and two two-digit numbers AA and BB: the
// value of row NN, whole, or with X = L its first AA characters, R its last AA, M BB characters
// from position AA. In a query a token's value can never change what the statement does: inside
// a quoted literal it is escaped for the server's dialect, outside one it enters as a plain
// number or as a quoted text literal.
#include "ADODB.h"
#include "SqlLiteral.h"
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace ReportRunner {

// The defaults file of a report: its path with the last three characters replaced by "txt";
// "" when no regular file of that name exists.
QString ficheiroDefeitos(const QString& mapa);
// Its lines (Windows-1252; CR LF, LF or CR). A file larger than 1 MB, or a line longer than
// 64 KB, is refused with error 7 before anything is used.
QStringList linhasDefeitos(const QString& ficheiro);

// The definition between "fn{" and the first "}" after it; "" without both.
QString ExtraiFuncao(const QString& linha);
// The list query: what follows "fl[", trimmed, less its last character (the "]"); "" without.
QString ExtraiLista(const QString& linha);
// True when the line holds "fn{" or "fl[" in any letter case.
bool temMarcas(const QString& linha);

// The date of a keyword as dd-mm-yyyy text (PRIMEIRODIAMES, ULTIMODIAMES, PRIMEIRODIAANO,
// ULTIMODIAANO; trimmed, any case), the current date and time for DATAHOJE or a blank text, and
// any other text unchanged. `hoje` stands for the clock (tests).
QString FuncoesData(const QString& valor, const std::optional<QDate>& hoje = std::nullopt);

// "@" and the row's number in two digits: the start of every token of row `linha`.
QString chaveDaLinha(int linha);

// The value of a row by its number, for the tokens; raises what the row's look-up raises (340
// for a row without a text box, combo or date picker).
using ValorDaLinha = std::function<QString(int linha)>;

// `expressao` with every token replaced by its part of the row's value, values as they are.
QString Substitui(const QString& expressao, const ValorDaLinha& valor);
// The same for a query: each value quoted by `sql` as its place in the statement asks.
QString SubstituiNaQuestao(const QString& expressao, const ValorDaLinha& valor, const ADODB::SqlLiteral& sql);

// Evaluates lines on a connection (which may be absent: a query then raises 91).
class Avaliador {
public:
    Avaliador(ADODB::ConnectionPtr ligacao, ValorDaLinha valor);

    // The value of a text row's line; nothing when its query gave no row (the row keeps what
    // it had). Errors of the query reach the caller.
    std::optional<QString> AvaliaDefeito(const QString& linha, const std::optional<QDate>& hoje = std::nullopt);
    // The value of the definition's query of `Questao`: "" when it gives no row or a Null.
    QString ExecutaDefeitos(const QString& Questao);
    // `expressao` with its tokens put in for a query.
    QString questao(const QString& expressao);
    QString Substitui(const QString& expressao) const { return ReportRunner::Substitui(expressao, m_valor); }

private:
    // The first column of the first row as text ("" for Null); nothing without a row.
    std::optional<QString> primeiroValor(const QString& sql);
    const ADODB::SqlLiteral& literais();

    ADODB::ConnectionPtr m_ligacao;
    ValorDaLinha m_valor;
    std::optional<ADODB::SqlLiteral> m_literais;
};

} // namespace ReportRunner
