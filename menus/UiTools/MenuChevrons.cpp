// Chevrons, hover expansion and menu redisplay (see MenuChevrons.h).
#include "MenuChevrons.h"
#include "KeyboardHook.h"
#include "MenuTracking.h"
#include "VbError.h"
#include "pcMouse.h"

namespace Quarnel_UITools {

using namespace Win32;

// ---- the millisecond clock ----

namespace mMultimedia {
namespace {
// Expands a menu when the pointer rests on its chevron, and shows a menu again after a choice that
// should keep it open. RegisterMenuWindow collects the open windows in m_open; SnapshotMenuWindows
// copies the visible ones with their positions into m_snapshot, which remains usable after they
// close. RedisplayMenu finds the outermost menu through FindMenuLevel and shows it at its old
// place, while navigateTick clicks its way down to the submenus. The clock and its period count
// are per thread.
struct ClockState {
    std::function<quint32()> clock;
    int periods = 0;
};
ClockState& clockState() {
    static thread_local ClockState s;
    return s;
}
} // namespace

quint32 timeGetTime() {
    const auto& c = clockState().clock;
    return c ? c() : GetTickCount();
}
void SetClockForTest(std::function<quint32()> clock) { clockState().clock = std::move(clock); }
void timeBeginPeriod(quint32) { ++clockState().periods; }
// Counts calls only and does not go below 0; the period passed is not used.
void timeEndPeriod(quint32) {
    if (clockState().periods > 0) --clockState().periods;
}
int OutstandingPeriods() { return clockState().periods; }
} // namespace mMultimedia

namespace {
std::function<HWND(HDC)>& windowFromDC() {
    static thread_local std::function<HWND(HDC)> f;
    return f;
}
} // namespace

void MenuChevronTracker::SetWindowFromDC(std::function<HWND(HDC)> f) { windowFromDC() = std::move(f); }

MenuChevronTracker::MenuChevronTracker(IMenuRedisplayHost& host) : m_host(host), m_tmrChevron(CTimer::Create()) {
    // The timer itself is the context of the connection, so destroying the tracker does not break
    // it; StopTimers has to.
    QObject::connect(m_tmrChevron.get(), &CTimer::ThatTime, m_tmrChevron.get(), [this] { chevronTick(); });
}

MenuChevronTracker::~MenuChevronTracker() { StopTimers(); }

void MenuChevronTracker::StopTimers() {
    for (auto* t : {&m_tmrChevron, &m_tmrChevronNavigate}) {
        if (*t) {
            // Disconnected before the stop, so no tick can reach a destroyed tracker through the
            // captured this, even if the timer is still held elsewhere. The hover timer is
            // connected only in the constructor, so hovering expands nothing after this.
            QObject::disconnect(t->get(), nullptr, nullptr, nullptr);
            (*t)->setInterval(-1);
        }
    }
    m_tmrChevronNavigate.reset();
    if (m_periodOutstanding) {
        mMultimedia::timeEndPeriod(10);
        m_periodOutstanding = false;
    }
}

// ---- menu windows ----

void MenuChevronTracker::RegisterMenuWindow(HDC dc, HMENU menu) {
    HWND w = windowFromDC() ? windowFromDC()(dc) : WindowFromDC(dc);
    // When the device context leads to no window, the first visible menu window not yet in m_open
    // is taken as the new one.
    if (!w) {
        mFindNewMenuWindow::FindMenuWindows();
        for (qint32 i = 1; i <= mFindNewMenuWindow::MenuWindowCount() && !w; ++i) {
            const HWND candidate = mFindNewMenuWindow::MenuWindow(i);
            const bool known = std::any_of(m_open.cbegin(), m_open.cend(),
                                           [&](const OpenMenuWindow& o) { return o.window == candidate; });
            if (!known) w = candidate;
        }
    }
    if (!w) return;
    // One entry for each menu; the first window registered stays, which is why
    // UnregisterMenuWindow can stop after one removal.
    for (const OpenMenuWindow& o : std::as_const(m_open))
        if (o.menu == menu) return;
    m_open.append({menu, w});
}

void MenuChevronTracker::UnregisterMenuWindow(HMENU menu) {
    for (qsizetype i = m_open.size(); i-- > 0;) {
        if (m_open[i].menu == menu) {
            m_open.removeAt(i);
            return;
        }
    }
}

void MenuChevronTracker::ClearMenuWindows() { m_open.clear(); }

void MenuChevronTracker::SnapshotMenuWindows() {
    m_snapshot.clear();
    for (const OpenMenuWindow& o : std::as_const(m_open)) {
        // The rectangle must be read while the window exists, since RedisplayMenu needs it after
        // the menu has closed.
        if (IsWindow(o.window) && IsWindowVisible(o.window))
            m_snapshot.append({o.menu, o.window, GetWindowRect(o.window), 0});
    }
}

// ---- hovering ----

void MenuChevronTracker::TrackChevronHover(qint32 index, bool on) {
    if (!on) {
        m_hovered = 0;
        if (m_tmrChevron) m_tmrChevron->setInterval(-1);
        if (m_periodOutstanding) {
            mMultimedia::timeEndPeriod(10);
            m_periodOutstanding = false;
        }
        return;
    }
    // Repeated reports of the same item must not restart the hover time, or the chevron would
    // never become due.
    if (index == m_hovered) return;
    if (!m_periodOutstanding) {
        mMultimedia::timeBeginPeriod(10);
        m_periodOutstanding = true;
    }
    m_hoverStart = mMultimedia::timeGetTime();
    m_hovered = index;
    SnapshotMenuWindows();
    const MenuItemList list = m_host.RedisplayItems();
    const bool chevron = index >= 1 && index <= list.Count() && list.at(index).bChevron;
    // The timer polls every 500 ms. The wait must be longer than 1000 ms, so a tick at exactly
    // 1000 does nothing and the next one acts.
    if (m_tmrChevron) m_tmrChevron->setInterval(chevron ? 500 : -1);
}

void MenuChevronTracker::chevronTick() {
    if (m_host.ShowingInfrequent() || m_hovered < 1) return;
    // The unsigned difference stays right when the clock wraps: from 0xFFFFFF00 to 0x300 is 0x400,
    // or 1024 ms.
    if (quint32(mMultimedia::timeGetTime() - m_hoverStart) <= 1000) return;
    const QPoint cursor = GetCursorPos();
    const HWND under = WindowFromPoint(cursor);
    const MenuItemList list = m_host.RedisplayItems();
    const HMENU menu = m_hovered <= list.Count() ? list.at(m_hovered).hMenu : 0;
    // The window under the pointer must be the one that showed the hovered item's menu; another
    // window may cover it, or the pointer may have left.
    const bool onMenu = std::any_of(m_snapshot.cbegin(), m_snapshot.cend(), [&](const MenuWindowSnapshot& s) {
        return s.window == under && s.menu == menu;
    });
    // Stopped whether or not the click follows, so each hover gets one try.
    m_tmrChevron->setInterval(-1);
    if (onMenu) pcMouse().Click(1);
}

// ---- redisplay ----

qint32 MenuChevronTracker::firstNeighbour(qint32 index) {
    const MenuItemList list = m_host.RedisplayItems();
    const HMENU menu = list.at(index).hMenu;
    for (int i = 1; i <= list.Count(); ++i) {
        const tMenuItem& it = list.at(i);
        if (i != index && it.hMenu == menu && !it.bChevron) return i;
    }
    return index;
}

// Returns the 1-based snapshot slot of the outermost menu above the item, 0 when none is found,
// and leaves in m_rootIndex the item that belongs to that menu. With menus A and B in slots 1 and
// 2 and an item of B, the search starts with slot 2, then the parent item in A gives slot 1 level
// 1, and 1 is returned. An item of A itself also gives 1, but with level 0.
qint32 MenuChevronTracker::FindMenuLevel(qint32 index) {
    const MenuItemList list = m_host.RedisplayItems();
    if (index < 1 || index > list.Count()) return 0;
    qint32 e = 0;
    for (qsizetype j = 0; j < m_snapshot.size() && !e; ++j)
        if (m_snapshot[j].menu == list.at(index).hMenu) e = qint32(j) + 1;
    for (MenuWindowSnapshot& s : m_snapshot) s.level = 0;
    m_rootIndex = index;
    qint32 n = 0;
    while (index >= 1 && index <= list.Count() && list.at(index).lParentIndex != 0) {
        index = list.at(index).lParentIndex;
        if (index < 1 || index > list.Count()) break;
        for (qsizetype j = 0; j < m_snapshot.size(); ++j) {
            if (m_snapshot[j].menu == list.at(index).hMenu) {
                m_snapshot[j].level = ++n;
                m_rootIndex = index;
                e = qint32(j) + 1;
            }
        }
    }
    return e;
}

void MenuChevronTracker::startNavigate() {
    if (m_tmrChevronNavigate) {
        QObject::disconnect(m_tmrChevronNavigate.get(), nullptr, nullptr, nullptr);
        m_tmrChevronNavigate->setInterval(-1);
    }
    m_tmrChevronNavigate = CTimer::Create();
    QObject::connect(m_tmrChevronNavigate.get(), &CTimer::ThatTime, m_tmrChevronNavigate.get(), [this] { navigateTick(); });
    // Slot 1 is the menu that is shown directly, so the first submenu to open is slot 2.
    m_tmrChevronNavigate->setItem(VBA::Variant(2));
    m_tmrChevronNavigate->setInterval(10);
}

qint32 MenuChevronTracker::RedisplayMenu(qint32 start) {
    qint32 b = firstNeighbour(start);
    bool expanded = false;
    {
        const MenuItemList list = m_host.RedisplayItems();
        if (list.at(start).bChevron) {
            m_host.SetShowInfrequent(true);
            expanded = true;
        }
    }
    for (;;) {
        const qint32 d = FindMenuLevel(b);
        if (d < 1) return 0;
        ClearMenuWindows();
        // Copied because hovering in the reopened menu takes a new snapshot. m_open was emptied
        // above so that the reopened windows register afresh.
        const MenuWindowSnapshot entry = m_snapshot[d - 1];
        // A level above 0 means that the choice lay in a submenu. The timer has to start before
        // the popup is shown, because ShowPopupAbsolute returns only with the choice.
        if (entry.level > 0) startNavigate();
        b = m_host.ShowPopupAbsolute(entry.rect.left(), entry.rect.top(), m_rootIndex, true);
        const MenuItemList list = m_host.RedisplayItems();
        // Such an item brings the menu back: an ordinary one raises its click first, and a chevron
        // switches the infrequent items on once. Any other choice ends the loop.
        if (b >= 1 && b <= list.Count() && list.at(b).bRedisplayMenuOnClick) {
            if (!list.at(b).bChevron) {
                m_host.RaiseClick(b);
            } else if (!expanded) {
                b = firstNeighbour(b);
                m_host.SetShowInfrequent(true);
                expanded = true;
            }
            continue;
        }
        if (expanded) m_host.SetShowInfrequent(false);
        if (m_host.OwnedByToolbar()) {
            try {
                const MenuItemList now = m_host.RedisplayItems();
                if (b >= 1 && b <= now.Count()) m_host.ProcessCommand(now.at(b).lCommandID);
            } catch (...) {
                // the owning toolbar's command path: failures are not the caller's
            }
        }
        return b;
    }
}

void MenuChevronTracker::navigateTick() {
    const std::shared_ptr<CTimer> timer = m_tmrChevronNavigate;   // alive through this tick
    if (!timer) return;
    // One tick opens one level; the timer is started again below only if a deeper one is left.
    timer->setInterval(-1);
    const QPoint cursor = GetCursorPos();
    bool numeric = false;
    qint32 d = 0;
    try {
        numeric = timer->Item().isNumeric();
        if (numeric) d = VBA::CLng(timer->Item());
    } catch (const VBA::Error&) {
        numeric = false;
    }
    if (numeric && d >= 1 && d <= m_snapshot.size()) {
        if (d >= 2) {
            const HMENU target = m_snapshot[d - 1].menu, parent = m_snapshot[d - 2].menu;
            const MenuItemList list = m_host.RedisplayItems();
            // Adds up the heights of the items above the one that opens the target, giving its
            // offset inside the parent window.
            qint32 y = 0;
            const int n = GetMenuItemCount(parent);
            for (int p = 0; p < n; ++p) {
                MENUITEMINFO info;
                info.fMask = MIIM_ID | MIIM_SUBMENU;
                if (!GetMenuItemInfo(parent, p, true, info)) continue;
                const int g = list.IndexForNativeID(info.wID);
                if (g < 1) continue;
                if (info.hSubMenu == target) {
                    // The parent must have been reopened and registered by now. Its position is
                    // read from m_open because the window in the snapshot is the closed one.
                    if (m_open.size() >= d - 1) {
                        const QRect r = GetWindowRect(m_open[d - 2].window);
                        pcMouse mouse;
                        // With the parent at left 100, top 50, width 200 and two items of height
                        // 20 above, the click lands at 200, 50 + 40 + 8 = 98.
                        mouse.MoveTo(r.left() + r.width() / 2, r.top() + y + 8);
                        mouse.Click(1);
                    }
                    break;
                }
                y += list.at(g).lHeight;
            }
        }
        // With three menus in the snapshot, the ticks run with 2 and then 3, and the timer stays
        // stopped.
        if (d < m_snapshot.size()) {
            timer->setItem(VBA::Variant(d + 1));
            timer->setInterval(10);
        }
    }
    pcMouse().MoveTo(cursor.x(), cursor.y());
}

void MenuChevronTracker::ToolbarMenuChevronPress() {
    // With fewer than two menus there is no submenu to open.
    if (m_snapshot.size() >= 2) startNavigate();
}

} // namespace Quarnel_UITools
