/*
 * Passes the runners' print, set-up and export calls to the report itself, through one shared
 * instance that can be replaced while the program runs.
 */
#include "SaidasMotor.h"
#include "CRAXDRT.h"

namespace ReportRunner {

namespace {
std::shared_ptr<SaidasMotor>& instalada() {
    static std::shared_ptr<SaidasMotor> s = std::make_shared<SaidasMotor>();
    return s;
}
} // namespace

void SaidasMotor::PrintOut(CRAXDRT::Report& mapa, bool prompt, std::optional<int> copias, bool agrupadas) {
    // Without copies, `agrupadas` is not passed on either.
    if (copias) mapa.PrintOut(prompt, *copias, agrupadas);
    else mapa.PrintOut(prompt);
}

void SaidasMotor::PrinterSetup(CRAXDRT::Report& mapa, QWidget*) { mapa.PrinterSetup(); }

void SaidasMotor::Export(CRAXDRT::Report& mapa) { mapa.Export(false); }

SaidasMotor& SaidasMotor::atual() { return *instalada(); }

std::shared_ptr<SaidasMotor> SaidasMotor::instala(std::shared_ptr<SaidasMotor> s) {
    // Keeping the old pointer lets the caller reinstall it later; references from atual() don't
    // keep an instance alive.
    auto antes = instalada();
    instalada() = s ? std::move(s) : std::make_shared<SaidasMotor>();
    return antes;
}

} // namespace ReportRunner
