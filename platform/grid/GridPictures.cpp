/*
 * Shows pictures in the grid's column headings without replacing the heading view. A child object
 * of the grid holds the image list and the marks of the headings, and a style on the horizontal
 * header looks them up each time a heading is painted. Both are installed together on first use;
 * the setters then change the stored data and ask the header to repaint.
 */
#include "GridPictures.h"
#include "VbError.h"
#include <QHeaderView>
#include <QMap>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionHeader>

namespace DDSharpGridOLEDB2 {

namespace {

struct HeadingMark {
    // The default of -1 means no picture; lookups of headings without a mark rely on it.
    int picture = -1;
    int alignment = sgPicAlignRight;
};

// Kept as a child of the grid: the image list and the pictures of the headings, by model column.
class GridPictures : public QObject {
public:
    explicit GridPictures(SGGrid& grid) : QObject(&grid) {
        setObjectName(QStringLiteral("sgGridPictures"));
        // The marks go by model column, so they are dropped when the model is reset. The image
        // list stays.
        connect(grid.recordsetModel(), &QAbstractItemModel::modelReset, this, [this] { headings.clear(); });
    }
    QList<QIcon> images;
    QMap<int, HeadingMark> headings;
};

GridPictures* picturesOf(const SGGrid& grid) {
    // GridPictures declares no Q_OBJECT, so findChild cannot search for its type. The object name
    // finds it, and the cast confirms the type.
    return dynamic_cast<GridPictures*>(
        grid.findChild<QObject*>(QStringLiteral("sgGridPictures"), Qt::FindDirectChildrenOnly));
}

// Draws a heading's picture through the style, so the heading view itself stays the grid's.
class HeadingStyle : public QProxyStyle {
public:
    explicit HeadingStyle(SGGrid& grid) : m_grid(&grid) {}
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        if (element == CE_Header && m_grid && widget == m_grid->horizontalHeader()) {
            if (const auto* h = qstyleoption_cast<const QStyleOptionHeader*>(option)) {
                const GridPictures* p = picturesOf(*m_grid);
                // The section is the model column, so a picture follows its heading when columns
                // are moved.
                const HeadingMark mark = p ? p->headings.value(h->section) : HeadingMark();
                // Pictures count from 1. The upper bound is tested at each painting because
                // SetImageList may have put in a shorter list since; such a heading is drawn
                // without a picture.
                if (mark.picture >= 1 && mark.picture <= p->images.size()) {
                    // The option arrives as const, so the icon is set on a copy.
                    QStyleOptionHeader o(*h);
                    o.icon = p->images.at(mark.picture - 1);
                    o.iconAlignment = mark.alignment == sgPicAlignLeft ? Qt::AlignLeft | Qt::AlignVCenter
                                      : mark.alignment == sgPicAlignCenter ? Qt::AlignCenter
                                                                           : Qt::AlignRight | Qt::AlignVCenter;
                    QProxyStyle::drawControl(element, &o, painter, widget);
                    return;
                }
            }
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }

private:
    // Becomes null once the grid is destroyed; drawControl then draws headings plainly.
    QPointer<SGGrid> m_grid;
};

GridPictures& ensurePictures(SGGrid& grid) {
    if (auto* p = picturesOf(grid)) return *p;
    auto* p = new GridPictures(grid);
    auto* style = new HeadingStyle(grid);
    // A widget does not take ownership of a style given to setStyle, so the parent is what deletes
    // it.
    style->setParent(grid.horizontalHeader());
    grid.horizontalHeader()->setStyle(style);
    return *p;
}

} // namespace

void SetImageList(SGGrid& grid, const QList<QIcon>& pictures) {
    ensurePictures(grid).images = pictures;
    grid.horizontalHeader()->viewport()->update();
}

QList<QIcon> ImageList(const SGGrid& grid) {
    const GridPictures* p = picturesOf(grid);
    return p ? p->images : QList<QIcon>();
}

void SetHeadingPicture(SGGrid& grid, int column, int picture, int alignment) {
    // Column 0, the row header, cannot carry a picture. Column 3 is stored under model column 2.
    if (column < 1 || column >= grid.ColumnCount()) VBA::Raise(VBA::errSubscriptOutOfRange, "SGGrid");
    GridPictures& p = ensurePictures(grid);
    if (picture == -1) {
        p.headings.remove(column - 1);
    } else {
        // The image list must be set beforehand: while it is empty, each picture number other than
        // -1 raises error 9.
        if (picture < 1 || picture > p.images.size()) VBA::Raise(VBA::errSubscriptOutOfRange, "SGGrid");
        p.headings[column - 1] = HeadingMark{picture, alignment};
    }
    grid.horizontalHeader()->viewport()->update();
}

int HeadingPicture(const SGGrid& grid, int column) {
    // Reads without installing anything, so a grid that never had pictures stays untouched and
    // gives -1.
    const GridPictures* p = picturesOf(grid);
    return p ? p->headings.value(column - 1).picture : -1;
}

} // namespace DDSharpGridOLEDB2
