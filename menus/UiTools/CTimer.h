#pragma once
// A timer object that needs no window: set Interval (ms) and ThatTime comes on every tick until
// Interval is set back to 0.
//
// Each running timer is a thread timer of the platform, held in its thread's table of 100 slots
// (MTimer.h) by a counted reference: a running timer lives while it runs, even when its client
// has dropped it. Timers are made with Create() and shared by std::shared_ptr.
//
// Interval:
//   > 0 and different   restarts it with a new system timer (the same value keeps it and its phase)
//   <= 0                stops it; Interval reads 0
// Errors (number 0x80040000 + n, source "<program>.WindowProc"):
//   13651 all 100 slots of this thread are taken (the timer is left stopped)
//   13652 the system timer could not be made (the timer is left stopped)
#include "Variant.h"
#include <QObject>
#include <memory>

namespace Quarnel_UITools {

enum EErrorTimer : long { eeBaseTimer = 13650, eeTooManyTimers = 13651, eeCantCreateTimer = 13652 };

class CTimer : public QObject, public std::enable_shared_from_this<CTimer> {
    Q_OBJECT
    Q_PROPERTY(int Interval READ Interval WRITE setInterval)

    struct Key {};

public:
    static std::shared_ptr<CTimer> Create();
    explicit CTimer(Key);
    ~CTimer() override;   // stops it

    // "Gets/sets a piece of additional data to store with the timer."
    const VBA::Variant& Item() const { return m_item; }
    void setItem(const VBA::Variant& v) { m_item = v; }

    // "Gets/sets the interval at which the timer fires.  Set to zero to stop the timer."
    int Interval() const { return m_interval; }
    void setInterval(int iIntervalA);

    // The system timer's id while running, 0 when stopped.
    qint32 TimerID() const { return m_timerId; }

public slots:
    // Raises ThatTime at once.
    void PulseTimer();

signals:
    // "Raised when the timer fires."
    void ThatTime();

private:
    friend struct TimerTable;
    VBA::Variant m_item;
    int m_interval = 0;
    qint32 m_timerId = 0;
};

} // namespace Quarnel_UITools
