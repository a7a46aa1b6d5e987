// Window and thread timers.
#include "WinRegistry.h"
#include <QHash>
#include <QMutex>
#include <chrono>

namespace Win32 {
namespace detail {
namespace {

struct ThreadTimer {
    QTimer* timer = nullptr;
    TimerProc proc;
};

// Timers without a window, kept per thread: a timer can be changed or killed only from the thread
// that set it. These QTimers have no parent, so the destructor frees those still running when the
// thread ends.
struct ThreadTimers {
    std::map<qint32, ThreadTimer> timers;
    ~ThreadTimers() {
        for (auto& [id, t] : timers) delete t.timer;
    }
};
thread_local ThreadTimers threadTimers;

} // namespace

} // namespace detail

using namespace detail;

// Starts a timer or, when the ID is already in use, replaces its callback and restarts it with the
// new interval. Without a window an unknown ID is ignored and a fresh one returned, which the
// caller needs for KillTimer.
qint32 SetTimer(HWND h, qint32 id, quint32 elapse, TimerProc proc) {
    // QTimer takes a signed interval; unclamped, a value such as 0xFFFFFFFF would turn negative.
    const int interval = int(qMin<quint32>(elapse, 0x7FFFFFFF));
    if (h == 0) {
        if (!proc) return 0;
        auto it = threadTimers.timers.find(id);
        if (it == threadTimers.timers.end()) {
            id = newId();
            it = threadTimers.timers.emplace(id, ThreadTimer{new QTimer, {}}).first;
            QObject::connect(it->second.timer, &QTimer::timeout, [id] {
                auto t = threadTimers.timers.find(id);
                if (t == threadTimers.timers.end()) return;
                // Calls a copy, because the callback may kill or re-set this very timer and so
                // destroy the stored one while it runs.
                TimerProc p = t->second.proc;
                p(0, WM_TIMER, id, GetTickCount());
            });
        }
        it->second.proc = std::move(proc);
        it->second.timer->start(interval);
        return id;
    }
    auto rec = record(h);
    if (!rec) return 0;
    WindowTimer& t = rec->timers[id];
    t.proc = std::move(proc);
    // Connected once per timer, so setting the same ID again does not make it fire twice per
    // interval. The window's widget owns the timer.
    if (!t.timer) {
        t.timer = new QTimer(rec->w);
        QObject::connect(t.timer, &QTimer::timeout, [h, id] { SendMessage(h, WM_TIMER, id, 0); });
    }
    t.timer->start(interval);
    return id ? id : 1;
}

bool KillTimer(HWND h, qint32 id) {
    if (h == 0) {
        auto it = threadTimers.timers.find(id);
        if (it == threadTimers.timers.end()) return false;
        it->second.timer->stop();
        // deleteLater rather than delete, since the call may come from inside this timer's own
        // timeout.
        it->second.timer->deleteLater();
        threadTimers.timers.erase(it);
        return true;
    }
    auto rec = record(h);
    if (!rec) return false;
    auto it = rec->timers.find(id);
    if (it == rec->timers.end()) return false;
    if (it->second.timer) {
        it->second.timer->stop();
        it->second.timer->deleteLater();
    }
    rec->timers.erase(it);
    return true;
}

quint32 GetTickCount() {
    using namespace std::chrono;
    // Wraps to 0 after 2^32 ms, about 49.7 days; unsigned subtraction of two ticks still gives the
    // right span across one wrap.
    return quint32(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace Win32
