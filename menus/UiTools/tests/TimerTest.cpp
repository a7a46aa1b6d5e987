// Timer objects over the thread timers: when a system timer is made or killed, the slot table and
// its high-water mark, the two errors, and ticks reaching timers their clients dropped.
#include "MTimer.h"
#include "TestSupport.h"
#include "UiToolsErrors.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

using namespace Quarnel_UITools;

namespace {

// Counts the system timers made; `fail` makes the next ones fail.
struct SystemTimers {
    // Holds the ids in the order they were made; failed attempts are not recorded.
    QList<qint32> made;
    bool fail = false;
    SystemTimers() {
        // The hook captures this object, so it must not outlive it; the destructor takes it out
        // again.
        MTimer::SetSystemTimerForTest([this](quint32 elapse, Win32::TimerProc proc) {
            // An id of 0 is how SetTimer reports failure.
            if (fail) return qint32(0);
            const qint32 id = Win32::SetTimer(0, 0, elapse, std::move(proc));
            made << id;
            return id;
        });
    }
    ~SystemTimers() { MTimer::SetSystemTimerForTest({}); }
};

// Runs the event loop until the condition holds or five seconds pass. The condition is evaluated
// once more at the end, so it must be harmless to call repeatedly.
bool waitFor(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

} // namespace

TEST(Timer, IntervalMakesAndKillsSystemTimers) {
    SystemTimers sys;
    auto t = CTimer::Create();
    t->setInterval(500);
    t->setInterval(500);
    ASSERT_EQ(sys.made.size(), 1) << "the same interval keeps the running timer";
    const qint32 first = t->TimerID();
    EXPECT_EQ(first, sys.made[0]);
    t->setInterval(250);
    ASSERT_EQ(sys.made.size(), 2);
    EXPECT_NE(t->TimerID(), first);
    // KillTimer fails for an id that no longer exists, which proves that the change of interval
    // had already removed it.
    EXPECT_FALSE(Win32::KillTimer(0, first)) << "the first was killed";
    // A negative interval is stored as 0 and stops the timer. Slot 0 means that it is not in the
    // table, as real slots start at 1.
    t->setInterval(-1);
    EXPECT_EQ(t->Interval(), 0);
    EXPECT_EQ(t->TimerID(), 0);
    EXPECT_EQ(MTimer::SlotOf(*t), 0);
    // Stopping a stopped timer does nothing, so the count of system timers stays at two.
    t->setInterval(-1);
    EXPECT_EQ(t->Interval(), 0);
    EXPECT_EQ(sys.made.size(), 2);
}

TEST(Timer, StoppedSlotsAreReusedAndTheHighWaterMarkStays) {
    auto a = CTimer::Create(), b = CTimer::Create(), c = CTimer::Create();
    // The table outlives a single test, so earlier tests may already have raised the mark. The
    // later check therefore expects the larger of this value and 2.
    const int mark = MTimer::HighWaterMark();
    a->setInterval(1000);
    b->setInterval(1000);
    EXPECT_EQ(MTimer::SlotOf(*a), 1);
    EXPECT_EQ(MTimer::SlotOf(*b), 2);
    a->setInterval(0);
    b->setInterval(0);
    // The search takes the lowest free slot, so a third timer gets slot 1 and not 3.
    c->setInterval(1000);
    EXPECT_EQ(MTimer::SlotOf(*c), 1);
    EXPECT_EQ(MTimer::HighWaterMark(), std::max(mark, 2));

    // Ticks still scan up to the mark: a timer in slot 2 ticks.
    b->setInterval(5);
    EXPECT_EQ(MTimer::SlotOf(*b), 2);
    int ticks = 0;
    QObject::connect(b.get(), &CTimer::ThatTime, [&] { ++ticks; });
    EXPECT_TRUE(waitFor([&] { return ticks >= 2; }));
    // The table keeps running timers alive, and the handler refers to a local variable, so they
    // must be stopped before the test returns.
    for (auto* t : {a.get(), b.get(), c.get()}) t->setInterval(0);
}

TEST(Timer, TheHundredAndFirstRaisesAndIsLeftStopped) {
    std::vector<std::shared_ptr<CTimer>> running;
    for (int i = 0; i < MTimer::SlotCount; ++i) {
        running.push_back(CTimer::Create());
        running.back()->setInterval(60000);
    }
    // The hook goes in only after the table is full, so it records just the one system timer made
    // for the extra object.
    SystemTimers sys;
    auto extra = CTimer::Create();
    const auto e = TestSupport::raised([&] { extra->setInterval(60000); });
    EXPECT_EQ(e.number, ObjectErrorNumber(13651));
    EXPECT_EQ(e.description, "No more than 10 timers allowed per class");
    EXPECT_TRUE(e.source.endsWith(".WindowProc"));
    EXPECT_EQ(extra->Interval(), 0);
    EXPECT_EQ(extra->TimerID(), 0);
    // The system timer is made before a slot is looked for. When no slot is free it has to be
    // killed again, or it would go on firing with no object behind it.
    ASSERT_EQ(sys.made.size(), 1);
    EXPECT_FALSE(Win32::KillTimer(0, sys.made[0])) << "the system timer just made was killed";
    EXPECT_EQ(MTimer::HighWaterMark(), MTimer::SlotCount);

    // Another thread has its own table.
    bool otherRan = false;
    // This thread gets slot 1 although the main thread's table is full. The wait below must come
    // before the result is read, as both threads use the same variable.
    QThread* other = QThread::create([&] {
        auto t = CTimer::Create();
        t->setInterval(60000);
        otherRan = MTimer::SlotOf(*t) == 1;
        t->setInterval(0);
    });
    other->start();
    other->wait();
    delete other;
    EXPECT_TRUE(otherRan);
    // Emptying the table frees the slots for the tests that follow on this thread.
    for (auto& t : running) t->setInterval(0);
}

TEST(Timer, ASystemTimerThatCannotBeMadeRaises13652) {
    SystemTimers sys;
    sys.fail = true;
    auto t = CTimer::Create();
    const auto e = TestSupport::raised([&] { t->setInterval(100); });
    EXPECT_EQ(e.number, ObjectErrorNumber(13652));
    EXPECT_EQ(e.description, "Can't create system timer");
    // A failed start leaves the object stopped and without a slot, so it can be started again
    // later.
    EXPECT_EQ(t->Interval(), 0);
    EXPECT_EQ(MTimer::SlotOf(*t), 0);
}

TEST(Timer, ADroppedRunningTimerStillTicks) {
    int ticks = 0;
    std::weak_ptr<CTimer> weak;
    {
        auto t = CTimer::Create();
        t->setItem(VBA::Variant(QStringLiteral("chevron")));
        QObject::connect(t.get(), &CTimer::ThatTime, [&] { ++ticks; });
        t->setInterval(5);
        // Only a weak reference leaves the block, so whatever keeps the timer alive after it must
        // be the table.
        weak = t;
    }
    EXPECT_TRUE(waitFor([&] { return ticks >= 2; }));
    auto t = weak.lock();
    ASSERT_TRUE(t) << "the table keeps it";
    EXPECT_EQ(VBA::CStr(t->Item()), "chevron");
    // Stopping removes the table's reference, which leaves the local pointer as the last owner;
    // its reset then destroys the timer.
    t->setInterval(0);
    t.reset();
    EXPECT_TRUE(weak.expired()) << "stopped, nothing keeps it";
}

TEST(Timer, PulseTimerRaisesAtOnce) {
    auto t = CTimer::Create();
    int ticks = 0;
    QObject::connect(t.get(), &CTimer::ThatTime, [&] { ++ticks; });
    // The signal arrives before the call returns, with no interval set and no event loop running.
    t->PulseTimer();
    EXPECT_EQ(ticks, 1);
}
