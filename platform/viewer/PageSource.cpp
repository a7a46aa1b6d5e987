#include "PageSource.h"
#include <QRectF>

namespace Viewer {

QSizeF PageSource::pageSizePoints(int index) const {
    return pageLayout(index).fullRect(QPageLayout::Point).size();
}

} // namespace Viewer
