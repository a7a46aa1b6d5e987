/*
 * Holds the items in one vector of value and key, so an item's position is its index plus one and
 * inserting or removing shifts the positions after it. Keyed calls find their slot with a linear
 * scan through indexOfKey. Arguments are checked before the vector changes, so a raised error
 * leaves the collection as it was.
 */
#include "Collection.h"
#include "VbError.h"

namespace VBA {

int Collection::indexOfKey(const QString& key) const {
    // An empty key marks an item without one and never matches, so many unkeyed items can coexist
    // and looking up "" finds nothing.
    for (size_t i = 0; i < m_items.size(); ++i)
        if (!m_items[i].key.isEmpty() && m_items[i].key.compare(key, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

void Collection::Add(const Variant& item, const QString& key, int before, int after) {
    if (!key.isEmpty() && indexOfKey(key) >= 0) Raise(errKeyAlreadyAssociated);
    if (before && after) Raise(errInvalidProcedureCall);
    size_t pos = m_items.size();
    if (before) {
        if (before < 1 || before > Count()) Raise(errSubscriptOutOfRange);
        pos = size_t(before - 1);
    } else if (after) {
        if (after < 1 || after > Count()) Raise(errSubscriptOutOfRange);
        pos = size_t(after);
    }
    m_items.insert(m_items.begin() + long(pos), Entry{item, key});
}

const Variant& Collection::Item(int index) const {
    if (index < 1 || index > Count()) Raise(errSubscriptOutOfRange);
    return m_items[size_t(index - 1)].value;
}

const Variant& Collection::Item(const QString& key) const {
    const int i = indexOfKey(key);
    if (i < 0) Raise(errInvalidProcedureCall);
    return m_items[size_t(i)].value;
}

bool Collection::Contains(const QString& key) const { return indexOfKey(key) >= 0; }

void Collection::Remove(int index) {
    if (index < 1 || index > Count()) Raise(errSubscriptOutOfRange);
    m_items.erase(m_items.begin() + (index - 1));
}

void Collection::Remove(const QString& key) {
    const int i = indexOfKey(key);
    if (i < 0) Raise(errInvalidProcedureCall);
    m_items.erase(m_items.begin() + i);
}

} // namespace VBA
