// Timer objects and the per-thread table that holds the running ones.
#include "CTimer.h"
#include "MTimer.h"
#include "Services.h"
#include "UiToolsErrors.h"
#include <array>

namespace Quarnel_UITools {

using namespace Win32;

struct TimerTable {
    std::array<std::shared_ptr<CTimer>, MTimer::SlotCount> entries;
    int highWater = 0;

    ~TimerTable() {
        // The thread is ending with timers running: its thread timers go with it.
        for (auto& t : entries) {
            if (t) t->m_timerId = 0, t->m_interval = 0;
        }
    }

    static TimerTable& current() {
        static thread_local TimerTable table;
        return table;
    }

    static std::function<qint32(quint32, TimerProc)>& systemTimerHook() {
        static std::function<qint32(quint32, TimerProc)> f;
        return f;
    }

    static void tick(HWND, UINT, qint32 id, quint32) {
        TimerTable& t = current();
        const int last = t.highWater;
        for (int i = 0; i < last; ++i) {
            if (t.entries[i] && t.entries[i]->m_timerId == id) {
                std::shared_ptr<CTimer> timer = t.entries[i];
                Ui::Guard([&] { timer->PulseTimer(); });
                return;
            }
        }
    }

    // False when the system timer could not be made; 13651 when every slot is taken.
    bool add(CTimer& timer) {
        const quint32 elapse = quint32(timer.m_interval);
        timer.m_timerId = systemTimerHook() ? systemTimerHook()(elapse, tick) : SetTimer(0, 0, elapse, tick);
        if (timer.m_timerId == 0) {
            timer.setInterval(0);
            return false;
        }
        for (int i = 0; i < MTimer::SlotCount; ++i) {
            if (!entries[i]) {
                entries[i] = timer.shared_from_this();
                highWater = std::max(highWater, i + 1);
                return true;
            }
        }
        // Nothing ticks for a timer without a slot: its system timer goes and it is stopped.
        KillTimer(0, timer.m_timerId);
        timer.m_timerId = 0;
        timer.m_interval = 0;
        RaiseServiceError(errTooManyTimers);
    }

    void remove(CTimer& timer) {
        for (int i = 0; i < highWater; ++i) {
            if (entries[i] && entries[i]->m_timerId == timer.m_timerId) {
                KillTimer(0, timer.m_timerId);
                timer.m_timerId = 0;
                auto keep = std::move(entries[i]);   // released after the slot is empty
                return;
            }
        }
    }
};

std::shared_ptr<CTimer> CTimer::Create() { return std::make_shared<CTimer>(Key{}); }

CTimer::CTimer(Key) {}

CTimer::~CTimer() {
    if (m_timerId) {
        KillTimer(0, m_timerId);
        m_timerId = 0;
    }
    m_interval = 0;
}

void CTimer::setInterval(int iIntervalA) {
    const auto self = weak_from_this().lock();   // the slot may hold the last reference
    if (iIntervalA > 0 && iIntervalA != m_interval) {
        if (m_interval != 0) TimerTable::current().remove(*this);
        m_interval = iIntervalA;
        if (!TimerTable::current().add(*this)) RaiseServiceError(errCantCreateTimer);
    } else if (iIntervalA <= 0 && m_interval > 0) {
        m_interval = 0;
        TimerTable::current().remove(*this);
    }
}

void CTimer::PulseTimer() { emit ThatTime(); }

namespace MTimer {

int SlotOf(const CTimer& timer) {
    const TimerTable& t = TimerTable::current();
    for (int i = 0; i < SlotCount; ++i) {
        if (t.entries[i].get() == &timer) return i + 1;
    }
    return 0;
}

int HighWaterMark() { return TimerTable::current().highWater; }

void SetSystemTimerForTest(std::function<qint32(quint32, TimerProc)> f) { TimerTable::systemTimerHook() = std::move(f); }

} // namespace MTimer
} // namespace Quarnel_UITools
