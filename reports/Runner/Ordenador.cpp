/*
 * Sorts texts while remembering where each one stood, and uses that to list a report's parameters
 * by prompt. The positions decide which value each parameter gets, so the order of equal prompts
 * matters as much as the sort itself.
 */
#include "Ordenador.h"
#include "CRAXDRT.h"
#include <utility>

namespace ReportRunner {

namespace {
// Character by character by code; a text that begins another comes first.
bool maior(const QString& a, const QString& b) {
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i)
        if (a[i] != b[i]) return a[i].unicode() > b[i].unicode();
    // With no difference in the common part, length decides: "ab" is greater than "a", and equal
    // texts are not greater.
    return a.size() > b.size();
}
} // namespace

void Ordenador::OrdenaTextos(QStringList& Lista, QList<int32_t>& Indices) {
    QList<std::pair<QString, int32_t>> pares;
    pares.reserve(Lista.size());
    for (int p = 0; p < Lista.size(); ++p) pares.append({Lista[p], p});
    // Each pass leaves the smallest remaining text at i. B, B, A at 0, 1, 2 becomes A, B, B with
    // indices 2, 1, 0; a stable sort would give 2, 0, 1.
    for (int i = 0; i + 1 < pares.size(); ++i)
        for (int j = i + 1; j < pares.size(); ++j)
            if (maior(pares[i].first, pares[j].first)) std::swap(pares[i], pares[j]);
    if (Indices.size() < Lista.size()) Indices.resize(Lista.size());
    for (int p = 0; p < pares.size(); ++p) {
        Lista[p] = pares[p].first;
        Indices[p] = pares[p].second;
    }
}

QList<int32_t> ordemDosParametros(const CRAXDRT::Report& mapa) {
    const CRAXDRT::ParameterFieldDefinitions* params = mapa.ParameterFields();
    // The empty text fills position 0 so that positions equal the engine's 1-based numbers. It is
    // never greater than another text, so it stays first even beside an empty prompt.
    QStringList prompts{QString()};
    for (int i = 1; i <= params->Count(); ++i) prompts << params->Item(i)->Prompt();
    QList<int32_t> indices;
    Ordenador::OrdenaTextos(prompts, indices);
    return indices;
}

} // namespace ReportRunner
