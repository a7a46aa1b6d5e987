#pragma once
// The order of a report's parameters: by their prompts, ascending, compared by character code,
// with the exchange sort every report runner of the suite uses.
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace CRAXDRT { class Report; }

namespace ReportRunner {

class Ordenador {
public:
    // Sorts `Lista` in place and writes in `Indices` where each text stood before. Equal texts
    // never change places in a single exchange, so runs of equal texts end in the order the
    // exchange rule gives (for B, B, A the two Bs end reversed). `Indices` grows to the size of
    // `Lista` when it is shorter.
    static void OrdenaTextos(QStringList& Lista, QList<int32_t>& Indices);
};

// The parameter order of a report: element 0 is 0, element i (from 1) the number (1-based) of
// the parameter whose prompt comes i-th.
QList<int32_t> ordemDosParametros(const CRAXDRT::Report& mapa);

} // namespace ReportRunner
