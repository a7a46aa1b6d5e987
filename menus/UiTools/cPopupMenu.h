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
#include "ISubclass.h"
#include "KeyboardHook.h"
#include "Menus.h"
#include "Variant.h"
#include "tMenuItem.h"
#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class QIODevice;

namespace Quarnel_UITools {

class pcStoreMenu;

class cPopupMenu : public QObject, public IAcceleratorTarget, public ISubclass {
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

signals:
    void Click(qint32& ItemNumber);

private:
    friend class pcStoreMenu;

    // ---- item list (cPopupMenu.cpp) ----
    tMenuItem& item(qint32 lIndex) { return m_items[lIndex - 1]; }
    const tMenuItem& item(qint32 lIndex) const { return m_items[lIndex - 1]; }
    void checkIndex(qint32 lIndex) const;   // 9 outside 1..Count
    bool idInUse(qint32 id) const;          // an item's lCommandID or lNativeID
    qint32 NewCommandID();
    qint32 ResolveItem(const VBA::Variant& vKey) const;
    void RemoveItemAt(qint32 lIndex);
    qint32 ItemIndexForNativeID(qint32 id) const;
    // Positions and captions from the root menu down to the item.
    void ItemPath(qint32 lIndex, QList<qint32>& positions, QStringList& captions) const;
    qint32 PositionInMenu(qint32 lIndex) const;
    // Appends a record as AddItem and InsertItem do, without its native entry.
    qint32 appendRecord(const QString& sCaption, const QString& sHelptext, qint32 lItemData, qint32 lIconIndex,
                        bool bChecked, bool bEnabled, const QString& sKey);
    void AddNativeItem(qint32 lIndex);
    quint32 NativeFlags(qint32 lIndex) const;
    bool IsItemDisplayed(qint32 lIndex) const;
    void TraceMessage(const QString& text) const;
    // A caption line's text height in pixels.
    qint32 textHeight() const { return m_lTextHeight; }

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
    qint32 m_lTextHeight = 0;

    // ---- stored menus ----
    QList<std::shared_ptr<pcStoreMenu>> m_snapshots;
    QString m_sCurrentlyRestoredKey;
    // Set when the items were emptied since the current key was stored or restored.
    bool m_bRestoredKeyStale = false;

    // ---- appearance, showing, messages, measuring, painting, chevrons: state ----
};

} // namespace Quarnel_UITools
