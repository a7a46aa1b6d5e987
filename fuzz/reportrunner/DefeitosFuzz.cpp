// The defaults-file language on any file content: every line goes through the markers, the
// date keywords and the token replacement (plain and quoted for each dialect) without a crash.
// A value made only of quotes and backslashes, put in a literal, keeps the literal closed: the
// quoted result holds an even number of unescaped quotes.
//
// Input: the bytes of a defaults file (Windows-1252, any line ends).
#include "Defeitos.h"
#include "Text1252.h"
#include "VbError.h"
#include <QDate>
#include <cstdlib>

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

// Quotes of a text outside and inside literals, skipping escaped characters: true when every
// literal that opens also closes.
bool fechado(const QString& q, bool barras) {
    bool dentro = false;
    for (int i = 0; i < q.size(); ++i) {
        if (dentro && barras && q[i] == QLatin1Char('\\')) { ++i; continue; }
        if (q[i] == QLatin1Char('\'')) dentro = !dentro;
    }
    return !dentro;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 16)) return 0;
    const QString texto = VBA::Cp1252::decode(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    const QStringList linhas = VBA::Cp1252::splitLines(texto);
    const ReportRunner::ValorDaLinha valor = [&](int k) { return linhas.value(k % (linhas.size() + 1)); };
    const ADODB::SqlLiteral dialectos[] = {{ADODB::SqlDialect::Access, false}, {ADODB::SqlDialect::MariaDB, true},
                                            {ADODB::SqlDialect::SqlServer, false}};
    for (const QString& linha : linhas) {
        ReportRunner::ExtraiFuncao(linha);
        ReportRunner::ExtraiLista(linha);
        ReportRunner::FuncoesData(linha, QDate(2024, 2, 10));
        try {
            ReportRunner::Substitui(linha, valor);
            for (const ADODB::SqlLiteral& d : dialectos) {
                ReportRunner::SubstituiNaQuestao(linha, valor, d);
                const QString q = ReportRunner::SubstituiNaQuestao(QStringLiteral("'@01X0000'"),
                                                                   [&](int) { return linha; }, d);
                check(fechado(q.startsWith(QLatin1Char('N')) ? q.mid(1) : q, d.backslashEscapes()));
            }
        } catch (const VBA::Error&) {
        }
    }
    return 0;
}
