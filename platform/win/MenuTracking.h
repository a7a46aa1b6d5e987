#pragma once
// Showing native popup menus (Menus.h): TrackPopupMenu and TrackPopupMenuEx over our own popup
// windows, frameless Qt::Popup widgets of class "#32768", one per open level.
//
// Layout: a 3-pixel frame; entries stacked from the top by their measured heights; an entry with
// MF_MENUBREAK starts a new column, MF_MENUBARBREAK a new column after a dividing bar. Owner-drawn
// entries are measured by the owner (WM_MEASUREITEM, once per entry until the entry is created or
// modified again; the width of a check mark, 12 pixels, is added to the width it gives) and drawn
// by it (WM_DRAWITEM); the others are drawn here.
//
// The user: the mouse highlights the entry under it (separator-type and zero-height entries are
// never highlighted; disabled ones are, but cannot be chosen); resting on a submenu entry opens
// its submenu after a short delay, a click or Right opens it at once; Up/Down move, Enter/Space
// choose, Esc and Left close a level (Esc on the first level closes the menu); a character goes
// to the mnemonics of text entries, then to the owner (WM_MENUCHAR). A click outside every level
// closes the menu with nothing chosen.
//
// Messages to the owner, through SendMessage (its procedure chain sees them):
//   WM_INITMENUPOPUP    before a level opens: wParam its menu, lParam MAKELPARAM(position of the
//                       entry that opens it, 0); 0 for the first level
//   WM_UNINITMENUPOPUP  after a level closes: wParam its menu, lParam 0
//   WM_MENUSELECT       a new highlight: wParam MAKEWPARAM(ID, or position for a submenu entry,
//                       flags of the entry | MF_HILITE), lParam its menu; on closing:
//                       MAKEWPARAM(0, 0xFFFF), lParam 0
//   WM_ENTERIDLE        when the loop waits for input: wParam MSGF_MENU, lParam the top window
//   WM_MENUCHAR         wParam MAKEWPARAM(character, MF_POPUP), lParam the menu; the answer's high
//                       word: 0 nothing, 1 close, 2 run the entry at the low-word position,
//                       3 highlight it
//   WM_MEASUREITEM      wParam 0, lParam the id of a MEASUREITEMSTRUCT registered for the call
//   WM_DRAWITEM         wParam 0, lParam the id of a DRAWITEMSTRUCT registered for the call; its
//                       DC paints on the popup (WindowFromDC gives the popup)
//   WM_COMMAND          without TPM_RETURNCMD, after closing: MAKEWPARAM(ID, 0), lParam 0
// Records travel as ids, never as addresses: an id resolves only while its message runs.
#include "Menus.h"
#include <QList>
#include <QRect>
#include <deque>
#include <functional>

namespace Win32 {

enum : UINT {
    WM_DRAWITEM = 0x002B, WM_MEASUREITEM = 0x002C, WM_COMMAND = 0x0111, WM_INITMENUPOPUP = 0x0117,
    WM_MENUSELECT = 0x011F, WM_MENUCHAR = 0x0120, WM_ENTERIDLE = 0x0122, WM_UNINITMENUPOPUP = 0x0125,
    WM_ENTERMENULOOP = 0x0211, WM_EXITMENULOOP = 0x0212,
};
enum : quint32 { TPM_LEFTALIGN = 0, TPM_VERTICAL = 0x40, TPM_RETURNCMD = 0x100, TPM_NOANIMATION = 0x4000 };
enum : qint32 { MSGF_MENU = 2, ODT_MENU = 1, ODA_DRAWENTIRE = 1, ODA_SELECT = 2 };
enum : qint32 { ODS_SELECTED = 1, ODS_GRAYED = 2, ODS_DISABLED = 4, ODS_CHECKED = 8 };

struct MEASUREITEMSTRUCT {   // 24 bytes
    qint32 CtlType = ODT_MENU, CtlID = 0, itemID = 0, itemWidth = 0, itemHeight = 0, itemData = 0;
};
struct DRAWITEMSTRUCT {      // 48 bytes
    qint32 CtlType = ODT_MENU, CtlID = 0, itemID = 0, itemAction = ODA_DRAWENTIRE, itemState = 0;
    HMENU hwndItem = 0;      // for a menu: the menu
    HDC hDC = 0;
    qint32 left = 0, top = 0, right = 0, bottom = 0;
    qint32 itemData = 0;
};
// Size 20, then the rectangle (screen pixels) the menu must not cover; all 0 for none.
struct TPMPARAMS {
    quint32 cbSize = 20;
    qint32 left = 0, top = 0, right = 0, bottom = 0;
};

// The record an lParam names while its message runs; nullptr otherwise.
MEASUREITEMSTRUCT* MeasureItemRecord(LPARAM id);
DRAWITEMSTRUCT* DrawItemRecord(LPARAM id);
// Registers a record for the time of one message (the engine does so; tests may too).
template <class Record> class ScopedRecord {
public:
    explicit ScopedRecord(Record& r);
    ~ScopedRecord();
    ScopedRecord(const ScopedRecord&) = delete;
    ScopedRecord& operator=(const ScopedRecord&) = delete;
    LPARAM id() const { return m_id; }

private:
    LPARAM m_id;
};
extern template class ScopedRecord<MEASUREITEMSTRUCT>;
extern template class ScopedRecord<DRAWITEMSTRUCT>;

// Shows the menu at (x, y) (screen pixels, its top-left corner, kept on screen) and returns when
// it closes: with TPM_RETURNCMD the chosen ID (0 for none), otherwise non-zero when something was
// chosen (after WM_COMMAND). 0 for a handle that is no menu or an owner that is no window.
qint32 TrackPopupMenuEx(HMENU menu, quint32 flags, int x, int y, HWND owner, const TPMPARAMS* params = nullptr);
qint32 TrackPopupMenu(HMENU menu, quint32 flags, int x, int y, int reserved, HWND owner,
                      const QRect* rect = nullptr);
// The popup a DC of WM_DRAWITEM paints on; 0 for another DC.
HWND WindowFromDC(HDC dc);
// Closes the menu being shown, with nothing chosen.
bool EndMenu();

namespace ScriptedMenus {

// One step of a scripted user. Levels and positions count from 1 (level 1 is the first popup).
struct MenuAction {
    enum Kind { Hover, Click, Key, Wait, Call } kind = Wait;
    int level = 1, position = 0;
    int qtKey = 0;
    Qt::KeyboardModifiers modifiers;
    QString text;
    int ms = 0;
    std::function<void()> call;

    // The mouse moves onto the entry (a submenu opens after the hover delay).
    static MenuAction hover(int level, int position);
    // A click on the entry (chooses it, or opens its submenu).
    static MenuAction click(int level, int position);
    // A click at a screen point outside every level.
    static MenuAction clickOutside();
    static MenuAction key(int qtKey, const QString& text = {}, Qt::KeyboardModifiers m = Qt::NoModifier);
    // Lets the loop run for ms milliseconds.
    static MenuAction wait(int ms);
    // Runs f inside the loop (to look at the open menus).
    static MenuAction run(std::function<void()> f);
};

// While one is installed, every tracking call takes the next script (none: the menu closes at
// once) and closes the menu, nothing chosen, when its script ends with the menu still open.
struct ScriptedMenuUser {
    std::deque<QList<MenuAction>> scripts;
    int hoverDelayMs = 50;
    QList<HMENU> shown;   // the first level of every tracking call
};
void setMenuUser(ScriptedMenuUser* user);

// The open levels, first to top: window, menu, screen geometry.
struct OpenLevel {
    HWND window = 0;
    HMENU menu = 0;
    QRect geometry;
    QList<QRect> entries;   // per position, in the window's pixels
    int highlighted = -1;   // 0-based position, -1 none
};
QList<OpenLevel> openLevels();

} // namespace ScriptedMenus
} // namespace Win32
