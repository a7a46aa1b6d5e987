#include "Pages.h"
#include "ReportErrors.h"
#include <QPainter>
#include <QPdfWriter>
#include <malloc.h>
#include <mutex>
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

PdfPageSink::PdfPageSink(QIODevice* device, int first, int last) : m_device(device), m_first(std::max(0, first)), m_last(last) {}

PdfPageSink::~PdfPageSink() = default;

void tuneAllocatorForPdf() {
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 64 << 20);
    });
}

void PdfPageSink::start(const RenderedReport& pages) {
    tuneAllocatorForPdf();
    m_writer = std::make_unique<QPdfWriter>(m_device);
    m_writer->setResolution(1440);   // one device unit is one twip
    m_writer->setPageLayout(pages.pageLayout());
    m_writer->setTitle(pages.summary().title);
    m_writer->setCreator(QStringLiteral("Veltrix"));
    m_painter = std::make_unique<QPainter>();
    if (!m_painter->begin(m_writer.get())) raise(errExport, QStringLiteral("Não foi possível começar o documento PDF"));
}

void PdfPageSink::page(const RenderedReport& pages, int index) {
    ++m_seen;
    if (index < m_first || (m_last >= 0 && index > m_last)) return;
    if (!m_writer) start(pages);
    if (m_any) m_writer->newPage();
    m_any = true;
    pages.paintPage(index, *m_painter);
}

void PdfPageSink::finish(const RenderedReport* pages) {
    if (!m_writer && pages) start(*pages);
    if (m_painter) m_painter->end();
}

void RenderedReport::writePdf(QIODevice* device, int first, int last) const {
    if (last < 0 || last >= pageCount()) last = pageCount() - 1;
    PdfPageSink sink(device, first, last);
    for (int i = std::max(0, first); i <= last; ++i) sink.page(*this, i);
    sink.finish(this);
}

void writePdfFile(const RenderedReport& pages, const QString& path, int first, int last) {
    VBA::AtomicFile out(path);
    if (!out.open())
        raise(errExport, QStringLiteral("Não foi possível escrever '%1': %2").arg(path, out.errorString()));
    pages.writePdf(out.device(), first, last);
    if (!out.commit()) raise(errExport, QStringLiteral("Não foi possível escrever '%1': %2").arg(path, out.errorString()));
}

} // namespace ReportEngine
