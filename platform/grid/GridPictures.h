#pragma once
// The grid's image list and the pictures shown in column headings.
#include "SGGrid.h"
#include <QIcon>
#include <QList>

namespace DDSharpGridOLEDB2 {

// Picture alignment in a heading: the grid's numbering.
enum SGPictureAlignment : int {
    sgPicAlignLeft = 0, sgPicAlignCenter = 1, sgPicAlignRightOfText = 2, sgPicAlignRight = 3,
};

void SetImageList(SGGrid& grid, const QList<QIcon>& pictures);
QList<QIcon> ImageList(const SGGrid& grid);

// Shows picture `picture` (1-based in the image list; -1 clears) in the heading of `column`.
// Error 9 for a column or picture that does not exist.
void SetHeadingPicture(SGGrid& grid, int column, int picture, int alignment = sgPicAlignRight);
// The picture shown in the heading of `column`, -1 when none.
int HeadingPicture(const SGGrid& grid, int column);

} // namespace DDSharpGridOLEDB2
