#pragma once
// The grid's column collection, as callers that adjust columns by position or key use it.
#include "SGGrid.h"

namespace DDSharpGridOLEDB2 {

class SGColumns {
public:
    explicit SGColumns(SGGrid* grid) : m_grid(grid) {}
    int Count() const { return m_grid->ColumnCount(); }
    // By index (0 is the row-header column) or by key; error 9 when there is no such column.
    SGColumn Item(int index) const { return m_grid->Columns(index); }
    SGColumn Item(const QString& key) const { return m_grid->Columns(key); }
    SGColumn operator[](int index) const { return Item(index); }
    SGColumn operator[](const QString& key) const { return Item(key); }
    SGGrid* grid() const { return m_grid; }

private:
    SGGrid* m_grid;
};

} // namespace DDSharpGridOLEDB2
