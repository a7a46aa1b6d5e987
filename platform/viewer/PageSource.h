#pragma once
// Pages painted on demand: what the page viewer shows, prints and writes to PDF.
// A source may still be preparing pages while it is shown: `pageCount` then grows, with
// `pageCountChanged` after each new batch and `finished` once all pages are there.
#include <QObject>
#include <QPageLayout>
#include <QSizeF>
#include <QString>

class QPainter;

namespace Viewer {

class PageSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Pages ready so far.
    virtual int pageCount() const = 0;
    // False while more pages may still come.
    virtual bool isComplete() const { return true; }
    // Paper size, orientation and margins of page `index` (0-based, below pageCount()).
    virtual QPageLayout pageLayout(int index) const = 0;
    // Paints page `index`. The painter's origin is the paper's top-left corner and one unit is
    // one point (1/72 inch), in the page's orientation; `scale` is how many device pixels one
    // point becomes, for sources that choose their level of detail by resolution.
    virtual void paintPage(int index, QPainter& painter, double scale) const = 0;
    // The text of a page, for finding text; empty when the source has none.
    virtual QString pageText(int index) const { return {}; }

    // Width and height of page `index` in points, as it lies (landscape pages are wider).
    QSizeF pageSizePoints(int index) const;

signals:
    void pageCountChanged(int count);
    void finished();
};

} // namespace Viewer
