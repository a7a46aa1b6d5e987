#pragma once
// cPopupMenu: an owner-drawn popup menu kept as one flat, 1-based list of item records
// (tMenuItem) and mirrored into native popup menus (platform/win Menus.h), one native menu per
// level: the root menu holds the top-level items, an item with children owns a submenu.
//
// An item is named by its list index, its key (not unique; a key made of digits is an index), its
// command ID (given at creation, never changed) or its native ID (the command ID, or the submenu's
// handle once the item has children). Captions follow MenuCaption.h.
//
// Several complete menus can be kept under text keys (Store/Restore) and written to, or read from,
// a stored-menu file (StoreToFile/RestoreFromFile, pcStoreMenu.h).
//
// The class is defined over several files:
//   cPopupMenu.cpp          creation, the item list and its native entries
//   cPopupMenuItems.cpp     per-item properties, radio groups, infrequent items, shortcuts
//   cPopupMenuStore.cpp     stored menus and their file
//   cPopupMenuClick.cpp     the click path
// The appearance, showing, messages, measuring, painting and chevron members go in files of their
// own, declared in the marked sections below.
//
// Failures of native menu calls are never raised: their texts go to TraceMessage, which drops them.
#include "FirstPositions.h"
#include "ISubclass.h"
#include "KeyboardHook.h"
#include "MenuChevrons.h"
#include "MenuLook.h"
#include "MenuTracking.h"
#include "Menus.h"
#include "Variant.h"
#include "tMenuItem.h"
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <exception>
#include <memory>
#include <optional>

class QIODevice;

namespace Quarnel_UITools {

class pcStoreMenu;

class cPopupMenu : public QObject, public IAcceleratorTarget, public ISubclass, private IMenuRedisplayHost {
    Q_OBJECT

public:
    explicit cPopupMenu(QObject* parent = nullptr);
    ~cPopupMenu() override;

    // ---- the item list ----

    // The new item's index (the new Count). 9 for a parent that is not an earlier item.
    qint32 AddItem(const QString& sCaption, const QString& sHelptext = {}, qint32 lItemData = 0,
                   qint32 lParentIndex = 0, qint32 lIconIndex = -1, bool bChecked = false, bool bEnabled = true,
                   const QString& sKey = {});
    // Inserted into the native menu before vKeyBefore (a key or an index), appended to the list at
    // the top level. 0 when vKeyBefore names no item.
    qint32 InsertItem(const QString& sCaption, const VBA::Variant& vKeyBefore, const QString& sHelptext = {},
                      qint32 lItemData = 0, qint32 lIconIndex = -1, bool bChecked = false, bool bEnabled = true,
                      const QString& sKey = {});
    // Each argument present replaces that property. Always 0.
    qint32 ReplaceItem(const VBA::Variant& vKey, const std::optional<VBA::Variant>& sCaption = std::nullopt,
                       const std::optional<VBA::Variant>& sHelptext = std::nullopt,
                       const std::optional<VBA::Variant>& lItemData = std::nullopt,
                       const std::optional<VBA::Variant>& lIconIndex = std::nullopt,
                       const std::optional<VBA::Variant>& bChecked = std::nullopt,
                       const std::optional<VBA::Variant>& bEnabled = std::nullopt);
    // The item and all its descendants.
    void RemoveItem(const VBA::Variant& vKey);
    // The item's children and their descendants; the item keeps its submenu. Its index after the
    // removal, 0 when vKey names no item.
    qint32 ClearSubMenusOfItem(const VBA::Variant& vKey);
    void Clear();
    qint32 Count() const { return qint32(m_items.size()); }
    // The first item with the key (a numeric text is an index); 0 when none.
    qint32 IndexForKey(const QString& sKey) const;
    QString ItemKey(qint32 lIndex) const;
    void setItemKey(qint32 lIndex, const QString& sKey);
    qint32 ItemParentIndex(qint32 lIndex) const;
    // The native ID; 0 outside 1..Count.
    qint32 IDForItem(qint32 lIndex) const;
    // The first item with that native ID; 0 when none.
    qint32 ItemForID(qint32 wID) const;
    // Runs the click path of the item with that native ID, if any.
    void EmulateMenuClick(qint32 wID);

    // ---- item properties (9 outside 1..Count) ----

    QString Caption(qint32 lIndex) const;
    void setCaption(qint32 lIndex, const QString& value);   // no caption parsing
    QString HelpText(qint32 lIndex) const;
    void setHelpText(qint32 lIndex, const QString& value);
    qint32 ItemData(qint32 lIndex) const;
    void setItemData(qint32 lIndex, qint32 value);
    qint32 ItemIcon(qint32 lIndex) const;
    void setItemIcon(qint32 lIndex, qint32 value);
    bool Checked(qint32 lIndex);                             // reads the native state back
    void setChecked(qint32 lIndex, bool value);
    bool RadioCheck(qint32 lIndex) const;                    // False below 1
    void setRadioCheck(qint32 lIndex, bool value);           // True clears Checked
    bool Enabled(qint32 lIndex) const;
    void setEnabled(qint32 lIndex, bool value);
    bool Visible(qint32 lIndex) const;
    void setVisible(qint32 lIndex, bool value);
    bool Header(qint32 lIndex) const;
    void setHeader(qint32 lIndex, bool value);
    bool Default(qint32 lIndex) const;
    void setDefault(qint32 lIndex, bool value);
    bool OwnerDraw(qint32 lIndex) const;
    void setOwnerDraw(qint32 lIndex, bool value);
    bool ShowCheckAndIcon(qint32 lIndex) const;
    void setShowCheckAndIcon(qint32 lIndex, bool value);
    bool RedisplayMenuOnClick(qint32 lIndex) const;
    void setRedisplayMenuOnClick(qint32 lIndex, bool value);
    bool ItemInfrequentlyUsed(qint32 lIndex) const;
    void setItemInfrequentlyUsed(qint32 lIndex, bool value);

    // Makes the item the radio-marked one of its group (the entries between two separator-type
    // entries). bRadio is ignored.
    void GroupToggle(qint32 lIndex, bool bRadio = true);
    bool HideInfrequentlyUsed() const { return !m_bShowInfrequent; }
    void setHideInfrequentlyUsed(bool value);

    // The window that owns the menus; setting it removes every item.
    Win32::HWND hWndOwner() const { return m_hWndOwner; }
    void setHWndOwner(Win32::HWND h);

    // ---- stored menus ----

    void Store(const QString& sKey);
    // Rebuilds the items from the snapshot with that key; never raises. A snapshot that cannot be
    // rebuilt whole (a record whose parent is not an earlier record, or whose caption does not
    // parse, as a damaged file gives) restores nothing: the caller sees the menu and
    // CurrentlyRestoredKey unchanged, as for a key that no snapshot has.
    void Restore(const QString& sKey);
    QString CurrentlyRestoredKey() const { return m_sCurrentlyRestoredKey; }
    // iFile: a caller's open device, positioned where the menus go, left open; nullptr opens sFile.
    // Always an empty variant.
    VBA::Variant StoreToFile(QIODevice* iFile, const QString& sFile = {});
    VBA::Variant StoreToFile(const QString& sFile) { return StoreToFile(nullptr, sFile); }
    // True after a successful read; nothing changes on a failure.
    VBA::Variant RestoreFromFile(QIODevice* iFile, const QString& sFile = {});
    VBA::Variant RestoreFromFile(const QString& sFile) { return RestoreFromFile(nullptr, sFile); }
    // The source of the file methods' errors.
    static QString ErrorSource();

    // ---- keyboard shortcuts ----

    // The item whose shortcut matches runs its click; false when none (or the owner is inactive).
    bool HandleAccelerator(qint32 vkCode, qint32 mask) override;
    bool OwnerIsActive() const;

    // The record of an item (1..Count), for the drawing and the tests; 9 outside.
    const tMenuItem& Item(qint32 lIndex) const;
    // The item at a 1-based position of a native menu; 0 when none.
    qint32 ItemAtPosition(Win32::HMENU menu, qint32 position) const;

    // ---- appearance, showing, messages, measuring, painting, chevrons (their own files) ----

    // ---- appearance (cPopupMenuLook.cpp) ----

    // Colours: -1 unsets; an unset colour reads as its default (the system highlight text and
    // highlight, menu text, and window (Office XP) or menu background).
    qint32 ActiveMenuForeColor() const;
    void setActiveMenuForeColor(qint32 c);
    qint32 ActiveMenuBackgroundColor() const;
    void setActiveMenuBackgroundColor(qint32 c);
    qint32 InActiveMenuForeColor() const;
    void setInActiveMenuForeColor(qint32 c);
    qint32 MenuBackgroundColor() const;
    void setMenuBackgroundColor(qint32 c);
    // The font set, or the system menu font; setting it measures the text height again.
    QFont Font() const;
    void setFont(const std::optional<QFont>& font);
    // The last picture set, also after ClearBackgroundPicture.
    QImage BackgroundPicture() const;
    void setBackgroundPicture(const QImage& picture);
    void ClearBackgroundPicture();
    bool ImageProcessHighlights() const;
    void setImageProcessHighlights(bool on);
    // An image-list handle, or an image-list control.
    void setImageList(Win32::HIMAGELIST handle);
    void setImageList(QObject* control);
    bool OfficeXpStyle() const;
    void setOfficeXpStyle(bool on);
    bool GradientHighlight() const;
    void setGradientHighlight(bool on);
    bool ButtonHighlight() const;
    void setButtonHighlight(bool on);
    bool HighlightCheckedItems() const;
    void setHighlightCheckedItems(bool on);
    bool NoMenuAnimation() const;
    void setNoMenuAnimation(bool on);
    // Any non-zero value is the separator style.
    ECNMHeaderStyle HeaderStyle() const;
    void setHeaderStyle(int style);
    qint32 TickIconIndex() const;
    void setTickIconIndex(qint32 i);
    qint32 OptionIconIndex() const;
    void setOptionIconIndex(qint32 i);
    QString Tag() const;
    void setTag(const QString& tag);
    // The thread's active window is the owner.
    bool AcceleratorsActive() const;
    // A toolbar showing this menu had its chevron pressed: the open submenu path opens again.
    void ToolbarMenuChevronPress();
    // The height and width the last measuring gave the item; 9 outside 1..Count.
    qint32 MenuItemHeight(qint32 lIndex) const;
    qint32 MenuItemWidth(qint32 lIndex) const;

    // ---- showing (cPopupMenuShow.cpp) ----

    // "Shows the current Popup menu.  This function returns the selected menu item index or 0 if
    // nothing was selected." Positions in twips of the owner's client area.
    qint32 ShowPopupMenu(qint32 lLeft, qint32 lTop, qint32 lExcludeLeft = 0, qint32 lExcludeTop = 0,
                         qint32 lExcludeRight = 0, qint32 lExcludeBottom = 0, bool bTryToKeepLeft = true);
    // "Shows a child Popup menu within the current menu.  This function returns the selected menu
    // item index or 0 if nothing was selected." The menu holding item lIndex.
    qint32 ShowPopupMenuAtIndex(qint32 lLeft, qint32 lTop, qint32 lExcludeLeft = 0, qint32 lExcludeTop = 0,
                                qint32 lExcludeRight = 0, qint32 lExcludeBottom = 0, bool bTryToKeepLeft = true,
                                qint32 lIndex = 1);
    // "Shows a popup menu at an absolute position on the screen specified in pixels."
    qint32 ShowPopupAbsolute(qint32 lLeftPixel, qint32 lTopPixel, qint32 lIndex = 0, bool bTryToKeepLeft = true);
    // Twips per pixel at a screen's dots per inch, as the twip positions are converted: rounded to a
    // whole number, halves to even (1440 / 96 = 15).
    static int TwipsPerPixelAt(double dpi);
    // The native menu holding the item; valid until the next Clear. 9 outside 1..Count.
    Win32::HMENU hMenu(qint32 lIndex) const;

    // ---- messages (cPopupMenuMessages.cpp) ----

    // "Enables menu subclassing, so that the Click event will fire."
    void CreateSubClass(Win32::HWND& hWndA);
    // "Stops subclassing the menu."
    void DestroySubClass();
    Win32::HWND SubclassedWindow() const { return m_hWndSubclassed; }
    EMsgResponse MsgResponse() override;
    void setMsgResponse(EMsgResponse) override;
    qint32 WindowProc(qint32 hwnd, qint32 iMsg, qint32 wParam, qint32 lParam) override;

    // The chevron and redisplay state (menu windows, snapshot, timers).
    MenuChevronTracker& Chevrons() { return m_chevrons; }

signals:
    void Click(qint32& ItemNumber);
    // "Raised when an item is highlighted in a pop-up menu." bEnabled is the item's own Enabled.
    void ItemHighlight(qint32& ItemNumber, bool& bEnabled, bool& bSeparator);
    // "Raised when a popup menu is exited."
    void MenuExit();
    // "Raised when a submenu is about to be shown.  You can modify the pop-up menu's contents in
    // this event without any problem."
    void InitPopupMenu(qint32& ParentItemNumber);
    // "Raised when a popup menu is hidden (Windows 98+ and 2000+ only)"
    void UnInitPopupMenu(qint32& ParentItemNumber);
    void DrawItem(qint32 hdc, qint32 lMenuIndex, qint32& lLeft, qint32& lTop, qint32& lRight, qint32& lBottom,
                  bool bSelected, bool bChecked, bool bDisabled, bool& bDoDefault);
    void MeasureItem(qint32 lMenuIndex, qint32& lWidth, qint32& lHeight);

private:
    friend class pcStoreMenu;

    // ---- item list (cPopupMenu.cpp) ----
    tMenuItem& item(qint32 lIndex) { return m_items[lIndex - 1]; }
    const tMenuItem& item(qint32 lIndex) const { return m_items[lIndex - 1]; }
    void checkIndex(qint32 lIndex) const;   // 9 outside 1..Count
    bool idInUse(qint32 id) const;          // an item's lCommandID or lNativeID
    // The next command ID for a list of `count` items (the new item counted).
    qint32 NewCommandID(qint32 count);
    // The ID look-ups (native ID -> first index, IDs in use) follow the list: an appended item and
    // a changed native ID update them; a removal or Clear has them made again on the next look-up.
    void indexIds() const;
    void countIds(qint32 lIndex, qint32 delta) const;
    void setNativeID(qint32 lIndex, qint32 id);
    void idsChanged() { m_idsIndexed = false; }
    qint32 ResolveItem(const VBA::Variant& vKey) const;
    void RemoveItemAt(qint32 lIndex);
    qint32 ItemIndexForNativeID(qint32 id) const;
    // Positions and captions from the root menu down to the item.
    void ItemPath(qint32 lIndex, QList<qint32>& positions, QStringList& captions) const;
    qint32 PositionInMenu(qint32 lIndex) const;
    // Appends a record as AddItem and InsertItem do, without its native entry. The caption is
    // parsed first: when it fails nothing is appended.
    qint32 appendRecord(const QString& sCaption, const QString& sHelptext, qint32 lItemData, qint32 lIconIndex,
                        bool bChecked, bool bEnabled, const QString& sKey, qint32 lParentIndex = 0);
    void AddNativeItem(qint32 lIndex);
    quint32 NativeFlags(qint32 lIndex) const;
    bool IsItemDisplayed(qint32 lIndex) const;
    void TraceMessage(const QString& text) const;
    // A caption line's text height in pixels.
    qint32 textHeight() const { return m_look->TextHeight(); }

    // ---- appearance, measuring, painting (cPopupMenuLook.cpp) ----
    MenuItemList itemList();
    qint32 MeasureMenuItem(qint32 wParam, qint32 lParam);
    // True when painted (passedOn set: the record was not a menu's and went to the owner).
    bool DrawMenuItem(qint32 wParam, qint32 lParam, std::optional<qint32>& passedOn);

    // ---- showing (cPopupMenuShow.cpp) ----
    QPoint clientTwipsToScreen(qint32 x, qint32 y) const;
    quint32 showFlags(bool bTryToKeepLeft) const;
    qint32 showFromClient(qint32 lIndex, qint32 lLeft, qint32 lTop, qint32 lExcludeLeft, qint32 lExcludeTop,
                          qint32 lExcludeRight, qint32 lExcludeBottom, bool bTryToKeepLeft);
    qint32 runShow(bool bTryToKeepLeft, const std::function<qint32(quint32)>& track);
    qint32 RedisplayMenu(qint32 lIndex);
    MenuItemList RedisplayItems() override;
    bool ShowingInfrequent() override;
    bool OwnedByToolbar() override;

    // ---- messages (cPopupMenuMessages.cpp) ----
    qint32 dispatchMessage(qint32 hwnd, qint32 iMsg, qint32 wParam, qint32 lParam);
    void ProcessMenuSelect(qint32 id);
    void RaiseMenuExit();
    void RaisePopupEvent(Win32::HMENU menu, bool opening);
    qint32 MenuCharToItem(Win32::HMENU menu, qint32 charCode);
    // The end of the object's life, also run when the owner window is destroyed (the object stays).
    void Class_Terminate();

    // ---- toolbar items (cPopupMenuToolbar.cpp) ----
    static constexpr qint32 kToolbarItemData = 0x56291024;
    bool ToolbarItemClick(qint32 lIndex);
    // "tavoTbar:OwnsMenu:" and this menu's object id.
    QString OwnsMenuProperty();

    // ---- item properties (cPopupMenuItems.cpp) ----
    void RefreshNativeItem(qint32 lIndex);
    void UpdateNativeState(qint32 lIndex, quint32 setBits, quint32 clearBits);
    void SetShowInfrequent(bool bState);
    void UpdateChevron(Win32::HMENU menu);

    // ---- click path (cPopupMenuClick.cpp) ----
    // True: the command goes on to the owner.
    bool ProcessCommand(qint32 wID);
    void RaiseClick(qint32 lIndex);

    // ---- item list state ----
    QList<tMenuItem> m_items;
    qint32 m_lNextCommandID = 2048;
    QList<Win32::HMENU> m_submenus;   // created for children, destroyed by Clear
    bool m_bShowInfrequent = true;
    Win32::HWND m_hWndOwner = 0;
    mutable Win32::FirstPositions m_byNativeID;                     // lNativeID -> first index
    mutable QHash<qint32, qint32> m_idUses;                          // lCommandID and lNativeID values
    mutable bool m_idsIndexed = false;
    // While a snapshot is restored, the chevron upkeep of ItemInfrequentlyUsed waits: the menus
    // named are brought up to date once, at the end.
    qint32 m_chevronsDeferred = 0;
    QList<Win32::HMENU> m_chevronMenus;   // in the order first named
    QSet<Win32::HMENU> m_chevronMenuSet;
    void DeferredChevrons(bool start);
    // Brings the chevron of `menu` up to date now, or at the end of the restore under way.
    void ChevronChanged(Win32::HMENU menu);

    // ---- stored menus ----
    QList<std::shared_ptr<pcStoreMenu>> m_snapshots;
    QString m_sCurrentlyRestoredKey;
    // Set when the items were emptied since the current key was stored or restored.
    bool m_bRestoredKeyStale = false;

    // ---- appearance, showing, messages, measuring, painting, chevrons: state ----
    std::unique_ptr<MenuLook> m_look = std::make_unique<MenuLook>();
    Win32::HWND m_hWndSubclassed = 0;
    qint32 m_showDepth = 0;                 // show calls running
    std::exception_ptr m_showFailure;       // a handler's failure while a menu is shown
    MenuChevronTracker m_chevrons{*this};
};

} // namespace Quarnel_UITools
