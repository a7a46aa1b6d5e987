#include "Validation.h"
#include "Extender.h"
#include <QApplication>
#include <QFocusEvent>
#include <QPointer>
#include <QWidget>

namespace Ui {

namespace {

// Watches every focus move of the application. Qt has already chosen the widget that gets the
// focus when the one losing it receives FocusOut; the validation runs there, before either
// widget has seen the move, and a cancelled move is undone without either of them seeing it.
class FocusWatch : public QObject {
public:
    static FocusWatch& instance() {
        static FocusWatch* w = [] {
            auto* watch = new FocusWatch;
            watch->setParent(qApp);
            qApp->installEventFilter(watch);
            return watch;
        }();
        return *w;
    }

    QPointer<const QWidget> refused;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::FocusOut && e->type() != QEvent::FocusIn) return false;
        if (!o->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(o);
        if (m_validating && w == m_target) {
            // A handler that opens a window of its own (a message box) takes the focus away
            // and gives it back, to the target Qt has already chosen: the target sees the focus
            // come and go in pairs.
            if (e->type() == QEvent::FocusIn) m_targetHasFocus = true;
            else if (!m_targetHasFocus) return true;
            else m_targetHasFocus = false;
            return false;
        }
        if (m_undoing) {
            // The undone move stays unseen, but a target that was handed the focus loses it.
            if (w == m_undoFrom) return true;
            return w == m_undoTo && !m_targetHasFocus;
        }
        if (e->type() != QEvent::FocusOut || m_validating) return false;
        const auto reason = static_cast<QFocusEvent*>(e)->reason();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return false;
        QWidget* target = QApplication::focusWidget();
        if (!target || target == w || target->window() != w->window()) return false;
        if (!w->isVisible() || !w->isEnabled()) return false;   // it could not keep the focus
        refused = nullptr;
        if (!causesValidation(target)) return false;
        if (!validate(w, target)) return false;
        refused = target;
        undo(w, target);
        return true;
    }

private:
    // The setting of the innermost control holding `target` that has one (True when none has).
    static bool causesValidation(const QWidget* target) {
        for (const QWidget* c = target; c; c = c->isWindow() ? nullptr : c->parentWidget()) {
            if (c->property("CausesValidation").isValid()) return CausesValidation(c);
        }
        return true;
    }

    // Raises Validate on each control the focus leaves, innermost first; true when one cancels.
    bool validate(QWidget* left, QWidget* target) {
        m_target = target;
        m_targetHasFocus = false;
        QList<QPointer<Validation>> chain;
        for (QWidget* c = left; c && !c->isWindow(); c = c->parentWidget()) {
            if (c == target || c->isAncestorOf(target)) break;
            if (auto* v = c->findChild<Validation*>(QString(), Qt::FindDirectChildrenOnly)) chain.append(v);
        }
        m_validating = true;
        bool cancel = false;
        for (const auto& v : chain) {
            if (!v) continue;
            emit v->Validate(cancel);
            if (cancel) break;
        }
        m_validating = false;
        m_target = nullptr;
        return cancel;
    }

    void undo(QWidget* from, QWidget* to) {
        m_undoing = true;
        m_undoFrom = from;
        m_undoTo = to;
        from->setFocus(Qt::OtherFocusReason);
        m_undoing = false;
        m_undoFrom = m_undoTo = nullptr;
    }

    bool m_validating = false;
    bool m_undoing = false;
    QWidget* m_target = nullptr;
    bool m_targetHasFocus = false;
    QWidget* m_undoFrom = nullptr;
    QWidget* m_undoTo = nullptr;
};

} // namespace

Validation::Validation(QWidget* control) : QObject(control) {}

Validation* Validation::of(QWidget* control) {
    FocusWatch::instance();
    if (auto* v = control->findChild<Validation*>(QString(), Qt::FindDirectChildrenOnly)) return v;
    return new Validation(control);
}

bool Validation::refused(const QWidget* target) {
    return target && FocusWatch::instance().refused == target;
}

} // namespace Ui
