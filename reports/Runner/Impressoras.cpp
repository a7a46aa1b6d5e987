/*
 * Finds the default or a named printer through the printer service and hands it to a report as
 * driver, device and port.
 */
#include "Impressoras.h"
#include "CRAXDRT.h"
#include "Services.h"

namespace ReportRunner {

namespace {
Impressora daFila(const QString& nome) { return {QStringLiteral("CUPS"), nome, QString()}; }
} // namespace

std::optional<Impressora> impressoraPredefinida() {
    const QString nome = Ui::Services::printer().defaultPrinter();
    if (nome.isEmpty()) return std::nullopt;
    return daFila(nome);
}

std::optional<Impressora> procuraImpressora(const QString& nome) {
    // The result carries the queue name as the service spells it, not as the caller typed it.
    for (const QString& p : Ui::Services::printer().printers())
        if (p.compare(nome, Qt::CaseInsensitive) == 0) return daFila(p);
    return std::nullopt;
}

void selecciona(CRAXDRT::Report& mapa, const Impressora& i) { mapa.SelectPrinter(i.driver, i.device, i.port); }

} // namespace ReportRunner
