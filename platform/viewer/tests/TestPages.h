#pragma once
// A page source for the tests: numbered pages, each with its number in large type, that can
// also grow page by page as a report being prepared does.
#include "PageSource.h"
#include <QPageLayout>
#include <vector>

class TestPages : public Viewer::PageSource {
    Q_OBJECT
public:
    static QPageLayout a4(QPageLayout::Orientation o = QPageLayout::Portrait);
    explicit TestPages(int count, const QPageLayout& layout = a4(), bool complete = true);

    int pageCount() const override { return int(m_layouts.size()); }
    bool isComplete() const override { return m_complete; }
    QPageLayout pageLayout(int index) const override { return m_layouts.at(size_t(index)); }
    void paintPage(int index, QPainter& painter, double scale) const override;
    QString pageText(int index) const override;

    static double bandTop(int index) { return 200 + 60 * (index % 8); }

    void addPages(int count, const QPageLayout& layout = a4());
    void finish();

    int failOnPage = -1;                // painting this page raises an error
    mutable int paintCalls = 0;
    mutable std::vector<int> painted;   // page indexes in the order they were painted

private:
    std::vector<QPageLayout> m_layouts;
    bool m_complete;
};
