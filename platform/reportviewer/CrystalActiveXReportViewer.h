#pragma once
// The report viewer control: a report's pages in the page viewer, with the members the report
// runners use (ReportSource, ViewReport, Refresh, IsBusy, Zoom, the print and export button
// switches, the print operation and the print and export buttons' events with their
// use-default flag).
#include "CRAXDRT.h"
#include "PageViewer.h"
#include "ReportPages.h"
#include <QWidget>
#include <memory>

namespace CrystalActiveXReportViewerLib10Ctl {

class CrystalActiveXReportViewer : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool IsBusy READ IsBusy)
    Q_PROPERTY(bool EnablePrintButton READ EnablePrintButton WRITE setEnablePrintButton)
    Q_PROPERTY(bool EnableExportButton READ EnableExportButton WRITE setEnableExportButton)
    Q_PROPERTY(int PageCount READ PageCount)
    Q_PROPERTY(int CurrentPageNumber READ CurrentPageNumber)

public:
    explicit CrystalActiveXReportViewer(QWidget* parent = nullptr);
    ~CrystalActiveXReportViewer() override;

    // The report to show. By name a caller hands the report object itself.
    void setReportSource(CRAXDRT::ReportPtr report);
    Q_INVOKABLE void setReportSource(QObject* report);
    CRAXDRT::ReportPtr ReportSource() const { return m_report; }

    // Computes the report's pages (the data is read when it changed) and shows the first
    // page. Errors of the report reach the caller.
    Q_INVOKABLE void ViewReport();
    // Reads the data again and recomputes the pages. The work is done once the interface
    // processes its messages; IsBusy is True until then. Errors are shown in the error box.
    Q_INVOKABLE void Refresh();
    // True while pages are being prepared.
    bool IsBusy() const { return m_pending || m_computing; }
    // 1 the page's width, 2 the whole page, 10 to 400 a percentage.
    Q_INVOKABLE void Zoom(int level);

    bool EnablePrintButton() const { return m_viewer->isPrintEnabled(); }
    void setEnablePrintButton(bool on) { m_viewer->setPrintEnabled(on); }
    bool EnableExportButton() const { return m_viewer->isExportEnabled(); }
    void setEnableExportButton(bool on) { m_viewer->setExportEnabled(on); }

    // The print operation: the printer dialog, then the report on the chosen printer.
    Q_INVOKABLE void PrintReport();
    // The export operation: a save dialog for a PDF or Excel file, then the file.
    Q_INVOKABLE void ExportReport();

    int PageCount() const { return m_viewer->pageCount(); }
    int CurrentPageNumber() const { return m_viewer->currentPage(); }
    Viewer::PageViewer* pageViewer() const { return m_viewer; }

signals:
    // The viewer's print and export buttons, before it does their work: a handler that does
    // it itself sets UseDefault to False.
    void PrintButtonClicked(bool& UseDefault);
    void ExportButtonClicked(bool& UseDefault);

private:
    void compute();
    void showPages();

    Viewer::PageViewer* m_viewer;
    CRAXDRT::ReportPtr m_report;
    std::shared_ptr<ReportOutput::ReportPages> m_pages;
    bool m_pending = false;
    bool m_computing = false;
    int m_zoom = 100;
};

} // namespace CrystalActiveXReportViewerLib10Ctl
