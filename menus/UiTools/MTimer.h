#pragma once
// The per-thread table of running CTimer objects: 100 slots, each holding a counted reference,
// and the highest slot ever filled on the thread (it never goes down). Ticks of the thread timers
// find their timer by its system timer id, scanning slots 1 to that mark.
#include "CTimer.h"
#include "Win32.h"
#include <functional>

namespace Quarnel_UITools::MTimer {

constexpr int SlotCount = 100;

// The slot (1-based) holding the timer on this thread; 0 when none.
int SlotOf(const CTimer& timer);
// The highest slot ever filled on this thread.
int HighWaterMark();

// Test hook: makes the system timers in place of Win32::SetTimer(0, 0, elapse, proc); empty puts
// the real one back.
void SetSystemTimerForTest(std::function<qint32(quint32 elapse, Win32::TimerProc proc)> f);

} // namespace Quarnel_UITools::MTimer
