/*
 * Builds error box texts and masks passwords in them, in two passes: first the values of password
 * keys found by pattern, then the given passwords where they stand quoted or in braces.
 */
#include "Caixas.h"
#include <QRegularExpression>

namespace ReportRunner {

namespace {
const QString kMascara = QStringLiteral("****");
} // namespace

QString caixaDeErro(const QString& inicio, long numero, const QString& descricao) {
    return inicio + CrLf + QStringLiteral("[Erro nº ") + QString::number(numero) + QStringLiteral("]") + CrLf + CrLf +
           descricao;
}

QString semPassword(const QString& texto, const QStringList& passwords) {
    // The value of a password key: braced (with "}}" inside), quoted, or up to the next ";".
    static const QRegularExpression chave(
        QStringLiteral(R"((\b(?:pwd|password)\s*=\s*)(\{(?:[^}]|\}\})*\}|"[^"]*"|'[^']*'|[^;\r\n]*))"),
        QRegularExpression::CaseInsensitiveOption);
    QString r;
    qsizetype desde = 0;
    for (auto it = chave.globalMatch(texto); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Group 2 is the value alone, so the key and its "=" are copied as they stand:
        // "x;PWD=abc;y" becomes "x;PWD=****;y".
        r += texto.mid(desde, m.capturedStart(2) - desde);
        const QString valor = m.captured(2).trimmed();
        // An empty value, bare or as a pair of quotes, stays as written, so the text still shows
        // that no password was given.
        r += valor.isEmpty() || valor == QStringLiteral("''") || valor == QStringLiteral("\"\"") ? m.captured(2) : kMascara;
        desde = m.capturedEnd(2);
    }
    r += texto.mid(desde);
    for (const QString& p : passwords) {
        if (p.isEmpty()) continue;
        for (const auto& [abre, fecha] : {std::pair{u'\'', u'\''}, std::pair{u'"', u'"'}, std::pair{u'{', u'}'}})
            r.replace(QChar(abre) + p + QChar(fecha), QChar(abre) + kMascara + QChar(fecha));
    }
    return r;
}

} // namespace ReportRunner
