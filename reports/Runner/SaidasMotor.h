#pragma once
// The engine's outputs that leave the program (printer, printer set-up, export to a file or to
// the mail client), as the report runners call them. The installed implementation is the
// engine's own; tests install a double that records the calls.
#include <memory>
#include <optional>

class QWidget;
namespace CRAXDRT { class Report; }

namespace ReportRunner {

class SaidasMotor {
public:
    virtual ~SaidasMotor() = default;
    // PrintOut: `copias` nothing when the caller gives no copies argument.
    virtual void PrintOut(CRAXDRT::Report& mapa, bool prompt, std::optional<int> copias, bool agrupadas);
    // The engine's printer set-up dialog, owned by `dono` (nullptr: no owner).
    virtual void PrinterSetup(CRAXDRT::Report& mapa, QWidget* dono);
    // Export without prompting, as the report's ExportOptions say.
    virtual void Export(CRAXDRT::Report& mapa);

    static SaidasMotor& atual();
    // Installing nullptr puts the engine's own back. Returns what was installed before.
    static std::shared_ptr<SaidasMotor> instala(std::shared_ptr<SaidasMotor> s);
};

} // namespace ReportRunner
