#pragma once
// The runtime's keyed Collection: 1-based items, optional unique keys compared without regard
// to case. A missing key raises 5, an index out of range 9, a duplicate key 457.
#include "Variant.h"
#include <QString>
#include <vector>

namespace VBA {

class Collection {
public:
    // `before`/`after` are 1-based positions (0 = not given).
    void Add(const Variant& item, const QString& key = {}, int before = 0, int after = 0);
    int Count() const { return int(m_items.size()); }
    const Variant& Item(int index) const;
    const Variant& Item(const QString& key) const;
    bool Contains(const QString& key) const;
    void Remove(int index);
    void Remove(const QString& key);
    void Clear() { m_items.clear(); }

private:
    struct Entry { Variant value; QString key; };
    int indexOfKey(const QString& key) const;
    std::vector<Entry> m_items;
};

} // namespace VBA
