#include "Placement.h"
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QVariant>
#include <QWidget>
#include <algorithm>

namespace Ui {

namespace {

bool framed(const QWidget& window) {
    const Qt::WindowFlags f = window.windowFlags();
    if (f & Qt::FramelessWindowHint) return false;
    const Qt::WindowType type = window.windowType();
    return type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen && type != Qt::Desktop;
}

constexpr char kKeeper[] = "veltrixFrameKeeper";

// Watches a window placed before the window system framed it: once its real frame is known, the
// frame is put where it was asked for (inside the available area); then the watch ends.
class FrameKeeper : public QObject {
public:
    FrameKeeper(QWidget* window, QPoint wanted) : QObject(window), m_window(window), m_wanted(wanted) {
        window->installEventFilter(this);
    }
    void want(QPoint wanted) { m_wanted = wanted; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        // The window system tells the frame without an event of its own: it is known by the time
        // the window is painted or activated.
        const QEvent::Type t = e->type();
        if (watched != m_window || (t != QEvent::Move && t != QEvent::Resize && t != QEvent::Show && t != QEvent::Paint &&
                                    t != QEvent::WindowActivate))
            return false;
        QWidget& w = *m_window;
        if (!w.isVisible()) return false;
        const QSize decorated = w.frameGeometry().size() - w.size();
        if (decorated.height() <= decorated.width()) return false;   // not framed yet
        const QRect frame = w.frameGeometry();
        const QRect inside = FrameInside(AvailableAreaAt(m_wanted), m_wanted, frame.size());
        w.removeEventFilter(this);
        w.setProperty(kKeeper, QVariant());
        setParent(nullptr);
        deleteLater();
        if (inside.topLeft() != frame.topLeft()) w.move(inside.topLeft());   // a framed window moves by its frame
        return false;
    }

private:
    QPointer<QWidget> m_window;
    QPoint m_wanted;
};

} // namespace

QRect AvailableAreaAt(QPoint point) {
    QScreen* s = QGuiApplication::screenAt(point);
    if (!s) s = QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect();
}

QRect AvailableArea(const QWidget& window) {
    const QScreen* s = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect();
}

QRect FrameInside(const QRect& area, QPoint frameTopLeft, QSize frame) {
    QRect r(frameTopLeft, frame);
    if (area.isEmpty()) return r;
    if (r.right() > area.right()) r.moveRight(area.right());
    if (r.bottom() > area.bottom()) r.moveBottom(area.bottom());
    if (r.left() < area.left()) r.moveLeft(area.left());
    if (r.top() < area.top()) r.moveTop(area.top());
    return r;
}

QMargins FrameMargins(const QWidget& window) {
    if (!framed(window)) return {};
    const QRect outer = window.frameGeometry(), inner = window.geometry();
    const QSize decorated = outer.size() - inner.size();
    if (decorated.height() > decorated.width())
        return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                outer.bottom() - inner.bottom()};
    const QSize estimate = NonClientSize(window);
    const int border = estimate.width() / 2;
    return {border, estimate.height() - border, border, border};
}

void PlaceOnScreen(QWidget& window, QPoint frameTopLeft) {
    const QMargins m = FrameMargins(window);
    const QSize frame = window.size().grownBy(m);
    const QRect inside = FrameInside(AvailableAreaAt(frameTopLeft), frameTopLeft, frame);
    // The client area's place: the window system puts its frame around it.
    window.setGeometry(QRect(inside.topLeft() + QPoint(m.left(), m.top()), window.size()));
    const QSize decorated = window.frameGeometry().size() - window.size();
    if (!framed(window) || decorated.height() > decorated.width()) return;
    // One keeper per window, found through the window's property (it has no meta-object of its own).
    if (auto* keeper = static_cast<FrameKeeper*>(window.property(kKeeper).value<QObject*>())) keeper->want(frameTopLeft);
    else window.setProperty(kKeeper, QVariant::fromValue<QObject*>(new FrameKeeper(&window, frameTopLeft)));
}

void CentreOver(QWidget& window, const QRect& area) {
    const QSize frame = window.size().grownBy(FrameMargins(window));
    PlaceOnScreen(window, area.topLeft() + QPoint((area.width() - frame.width()) / 2, (area.height() - frame.height()) / 2));
}

void CentreOnScreen(QWidget& window) { CentreOver(window, AvailableArea(window)); }

QSize NonClientSize(const QWidget& window) {
    // A window system that draws a title bar gives a frame taller than it is wide; one that only
    // draws a border (or none) leaves the title bar to the style's measure.
    const QSize decorated = window.frameGeometry().size() - window.size();
    if (decorated.height() > decorated.width()) return decorated;
    const QStyle* style = window.style();
    const int border = std::max(1, style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &window));
    const int title = std::max(style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window), window.fontMetrics().height() + 4);
    return {2 * border, title + 2 * border};
}

} // namespace Ui
