#include "Pages.h"
#include "ReportErrors.h"
#include <QPainter>
#include <QPdfWriter>
#include <array>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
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
    int fontStyle = -1;   // a shape's pen leaves the font as it is
    int shapeStyle = -1;
    for (const PageItem& it : m_pages[size_t(index)]) {
        switch (it.kind) {
        case PageItem::Text: {
            const TextStyle& s = m_textStyles[size_t(it.style)];
            if (it.style != textStyle) {
                if (it.style != fontStyle) painter.setFont(s.font);
                painter.setPen(s.color);
                textStyle = fontStyle = it.style;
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

// What the painting of one page needs that it has not been given yet: the styles and images new
// since the last page, and the page's drawing. The document's set-up comes with the first one.
struct PdfPacket {
    std::vector<TextStyle> texts;
    std::vector<ShapeStyle> shapes;
    std::vector<QImage> images;
    std::vector<PageItem> items;
    bool page = true;              // false: only start the document
    QPageLayout layout;
    QString title;
};

namespace {

// A font whose shared data is its own: the layout goes on measuring with the style's font, and
// a font's shared data keeps the font engine of the thread that used it last.
QFont fontOfItsOwn(const QFont& f) {
    QFont own(f);
    if (f.pixelSize() > 0) own.setPixelSize(f.pixelSize());
    else own.setPointSizeF(f.pointSizeF());
    return own;
}

} // namespace

// The PDF writer and its painter, with every style and image given so far; the page being
// painted is page 0 of `table`.
struct PdfPageSink::Painter {
    explicit Painter(QIODevice* d) : device(d) {}
    QIODevice* device;
    RenderedReport table;
    std::unique_ptr<QPdfWriter> writer;
    std::unique_ptr<QPainter> painter;
    bool any = false;

    void take(PdfPacket&& p) {
        std::move(p.texts.begin(), p.texts.end(), std::back_inserter(table.m_textStyles));
        std::move(p.shapes.begin(), p.shapes.end(), std::back_inserter(table.m_shapeStyles));
        std::move(p.images.begin(), p.images.end(), std::back_inserter(table.m_images));
        if (!writer) {
            writer = std::make_unique<QPdfWriter>(device);
            writer->setResolution(1440);   // one device unit is one twip
            writer->setPageLayout(p.layout);
            writer->setTitle(p.title);
            writer->setCreator(QStringLiteral("Veltrix"));
            painter = std::make_unique<QPainter>();
            if (!painter->begin(writer.get())) raise(errExport, QStringLiteral("Não foi possível começar o documento PDF"));
        }
        if (!p.page) return;
        if (any) writer->newPage();
        any = true;
        table.m_pages.assign(1, std::move(p.items));
        table.paintPage(0, *painter);
        table.m_pages.clear();
    }
    void end() {
        if (painter) painter->end();
        painter.reset();
        writer.reset();
    }
};

// Paints the packets on a thread of its own, a few pages behind the layout at most.
struct PdfPageSink::Worker {
    static constexpr size_t Waiting = 4;
    Painter painter;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<PdfPacket> queue;
    bool closing = false;
    bool abandoned = false;
    bool painterWaits = false, layoutWaits = false;   // who is asleep on `changed`
    std::exception_ptr error;
    std::thread thread;

    explicit Worker(QIODevice* device) : painter(device) { thread = std::thread([this] { run(); }); }
    ~Worker() { close(true); }

    void run() {
        for (;;) {
            PdfPacket p;
            bool wake = false;
            {
                std::unique_lock<std::mutex> lock(mutex);
                painterWaits = true;
                changed.wait(lock, [&] { return closing || !queue.empty(); });
                painterWaits = false;
                if (queue.empty()) break;
                p = std::move(queue.front());
                queue.pop_front();
                if (error || abandoned) continue;
                wake = layoutWaits;
            }
            if (wake) changed.notify_all();
            try {
                painter.take(std::move(p));
            } catch (...) {
                std::lock_guard<std::mutex> lock(mutex);
                error = std::current_exception();
                changed.notify_all();
            }
        }
        try {
            painter.end();
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex);
            if (!error) error = std::current_exception();
        }
    }
    void push(PdfPacket&& p) {
        std::unique_lock<std::mutex> lock(mutex);
        layoutWaits = true;
        changed.wait(lock, [&] { return queue.size() < Waiting || error; });
        layoutWaits = false;
        if (error) std::rethrow_exception(error);
        queue.push_back(std::move(p));
        const bool wake = painterWaits;
        lock.unlock();
        if (wake) changed.notify_all();
    }
    // Waits for the pages given (none more are painted when `abandon`) and ends the thread; the
    // painting's error comes out, unless abandoned.
    void close(bool abandon) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            closing = true;
            abandoned = abandoned || abandon;
        }
        changed.notify_all();
        if (thread.joinable()) thread.join();
        if (error && !abandon) std::rethrow_exception(std::exchange(error, nullptr));
    }
};

PdfPageSink::PdfPageSink(QIODevice* device, int first, int last) : m_first(std::max(0, first)), m_last(last) {
    if (std::thread::hardware_concurrency() > 1) m_worker = std::make_unique<Worker>(device);
    else m_painter = std::make_unique<Painter>(device);
}

PdfPageSink::~PdfPageSink() {
    if (m_worker) m_worker->close(true);
    else if (m_painter) m_painter->end();
}

namespace {
// The packet for page `index` (or, when it is -1, the document's start only); `sent` counts the
// styles and images already given; the page's items are moved out of `take` when given.
PdfPacket packetOf(const RenderedReport& pages, int index, std::array<size_t, 3>& sent,
                   std::vector<PageItem>* take = nullptr) {
    PdfPacket p;
    for (size_t i = sent[0]; i < pages.textStyleCount(); ++i) {
        TextStyle s = pages.textStyle(int(i));
        s.font = fontOfItsOwn(s.font);
        p.texts.push_back(std::move(s));
    }
    for (size_t i = sent[1]; i < pages.shapeStyleCount(); ++i) p.shapes.push_back(pages.shapeStyle(int(i)));
    for (size_t i = sent[2]; i < pages.imageCount(); ++i) p.images.push_back(pages.image(int(i)));
    sent = {pages.textStyleCount(), pages.shapeStyleCount(), pages.imageCount()};
    if (take) p.items = std::move(*take);
    else if (index >= 0) p.items = pages.pageItems(index);
    else p.page = false;
    p.layout = pages.pageLayout();
    p.title = pages.summary().title;
    return p;
}
} // namespace

void PdfPageSink::page(const RenderedReport& pages, int index) {
    ++m_seen;
    if (index < m_first || (m_last >= 0 && index > m_last)) return;
    give(packetOf(pages, index, m_sent));
}

void PdfPageSink::takePage(RenderedReport& pages, int index) {
    ++m_seen;
    if (index < m_first || (m_last >= 0 && index > m_last)) return;
    give(packetOf(pages, index, m_sent, &pages.m_pages.at(size_t(index))));
}

void PdfPageSink::give(PdfPacket&& p) {
    m_given = true;
    if (m_worker) m_worker->push(std::move(p));
    else m_painter->take(std::move(p));
}

void PdfPageSink::finish(const RenderedReport* pages) {
    if (!m_given && pages) give(packetOf(*pages, -1, m_sent));
    if (m_worker) m_worker->close(false);
    else m_painter->end();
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
