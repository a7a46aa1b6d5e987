#pragma once
// Lets the interface thread process its pending messages, at most once per Interval: a transfer
// that reports every 255 bytes keeps its window live (a repaint is 16 ms apart at best) without a
// trip through the event loop for each report, which cost more than the transfer itself.
#include <QCoreApplication>
#include <QElapsedTimer>

namespace vexCom::detail {

class EventPump {
public:
    static constexpr qint64 IntervalMs = 10;
    // The first call processes at once; later ones when IntervalMs have passed.
    void operator()() {
        if (m_last.isValid() && m_last.elapsed() < IntervalMs) return;
        QCoreApplication::processEvents();
        m_last.start();
    }

private:
    QElapsedTimer m_last;
};

} // namespace vexCom::detail
