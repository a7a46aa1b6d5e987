#pragma once
// The per-window records of a control that takes over windows' procedures: each record holds a
// window, the control's procedure in that window's chain and the two message tables (messages
// passed to the control before and after the window's previous procedure). A record whose window
// is 0 is free; the first window taken over gets record 0, later ones the highest free record or
// a new one at the end.
#include "Win32.h"
#include <vector>

namespace vex_sstab {

class SubclassRecords {
public:
    struct Record {
        Win32::HWND window = 0;
        Win32::SubclassId procedure = 0;
        std::vector<Win32::UINT> after, before;
    };

    // `callback` gets every message entered in a window's tables.
    explicit SubclassRecords(Win32::SubclassProc callback);
    // Gives back every window still taken over, so no callback outlives the owner.
    ~SubclassRecords();
    SubclassRecords(const SubclassRecords&) = delete;
    SubclassRecords& operator=(const SubclassRecords&) = delete;

    // Takes the window over; its tables start empty. Gives the record index.
    int subclass(Win32::HWND window);
    // Enters a message in the tables named by `phases` (Win32::MSG_BEFORE, MSG_AFTER or both), once
    // per table. Raises 9 when the window has no record.
    void addMessage(Win32::HWND window, Win32::UINT msg, int phases);
    // The record of a window, searched from the last down; -1 when it has none.
    int find(Win32::HWND window) const;
    // Gives the window back: its hover timer (id 1) stopped, its previous procedure in place,
    // the record cleared. Goes on past every failure.
    void release(Win32::HWND window);
    // The control's procedure in the window's chain (0 when the window has no record).
    Win32::SubclassId procedure(Win32::HWND window) const;

    const std::vector<Record>& records() const { return m_records; }

private:
    Win32::SubclassProc m_callback;
    std::vector<Record> m_records;
    bool m_built = false;
};

} // namespace vex_sstab
