#include "KeyPreview.h"
#include <QChildEvent>
#include <QPointer>
#include <QWidget>

namespace Ui {

namespace {

// Follows the widgets of one window: each gets the filter, and a child added to any of them
// gets it too.
class Preview : public QObject {
public:
    Preview(QWidget* window, QObject* filter) : QObject(window), m_filter(filter) { follow(window); }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        // A child is followed from its addition (it may not be whole yet: only its widget part
        // is used) and again when polished, before it can take the focus.
        if (e->type() == QEvent::ChildAdded || e->type() == QEvent::ChildPolished)
            if (auto* w = qobject_cast<QWidget*>(static_cast<QChildEvent*>(e)->child()); w && !w->isWindow()) follow(w);
        return false;
    }

private:
    void follow(QWidget* w) {
        if (!m_filter) return;
        w->installEventFilter(m_filter);
        w->installEventFilter(this);
        for (QObject* o : w->children())
            if (auto* child = qobject_cast<QWidget*>(o); child && !child->isWindow()) follow(child);
    }

    QPointer<QObject> m_filter;
};

} // namespace

void KeyPreview(QWidget* window, QObject* filter) {
    if (window && filter) new Preview(window, filter);
}

} // namespace Ui
