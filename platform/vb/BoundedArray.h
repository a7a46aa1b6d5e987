#pragma once
// The runtime's arrays with bounds of their own: elements from LBound to UBound (inclusive), any
// lower bound, an empty array being 0 to -1. An index outside the bounds raises 9 (subscript out
// of range); ReDim sets new bounds, keeping the elements whose indexes survive with Preserve and
// resetting all of them without it.
#include "VbError.h"
#include <algorithm>
#include <initializer_list>
#include <vector>

namespace VBA {

template <class T>
class BoundedArray {
public:
    BoundedArray() = default;
    BoundedArray(long lower, long upper) { ReDim(lower, upper); }
    // The elements at lower, lower + 1, ...
    BoundedArray(std::initializer_list<T> items, long lower = 0) : m_lower(lower), m_items(items) {}

    long LBound() const { return m_lower; }
    long UBound() const { return m_lower + long(m_items.size()) - 1; }
    long Count() const { return long(m_items.size()); }
    bool isEmpty() const { return m_items.empty(); }

    T& operator[](long index) { return m_items[slot(index)]; }
    const T& operator[](long index) const { return m_items[slot(index)]; }

    // upper < lower - 1 raises 9, as a negative element count does in the runtime.
    void ReDim(long lower, long upper, bool preserve = false) {
        if (upper < lower - 1) Raise(errSubscriptOutOfRange);
        std::vector<T> items(size_t(upper - lower + 1));
        if (preserve) {
            for (long i = std::max(lower, m_lower); i <= std::min(upper, UBound()); ++i)
                items[size_t(i - lower)] = std::move(m_items[size_t(i - m_lower)]);
        }
        m_lower = lower;
        m_items = std::move(items);
    }

    auto begin() { return m_items.begin(); }
    auto end() { return m_items.end(); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    size_t slot(long index) const {
        if (index < m_lower || index > UBound()) Raise(errSubscriptOutOfRange);
        return size_t(index - m_lower);
    }

    long m_lower = 0;
    std::vector<T> m_items;
};

} // namespace VBA
