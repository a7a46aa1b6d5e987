// cPopupMenu: showing a menu and returning the chosen item, and the chevron redisplay host (see
// cPopupMenu.h).
#include "cPopupMenu.h"
#include "MSubclass.h"
#include "VbError.h"
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace Quarnel_UITools {

using namespace Win32;

namespace {

// The screen's twips per pixel as a whole number.
int twipsPerPixel(bool horizontal) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen 96 dpi is assumed, which gives 15 twips per pixel.
    const double dpi = screen ? (horizontal ? screen->logicalDotsPerInchX() : screen->logicalDotsPerInchY()) : 96.0;
    return cPopupMenu::TwipsPerPixelAt(dpi);
}
} // namespace

// There are 1440 twips to the inch: 96 dpi gives 15, 120 gives 12, and 192 gives 7.5, which rounds
// to 8. The lower limit of 1 matters because clientTwipsToScreen divides by the result.
int cPopupMenu::TwipsPerPixelAt(double dpi) {
    // Rounded to the nearest whole number, halves to even (the default rounding mode).
    return std::max(1, int(std::nearbyint(1440.0 / (dpi > 0 ? dpi : 96.0))));
}

// The division drops the fraction, so 1000 twips at 15 per pixel become 66 pixels. Without an
// owner widget the client point is returned unmapped.
QPoint cPopupMenu::clientTwipsToScreen(qint32 x, qint32 y) const {
    const QPoint client(x / twipsPerPixel(true), y / twipsPerPixel(false));
    const QWidget* owner = WidgetOf(m_hWndOwner);
    return owner ? owner->mapToGlobal(client) : client;
}

quint32 cPopupMenu::showFlags(bool bTryToKeepLeft) const {
    // With TPM_RETURNCMD the tracking call returns the chosen item's id instead of a plain success
    // value. runShow needs that id to find the item.
    quint32 flags = TPM_RETURNCMD;
    if (!bTryToKeepLeft) flags |= TPM_VERTICAL;
    if (m_look->NoMenuAnimation) flags |= TPM_NOANIMATION;
    return flags;
}

qint32 cPopupMenu::ShowPopupMenu(qint32 lLeft, qint32 lTop, qint32 lExcludeLeft, qint32 lExcludeTop,
                                 qint32 lExcludeRight, qint32 lExcludeBottom, bool bTryToKeepLeft) {
    if (Count() == 0) return 0;
    return showFromClient(1, lLeft, lTop, lExcludeLeft, lExcludeTop, lExcludeRight, lExcludeBottom, bTryToKeepLeft);
}

qint32 cPopupMenu::ShowPopupMenuAtIndex(qint32 lLeft, qint32 lTop, qint32 lExcludeLeft, qint32 lExcludeTop,
                                        qint32 lExcludeRight, qint32 lExcludeBottom, bool bTryToKeepLeft,
                                        qint32 lIndex) {
    if (Count() == 0) return 0;
    // An index below 1 means the first item, while one past the end shows nothing and returns 0.
    if (lIndex < 1) lIndex = 1;
    if (lIndex > Count()) return 0;
    return showFromClient(lIndex, lLeft, lTop, lExcludeLeft, lExcludeTop, lExcludeRight, lExcludeBottom,
                          bTryToKeepLeft);
}

qint32 cPopupMenu::showFromClient(qint32 lIndex, qint32 lLeft, qint32 lTop, qint32 lExcludeLeft, qint32 lExcludeTop,
                                  qint32 lExcludeRight, qint32 lExcludeBottom, bool bTryToKeepLeft) {
    const QPoint at = clientTwipsToScreen(lLeft, lTop);
    TPMPARAMS params;
    // The exclusion corners are converted when the rectangle has a width or a height; with all
    // four values equal to zero, params is passed on as constructed.
    if (std::abs(lExcludeLeft - lExcludeRight) > 0 || std::abs(lExcludeTop - lExcludeBottom) > 0) {
        const QPoint a = clientTwipsToScreen(lExcludeLeft, lExcludeTop);
        const QPoint b = clientTwipsToScreen(lExcludeRight, lExcludeBottom);
        params.left = a.x();
        params.top = a.y();
        params.right = b.x();
        params.bottom = b.y();
    }
    // An item's hMenu is the menu it lies in, shared with its siblings, so the index picks a menu
    // and not a single entry.
    const HMENU menu = item(lIndex).hMenu;
    return runShow(bTryToKeepLeft, [&](quint32 flags) {
        return TrackPopupMenuEx(menu, flags, at.x(), at.y(), m_hWndOwner, &params);
    });
}

qint32 cPopupMenu::ShowPopupAbsolute(qint32 lLeftPixel, qint32 lTopPixel, qint32 lIndex, bool bTryToKeepLeft) {
    if (Count() == 0) return 0;
    if (lIndex < 1) lIndex = 1;
    if (lIndex > Count()) return 0;
    const HMENU menu = item(lIndex).hMenu;
    return runShow(bTryToKeepLeft, [&](quint32 flags) {
        const QRect none;
        return TrackPopupMenu(menu, flags, lLeftPixel, lTopPixel, 0, m_hWndOwner, &none);
    });
}

// Wraps one tracking call, passed in as a function, with all that a show needs: the loop messages
// to the owner, the subclassing, the background brush, the click and the clean-up. It returns the
// chosen item's index, or 0 when nothing was chosen.
qint32 cPopupMenu::runShow(bool bTryToKeepLeft, const std::function<qint32(quint32)>& track) {
    const quint32 flags = showFlags(bTryToKeepLeft);
    const HWND owner = m_hWndOwner;
    SendMessage(owner, WM_ENTERMENULOOP, 1, 0);
    // Tells whether the messages were attached before this show. If so, this call raises no click
    // and leaves them attached, and its caller just gets the index.
    const bool wasSubclassed = m_hWndSubclassed != 0;
    qint32 result = 0;
    std::exception_ptr failure;
    try {
        SetShowInfrequent(m_bShowInfrequent);
        HWND h = owner;
        CreateSubClass(h);
    } catch (...) {
        // Nothing was shown: the menu loop ends before the error goes back.
        SendMessage(owner, WM_EXITMENULOOP, 1, 0);
        throw;
    }
    // The menu windows around the entries are filled as the entries' background is.
    const HMENU root = item(1).hMenu;
    const HBRUSH background = m_look->MakeBackgroundBrush();
    const auto setBackground = [root](HBRUSH brush) {
        MENUINFO info;
        info.fMask = MIM_BACKGROUND | MIM_APPLYTOSUBMENUS;
        info.hbrBack = brush;
        SetMenuInfo(root, info);
    };
    setBackground(background);
    try {
        qint32 chosen = 0;
        {
            // A client handler's failure inside the menu closes it and comes back here.
            MSubclass::ModalLoop loop;
            // A count rather than a flag, so that after a nested show ends, the outer one still
            // has its handlers' failures caught in WindowProc. The destructor lowers it when the
            // block is left by an exception too.
            ++m_showDepth;
            struct Depth {
                qint32& d;
                ~Depth() { --d; }
            } depth{m_showDepth};
            chosen = track(flags);
            // The stored failure is emptied before it is thrown, otherwise the next show would
            // throw it again.
            if (m_showFailure) std::rethrow_exception(std::exchange(m_showFailure, nullptr));
            loop.rethrowParked();
        }
        result = chosen > 0 ? ItemForID(chosen) : 0;
        if (!wasSubclassed && chosen > 0 && result > 0) {
            // A chevron goes straight to the redisplay, while another redisplaying item raises its
            // click first. The result then comes from the redisplayed menu, not from this choice.
            if (item(result).bRedisplayMenuOnClick) {
                if (!item(result).bChevron) RaiseClick(result);
                // The click handler may have shortened the list, so the index is checked before it
                // is used again.
                if (result <= Count()) result = RedisplayMenu(result);
            } else {
                RaiseClick(result);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The menus must let go of the brush before it is deleted, as they would otherwise keep a dead
    // handle. From here on the steps run after success and failure alike, because a failure is
    // held back until the end.
    setBackground(0);
    DeleteObject(background);
    if (!wasSubclassed) DestroySubClass();
    m_chevrons.ClearMenuWindows();
    SendMessage(owner, WM_EXITMENULOOP, 1, 0);
    if (failure) std::rethrow_exception(failure);
    return result;
}

HMENU cPopupMenu::hMenu(qint32 lIndex) const { return Item(lIndex).hMenu; }

qint32 cPopupMenu::RedisplayMenu(qint32 lIndex) { return m_chevrons.RedisplayMenu(lIndex); }

// ---- what the chevron logic asks of the menu ----

MenuItemList cPopupMenu::RedisplayItems() { return itemList(); }
bool cPopupMenu::ShowingInfrequent() { return m_bShowInfrequent; }

} // namespace Quarnel_UITools
