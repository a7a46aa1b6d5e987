#include "FitText.h"
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <map>

namespace Ui {

namespace {

// Room kept between a control that grew and one it pushed.
constexpr int kGap = 3;

QSize pushButtonNeed(const QPushButton* b) {
    const QSize text = b->fontMetrics().size(Qt::TextShowMnemonic, b->text());
    int w = text.width(), h = text.height();
    if (!b->icon().isNull()) {
        w += b->iconSize().width() + 4;
        h = std::max(h, b->iconSize().height());
    }
    const QStyle* s = b->style();
    const int frame = s->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
    w += s->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b) + 2 * frame;
    if (b->isDefault() || b->autoDefault()) w += 2 * s->pixelMetric(QStyle::PM_ButtonDefaultIndicator, nullptr, b);
    return {w, h + 2 * frame};
}

// Widgets whose insides are their own business (lists, edits, grids, toolbars).
bool opaque(const QWidget* w) {
    return qobject_cast<const QAbstractScrollArea*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QToolBar*>(w) || qobject_cast<const QTabBar*>(w) ||
           qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLabel*>(w);
}

QList<QWidget*> childWidgets(const QWidget* parent) {
    QList<QWidget*> out;
    for (QObject* o : parent->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow()) out << w;
    return out;
}

// The children that take room: a hidden one is left where it is and nothing makes way for it.
// It is fitted when it is shown (showing it asks its parent to lay out again).
QList<QWidget*> shownChildWidgets(const QWidget* parent) {
    QList<QWidget*> out;
    for (QWidget* w : childWidgets(parent))
        if (!w->isHidden()) out << w;
    return out;
}

bool rowsMeet(const QRect& a, const QRect& b) { return a.top() <= b.bottom() && b.top() <= a.bottom(); }
bool columnsMeet(const QRect& a, const QRect& b) { return a.left() <= b.right() && b.left() <= a.right(); }

class Fitter {
public:
    explicit Fitter(QWidget* parent) : m_parent(parent), m_kids(shownChildWidgets(parent)) {}

    // Fits the children (and their children); returns the parent's geometry before it grew, or
    // an invalid rect when it kept its size.
    void fit() {
        for (QWidget* k : m_kids) {
            if (opaque(k)) continue;
            const QRect before = k->geometry();
            Fitter(k).fit();
            if (k->geometry() != before) m_moved[k] = before;
        }
        if (m_parent->layout()) { growParent(); return; }   // a layout places its own children
        QList<QWidget*> order = m_kids;
        std::stable_sort(order.begin(), order.end(), [](QWidget* a, QWidget* b) {
            return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
        });
        for (QWidget* k : order) {
            const QRect before = m_moved.count(k) ? m_moved[k] : k->geometry();
            const QSize need = TextBoxNeeded(k);
            if (need.isValid()) grow(k, need);
            if (need.isValid() || k->geometry() != before) push(k, before, 0);
        }
        growParent();
    }

private:
    void grow(QWidget* k, const QSize& need) {
        QRect g = k->geometry();
        if (need.width() > g.width()) {
            const auto* label = qobject_cast<const QLabel*>(k);
            const int extra = need.width() - g.width();
            if (label && (label->alignment() & Qt::AlignRight) && g.x() - extra >= 0 &&
                !meetsOther(k, g.adjusted(-extra, 0, 0, 0))) {
                g.setLeft(g.x() - extra);
            } else {
                g.setWidth(need.width());
            }
        }
        // Taller, it keeps its top: its row stays on the line it was drawn on.
        if (need.height() > g.height()) g.setHeight(need.height());
        if (g != k->geometry()) {
            if (!m_moved.count(k)) m_moved[k] = k->geometry();
            k->setGeometry(g);
        }
    }

    bool meetsOther(const QWidget* k, const QRect& r) const {
        for (const QWidget* s : m_kids)
            if (s != k && s->geometry().intersects(r) && !s->geometry().intersects(k->geometry())) return true;
        return false;
    }

    // Moves the controls that follow `k` (right of where it started on its row, or below it)
    // out of its way, and on down the line. A text that only reaches into the control below it
    // rises instead when there is room above, so the row below keeps its line.
    void push(QWidget* k, const QRect& before, int depth) {
        if (depth > 64) return;
        for (QWidget* s : m_kids) {
            const QRect now = k->geometry(), sg = s->geometry();
            if (s == k || !now.intersects(sg)) continue;
            QPoint to = sg.topLeft();
            if (sg.x() > before.x() && rowsMeet(sg, before)) {
                to.setX(now.right() + 1 + kGap);
            } else if (sg.y() > before.y() && columnsMeet(sg, now)) {
                const int overlap = now.bottom() + 1 - sg.y();
                const QRect risen = now.translated(0, -overlap);
                if (TextBoxNeeded(k).isValid() && risen.y() >= 0 && !meetsOther(k, risen)) {
                    if (!m_moved.count(k)) m_moved[k] = now;
                    k->move(risen.topLeft());
                    continue;
                }
                to.setY(now.bottom() + 1 + kGap);
            } else {
                continue;
            }
            if (!m_moved.count(s)) m_moved[s] = sg;
            s->move(to);
            push(s, sg, depth + 1);
        }
    }

    // A parent holds what moved inside it: it grows (the window too) when a moved child passes
    // its edge.
    void growParent() {
        if (m_moved.empty()) return;
        const QRect inside = m_parent->contentsRect();
        int right = m_parent->width(), bottom = m_parent->height();
        for (const auto& [w, before] : m_moved) {
            const QRect g = w->geometry();
            const int marginRight = std::max(kGap, m_parent->width() - 1 - inside.right());
            const int marginBottom = std::max(kGap, m_parent->height() - 1 - inside.bottom());
            if (g.right() > inside.right() && before.right() <= inside.right()) right = std::max(right, g.right() + 1 + marginRight);
            if (g.bottom() > inside.bottom() && before.bottom() <= inside.bottom()) bottom = std::max(bottom, g.bottom() + 1 + marginBottom);
        }
        if (right == m_parent->width() && bottom == m_parent->height()) return;
        const QSize size(right, bottom);
        if (m_parent->isWindow()) {
            const bool fixed = m_parent->minimumSize() == m_parent->maximumSize();
            if (fixed) m_parent->setFixedSize(size);
            else m_parent->setMinimumSize(m_parent->minimumSize().expandedTo(size));
        }
        m_parent->resize(size);
    }

    QWidget* m_parent;
    QList<QWidget*> m_kids;
    std::map<QWidget*, QRect> m_moved;   // what moved or grew, with where it was
};

// Fits a window now and again on show and when a text inside it changes.
class Watcher : public QObject {
public:
    explicit Watcher(QWidget* window) : QObject(window), m_window(window) { watch(window); }

    void refit() {
        m_pending = false;
        if (!m_window) return;
        FitTexts(m_window);
        watch(m_window);
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        const auto t = e->type();
        if ((o == m_window && t == QEvent::Show) || t == QEvent::LayoutRequest || t == QEvent::FontChange) {
            if (!m_pending) {
                m_pending = true;
                QTimer::singleShot(0, this, [this] { refit(); });
            }
            if (o == m_window && t == QEvent::Show) refit();
        }
        return false;
    }

private:
    void watch(QWidget* w) {
        if (!m_watched.contains(w)) {
            w->installEventFilter(this);
            m_watched << w;
        }
        for (QWidget* k : childWidgets(w))
            if (!opaque(k)) watch(k);
    }

    QPointer<QWidget> m_window;
    QList<QWidget*> m_watched;
    bool m_pending = false;
};

} // namespace

QSize TextBoxNeeded(const QWidget* w) {
    if (auto* label = qobject_cast<const QLabel*>(w)) {
        if (label->text().isEmpty() || !label->pixmap().isNull()) return {};
        if (label->wordWrap()) {
            const int width = std::max(w->width(), label->minimumSizeHint().width());
            return {width, label->heightForWidth(width)};
        }
        return label->sizeHint();
    }
    if (auto* b = qobject_cast<const QPushButton*>(w)) return b->text().isEmpty() ? QSize() : pushButtonNeed(b);
    if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w)) {
        if (static_cast<const QAbstractButton*>(w)->text().isEmpty()) return {};
        return w->sizeHint();
    }
    return {};
}

void FitTexts(QWidget* window) {
    if (window) Fitter(window).fit();
}

void KeepTextsFitted(QWidget* window) {
    if (!window) return;
    FitTexts(window);
    new Watcher(window);
}

} // namespace Ui
