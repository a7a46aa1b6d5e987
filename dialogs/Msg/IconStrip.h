#pragma once
// The balloon's icon strip: twelve 16 x 16 tiles side by side (192 x 16), pure green
// RGB(0, 255, 0) transparent. Tiles: 1 error cross, 2 exclamation, 3 information, 4 question,
// 5 people, 6 keys, 7 magnifier, 8 unused, 9 close, 10 close under the mouse, 11 close pressed,
// 12 unused.
#include "OleColor.h"
#include <QImage>
#include <QPixmap>

namespace vex_msg {

constexpr int StripTileSize = 16, StripTiles = 12;

const QImage& iconStrip();
// Tile n (1 to 12) at `size` pixels on the back colour, the key colour left transparent.
QPixmap stripTile(int n, Ui::OleColor back, int size = StripTileSize);

} // namespace vex_msg
