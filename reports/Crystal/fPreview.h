#pragma once
// The preview window: one report viewer filling the window. It holds the runner that opened it
// (Eu), and through it the report and its data, until it is closed; it is deleted on close.
#include <QWidget>
#include <cstdint>
#include <memory>

namespace CrystalActiveXReportViewerLib10Ctl { class CrystalActiveXReportViewer; }

namespace vex_cristal {

class modCrystal;

class fPreview : public QWidget {
    Q_OBJECT
public:
    explicit fPreview(QWidget* parent = nullptr);
    ~fPreview() override;

    std::shared_ptr<modCrystal> Eu;   // the runner that opened the window
    int16_t nVias = 0;                // the runner's NumeroVias (kept only)

    // Loading: the viewer shows Eu's report, its pages ready, at the page's width.
    void Form_Load();

    // A new preview of `eu`'s report, loaded, titled with the report's title, placed in the MDI
    // client area of `handlePai` (0: none), its print and export buttons on unless printing is
    // forbidden; not shown yet.
    static fPreview* abre(std::shared_ptr<modCrystal> eu, int16_t nVias, int32_t handlePai, bool naoPodeImprimir);

    CrystalActiveXReportViewerLib10Ctl::CrystalActiveXReportViewer* CrMapa = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void CrMapa_PrintButtonClicked(bool& UseDefault);
};

} // namespace vex_cristal
