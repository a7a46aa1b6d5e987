/*
 * Walks a window's widget tree and collects a line of text for each thing that keeps it from being
 * readable. For each container it first drops the hidden and covered children, then checks the
 * rest for text that does not fit, for reaching past the edge and for overlaps, and goes down into
 * those not drawn by Qt. Positions are compared within one parent at a time, in that parent's
 * coordinates. The test assertion is built from the same list, so an empty list means success.
 */
#include "LayoutCheck.h"
#include "FitText.h"
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QRegion>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>

namespace LayoutCheck {

namespace {

// The object name, or the class name when there is none, followed by the text of a label or button
// in quotes.
QString describe(const QWidget* w) {
    QString text;
    if (auto* l = qobject_cast<const QLabel*>(w)) text = l->text();
    else if (auto* b = qobject_cast<const QAbstractButton*>(w)) text = b->text();
    QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    return text.isEmpty() ? name : QStringLiteral("%1 \"%2\"").arg(name, text);
}

QString rect(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Widgets whose insides are drawn by Qt itself.
bool opaque(const QWidget* w) {
    return qobject_cast<const QAbstractScrollArea*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QTabBar*>(w) || qobject_cast<const QAbstractButton*>(w) ||
           qobject_cast<const QLabel*>(w) || qobject_cast<const QToolBar*>(w);
}

// Where a control lies in its parent: its rectangle, or only its mask when it has one (a masked
// widget neither paints nor takes the mouse outside it).
QRegion occupied(const QWidget* w) {
    // A mask is in the widget's own coordinates, so it is moved by pos() into the parent's and cut
    // to the geometry. A 5x5 mask at 0,0 on a widget at 10,20 occupies 10,20 5x5.
    const QRegion mask = w->mask();
    return mask.isEmpty() ? QRegion(w->geometry()) : mask.translated(w->pos()) & w->geometry();
}

// Where a container shows its children.
QRegion inside(const QWidget* parent) {
    const QRegion mask = parent->mask();
    return mask.isEmpty() ? QRegion(parent->rect()) : mask & parent->rect();
}

// True when nothing of the rectangle is left after taking the region away, which also works for a
// region of several pieces.
bool holds(const QRegion& region, const QRect& r) { return (QRegion(r) - region).isEmpty(); }

void checkToolBar(const QToolBar* bar, QStringList& out) {
    QStringList hidden;
    for (QAction* a : bar->actions()) {
        if (!a->isVisible() || a->isSeparator()) continue;
        const QWidget* tool = bar->widgetForAction(a);
        // A tool that does not fit is hidden by the toolbar while its action stays visible; that
        // difference is what shows the overflow.
        if (!tool || !tool->isVisible()) hidden << (a->text().isEmpty() ? a->toolTip() : a->text());
    }
    if (!hidden.isEmpty())
        out << QStringLiteral("%1: tools in the overflow menu: %2").arg(describe(bar), hidden.join(QStringLiteral(", ")));
}

void checkContainer(const QWidget* parent, QStringList& out) {
    QList<const QWidget*> kids;
    // Qt keeps children in stacking order, so a later one lies above an earlier one. The covered
    // test relies on this.
    for (QObject* o : parent->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        // Child dialogs are windows with their own place on the screen, so they are not part of
        // this layout.
        if (w && !w->isWindow() && !w->isHidden()) kids << w;
    }
    // Covered: wholly inside a later (upper) sibling that paints its background.
    auto covered = [&](int i) {
        for (int j = i + 1; j < kids.size(); ++j)
            if (kids[j]->autoFillBackground() && holds(occupied(kids[j]), kids[i]->geometry())) return true;
        return false;
    };
    // Covered children are dropped before any comparison, or the panel over them would be reported
    // as overlapping each one.
    QList<const QWidget*> shown;
    for (int i = 0; i < kids.size(); ++i)
        if (!covered(i)) shown << kids[i];

    const QRegion room = inside(parent);
    for (int i = 0; i < shown.size(); ++i) {
        const QWidget* w = shown[i];
        // An invalid size means there is no text to measure, so the box test is passed over.
        const QSize need = Ui::TextBoxNeeded(w);
        if (need.isValid() && (need.width() > w->width() || need.height() > w->height()))
            out << QStringLiteral("%1: text needs %2x%3 px, its box is %4x%5")
                       .arg(describe(w), QString::number(need.width()), QString::number(need.height()), QString::number(w->width()), QString::number(w->height()));
        // Pictures may be cropped by design; texts and fields may not.
        const bool hasText = need.isValid() || qobject_cast<const QAbstractButton*>(w) ||
                             qobject_cast<const QComboBox*>(w) || qobject_cast<const QLineEdit*>(w) ||
                             qobject_cast<const QAbstractSpinBox*>(w);
        if (hasText && !holds(room, w->geometry()))
            out << QStringLiteral("%1 at %2 reaches past the edge of %3 (%4x%5)")
                       .arg(describe(w), rect(w->geometry()), describe(parent), QString::number(parent->width()), QString::number(parent->height()));
        // Starting after i reports each pair once and never compares a widget with itself.
        for (int j = i + 1; j < shown.size(); ++j)
            if (occupied(w).intersects(occupied(shown[j])))
                out << QStringLiteral("%1 at %2 overlaps %3 at %4")
                           .arg(describe(w), rect(w->geometry()), describe(shown[j]), rect(shown[j]->geometry()));
        // Toolbars count as opaque, so the walk does not enter them and their tools are looked at
        // here.
        if (auto* bar = qobject_cast<const QToolBar*>(w)) checkToolBar(bar, out);
        if (!opaque(w)) checkContainer(w, out);
    }
}

} // namespace

QStringList problems(const QWidget* window) {
    // What the window would show once its pending layouts are done.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QStringList out;
    if (window) checkContainer(window, out);
    return out;
}

::testing::AssertionResult readable(const QWidget* window) {
    const QStringList found = problems(window);
    if (found.isEmpty()) return ::testing::AssertionSuccess();
    const QString name = window ? window->objectName() : QStringLiteral("(no window)");
    return ::testing::AssertionFailure() << name.toStdString() << " is not readable:\n  "
                                         << found.join(QStringLiteral("\n  ")).toStdString();
}

QString screenshot(QWidget* window, const QString& name) {
    const QString folder = qEnvironmentVariable("VELTRIX_SCREENSHOTS");
    if (folder.isEmpty() || !window) return {};
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    // grab() renders the widget into a pixmap, so other windows in front of it do not show. A
    // failed save gives an empty path, as an unset variable does.
    return window->grab().save(path) ? path : QString();
}

} // namespace LayoutCheck
