/*
 * Gives a QWidget the position, size, tab order and other settings of a form control, converting
 * between twips and whole pixels. The tab order is recorded in a child object of each container
 * and matched against the container's real children before each use. Setting a tab index edits
 * that record, then relinks the focus chain of the whole window.
 */
#include "Extender.h"
#include "Twips.h"
#include <QPointer>
#include <QWidget>

namespace Ui {

int Left(const QWidget* w) { return pxToTwips(w->x()); }
int Top(const QWidget* w) { return pxToTwips(w->y()); }
int Width(const QWidget* w) { return pxToTwips(w->width()); }
int Height(const QWidget* w) { return pxToTwips(w->height()); }
void setLeft(QWidget* w, int twips) { w->move(twipsToPx(twips), w->y()); }
void setTop(QWidget* w, int twips) { w->move(w->x(), twipsToPx(twips)); }
void setWidth(QWidget* w, int twips) { w->resize(twipsToPx(twips), w->height()); }
void setHeight(QWidget* w, int twips) { w->resize(w->width(), twipsToPx(twips)); }

void Move(QWidget* w, int left, int top, int width, int height) {
    // Any negative width or height keeps the current one, not just -1.
    w->setGeometry(twipsToPx(left), twipsToPx(top), width < 0 ? w->width() : twipsToPx(width),
                   height < 0 ? w->height() : twipsToPx(height));
}

bool Visible(const QWidget* w) {
    // A window has no container to be judged against, so its own hidden flag decides.
    if (w->isWindow() || !w->parentWidget()) return !w->isHidden();
    return w->isVisibleTo(w->parentWidget());
}

namespace {

// The tab order of one container's controls, kept on the container.
class TabOrder : public QObject {
public:
    // The class has no Q_OBJECT, so findChild cannot tell it from other QObject children by type;
    // the object name does that.
    explicit TabOrder(QWidget* container) : QObject(container) {
        setObjectName(QStringLiteral("_vexTabOrder"));
    }
    QList<QPointer<QWidget>> order;
};

QList<QWidget*> orderedChildren(QWidget* container) {
    auto* t = container->findChild<TabOrder*>(QStringLiteral("_vexTabOrder"), Qt::FindDirectChildrenOnly);
    if (!t) t = new TabOrder(container);
    // Destroyed, reparented or top-level widgets go first, then new children join at the end: with
    // A, B recorded, B deleted and C added, the order becomes A, C.
    t->order.removeIf([container](const QPointer<QWidget>& w) {
        return !w || w->parentWidget() != container || w->isWindow();
    });
    for (QObject* o : container->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (w && !w->isWindow() && !t->order.contains(w)) t->order.append(w);
    }
    QList<QWidget*> out;
    for (const auto& w : t->order) out.append(w.data());
    return out;
}

bool takesTabFocus(const QWidget* w) { return w->focusProxy() || (w->focusPolicy() & Qt::TabFocus); }

void flatten(QWidget* container, QList<QWidget*>& out) {
    for (QWidget* c : orderedChildren(container)) {
        // A control that takes Tab is a leaf; another is replaced by its own children, so edit,
        // frame (a, b), button gives edit, a, b, button.
        if (takesTabFocus(c)) out.append(c);
        else flatten(c, out);
    }
}

} // namespace

int TabIndex(QWidget* w) {
    QWidget* parent = w->parentWidget();
    if (!parent || w->isWindow()) return 0;
    return int(orderedChildren(parent).indexOf(w));
}

void setTabIndex(QWidget* w, int index) {
    QWidget* parent = w->parentWidget();
    if (!parent || w->isWindow()) return;
    // Called for its effect: it creates a missing record, so t below is not null, and drops stale
    // entries before the index is counted.
    orderedChildren(parent);
    auto* t = parent->findChild<TabOrder*>(QStringLiteral("_vexTabOrder"), Qt::FindDirectChildrenOnly);
    t->order.removeAll(w);
    // The bound uses the size after removal: moving A to 9 in A, B, C leaves two entries, clamps
    // to 2 and gives B, C, A.
    t->order.insert(qBound(0, index, int(t->order.size())), w);
    QList<QWidget*> chain;
    flatten(w->window(), chain);
    // Runs front to back, because each call places the second widget after the first, which must
    // already be in its place.
    for (int i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

QString Tag(const QWidget* w) { return w->property("Tag").toString(); }
void setTag(QWidget* w, const QString& tag) { w->setProperty("Tag", tag); }

bool CausesValidation(const QWidget* w) {
    const QVariant v = w->property("CausesValidation");
    // An invalid variant means unset; toBool alone would read it as false.
    return !v.isValid() || v.toBool();
}
void setCausesValidation(QWidget* w, bool value) { w->setProperty("CausesValidation", value); }

void ZOrder(QWidget* w, int position) {
    if (position == 0) w->raise();
    else w->lower();
}

void SetFocus(QWidget* w) { w->setFocus(Qt::OtherFocusReason); }

QVariant ExtenderProperty(QWidget* w, const char* name) {
    const QByteArray n(name);
    if (n == "Left") return Left(w);
    if (n == "Top") return Top(w);
    if (n == "Width") return Width(w);
    if (n == "Height") return Height(w);
    if (n == "Visible") return Visible(w);
    if (n == "Enabled") return w->isEnabled();
    if (n == "TabIndex") return TabIndex(w);
    if (n == "Tag") return Tag(w);
    if (n == "ToolTipText") return w->toolTip();
    if (n == "CausesValidation") return CausesValidation(w);
    // Outside a control array the property is unset, and -1 says so.
    if (n == "Index") { const QVariant v = w->property("Index"); return v.isValid() ? v : QVariant(-1); }
    if (n == "Name") { const QVariant v = w->property("Name"); return v.isValid() ? v : QVariant(w->objectName()); }
    return w->property(name);
}

// "Index" and "Name" have no branch here, so they are written as plain properties; "Name" does not
// reach objectName, though reading it can fall back there.
void setExtenderProperty(QWidget* w, const char* name, const QVariant& value) {
    const QByteArray n(name);
    if (n == "Left") setLeft(w, value.toInt());
    else if (n == "Top") setTop(w, value.toInt());
    else if (n == "Width") setWidth(w, value.toInt());
    else if (n == "Height") setHeight(w, value.toInt());
    else if (n == "Visible") w->setVisible(value.toBool());
    else if (n == "Enabled") w->setEnabled(value.toBool());
    else if (n == "TabIndex") setTabIndex(w, value.toInt());
    else if (n == "Tag") setTag(w, value.toString());
    else if (n == "ToolTipText") w->setToolTip(value.toString());
    else if (n == "CausesValidation") setCausesValidation(w, value.toBool());
    else w->setProperty(name, value);
}

} // namespace Ui
