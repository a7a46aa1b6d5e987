/*
 * Keeps one record per taken-over window: its handle, the procedure id and the messages registered
 * for each phase. subclass() must come before addMessage() for a window. release() empties a
 * record instead of erasing it, so indexes stay valid and subclass() can use the slot again; a
 * window of 0 marks a free slot.
 */
#include "SubclassRecords.h"
#include "VbError.h"
#include <algorithm>

namespace vex_sstab {

SubclassRecords::SubclassRecords(Win32::SubclassProc callback) : m_callback(std::move(callback)) {}

SubclassRecords::~SubclassRecords() {
    for (auto it = m_records.rbegin(); it != m_records.rend(); ++it) {
        if (it->window) release(it->window);
    }
}

int SubclassRecords::subclass(Win32::HWND window) {
    int index = -1;
    if (!m_built) {
        m_built = true;
        m_records.assign(1, Record{});
        index = 0;
    } else {
        for (int i = int(m_records.size()) - 1; i >= 0; --i) {
            // Reuses the free slot nearest the end; the list grows only when there is none.
            if (m_records[i].window == 0) { index = i; break; }
        }
        if (index < 0) {
            m_records.emplace_back();
            index = int(m_records.size()) - 1;
        }
    }
    // Taken after the list may have grown, since growing can move the records.
    Record& r = m_records[index];
    r.window = window;
    // A window that cannot take the procedure keeps its own; the record stays, as the window's.
    r.procedure = Win32::SetWindowSubclass(window, m_callback);
    return index;
}

void SubclassRecords::addMessage(Win32::HWND window, Win32::UINT msg, int phases) {
    const int index = find(window);
    if (index < 0) VBA::Raise(VBA::errSubscriptOutOfRange);
    Record& r = m_records[index];
    // Phases are bits, so MSG_BEFORE_AND_AFTER enters both tables. A message already in a table is
    // not registered again.
    auto enter = [&](std::vector<Win32::UINT>& table, int phase) {
        if (!(phases & phase) || std::find(table.begin(), table.end(), msg) != table.end()) return;
        table.push_back(msg);
        Win32::AddSubclassMessage(r.procedure, msg, phase);
    };
    enter(r.before, Win32::MSG_BEFORE);
    enter(r.after, Win32::MSG_AFTER);
}

int SubclassRecords::find(Win32::HWND window) const {
    for (int i = int(m_records.size()) - 1; i >= 0; --i) {
        if (m_records[i].window == window) return i;
    }
    return -1;
}

void SubclassRecords::release(Win32::HWND window) {
    const int index = find(window);
    // Stops the hover timer even when the window has no record.
    Win32::KillTimer(window, 1);
    if (index < 0) return;
    Record& r = m_records[index];
    // The procedure goes first, because clearing the record loses its id.
    if (r.procedure) Win32::RemoveWindowSubclass(r.procedure);
    r = Record{};
}

Win32::SubclassId SubclassRecords::procedure(Win32::HWND window) const {
    const int index = find(window);
    return index < 0 ? 0 : m_records[index].procedure;
}

} // namespace vex_sstab
