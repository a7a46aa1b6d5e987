#pragma once
// Pictures of the list window, drawn so they look the same on every desktop.
#include <QIcon>
#include <QList>

namespace vex_listas {

// The toolbar button with key "excel", "html", "print" or "Sair".
QIcon toolBarIcon(const QString& key);
// The grid's image list: seven 16 x 16 pictures, the seventh the filter mark of a heading.
QList<QIcon> gridImageList();

} // namespace vex_listas
