#pragma once
// The rows one recordset shows, in its order, by position. Internal to platform/ado.
//
// A row taken out leaves a hole where it was, so that nothing after it moves: positions count
// the rows only, through a Fenwick tree of the rows kept (built when first needed). The holes go
// in one pass once they are as many as the rows. A map from store row to index, made when a row
// is first taken out by its store row (another recordset's delete), keeps that lookup constant.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ADODB::detail {

class RowView {
public:
    size_t size() const { return m_rows.size() - m_holes; }
    bool empty() const { return size() == 0; }
    // The store row at position `i` (< size()).
    int operator[](size_t i) const
    {
        if (m_holes) [[unlikely]] return m_rows[locate(i)];
        return m_rows[i];
    }
    // The store row at position `i` into `row`; false when `i` is out of range.
    bool rowAt(long long i, int* row) const
    {
        if (m_holes) [[unlikely]] {
            if (i < 0 || size_t(i) >= size()) return false;
            *row = m_rows[locate(size_t(i))];
            return true;
        }
        if (size_t(i) >= m_rows.size()) return false;   // a negative one too
        *row = m_rows[size_t(i)];
        return true;
    }

    void assign(std::vector<int> rows);
    void clear() { assign({}); }
    void push_back(int row);
    void eraseAt(size_t i);
    // Takes out store row `row` where it is shown; nothing when it is not.
    void eraseRow(int row);
    // Position of store row `row`, -1 when it is not shown.
    long long indexOf(int row) const;
    // The store rows in order.
    std::vector<int> rows() const;
    // After the store dropped rows: `to[r]` is row r's new number, -1 when it went; `to` covers
    // every store row.
    void renumber(const std::vector<int>& to);

    // Entries moved or looked through to take rows out (for tests).
    static uint64_t moved() { return s_moved.load(std::memory_order_relaxed); }

private:
    static constexpr int Hole = -1;
    size_t locate(size_t i) const;       // index of position i, with holes
    size_t before(size_t index) const;   // rows kept before an index
    void eraseIndex(size_t index);
    void compact();
    void buildTree() const;
    void buildWhere() const;
    static void count(size_t n) { s_moved.fetch_add(n, std::memory_order_relaxed); }

    std::vector<int> m_rows;               // store rows, Hole where one was taken out
    size_t m_holes = 0;
    mutable std::vector<int> m_tree;       // 1-based Fenwick tree of kept rows, empty until needed
    mutable std::vector<int> m_where;      // store row -> index, -1 for none; empty until needed
    mutable size_t m_lastPos = SIZE_MAX;   // the last position located and its index
    mutable size_t m_lastIndex = 0;
    static inline std::atomic<uint64_t> s_moved{0};
};

} // namespace ADODB::detail
