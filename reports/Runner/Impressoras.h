#pragma once
// The machine's printers as a report is pointed at them (SelectPrinter's driver name, device
// name and port), through the printer service.
#include <QString>
#include <optional>

namespace CRAXDRT { class Report; }

namespace ReportRunner {

struct Impressora {
    QString driver;   // the printing system's name for its driver ("CUPS")
    QString device;   // the queue's name
    QString port;     // empty: the queue knows its own device
};

// The system's default printer; nothing when there is none.
std::optional<Impressora> impressoraPredefinida();
// The first installed printer, in the system's order, whose name equals `nome` without regard
// to case; nothing when none does.
std::optional<Impressora> procuraImpressora(const QString& nome);
// SelectPrinter with the printer's driver name, device name and port.
void selecciona(CRAXDRT::Report& mapa, const Impressora& impressora);

} // namespace ReportRunner
