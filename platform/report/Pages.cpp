#include "Pages.h"
#include "ReportErrors.h"
#include <QPainter>
#include <QPdfWriter>
#include "AtomicFile.h"

namespace ReportEngine {

bool isKnownPaperSize(int paperSize) {
    switch (paperSize) {
    case 1: case 5: case 8: case 9: case 11: return true;
    default: return false;
    }
}

QPageSize::PageSizeId pageSizeId(int paperSize) {
    switch (paperSize) {
    case 1: return QPageSize::Letter;
    case 5: return QPageSize::Legal;
    case 8: return QPageSize::A3;
    case 11: return QPageSize::A5;
    default: return QPageSize::A4;
    }
}

QSizeF paperSizeTwips(int paperSize) {
    const QSizeF pt = QPageSize(pageSizeId(paperSize)).size(QPageSize::Point);
    return pt * 20.0;
}

QPageLayout RenderedReport::pageLayout() const {
    return QPageLayout(QPageSize(pageSizeId(m_paperSize)),
                       m_orientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

void RenderedReport::paintPage(int index, QPainter& painter) const {
    if (index < 0 || index >= pageCount()) return;
    painter.save();
    int textStyle = -1;
    int shapeStyle = -1;
    for (const PageItem& it : m_pages[size_t(index)]) {
        switch (it.kind) {
        case PageItem::Text: {
            const TextStyle& s = m_textStyles[size_t(it.style)];
            if (it.style != textStyle) {
                painter.setFont(s.font);
                painter.setPen(s.color);
                textStyle = it.style;
                shapeStyle = -1;
            }
            painter.drawText(QPointF(it.x1, it.y1 + s.ascent), it.text);
            break;
        }
        case PageItem::Line: case PageItem::Rect: {
            if (it.style != shapeStyle) {
                const ShapeStyle& s = m_shapeStyles[size_t(it.style)];
                painter.setPen(s.pen);
                painter.setBrush(s.brush);
                shapeStyle = it.style;
                textStyle = -1;
            }
            if (it.kind == PageItem::Line) painter.drawLine(QPointF(it.x1, it.y1), QPointF(it.x2, it.y2));
            else painter.drawRect(QRectF(QPointF(it.x1, it.y1), QPointF(it.x2, it.y2)));
            break;
        }
        case PageItem::Image:
            painter.drawImage(QRectF(QPointF(it.x1, it.y1), QPointF(it.x2, it.y2)), m_images[size_t(it.style)]);
            break;
        }
    }
    painter.restore();
}

QStringList RenderedReport::pageTexts(int index) const {
    QStringList texts;
    if (index < 0 || index >= pageCount()) return texts;
    for (const PageItem& it : m_pages[size_t(index)])
        if (it.kind == PageItem::Text) texts << it.text;
    return texts;
}

void RenderedReport::writePdf(QIODevice* device, int first, int last) const {
    if (last < 0 || last >= pageCount()) last = pageCount() - 1;
    first = std::max(0, first);
    QPdfWriter writer(device);
    writer.setResolution(1440);   // one device unit is one twip
    writer.setPageLayout(pageLayout());
    writer.setTitle(m_summary.title);
    writer.setCreator(QStringLiteral("Veltrix"));
    QPainter painter;
    if (!painter.begin(&writer)) raise(errExport, QStringLiteral("Não foi possível começar o documento PDF"));
    for (int i = first; i <= last; ++i) {
        if (i > first) writer.newPage();
        paintPage(i, painter);
    }
    painter.end();
}

void writePdfFile(const RenderedReport& pages, const QString& path, int first, int last) {
    VBA::AtomicFile out(path);
    if (!out.open())
        raise(errExport, QStringLiteral("Não foi possível escrever '%1': %2").arg(path, out.errorString()));
    pages.writePdf(out.device(), first, last);
    if (!out.commit()) raise(errExport, QStringLiteral("Não foi possível escrever '%1': %2").arg(path, out.errorString()));
}

} // namespace ReportEngine
