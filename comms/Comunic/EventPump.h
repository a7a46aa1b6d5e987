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
    // Milliseconds from any fixed moment; the steady clock unless a test gives its own.
    using Clock = qint64 (*)();
    static qint64 steadyMs() {
        static const QElapsedTimer start = [] {
            QElapsedTimer t;
            t.start();
            return t;
        }();
        return start.elapsed();
    }
    explicit EventPump(Clock now = &steadyMs) : m_now(now) {}

    // The first call processes at once; later ones when IntervalMs have passed.
    void operator()() {
        ++t_calls;
        if (m_last >= 0 && m_now() - m_last < IntervalMs) return;
        ++t_passes;
        QCoreApplication::processEvents();
        m_last = m_now();
    }

    // What every pump of this thread has done so far: calls, and those that processed events.
    static qint64 calls() { return t_calls; }
    static qint64 passes() { return t_passes; }

private:
    Clock m_now;
    qint64 m_last = -1;
    static inline thread_local qint64 t_calls = 0;
    static inline thread_local qint64 t_passes = 0;
};

} // namespace vexCom::detail
