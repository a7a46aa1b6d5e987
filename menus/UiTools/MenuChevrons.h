#pragma once
// Chevrons, hover expansion and redisplay of the popup menus.
//
// The menu windows are tracked while entries are painted (each native menu with the window it is
// shown in), and a snapshot of their screen places is taken when a redisplay item (an option that
// keeps the menu open, or the chevron of hidden items) is highlighted. A redisplay shows the root
// menu again at its old place and opens the submenu path with clicks 10 ms apart, putting the
// cursor back after each; resting on a chevron more than a second clicks it.
//
// The millisecond clock (timeGetTime) can be replaced for tests; timer-resolution requests
// (timeBeginPeriod/timeEndPeriod) are only counted.
#include "CTimer.h"
#include "MenuLook.h"
#include <QList>
#include <QRect>
#include <functional>

namespace Quarnel_UITools {

namespace mMultimedia {
quint32 timeGetTime();
// An empty function puts the system clock back.
void SetClockForTest(std::function<quint32()> clock);
void timeBeginPeriod(quint32 ms);
void timeEndPeriod(quint32 ms);
// Requests begun and not yet ended on this thread.
int OutstandingPeriods();
} // namespace mMultimedia

// What the chevron logic needs of its menu.
class IMenuRedisplayHost {
public:
    virtual ~IMenuRedisplayHost() = default;
    virtual MenuItemList RedisplayItems() = 0;
    virtual bool ShowingInfrequent() = 0;
    virtual void SetShowInfrequent(bool show) = 0;
    // Shows the menu of item `index` at a screen point; the index chosen, 0 for none.
    virtual qint32 ShowPopupAbsolute(qint32 x, qint32 y, qint32 index, bool keepLeft) = 0;
    virtual void RaiseClick(qint32 index) = 0;
    virtual bool ProcessCommand(qint32 nativeID) = 0;
    // A toolbar that shows this menu has declared that it owns it.
    virtual bool OwnedByToolbar() = 0;
};

class MenuChevronTracker {
public:
    struct OpenMenuWindow {
        Win32::HMENU menu = 0;
        Win32::HWND window = 0;
    };
    struct MenuWindowSnapshot {
        Win32::HMENU menu = 0;
        Win32::HWND window = 0;
        QRect rect;          // screen pixels
        qint32 level = 0;    // 0: not on the path
    };

    explicit MenuChevronTracker(IMenuRedisplayHost& host);
    ~MenuChevronTracker();
    MenuChevronTracker(const MenuChevronTracker&) = delete;
    MenuChevronTracker& operator=(const MenuChevronTracker&) = delete;

    // The window a DC paints (WindowFromDC unless replaced; 0: the menu windows on screen).
    static void SetWindowFromDC(std::function<Win32::HWND(Win32::HDC)> f);

    void RegisterMenuWindow(Win32::HDC dc, Win32::HMENU menu);
    void UnregisterMenuWindow(Win32::HMENU menu);
    void ClearMenuWindows();
    void SnapshotMenuWindows();
    void TrackChevronHover(qint32 index, bool on);
    qint32 RedisplayMenu(qint32 start);
    // The snapshot entry of the outermost open menu on the item's path; 0 when none.
    qint32 FindMenuLevel(qint32 index);
    // A toolbar's chevron: opens the snapshot's path again when it holds at least two menus.
    void ToolbarMenuChevronPress();

    const QList<OpenMenuWindow>& OpenMenuWindows() const { return m_open; }
    const QList<MenuWindowSnapshot>& Snapshot() const { return m_snapshot; }
    qint32 HoveredItem() const { return m_hovered; }
    qint32 RootItemIndex() const { return m_rootIndex; }
    const std::shared_ptr<CTimer>& ChevronTimer() const { return m_tmrChevron; }
    const std::shared_ptr<CTimer>& NavigateTimer() const { return m_tmrChevronNavigate; }
    // Drops both timers (the menu ends).
    void StopTimers();

private:
    IMenuRedisplayHost& m_host;
    QList<OpenMenuWindow> m_open;
    QList<MenuWindowSnapshot> m_snapshot;
    quint32 m_hoverStart = 0;
    qint32 m_hovered = 0;
    qint32 m_rootIndex = 0;
    bool m_periodOutstanding = false;
    std::shared_ptr<CTimer> m_tmrChevron, m_tmrChevronNavigate;

    void chevronTick();
    void navigateTick();
    void startNavigate();
    qint32 firstNeighbour(qint32 index);
};

} // namespace Quarnel_UITools
