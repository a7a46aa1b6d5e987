#include "PageViewer.h"
#include "Services.h"
#include "VbError.h"
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <list>

namespace Viewer {

namespace {

const QString kSource = QStringLiteral("Viewer");
constexpr int kGap = 12;             // pixels around and between pages
constexpr int kCachedPages = 8;
constexpr int kPointsPerMeter = 2835;   // 72 per inch      // painted pages kept for scrolling back and forth
const int kZoomSteps[] = {10, 25, 50, 75, 100, 125, 150, 200, 300, 400};

// Small drawn icons, so the toolbar looks the same with or without an icon theme.
QIcon drawnIcon(int tool) {
    QPixmap pm(20, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(40, 40, 40);
    p.setPen(QPen(ink, 1.5));
    p.setBrush(Qt::NoBrush);
    auto triangle = [&](double x, bool right) {
        QPainterPath t;
        if (right) { t.moveTo(x, 4); t.lineTo(x + 8, 10); t.lineTo(x, 16); }
        else { t.moveTo(x + 8, 4); t.lineTo(x, 10); t.lineTo(x + 8, 16); }
        t.closeSubpath();
        p.fillPath(t, ink);
    };
    auto lens = [&](const QString& sign) {
        p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
        p.drawLine(QPointF(12, 12), QPointF(18, 18));
        if (sign.contains('-') || sign.contains('+')) p.drawLine(QPointF(5.5, 8), QPointF(10.5, 8));
        if (sign.contains('+')) p.drawLine(QPointF(8, 5.5), QPointF(8, 10.5));
    };
    auto printer = [&]() {
        p.drawRect(QRectF(6, 2.5, 8, 5));
        p.drawRoundedRect(QRectF(2.5, 7.5, 15, 7), 1.5, 1.5);
        p.fillRect(QRectF(6, 12, 8, 6), Qt::white);
        p.drawRect(QRectF(6, 12, 8, 6));
    };
    switch (tool) {
    case ToolExport:
        p.drawRect(QRectF(3.5, 2.5, 10, 15));
        p.drawLine(QPointF(9, 10), QPointF(18, 10));
        p.drawLine(QPointF(15, 7), QPointF(18, 10));
        p.drawLine(QPointF(15, 13), QPointF(18, 10));
        break;
    case ToolPrinterSetup: printer(); p.setBrush(ink); p.drawEllipse(QRectF(14, 13, 5, 5)); break;
    case ToolPrint: printer(); break;
    case ToolCopy: p.drawRect(QRectF(2.5, 2.5, 10, 12)); p.fillRect(QRectF(7, 6, 10, 12), Qt::white); p.drawRect(QRectF(7.5, 6.5, 10, 12)); break;
    case ToolFind: lens(QString()); break;
    case ToolSinglePage: p.drawRect(QRectF(5.5, 2.5, 9, 15)); break;
    case ToolMultiplePages: p.drawRect(QRectF(5.5, 1.5, 9, 8)); p.drawRect(QRectF(5.5, 10.5, 9, 8)); break;
    case ToolZoomOut: lens(QStringLiteral("-")); break;
    case ToolZoomIn: lens(QStringLiteral("+")); break;
    case ToolFirstPage: p.fillRect(QRectF(4, 4, 2, 12), ink); triangle(7, false); break;
    case ToolPreviousPage: triangle(6, false); break;
    case ToolNextPage: triangle(6, true); break;
    case ToolLastPage: triangle(5, true); p.fillRect(QRectF(14, 4, 2, 12), ink); break;
    case ToolForward:
    case ToolBack: {
        const bool fwd = tool == ToolForward;
        p.drawLine(QPointF(3, 10), QPointF(17, 10));
        const double tip = fwd ? 17 : 3, back = fwd ? 12 : 8;
        p.drawLine(QPointF(tip, 10), QPointF(back, 5));
        p.drawLine(QPointF(tip, 10), QPointF(back, 15));
        break;
    }
    default: break;
    }
    return QIcon(pm);
}

} // namespace

// The scrolled page area: lays the pages out at the current scale and paints those in sight.
class PageView : public QAbstractScrollArea {
public:
    explicit PageView(PageViewer* owner) : QAbstractScrollArea(owner), m_owner(owner) {
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setFocusPolicy(Qt::StrongFocus);
        viewport()->setAutoFillBackground(false);
        verticalScrollBar()->setSingleStep(40);
        horizontalScrollBar()->setSingleStep(40);
    }

    double scale() const { return m_scale; }

    void clearCache() { m_cache.clear(); }

    // Scale and page positions for the current pages, zoom and size.
    void relayout() {
        PageSource* src = m_owner->m_source.get();
        const int count = src ? src->pageCount() : 0;
        m_scale = computeScale(src, count);
        m_tops.clear();
        m_bottoms.clear();
        m_widths.clear();
        int width = 0, y = kGap;
        if (count > 0) {
            const int first = m_owner->m_multiple ? 0 : std::clamp(m_owner->m_current - 1, 0, count - 1);
            const int last = m_owner->m_multiple ? count - 1 : first;
            m_first = first;
            for (int i = first; i <= last; ++i) {
                const QSize s = pixelSize(src, i);
                m_tops.push_back(y);
                m_bottoms.push_back(y + s.height());
                m_widths.push_back(s.width());
                width = std::max(width, s.width());
                y += s.height() + kGap;
            }
        }
        m_contentWidth = width + 2 * kGap;
        m_contentHeight = y;
        const QSize vp = viewport()->size();
        m_programmatic = true;
        horizontalScrollBar()->setRange(0, std::max(0, m_contentWidth - vp.width()));
        horizontalScrollBar()->setPageStep(vp.width());
        verticalScrollBar()->setRange(0, std::max(0, m_contentHeight - vp.height()));
        verticalScrollBar()->setPageStep(vp.height());
        m_programmatic = false;
        viewport()->update();
    }

    void scrollToPage(int index) {
        m_programmatic = true;
        if (m_owner->m_multiple && index - m_first >= 0 && index - m_first < int(m_tops.size()))
            verticalScrollBar()->setValue(m_tops[index - m_first] - kGap);
        else
            verticalScrollBar()->setValue(0);
        m_programmatic = false;
        viewport()->update();
    }

    // The page a reader is on: the one under the upper third of the view.
    int pageInSight() const {
        if (m_tops.empty()) return -1;
        const int y = verticalScrollBar()->value() + viewport()->height() / 3;
        auto it = std::lower_bound(m_bottoms.begin(), m_bottoms.end(), y);
        int i = int(it - m_bottoms.begin());
        return m_first + std::min(i, int(m_tops.size()) - 1);
    }

    QImage pageImage(int index, double scale) {
        for (auto it = m_cache.begin(); it != m_cache.end(); ++it) {
            if (it->index == index && it->scale == scale) {
                m_cache.splice(m_cache.begin(), m_cache, it);
                return m_cache.front().image;
            }
        }
        QImage image = render(*m_owner->m_source, index, scale, devicePixelRatioF());
        m_cache.push_front({index, scale, image});
        if (m_cache.size() > size_t(kCachedPages)) m_cache.pop_back();
        return image;
    }

    static QImage render(const PageSource& src, int index, double scale, double dpr) {
        const QSizeF pts = src.pageSizePoints(index);
        const QSize px(std::max(1, int(pts.width() * scale * dpr + 0.5)), std::max(1, int(pts.height() * scale * dpr + 0.5)));
        QImage image(px, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        // At 72 dots per inch a font's points are the page's points, as on paper.
        image.setDotsPerMeterX(kPointsPerMeter);
        image.setDotsPerMeterY(kPointsPerMeter);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        p.scale(scale, scale);
        p.setClipRect(QRectF(QPointF(0, 0), pts));
        src.paintPage(index, p, scale * dpr);
        return image;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(viewport());
        p.fillRect(viewport()->rect(), QColor(128, 128, 128));
        PageSource* src = m_owner->m_source.get();
        if (!src || m_tops.empty()) return;
        const int sx = horizontalScrollBar()->value();
        const int sy = verticalScrollBar()->value();
        const int vh = viewport()->height();
        const int vw = viewport()->width();
        auto it = std::upper_bound(m_bottoms.begin(), m_bottoms.end(), sy);
        for (int i = int(it - m_bottoms.begin()); i < int(m_tops.size()) && m_tops[i] <= sy + vh; ++i) {
            const int x = m_contentWidth <= vw ? (vw - m_widths[i]) / 2 : kGap - sx;
            const QRect page(x, m_tops[i] - sy, m_widths[i], m_bottoms[i] - m_tops[i]);
            p.fillRect(page.translated(3, 3), QColor(70, 70, 70));
            try {
                p.drawImage(page.topLeft(), pageImage(m_first + i, m_scale));
            } catch (...) {
                // A page that cannot be painted stays blank; the viewer keeps working.
                p.fillRect(page, Qt::white);
            }
        }
    }

    void resizeEvent(QResizeEvent* e) override {
        QAbstractScrollArea::resizeEvent(e);
        const double before = m_scale;
        relayout();
        if (m_scale != before) m_owner->syncZoomBox();
    }

    void scrollContentsBy(int, int) override {
        viewport()->update();
        if (!m_programmatic && m_owner->m_multiple) {
            const int idx = pageInSight();
            if (idx >= 0) m_owner->setCurrent(idx + 1, false);
        }
    }

    void keyPressEvent(QKeyEvent* e) override {
        const bool ctrl = e->modifiers() & Qt::ControlModifier;
        switch (e->key()) {
        case Qt::Key_PageDown:
            if (!m_owner->m_multiple) { m_owner->nextPage(); return; }
            break;
        case Qt::Key_PageUp:
            if (!m_owner->m_multiple) { m_owner->previousPage(); return; }
            break;
        case Qt::Key_Home:
            if (ctrl) { m_owner->firstPage(); return; }
            break;
        case Qt::Key_End:
            if (ctrl) { m_owner->lastPage(); return; }
            break;
        case Qt::Key_Plus:
            if (ctrl) { m_owner->zoomIn(); return; }
            break;
        case Qt::Key_Minus:
            if (ctrl) { m_owner->zoomOut(); return; }
            break;
        default: break;
        }
        QAbstractScrollArea::keyPressEvent(e);
    }

private:
    double screenScale() const { return logicalDpiX() / 72.0; }

    QSize pixelSize(PageSource* src, int index) const {
        const QSizeF pts = src->pageSizePoints(index);
        return QSize(std::max(1, int(pts.width() * m_scale + 0.5)), std::max(1, int(pts.height() * m_scale + 0.5)));
    }

    double computeScale(PageSource* src, int count) const {
        const int zoom = m_owner->m_zoom;
        if (zoom != ZoomPageWidth && zoom != ZoomWholePage) return zoom / 100.0 * screenScale();
        if (!src || count == 0) return screenScale();
        const int index = std::clamp(m_owner->m_current - 1, 0, count - 1);
        const QSizeF pts = src->pageSizePoints(index);
        const QSize vp = viewport()->size();
        const double byWidth = (vp.width() - 2.0 * kGap) / pts.width();
        double s = byWidth;
        if (zoom == ZoomWholePage) s = std::min(byWidth, (vp.height() - 2.0 * kGap) / pts.height());
        return std::clamp(s, 0.1 * screenScale(), 4.0 * screenScale());
    }

    struct Cached { int index; double scale; QImage image; };
    PageViewer* m_owner;
    double m_scale = 1.0;
    int m_first = 0;
    std::vector<int> m_tops, m_bottoms, m_widths;
    int m_contentWidth = 0, m_contentHeight = 0;
    bool m_programmatic = false;
    std::list<Cached> m_cache;
};

PageViewer::PageViewer(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_toolBar = newToolRow();
    m_view = new PageView(this);
    layout->addWidget(m_view, 1);
    buildToolBar();
    updateTools();
}

QToolBar* PageViewer::newToolRow() {
    auto* bar = new QToolBar(this);
    bar->setObjectName(m_rows.isEmpty() ? QStringLiteral("toolBar") : QStringLiteral("toolBar%1").arg(m_rows.size() + 1));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->setIconSize(QSize(20, 20));
    bar->setMovable(false);
    static_cast<QVBoxLayout*>(layout())->insertWidget(int(m_rows.size()), bar);
    m_rows << bar;
    return bar;
}

// The tools run on in rows as wide as the viewer: those that do not fit on a row open the next
// one, so no tool ever ends in an overflow menu.
void PageViewer::flowTools() {
    m_flowPending = false;
    QList<QAction*> all;
    for (const Tool& t : m_tools) all << t.action;
    auto widgetOf = [this](QAction* a) -> QWidget* {
        for (QToolBar* bar : m_rows)
            if (QWidget* w = bar->widgetForAction(a)) return w;
        return nullptr;
    };
    const QStyle* st = m_toolBar->style();
    const int spacing = st->pixelMetric(QStyle::PM_ToolBarItemSpacing, nullptr, m_toolBar);
    const int edge = 2 * (st->pixelMetric(QStyle::PM_ToolBarItemMargin, nullptr, m_toolBar) +
                          st->pixelMetric(QStyle::PM_ToolBarFrameWidth, nullptr, m_toolBar)) +
                     m_toolBar->contentsMargins().left() + m_toolBar->contentsMargins().right();
    // Kept clear as the toolbar keeps it for its overflow button, so a full row never overflows.
    const int room = std::max(1, width() - edge - st->pixelMetric(QStyle::PM_ToolBarExtensionExtent, nullptr, m_toolBar) - 2 * spacing);
    QList<QList<QAction*>> rows(1);
    int used = 0;
    for (QAction* a : all) {
        const QWidget* w = widgetOf(a);
        const int need = a->isVisible() && w ? w->sizeHint().width() + spacing : 0;
        if (used + need > room && used > 0 && rows.size() < 8) {
            rows.append(QList<QAction*>());
            used = 0;
        }
        rows.last() << a;
        used += need;
    }
    bool same = rows.size() <= m_rows.size();
    // Element by element: QList's == hands memcmp a null pointer when one empty list holds storage.
    for (int r = 0; same && r < m_rows.size(); ++r) {
        const QList<QAction*> have = m_rows[r]->actions(), want = rows.value(r);
        same = std::equal(have.begin(), have.end(), want.begin(), want.end());
    }
    if (same) return;
    for (QToolBar* bar : m_rows)
        for (QAction* a : bar->actions()) bar->removeAction(a);
    while (m_rows.size() < rows.size()) newToolRow();
    for (int r = 0; r < m_rows.size(); ++r) {
        m_rows[r]->addActions(rows.value(r));
        m_rows[r]->setVisible(r == 0 || !rows.value(r).isEmpty());
    }
}

void PageViewer::scheduleFlow() {
    if (m_flowPending) return;
    m_flowPending = true;
    QTimer::singleShot(0, this, [this] { flowTools(); });
}

void PageViewer::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    flowTools();
}

QWidget* PageViewer::toolWidget(int tool) const {
    QAction* a = toolAction(tool);
    for (QToolBar* bar : m_rows)
        if (QWidget* w = a ? bar->widgetForAction(a) : nullptr) return w;
    return nullptr;
}

PageViewer::~PageViewer() {
    if (m_source) m_source->disconnect(this);
    // The tool bar's widgets outlive this part of the viewer: what they send while Qt deletes them
    // (the zoom box's editingFinished as it loses the focus) must not reach it.
    for (QObject* child : findChildren<QObject*>()) child->disconnect(this);
}

QAction* PageViewer::makeTool(int id, const QString& tip, const QIcon& icon, bool checkable) {
    QAction* a = m_toolBar->addAction(icon, QString());
    connect(a, &QAction::changed, this, &PageViewer::scheduleFlow);
    a->setToolTip(tip);
    a->setCheckable(checkable);
    connect(a, &QAction::triggered, this, [this, id] { onToolTriggered(id); });
    return a;
}

void PageViewer::buildToolBar() {
    m_tools.resize(BuiltInToolCount);
    auto separator = [this](int id) { m_tools[id].action = m_toolBar->addSeparator(); };
    m_tools[ToolExport].action = makeTool(ToolExport, QStringLiteral("Exportar"), drawnIcon(ToolExport));
    m_tools[ToolPrinterSetup].action = makeTool(ToolPrinterSetup, QStringLiteral("Configurar impressora"), drawnIcon(ToolPrinterSetup));
    m_tools[ToolPrint].action = makeTool(ToolPrint, QStringLiteral("Imprimir"), drawnIcon(ToolPrint));
    separator(ToolSeparator3);
    m_tools[ToolCopy].action = makeTool(ToolCopy, QStringLiteral("Copiar"), drawnIcon(ToolCopy));
    separator(ToolSeparator5);
    m_tools[ToolFind].action = makeTool(ToolFind, QStringLiteral("Procurar"), drawnIcon(ToolFind));
    separator(ToolSeparator7);
    m_tools[ToolSinglePage].action = makeTool(ToolSinglePage, QStringLiteral("Página simples"), drawnIcon(ToolSinglePage), true);
    m_tools[ToolMultiplePages].action = makeTool(ToolMultiplePages, QStringLiteral("Páginas múltiplas"), drawnIcon(ToolMultiplePages), true);
    separator(ToolSeparator10);
    m_tools[ToolZoomOut].action = makeTool(ToolZoomOut, QStringLiteral("Diminuir"), drawnIcon(ToolZoomOut));
    m_tools[ToolZoomIn].action = makeTool(ToolZoomIn, QStringLiteral("Aumentar"), drawnIcon(ToolZoomIn));

    m_zoomBox = new QComboBox(m_toolBar);
    m_zoomBox->setEditable(true);
    m_zoomBox->setInsertPolicy(QComboBox::NoInsert);
    m_zoomBox->addItem(QStringLiteral("Largura da página"), int(ZoomPageWidth));
    m_zoomBox->addItem(QStringLiteral("Página inteira"), int(ZoomWholePage));
    for (int z : {400, 200, 150, 100, 75, 50, 25}) m_zoomBox->addItem(QStringLiteral("%1%").arg(z), z);
    m_zoomBox->setMinimumContentsLength(10);
    m_zoomBox->setToolTip(QStringLiteral("Zoom"));
    connect(m_zoomBox, &QComboBox::activated, this, [this](int i) {
        Ui::Guard([&] { setZoom(m_zoomBox->itemData(i).toInt()); });
    });
    connect(m_zoomBox->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        Ui::Guard([&] {
            QString t = m_zoomBox->currentText().trimmed();
            t.remove('%');
            bool ok = false;
            const int z = t.toInt(&ok);
            if (ok && z >= 10 && z <= 400) setZoom(z);
            else syncZoomBox();
        });
    });
    m_tools[ToolZoomBox].action = m_toolBar->addWidget(m_zoomBox);

    m_tools[ToolFirstPage].action = makeTool(ToolFirstPage, QStringLiteral("Primeira página"), drawnIcon(ToolFirstPage));
    m_tools[ToolPreviousPage].action = makeTool(ToolPreviousPage, QStringLiteral("Página anterior"), drawnIcon(ToolPreviousPage));
    m_tools[ToolNextPage].action = makeTool(ToolNextPage, QStringLiteral("Página seguinte"), drawnIcon(ToolNextPage));
    m_tools[ToolLastPage].action = makeTool(ToolLastPage, QStringLiteral("Última página"), drawnIcon(ToolLastPage));

    m_pageBox = new QSpinBox(m_toolBar);
    m_pageBox->setKeyboardTracking(false);
    m_pageBox->setRange(0, 0);
    m_pageBox->setToolTip(QStringLiteral("Ir para a página"));
    connect(m_pageBox, &QSpinBox::valueChanged, this, [this](int page) {
        Ui::Guard([&] { if (page > 0 && page != m_current) goToPage(page); });
    });
    m_tools[ToolPageBox].action = m_toolBar->addWidget(m_pageBox);

    m_tools[ToolForward].action = makeTool(ToolForward, QStringLiteral("Avançar"), drawnIcon(ToolForward));
    m_tools[ToolBack].action = makeTool(ToolBack, QStringLiteral("Recuar"), drawnIcon(ToolBack));
}

void PageViewer::setSource(std::shared_ptr<PageSource> source) {
    if (m_source) m_source->disconnect(this);
    m_source = std::move(source);
    m_view->clearCache();
    m_backStack.clear();
    m_forwardStack.clear();
    m_current = 0;
    if (m_source) {
        connect(m_source.get(), &PageSource::pageCountChanged, this, [this] { sourcePagesChanged(); });
        connect(m_source.get(), &PageSource::finished, this, [this] { sourcePagesChanged(); });
        if (m_source->pageCount() > 0) m_current = 1;
    }
    m_wasBusy = isBusy();
    m_view->relayout();
    m_view->scrollToPage(0);
    updateTools();
    syncZoomBox();
    emit pageCountChanged(pageCount());
    emit currentPageChanged(m_current);
}

bool PageViewer::isBusy() const { return m_source && !m_source->isComplete(); }

int PageViewer::pageCount() const { return m_source ? m_source->pageCount() : 0; }

void PageViewer::sourcePagesChanged() {
    const int count = pageCount();
    if (m_current > count) m_current = count;
    const bool first = m_current == 0 && count > 0;
    if (first) m_current = 1;
    m_view->relayout();
    updateTools();
    emit pageCountChanged(count);
    if (first) emit currentPageChanged(m_current);
    const bool busy = isBusy();
    if (busy != m_wasBusy) {
        m_wasBusy = busy;
        emit busyChanged(busy);
    }
}

void PageViewer::refresh() {
    m_view->clearCache();
    sourcePagesChanged();
}

void PageViewer::setCurrent(int page, bool jump) {
    const int count = pageCount();
    if (count == 0) return;
    page = std::clamp(page, 1, count);
    if (page == m_current) {
        if (jump) m_view->scrollToPage(page - 1);
        return;
    }
    if (jump && m_current > 0) {
        m_backStack << m_current;
        m_forwardStack.clear();
    }
    m_current = page;
    if (jump || !m_multiple) {
        if (!m_multiple || m_zoom == ZoomPageWidth || m_zoom == ZoomWholePage) m_view->relayout();
        m_view->scrollToPage(page - 1);
    }
    if (m_zoom == ZoomPageWidth || m_zoom == ZoomWholePage) syncZoomBox();
    updateTools();
    emit currentPageChanged(m_current);
}

void PageViewer::firstPage() { setCurrent(1, true); }
void PageViewer::previousPage() { setCurrent(m_current - 1, true); }
void PageViewer::nextPage() { setCurrent(m_current + 1, true); }
void PageViewer::lastPage() { setCurrent(pageCount(), true); }
void PageViewer::goToPage(int page) { setCurrent(page, true); }

void PageViewer::back() {
    if (m_backStack.isEmpty()) return;
    const int page = m_backStack.takeLast();
    const QList<int> forward = m_forwardStack << m_current;
    setCurrent(page, false);
    if (m_multiple) m_view->scrollToPage(page - 1);
    m_forwardStack = forward;
    updateTools();
}

void PageViewer::forward() {
    if (m_forwardStack.isEmpty()) return;
    const int page = m_forwardStack.takeLast();
    const QList<int> forward = m_forwardStack;
    setCurrent(page, true);   // puts the page left onto the back list
    m_forwardStack = forward;
    updateTools();
}

void PageViewer::setZoom(int zoom) {
    if (zoom != ZoomPageWidth && zoom != ZoomWholePage && (zoom < 10 || zoom > 400))
        VBA::Raise(VBA::errInvalidProcedureCall, kSource,
                   QStringLiteral("Zoom inválido: %1 (1 largura da página, 2 página inteira, 10 a 400 por cento).").arg(zoom));
    m_zoom = zoom;
    m_view->relayout();
    m_view->scrollToPage(m_current - 1);
    syncZoomBox();
    updateTools();
    emit zoomChanged(zoom);
}

int PageViewer::zoomPercent() const {
    if (m_zoom != ZoomPageWidth && m_zoom != ZoomWholePage) return m_zoom;
    return int(m_view->scale() * 72.0 / m_view->logicalDpiX() * 100.0 + 0.5);
}

void PageViewer::zoomIn() {
    const int now = zoomPercent();
    for (int z : kZoomSteps)
        if (z > now) { setZoom(z); return; }
}

void PageViewer::zoomOut() {
    const int now = zoomPercent();
    for (auto it = std::rbegin(kZoomSteps); it != std::rend(kZoomSteps); ++it)
        if (*it < now) { setZoom(*it); return; }
}

void PageViewer::syncZoomBox() {
    const QSignalBlocker block(m_zoomBox);
    const int i = m_zoomBox->findData(m_zoom);
    if (m_zoom == ZoomPageWidth || m_zoom == ZoomWholePage) m_zoomBox->setCurrentIndex(i);
    else m_zoomBox->setEditText(QStringLiteral("%1%").arg(m_zoom));
}

void PageViewer::setMultiplePages(bool on) {
    if (m_multiple == on) { updateTools(); return; }
    m_multiple = on;
    m_view->relayout();
    m_view->scrollToPage(m_current - 1);
    updateTools();
}

void PageViewer::setPrintEnabled(bool on) {
    m_printEnabled = on;
    updateToolVisibility(ToolPrint);
    updateToolVisibility(ToolPrinterSetup);
}

void PageViewer::setExportEnabled(bool on) {
    m_exportEnabled = on;
    updateToolVisibility(ToolExport);
}

QAction* PageViewer::toolAction(int tool) const {
    if (tool < 0 || tool >= int(m_tools.size())) return nullptr;
    return m_tools[size_t(tool)].action;
}

static QAction* requireTool(const PageViewer* v, int tool) {
    QAction* a = v->toolAction(tool);
    if (!a) VBA::Raise(VBA::errSubscriptOutOfRange, QStringLiteral("Viewer"), QStringLiteral("A ferramenta %1 não existe.").arg(tool));
    return a;
}

void PageViewer::updateToolVisibility(int tool) {
    QAction* a = requireTool(this, tool);
    bool visible = !m_tools[size_t(tool)].hostHidden;
    if (tool == ToolPrint || tool == ToolPrinterSetup) visible = visible && m_printEnabled;
    if (tool == ToolExport) visible = visible && m_exportEnabled;
    a->setVisible(visible);
}

void PageViewer::setToolVisible(int tool, bool visible) {
    requireTool(this, tool);
    m_tools[size_t(tool)].hostHidden = !visible;
    updateToolVisibility(tool);
}

bool PageViewer::isToolVisible(int tool) const { return requireTool(this, tool)->isVisible(); }

void PageViewer::setToolEnabled(int tool, bool enabled) {
    requireTool(this, tool);
    m_tools[size_t(tool)].hostDisabled = !enabled;
    updateTools();
}

void PageViewer::setToolCaption(int tool, const QString& caption) { requireTool(this, tool)->setText(caption); }
void PageViewer::setToolTip(int tool, const QString& tip) { requireTool(this, tool)->setToolTip(tip); }
void PageViewer::setToolIcon(int tool, const QIcon& icon) { requireTool(this, tool)->setIcon(icon); }

int PageViewer::addTool(const QString& caption, const QString& tip, const QIcon& icon) {
    const int id = int(m_tools.size());
    QAction* a = makeTool(id, tip.isEmpty() ? caption : tip, icon);
    // After the last row's last tool.
    if (m_rows.last() != m_toolBar) {
        m_toolBar->removeAction(a);
        m_rows.last()->addAction(a);
    }
    a->setText(caption);
    m_tools.push_back({a, false, false});
    scheduleFlow();
    return id;
}

void PageViewer::clickTool(int tool) {
    QAction* a = requireTool(this, tool);
    if (a->isVisible() && a->isEnabled() && !a->isSeparator()) a->trigger();
}

void PageViewer::updateTools() {
    const int count = pageCount();
    auto set = [&](int tool, bool state) {
        const Tool& t = m_tools[size_t(tool)];
        t.action->setEnabled(state && !t.hostDisabled);
    };
    set(ToolExport, count > 0);
    set(ToolPrinterSetup, true);
    set(ToolPrint, count > 0);
    set(ToolCopy, count > 0);
    set(ToolFind, count > 0);
    set(ToolSinglePage, true);
    set(ToolMultiplePages, true);
    set(ToolZoomOut, zoomPercent() > 10);
    set(ToolZoomIn, zoomPercent() < 400);
    set(ToolZoomBox, true);
    set(ToolFirstPage, m_current > 1);
    set(ToolPreviousPage, m_current > 1);
    set(ToolNextPage, m_current < count);
    set(ToolLastPage, m_current < count);
    set(ToolPageBox, count > 0);
    set(ToolForward, !m_forwardStack.isEmpty());
    set(ToolBack, !m_backStack.isEmpty());
    for (size_t t = BuiltInToolCount; t < m_tools.size(); ++t) set(int(t), true);
    m_tools[ToolSinglePage].action->setChecked(!m_multiple);
    m_tools[ToolMultiplePages].action->setChecked(m_multiple);
    const QSignalBlocker block(m_pageBox);
    m_pageBox->setRange(count > 0 ? 1 : 0, count);
    m_pageBox->setSuffix(QStringLiteral(" / %1").arg(count));
    m_pageBox->setValue(m_current);
}

void PageViewer::onToolTriggered(int id) {
    QPointer<PageViewer> self(this);
    Ui::Guard([&] {
        emit toolClicked(id);
        if (!self) return;
        switch (id) {
        case ToolExport: runExportTool(); break;
        case ToolPrinterSetup: runPrinterSetup(); break;
        case ToolPrint: runPrintTool(); break;
        case ToolCopy: copyPage(); break;
        case ToolFind: findText(); break;
        case ToolSinglePage: setMultiplePages(false); break;
        case ToolMultiplePages: setMultiplePages(true); break;
        case ToolZoomOut: zoomOut(); break;
        case ToolZoomIn: zoomIn(); break;
        case ToolFirstPage: firstPage(); break;
        case ToolPreviousPage: previousPage(); break;
        case ToolNextPage: nextPage(); break;
        case ToolLastPage: lastPage(); break;
        case ToolForward: forward(); break;
        case ToolBack: back(); break;
        default: break;
        }
    });
}

void PageViewer::runPrintTool() {
    bool useDefault = true;
    QPointer<PageViewer> self(this);
    emit printButtonClicked(useDefault);
    if (self && useDefault) printOut(true);
}

void PageViewer::runExportTool() {
    bool useDefault = true;
    QPointer<PageViewer> self(this);
    emit exportButtonClicked(useDefault);
    if (!self || !useDefault || !m_source) return;
    Ui::FileDialogRequest r;
    r.title = QStringLiteral("Exportar");
    r.filter = QStringLiteral("Ficheiro PDF (*.pdf)|*.pdf");
    r.defaultExt = QStringLiteral("pdf");
    const auto path = Ui::Services::fileDialog().saveFile(r);
    if (!path || path->trimmed().isEmpty()) return;
    writePdf(*m_source, *path, windowTitle());
}

void PageViewer::runPrinterSetup() {
    choosePrinter(m_printOptions);
}

void PageViewer::printOut(bool prompt) {
    if (!m_source) return;
    PrintOptions options = m_printOptions;
    if (prompt && !choosePrinter(options)) return;
    if (options.documentName.isEmpty()) options.documentName = window()->windowTitle();
    printPages(*m_source, options);
}

void PageViewer::copyPage() {
    if (!m_source || m_current < 1) return;
    const QImage image = PageView::render(*m_source, m_current - 1, logicalDpiX() / 72.0, 1.0);
    QApplication::clipboard()->setImage(image);
}

void PageViewer::findText() {
    const int count = pageCount();
    if (count == 0) return;
    const QString wanted = Ui::InputBox(QStringLiteral("Texto a procurar:"), QStringLiteral("Procurar"));
    if (wanted.isEmpty()) return;
    for (int step = 1; step <= count; ++step) {
        const int index = (m_current - 1 + step) % count;
        if (m_source->pageText(index).contains(wanted, Qt::CaseInsensitive)) {
            goToPage(index + 1);
            return;
        }
    }
    Ui::MsgBox(QStringLiteral("Texto não encontrado."), Ui::vbInformation, QStringLiteral("Procurar"));
}

} // namespace Viewer
