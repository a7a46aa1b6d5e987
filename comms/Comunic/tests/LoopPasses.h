#pragma once
// Counts the passes of the event loop: it takes one event per pass and posts the next.
#include <QCoreApplication>
#include <QEvent>
#include <QObject>

struct LoopPasses : QObject {
    int passes = 0;
    bool stop = false;
    LoopPasses() { QCoreApplication::postEvent(this, new QEvent(QEvent::User)); }
    bool event(QEvent* e) override {
        if (e->type() != QEvent::User) return QObject::event(e);
        ++passes;
        if (!stop) QCoreApplication::postEvent(this, new QEvent(QEvent::User));
        return true;
    }
};
