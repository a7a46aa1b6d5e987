#pragma once
// While alive, each time a widget gets a child, every other widget of its window is sent the
// mouse entering and moving over it, as a pointer resting where a window is being built would: an
// event filter installed before the controls it reads are made meets them unmade then.
#include <QApplication>
#include <QChildEvent>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

class EntersWhileBuilding : public QObject {
public:
    EntersWhileBuilding() { qApp->installEventFilter(this); }
    ~EntersWhileBuilding() override { qApp->removeEventFilter(this); }
    int enters = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        auto* w = qobject_cast<QWidget*>(watched);
        if (m_sending || !w || e->type() != QEvent::ChildAdded) return false;
        m_sending = true;
        const QObject* added = static_cast<QChildEvent*>(e)->child();   // still being made
        QList<QPointer<QWidget>> all{w->window()};
        for (QWidget* c : w->window()->findChildren<QWidget*>())
            if (c != added) all << c;
        for (const QPointer<QWidget>& target : all) {
            if (!target) continue;
            QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
            QCoreApplication::sendEvent(target, &enter);
            QMouseEvent move(QEvent::MouseMove, QPointF(1, 1), QPointF(1, 1), QPointF(1, 1), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            if (target) QCoreApplication::sendEvent(target, &move);
            ++enters;
        }
        m_sending = false;
        return false;
    }

private:
    bool m_sending = false;
};
