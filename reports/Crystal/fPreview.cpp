/*
 * Shows the runner's open report in a viewer that fills the window, and decides what happens when
 * its print button is pressed. abre gives the window its runner first, because Form_Load takes the
 * report from it, and only then titles and places the window and sets its buttons. The shared
 * reference to the runner keeps the report alive while the window is open; closeEvent drops it,
 * and Qt deletes the window afterwards.
 */
#include "fPreview.h"
#include "CrystalActiveXReportViewer.h"
#include "FitText.h"
#include "Impressoras.h"
#include "JanelaMdi.h"
#include "CRAXDRT.h"
#include "Services.h"
#include "modCrystal.h"
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace vex_cristal {

fPreview::fPreview(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("fPreview"));
    CrMapa = new CrystalActiveXReportViewerLib10Ctl::CrystalActiveXReportViewer(this);
    CrMapa->setObjectName(QStringLiteral("CrMapa"));
    // The viewer sits at the top left corner with the window's inner size.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(CrMapa);
    connect(CrMapa, &CrystalActiveXReportViewerLib10Ctl::CrystalActiveXReportViewer::PrintButtonClicked, this,
            [this](bool& UseDefault) {
                Ui::Guard([&] { CrMapa_PrintButtonClicked(UseDefault); });
            });
    if (const QScreen* ecra = QGuiApplication::primaryScreen()) {
        const QRect area = ecra->availableGeometry();
        // At most 1000 wide and nine tenths of the free height: a free area of 1920 by 1040 gives
        // 1000 by 936.
        resize(std::min(area.width(), 1000), area.height() * 9 / 10);
    }
    Ui::KeepTextsFitted(this);
}

fPreview::~fPreview() = default;

void fPreview::Form_Load() {
    CrMapa->setReportSource(Eu->Mapa());
    CrMapa->ViewReport();
    CrMapa->Refresh();
    while (CrMapa->IsBusy()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    CrMapa->Zoom(1);
}

fPreview* fPreview::abre(std::shared_ptr<modCrystal> eu, int16_t nVias, int32_t handlePai, bool naoPodeImprimir) {
    // Owned here until release(), so an error while loading or placing the window destroys it on
    // the way out.
    auto janela = std::make_unique<fPreview>();
    janela->Eu = std::move(eu);
    janela->nVias = nVias;
    janela->Form_Load();
    janela->setWindowTitle(janela->Eu->Mapa()->ReportTitle());
    ReportRunner::colocaNaJanelaMdi(janela.get(), handlePai);
    janela->CrMapa->setEnablePrintButton(!naoPodeImprimir);
    janela->CrMapa->setEnableExportButton(!naoPodeImprimir);
    return janela.release();
}

void fPreview::CrMapa_PrintButtonClicked(bool& UseDefault) {
    const CRAXDRT::ReportPtr mapa = Eu ? Eu->Mapa() : nullptr;
    // With the "DISPLAY" driver the default printer, if there is one, is selected first and
    // printing starts here; UseDefault goes false so that the viewer does not print as well.
    if (mapa && mapa->DriverName().trimmed() == QStringLiteral("DISPLAY")) {
        if (const auto impressora = ReportRunner::impressoraPredefinida()) ReportRunner::selecciona(*mapa, *impressora);
        UseDefault = false;
        CrMapa->PrintReport();
        return;
    }
    UseDefault = true;
}

void fPreview::closeEvent(QCloseEvent* event) {
    // The last reference to the runner may go here; it lets go of the report and the engine.
    Eu.reset();
    event->accept();
}

} // namespace vex_cristal
