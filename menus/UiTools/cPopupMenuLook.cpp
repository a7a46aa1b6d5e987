// cPopupMenu: appearance settings, measuring and painting its entries (see cPopupMenu.h and
// MenuLook.h).
#include "cPopupMenu.h"
#include "MSubclass.h"
#include "VbError.h"

namespace Quarnel_UITools {

using namespace Win32;

// Gives MenuLook access to the items through functions, not through a stored span. The span is
// made at each call because adding or removing items, as an event handler may do, can move the
// list's storage. The functions capture this object, so the result must not outlive it.
MenuItemList cPopupMenu::itemList() {
    return MenuItemList{[this] { return std::span<tMenuItem>(m_items.data(), size_t(m_items.size())); },
                        [this] { return m_bShowInfrequent; },
                        [this](qint32 id) { return int(ItemIndexForNativeID(id)); }};
}

// ---- colours, fonts, pictures, image lists, styles ----

qint32 cPopupMenu::ActiveMenuForeColor() const { return m_look->ActiveMenuForeColor(); }
void cPopupMenu::setActiveMenuForeColor(qint32 c) { m_look->setActiveMenuForeColor(c); }
qint32 cPopupMenu::ActiveMenuBackgroundColor() const { return m_look->ActiveMenuBackgroundColor(); }
void cPopupMenu::setActiveMenuBackgroundColor(qint32 c) { m_look->setActiveMenuBackgroundColor(c); }
qint32 cPopupMenu::InActiveMenuForeColor() const { return m_look->InActiveMenuForeColor(); }
void cPopupMenu::setInActiveMenuForeColor(qint32 c) { m_look->setInActiveMenuForeColor(c); }
qint32 cPopupMenu::MenuBackgroundColor() const { return m_look->MenuBackgroundColor(); }
void cPopupMenu::setMenuBackgroundColor(qint32 c) { m_look->setMenuBackgroundColor(c); }

QFont cPopupMenu::Font() const { return m_look->Font(); }

void cPopupMenu::setFont(const std::optional<QFont>& font) {
    // The new font must be in place before the entries are made again, because a new entry is
    // measured again and should get the new text height. Entries left alone would keep the sizes
    // of the old font.
    m_look->setFont(font);
    for (qint32 i = 1; i <= Count(); ++i) RefreshNativeItem(i);
}

QImage cPopupMenu::BackgroundPicture() const { return m_look->BackgroundPicture(); }
void cPopupMenu::setBackgroundPicture(const QImage& picture) { m_look->setBackgroundPicture(picture); }
void cPopupMenu::ClearBackgroundPicture() { m_look->ClearBackgroundPicture(); }
bool cPopupMenu::ImageProcessHighlights() const { return m_look->ImageProcessHighlights(); }
void cPopupMenu::setImageProcessHighlights(bool on) { m_look->setImageProcessHighlights(on); }

void cPopupMenu::setImageList(HIMAGELIST handle) { m_look->setImageList(handle); }

void cPopupMenu::setImageList(QObject* control) {
    m_look->setImageList(control);
    // A null control is accepted without a trace; the text is for a control that gave no handle.
    if (control && !m_look->ImageListHandle()) TraceMessage(QStringLiteral("Failed to Get Image list Handle"));
}

bool cPopupMenu::OfficeXpStyle() const { return m_look->OfficeXpStyle; }
// This and the plain style setters below store a value without making entries again, so sizes
// already measured stay until an entry is refreshed.
void cPopupMenu::setOfficeXpStyle(bool on) { m_look->OfficeXpStyle = on; }
bool cPopupMenu::GradientHighlight() const { return m_look->GradientHighlight; }
void cPopupMenu::setGradientHighlight(bool on) { m_look->GradientHighlight = on; }
bool cPopupMenu::ButtonHighlight() const { return m_look->ButtonHighlight; }
void cPopupMenu::setButtonHighlight(bool on) { m_look->ButtonHighlight = on; }
bool cPopupMenu::HighlightCheckedItems() const { return m_look->HighlightCheckedItems; }
void cPopupMenu::setHighlightCheckedItems(bool on) { m_look->HighlightCheckedItems = on; }
bool cPopupMenu::NoMenuAnimation() const { return m_look->NoMenuAnimation; }
void cPopupMenu::setNoMenuAnimation(bool on) { m_look->NoMenuAnimation = on; }
ECNMHeaderStyle cPopupMenu::HeaderStyle() const { return m_look->HeaderStyle(); }
void cPopupMenu::setHeaderStyle(int style) { m_look->setHeaderStyle(style); }
qint32 cPopupMenu::TickIconIndex() const { return m_look->TickIconIndex; }
void cPopupMenu::setTickIconIndex(qint32 i) { m_look->TickIconIndex = i; }
qint32 cPopupMenu::OptionIconIndex() const { return m_look->OptionIconIndex; }
void cPopupMenu::setOptionIconIndex(qint32 i) { m_look->OptionIconIndex = i; }
QString cPopupMenu::Tag() const { return m_look->Tag; }
void cPopupMenu::setTag(const QString& tag) { m_look->Tag = tag; }

// Stricter than OwnerIsActive, which HandleAccelerator uses: an active tool window of the owner
// does not count here.
bool cPopupMenu::AcceleratorsActive() const { return GetActiveWindow() == m_hWndOwner; }

void cPopupMenu::ToolbarMenuChevronPress() { m_chevrons.ToolbarMenuChevronPress(); }

// ---- measuring ----

qint32 cPopupMenu::MenuItemHeight(qint32 lIndex) const { return Item(lIndex).lHeight; }
qint32 cPopupMenu::MenuItemWidth(qint32 lIndex) const { return Item(lIndex).lWidth; }

// Answers WM_MEASUREITEM for menu entries. A record of another control type goes on to the owner's
// earlier window procedure, and that result is returned.
qint32 cPopupMenu::MeasureMenuItem(qint32 wParam, qint32 lParam) {
    MEASUREITEMSTRUCT* const record = MeasureItemRecord(lParam);
    if (!record) return 0;
    if (record->CtlType != ODT_MENU) return MSubclass::CallOldWindowProc(m_hWndOwner, WM_MEASUREITEM, wParam, lParam);
    // Working copies, starting from the sizes in the record. They are written back when the ID
    // belongs to an item, so for an unknown ID the record stays untouched.
    qint32 width = record->itemWidth, height = record->itemHeight;
    // The callback raises MeasureItem with the sizes by reference, which lets a handler change
    // them before they reach the record.
    const bool known = m_look->MeasureMenuItem(itemList(), record->itemID, width, height,
                                               [this](qint32 index, qint32& w, qint32& h) { emit MeasureItem(index, w, h); });
    if (!known) return 0;
    record->itemWidth = width;
    record->itemHeight = height;
    return 0;
}

// ---- painting ----

bool cPopupMenu::DrawMenuItem(qint32 wParam, qint32 lParam, std::optional<qint32>& passedOn) {
    const DRAWITEMSTRUCT* const record = DrawItemRecord(lParam);
    // False tells the caller that nothing was painted, as there is no record to read.
    if (!record) return false;
    if (record->CtlType != ODT_MENU) {
        // The result is handed out through passedOn because the return value says no more than
        // that the message was dealt with. A caller has to look at passedOn before taking true to
        // mean that an entry was painted here.
        passedOn = MSubclass::CallOldWindowProc(m_hWndOwner, WM_DRAWITEM, wParam, lParam);
        return true;
    }
    // The request holds a copy of the rectangle, so changes made to it while painting do not reach
    // the system's record.
    MenuDrawRequest request;
    request.itemID = record->itemID;
    request.hdc = record->hDC;
    request.rc = RECT{record->left, record->top, record->right, record->bottom};
    // Painting calls back twice into this object: one callback raises DrawItem, where a handler
    // can adjust the rectangle and set doDefault, and the other passes the device context and its
    // menu to the chevron tracker. Items are looked up through itemList, as in measuring.
    return m_look->DrawMenuItem(
        itemList(), request,
        [this](HDC hdc, qint32 index, qint32& l, qint32& t, qint32& r, qint32& b, bool sel, bool chk, bool dis,
               bool& doDefault) { emit DrawItem(hdc, index, l, t, r, b, sel, chk, dis, doDefault); },
        [this](HDC hdc, HMENU menu) { m_chevrons.RegisterMenuWindow(hdc, menu); });
}

} // namespace Quarnel_UITools
