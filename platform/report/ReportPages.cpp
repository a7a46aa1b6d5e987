/*
 * Presents a report's computed pages as a page source for viewing and printing, passing each
 * request on to the shared rendered report. Layout, painting and text need that report in place;
 * until then pageCount gives 0.
 */
#include "ReportPages.h"
#include <QPainter>

namespace ReportOutput {

ReportPages::ReportPages(std::shared_ptr<const ReportEngine::RenderedReport> pages, QObject* parent)
    : Viewer::PageSource(parent), m_pages(std::move(pages)) {}

void ReportPages::setPages(std::shared_ptr<const ReportEngine::RenderedReport> pages) {
    // Set before the signals, so that a viewer answering them already finds the new pages.
    m_pages = std::move(pages);
    emit pageCountChanged(pageCount());
    emit finished();
}

int ReportPages::pageCount() const { return m_pages ? m_pages->pageCount() : 0; }

QPageLayout ReportPages::pageLayout(int) const { return m_pages->pageLayout(); }

void ReportPages::paintPage(int index, QPainter& painter, double) const {
    painter.save();
    painter.scale(1.0 / 20, 1.0 / 20);   // the report paints in twips, 20 to the point
    m_pages->paintPage(index, painter);
    painter.restore();
}

QString ReportPages::pageText(int index) const { return m_pages->pageTexts(index).join(QLatin1Char('\n')); }

} // namespace ReportOutput
