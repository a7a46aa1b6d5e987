#pragma once
// The first position of each ID in a list of entries, with how many entries hold it. Kept while
// entries are counted in and out; stale when the first entry of an ID leaves while others keep it,
// or when the caller says positions moved. A stale index takes nothing until it is made again
// (reset, then every entry added).
#include <QHash>
#include <QtGlobal>
#include <algorithm>
#include <utility>

namespace Win32 {

class FirstPositions {
public:
    bool valid() const { return m_valid; }
    void invalidate() { m_valid = false; }
    // Empty and valid: ready for every entry to be added.
    void reset() {
        m_byId.clear();
        m_valid = true;
    }
    void add(qint32 id, int position) {
        if (!m_valid) return;
        auto& [first, n] = m_byId[id];
        first = n == 0 ? position : std::min(first, position);
        ++n;
    }
    void remove(qint32 id, int position) {
        if (!m_valid) return;
        const auto it = m_byId.find(id);
        if (it == m_byId.end()) return;
        if (--it->second <= 0) m_byId.erase(it);
        else if (it->first == position) m_valid = false;   // another entry holds the ID further on
    }
    // The first position of `id`, or `none`.
    int first(qint32 id, int none) const {
        const auto it = m_byId.constFind(id);
        return it == m_byId.constEnd() ? none : it->first;
    }

private:
    QHash<qint32, std::pair<int, int>> m_byId;   // ID -> first position, number of entries
    bool m_valid = false;
};

} // namespace Win32
