#pragma once
// The computed pages of a report as a page source, for the page viewer and for printing.
// A source made before the pages are computed is empty and not complete; it takes the pages
// once they are there (setPages) and tells its viewers.
#include "Pages.h"
#include "PageSource.h"
#include <memory>

namespace ReportOutput {

class ReportPages : public Viewer::PageSource {
    Q_OBJECT
public:
    explicit ReportPages(std::shared_ptr<const ReportEngine::RenderedReport> pages = nullptr, QObject* parent = nullptr);

    void setPages(std::shared_ptr<const ReportEngine::RenderedReport> pages);
    std::shared_ptr<const ReportEngine::RenderedReport> pages() const { return m_pages; }

    int pageCount() const override;
    bool isComplete() const override { return m_pages != nullptr; }
    QPageLayout pageLayout(int index) const override;
    void paintPage(int index, QPainter& painter, double scale) const override;
    QString pageText(int index) const override;

private:
    std::shared_ptr<const ReportEngine::RenderedReport> m_pages;
};

} // namespace ReportOutput
