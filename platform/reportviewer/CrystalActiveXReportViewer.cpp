/*
 * Wraps a page viewer in a widget and feeds it pages rendered from a report. ViewReport renders at
 * once and lets errors out, while Refresh discards the saved data and leaves the rendering to
 * compute() on a later pass of the event loop. Both paths raise m_computing around render() and
 * end in showPages(), so IsBusy covers the queued phase as well as the running one. Setting a
 * report alone changes nothing on screen. Printing and exporting start from m_report, not from the
 * rendered pages.
 */
#include "CrystalActiveXReportViewer.h"
#include "ReportOutput.h"
#include "Services.h"
#include "VbError.h"
#include <QTimer>
#include <QVBoxLayout>

namespace CrystalActiveXReportViewerLib10Ctl {

namespace {
const QString kSource = QStringLiteral("CrystalReportViewer");
}

CrystalActiveXReportViewer::CrystalActiveXReportViewer(QWidget* parent) : QWidget(parent), m_viewer(new Viewer::PageViewer(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_viewer);
    // The page viewer's own print and export would work on bare pages; the report's printer,
    // paper source and export formats come from the report, so this control does that work.
    connect(m_viewer, &Viewer::PageViewer::printButtonClicked, this, [this](bool& useDefault) {
        // Handlers change own through the reference; with none connected it stays true and the
        // control prints. useDefault goes back as false either way, or the page viewer would print
        // as well.
        bool own = true;
        emit PrintButtonClicked(own);
        useDefault = false;
        if (own) PrintReport();
    });
    connect(m_viewer, &Viewer::PageViewer::exportButtonClicked, this, [this](bool& useDefault) {
        bool own = true;
        emit ExportButtonClicked(own);
        useDefault = false;
        if (own) ExportReport();
    });
}

// Child widgets are deleted by the QWidget destructor, after this class's members are gone, so the
// page viewer lets go of its pages first.
CrystalActiveXReportViewer::~CrystalActiveXReportViewer() { m_viewer->setSource(nullptr); }

void CrystalActiveXReportViewer::setReportSource(CRAXDRT::ReportPtr report) { m_report = std::move(report); }

void CrystalActiveXReportViewer::setReportSource(QObject* report) {
    if (!report) {
        m_report.reset();
        return;
    }
    auto* r = qobject_cast<CRAXDRT::Report*>(report);
    if (!r) VBA::Raise(VBA::errTypeMismatch, kSource, QStringLiteral("ReportSource: o objecto não é um mapa."));
    try {
        // Shares ownership with the caller's pointer. A report that no shared_ptr owns throws
        // bad_weak_ptr, which becomes error 91, and the previous m_report stays.
        m_report = r->shared_from_this();
    } catch (const std::bad_weak_ptr&) {
        VBA::Raise(VBA::errObjectVariableNotSet, kSource, QStringLiteral("ReportSource: o mapa não está aberto."));
    }
}

void CrystalActiveXReportViewer::showPages() {
    m_viewer->setSource(m_pages);
    m_viewer->setWindowTitle(m_report ? m_report->ReportTitle() : QString());
}

void CrystalActiveXReportViewer::ViewReport() {
    if (!m_report) VBA::Raise(VBA::errObjectVariableNotSet, kSource, QStringLiteral("Não foi indicado o mapa (ReportSource)."));
    m_computing = true;
    try {
        // m_pages is replaced only once render() has succeeded, so a failure leaves the earlier
        // pages on show.
        m_pages = std::make_shared<ReportOutput::ReportPages>(m_report->render());
    } catch (...) {
        // Without this, IsBusy would stay True after an error and a caller polling it would wait
        // forever.
        m_computing = false;
        throw;
    }
    m_computing = false;
    showPages();
}

void CrystalActiveXReportViewer::Refresh() {
    if (!m_report) VBA::Raise(VBA::errObjectVariableNotSet, kSource, QStringLiteral("Não foi indicado o mapa (ReportSource)."));
    m_report->DiscardSavedData();
    // A second Refresh before the timer fires joins the first: two calls in a row give one
    // computation.
    if (m_pending) return;
    m_pending = true;
    QTimer::singleShot(0, this, [this] { compute(); });
}

void CrystalActiveXReportViewer::compute() {
    m_pending = false;
    // The report may have been cleared since Refresh queued this call.
    if (!m_report) return;
    m_computing = true;
    Ui::Guard([&] {
        m_pages = std::make_shared<ReportOutput::ReportPages>(m_report->render());
        showPages();
    }, QStringLiteral("Na preparação das páginas do mapa"));
    m_computing = false;
}

void CrystalActiveXReportViewer::Zoom(int level) {
    m_viewer->setZoom(level);
    m_zoom = level;
}

void CrystalActiveXReportViewer::PrintReport() {
    if (!m_report) VBA::Raise(VBA::errObjectVariableNotSet, kSource, QStringLiteral("Não foi indicado o mapa (ReportSource)."));
    m_report->PrintOut(true);
}

void CrystalActiveXReportViewer::ExportReport() {
    if (!m_report) VBA::Raise(VBA::errObjectVariableNotSet, kSource, QStringLiteral("Não foi indicado o mapa (ReportSource)."));
    Ui::FileDialogRequest r;
    r.title = QStringLiteral("Exportar");
    r.filter = QStringLiteral("Ficheiro PDF (*.pdf)|*.pdf|Ficheiro Excel (*.xls)|*.xls");
    r.defaultExt = QStringLiteral("pdf");
    const auto path = Ui::Services::fileDialog().saveFile(r);
    if (!path || path->trimmed().isEmpty()) return;
    // The ending of the name picks the format, not the filter chosen in the dialog: "mapa.XLS"
    // gives Excel, "mapa.pdf" or plain "mapa" gives PDF.
    const bool excel = path->trimmed().endsWith(QStringLiteral(".xls"), Qt::CaseInsensitive);
    ReportOutput::exportTo(*m_report, excel ? CRAXDRT::crEFTExcel97 : CRAXDRT::crEFTPortableDocFormat, path->trimmed());
}

} // namespace CrystalActiveXReportViewerLib10Ctl
