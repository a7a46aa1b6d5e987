/*
 * Acts as a report engine that logs what it is asked: the report object appends a text line per
 * printer call or page set-up write, and keeps the written value so that later reads see it. A
 * shared slot passes the report from test to engine, and a scope object swaps the engine's
 * registry entry.
 */
#include "MotorGravado.h"
#include "CRAXDRT.h"

namespace Crystal3Teste {

MapaGravado::MapaGravado() : m_base(new BaseGravada(this)), m_vazia(new ColeccaoVazia(this)) {}

void MapaGravado::PrintOut(bool prompt) { chamadas << QStringLiteral("PrintOut(%1)").arg(prompt); }
void MapaGravado::PrintOut(bool prompt, int copies, bool collated) {
    chamadas << QStringLiteral("PrintOut(%1,%2,%3)").arg(prompt).arg(copies).arg(collated);
}
void MapaGravado::PrinterSetup() { chamadas << QStringLiteral("PrinterSetup"); }
void MapaGravado::SelectPrinter(const QString& driver, const QString& device, const QString& port) {
    chamadas << QStringLiteral("SelectPrinter(%1,%2,%3)").arg(driver, device, port);
}

void MapaGravado::setPaperOrientation(int v) { chamadas << QStringLiteral("PaperOrientation=%1").arg(orientacao = v); }
void MapaGravado::setPaperSize(int v) { chamadas << QStringLiteral("PaperSize=%1").arg(papel = v); }
void MapaGravado::setPaperSource(int v) { chamadas << QStringLiteral("PaperSource=%1").arg(fonte = v); }
// The margins array runs bottom, left, right, top, as indexes 0 to 3.
void MapaGravado::setBottomMargin(int v) { chamadas << QStringLiteral("BottomMargin=%1").arg(margens[0] = v); }
void MapaGravado::setLeftMargin(int v) { chamadas << QStringLiteral("LeftMargin=%1").arg(margens[1] = v); }
void MapaGravado::setRightMargin(int v) { chamadas << QStringLiteral("RightMargin=%1").arg(margens[2] = v); }
void MapaGravado::setTopMargin(int v) { chamadas << QStringLiteral("TopMargin=%1").arg(margens[3] = v); }

std::shared_ptr<MapaGravado>& MotorGravado::proximo() {
    static std::shared_ptr<MapaGravado> mapa;
    return mapa;
}

std::shared_ptr<QObject> MotorGravado::OpenReport(const QString&) {
    // A filled slot is not emptied here, so repeated opens return the same report with its state
    // and log; an empty slot gives a fresh one.
    std::shared_ptr<MapaGravado> m = proximo() ? proximo() : std::make_shared<MapaGravado>();
    return m;
}

ComMotorGravado::ComMotorGravado(const QString& nome) : m_nome(nome) {
    Registry::Register(nome, [] { return new MotorGravado; });
}

ComMotorGravado::~ComMotorGravado() {
    Registry::Register(m_nome, [] { return new CRAXDRT::Application; });
}

} // namespace Crystal3Teste
