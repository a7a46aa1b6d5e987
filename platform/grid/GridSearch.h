#pragma once
// The grid's range search over one column.
#include "SGGrid.h"

namespace DDSharpGridOLEDB2 {

// The first row, from `fromRow` on, whose value in the column with key `columnKey` lies between
// `low` and `high`, both included; -1 when there is none. Values compare as the text the cell
// shows, without regard to case. Error 9 when no column has that key.
int FindRowBetween(SGGrid& grid, const QString& columnKey, const QString& low, const QString& high,
                   int fromRow = 0);

} // namespace DDSharpGridOLEDB2
