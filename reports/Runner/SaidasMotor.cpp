#include "SaidasMotor.h"
#include "CRAXDRT.h"
#include "ReportOutput.h"

namespace ReportRunner {

namespace {
std::shared_ptr<SaidasMotor>& instalada() {
    static std::shared_ptr<SaidasMotor> s = std::make_shared<SaidasMotor>();
    return s;
}
} // namespace

void SaidasMotor::PrintOut(CRAXDRT::Report& mapa, bool prompt, std::optional<int> copias, bool agrupadas) {
    if (copias) ReportOutput::PrintOut(mapa, prompt, *copias, agrupadas);
    else ReportOutput::PrintOut(mapa, prompt);
}

void SaidasMotor::PrinterSetup(CRAXDRT::Report& mapa, QWidget*) { ReportOutput::PrinterSetup(mapa); }

void SaidasMotor::Export(CRAXDRT::Report& mapa) { ReportOutput::Export(mapa, false); }

SaidasMotor& SaidasMotor::atual() { return *instalada(); }

std::shared_ptr<SaidasMotor> SaidasMotor::instala(std::shared_ptr<SaidasMotor> s) {
    auto antes = instalada();
    instalada() = s ? std::move(s) : std::make_shared<SaidasMotor>();
    return antes;
}

} // namespace ReportRunner
