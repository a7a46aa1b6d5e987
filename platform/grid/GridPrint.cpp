/*
 * Lays the grid out on A4 pages for the preview. SGPrintSettings keeps the settings as a child of
 * the grid, and Pages turns them into a GridPages source that PrintPreview hands to the viewer.
 * GridPages fixes columns, row numbers, scale and rows per page when constructed, and then paints
 * or gives the text of a page on request. Its measures are in points, with the table's own
 * measures taken before the scale is applied.
 */
#include "GridPrint.h"
#include "GridFilter.h"
#include "PageViewer.h"
#include "Twips.h"
#include "VbError.h"
#include <QFontMetricsF>
#include <QHeaderView>
#include <QPainter>
#include <QPageSize>
#include <algorithm>
#include <cmath>

namespace DDSharpGridOLEDB2 {

namespace {

constexpr double kPointsPerTwip = 1.0 / 20.0;
constexpr double kPointsPerPixel = 0.75;      // 96 dpi
constexpr double kCellPad = 3.0;              // points inside a cell, left and right

// A twip is a twentieth of a point: a margin of 1440 twips becomes 72 points, one inch.
double pt(int twips) { return twips * kPointsPerTwip; }

struct PrintColumn {
    int section;
    QString caption;
    double width;     // points
};

// A snapshot of the grid's layout at the time of the preview; the cell texts are read from the
// grid's model while painting, so a large grid is never copied.
class GridPages : public Viewer::PageSource {
public:
    GridPages(SGGrid& grid, const SGPrintSettings& s) : m_grid(&grid) {
        m_layout = QPageLayout(QPageSize(QPageSize::A4), s.Orientation,
                               QMarginsF(pt(s.MarginLeft), pt(s.MarginTop), pt(s.MarginRight), pt(s.MarginBottom)),
                               QPageLayout::Point);
        m_headerText = s.PageHeader;
        m_headerFont = s.PageHeaderFont;
        m_picture = s.HeaderPicture;
        m_footerText = s.PageFooter;
        m_footerFont = s.PageFooterFont;
        m_headerHeight = pt(s.PageHeaderHeight);
        m_footerHeight = pt(s.PageFooterHeight);
        m_cellFont = grid.font();
        m_headingFont = grid.HeadingFont();

        const QHeaderView* h = grid.horizontalHeader();
        for (int v = 0; v < h->count(); ++v) {
            // Columns are taken in display order, while section keeps the model column needed to
            // read the cells.
            const int section = h->logicalIndex(v);
            if (h->isSectionHidden(section)) continue;
            m_columns.push_back({section, grid.recordsetModel()->caption(section),
                                 h->sectionSize(section) * kPointsPerPixel});
        }
        const QRectF paint = m_layout.paintRect(QPageLayout::Point);
        for (const auto& c : m_columns) m_tableWidth += c.width;
        // A table wider than the paper is printed smaller, as a whole, to fit its width.
        if (m_tableWidth > paint.width()) m_scale = paint.width() / m_tableWidth;
        // The row numbers are taken once, so the page division stays the same even if the filter
        // changes while the preview is open.
        m_rows = SGFilterConditions::of(grid).VisibleRows();
        // Pixel height is turned into points, with 4 points of space added, then rounded up: 15
        // pixels give 11.25 + 4, hence a row of 16 points.
        m_rowHeight = std::ceil(QFontMetricsF(m_cellFont).height() * kPointsPerPixel + 4.0);
        m_headingHeight = std::ceil(QFontMetricsF(m_headingFont).height() * kPointsPerPixel + 6.0);
        // The header and footer are not scaled, but the table is, so the space left is divided by
        // the scale before the heading is taken off. With 700 points of height, 30 and 20 for
        // header and footer, scale 0.5 and a heading of 20, the body is 650 / 0.5 - 20 = 1280
        // points, or 80 rows of 16.
        const double body = (paint.height() - m_headerHeight - m_footerHeight) / m_scale - m_headingHeight;
        // At least one row per page, however little space is left, because pageCount divides by
        // this number.
        m_rowsPerPage = std::max(1, int(body / m_rowHeight));
    }

    int pageCount() const override {
        // Division rounded up: 101 rows at 50 a page give 150 / 50 = 3 pages. No rows give 0,
        // raised to 1, so an empty grid still shows a page with its headings.
        return std::max<int>(1, int((m_rows.size() + size_t(m_rowsPerPage) - 1) / size_t(m_rowsPerPage)));
    }
    QPageLayout pageLayout(int) const override { return m_layout; }

    void paintPage(int index, QPainter& p, double) const override {
        // The rectangle includes the margins' offset, so positions count from the corner of the
        // paper.
        const QRectF area = m_layout.paintRect(QPageLayout::Point);
        p.save();
        p.setPen(Qt::black);
        // Page header: the picture at the left, the text centred.
        QRectF header(area.left(), area.top(), area.width(), m_headerHeight);
        double textLeft = header.left();
        if (!m_picture.isNull()) {
            const QSizeF size(m_picture.width() * kPointsPerPixel, m_picture.height() * kPointsPerPixel);
            // The picture is shrunk to the header's height but not enlarged: 120 pixels are 90
            // points, halved for a header of 45. The lower limit of 1 keeps a tiny height from
            // making the divisor zero.
            const double k = std::min(1.0, m_headerHeight / std::max(1.0, size.height()));
            QRectF target(header.topLeft(), size * k);
            p.drawImage(target, m_picture);
            // The header text is centred in the space remaining to the right of the picture, not
            // on the whole page.
            textLeft = target.right() + 6;
        }
        p.setFont(scaled(m_headerFont));
        p.drawText(QRectF(textLeft, header.top(), header.right() - textLeft, header.height()),
                   Qt::AlignCenter | Qt::TextWordWrap, m_headerText);

        // Column headings and rows, scaled as a whole when the table is wider than the paper.
        p.save();
        // Moved before scaling, so the offset is in page points. From here on the table is drawn
        // from 0, 0 in its unscaled measures.
        p.translate(area.left(), header.bottom());
        p.scale(m_scale, m_scale);
        double y = 0;
        p.setFont(scaled(m_headingFont));
        double x = 0;
        for (const auto& c : m_columns) {
            p.drawText(QRectF(x + kCellPad, y, c.width - 2 * kCellPad, m_headingHeight),
                       Qt::AlignLeft | Qt::AlignVCenter, elided(p, c.caption, c.width - 2 * kCellPad));
            x += c.width;
        }
        y += m_headingHeight;
        // After the loop x is the full width of the table, which gives the length of the rule.
        p.drawLine(QPointF(0, y), QPointF(x, y));
        p.setFont(scaled(m_cellFont));
        // Once the grid is gone there is no model to read; the page keeps its header, column
        // headings and footer.
        if (m_grid) {
            const RecordsetModel& model = *m_grid->recordsetModel();
            // The page index starts at 0: with 50 rows a page, index 2 covers positions 100 to 149
            // of m_rows, and the last page stops at the end of the list.
            const size_t first = size_t(index) * size_t(m_rowsPerPage);
            const size_t last = std::min(m_rows.size(), first + size_t(m_rowsPerPage));
            for (size_t i = first; i < last; ++i) {
                const int row = m_rows[i];
                x = 0;
                for (const auto& c : m_columns) {
                    // Only the horizontal part of the model's alignment is kept; cells are always
                    // centred vertically.
                    const int align = model.data(model.index(row, c.section), Qt::TextAlignmentRole).toInt();
                    p.drawText(QRectF(x + kCellPad, y, c.width - 2 * kCellPad, m_rowHeight),
                               (align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter,
                               elided(p, model.text(row, c.section), c.width - 2 * kCellPad));
                    x += c.width;
                }
                y += m_rowHeight;
            }
        }
        // Returns to page points, so the footer is neither moved nor scaled with the table.
        p.restore();

        // Page footer.
        QString footer = m_footerText;
        // Both marks may occur several times or not at all. The first page, index 0, prints as 1.
        footer.replace(QLatin1String("{page}"), QString::number(index + 1));
        footer.replace(QLatin1String("{pagecount}"), QString::number(pageCount()));
        p.setFont(scaled(m_footerFont));
        p.drawText(QRectF(area.left(), area.bottom() - m_footerHeight, area.width(), m_footerHeight),
                   Qt::AlignHCenter | Qt::AlignBottom, footer);
        p.restore();
    }

    QString pageText(int index) const override {
        if (!m_grid) return {};
        QStringList lines{m_headerText};
        const RecordsetModel& model = *m_grid->recordsetModel();
        // The same slice of rows as in paintPage, so the text matches the page shown, but cells
        // are given in full, separated by tabs, and without the column captions.
        const size_t first = size_t(index) * size_t(m_rowsPerPage);
        const size_t last = std::min(m_rows.size(), first + size_t(m_rowsPerPage));
        for (size_t i = first; i < last; ++i) {
            QStringList cells;
            for (const auto& c : m_columns) cells << model.text(m_rows[i], c.section);
            lines << cells.join(QLatin1Char('\t'));
        }
        return lines.join(QLatin1Char('\n'));
    }

private:
    // Fonts are kept in points; the painter works in points, so a font's point size is its
    // height in painter units whatever the device.
    static QFont scaled(const QFont& f) {
        QFont g(f);
        // A font set in pixels reports no point size, so one is worked out first: 16 pixels become
        // 12 points.
        if (g.pointSizeF() <= 0 && g.pixelSize() > 0) g.setPointSizeF(g.pixelSize() * kPointsPerPixel);
        // The point size is set as pixel size because one painter unit is a point; a point size
        // would be converted again by the device's resolution. It is rounded to a whole number of
        // at least 1.
        g.setPixelSize(std::max(1, int(std::lround(g.pointSizeF()))));
        return g;
    }
    static QString elided(QPainter& p, const QString& text, double width) {
        // Measures with the painter's current font, so the font must be set before the call. A
        // column narrower than its padding gives a width of 0, not a negative one.
        return QFontMetricsF(p.font()).elidedText(text, Qt::ElideRight, std::max(0.0, width));
    }

    // A page source is shared and may outlive the grid, so paintPage and pageText test this
    // pointer before reading the model.
    QPointer<SGGrid> m_grid;
    QPageLayout m_layout;
    QString m_headerText, m_footerText;
    QFont m_headerFont, m_footerFont, m_cellFont, m_headingFont;
    QImage m_picture;
    double m_headerHeight = 0, m_footerHeight = 0, m_rowHeight = 12, m_headingHeight = 14;
    double m_tableWidth = 0;
    double m_scale = 1.0;
    std::vector<PrintColumn> m_columns;
    std::vector<int> m_rows;
    int m_rowsPerPage = 1;
};

} // namespace

SGPrintSettings& SGPrintSettings::of(SGGrid& grid) {
    // Found by type among the grid's direct children, so repeated calls give the same settings,
    // and they live as long as the grid.
    if (auto* s = grid.findChild<SGPrintSettings*>(QString(), Qt::FindDirectChildrenOnly)) return *s;
    return *new SGPrintSettings(grid);
}

SGPrintSettings::SGPrintSettings(SGGrid& grid) : QObject(&grid), m_grid(grid) {
    PageHeaderFont = QFont(QStringLiteral("Verdana"), 15, QFont::Bold);
    // The family is read from the grid's font when the settings are first made; later font changes
    // do not reach the footer.
    PageFooterFont = QFont(grid.font().family(), 8);
}

// Each call takes a new snapshot of settings and layout; a source given out earlier does not
// follow later changes to the settings.
std::shared_ptr<Viewer::PageSource> SGPrintSettings::Pages() { return std::make_shared<GridPages>(m_grid, *this); }

Viewer::PageViewer* SGPrintSettings::PreviewTarget() const { return m_target; }

void SGPrintSettings::setPreviewTarget(Viewer::PageViewer* viewer) { m_target = viewer; }

void SGPrintSettings::PrintPreview() {
    // A preview target has to be set first; without one, error 91 is raised before any pages are
    // laid out.
    if (!m_target) VBA::Raise(VBA::errObjectVariableNotSet, QStringLiteral("SGGrid"));
    m_target->setSource(Pages());
}

} // namespace DDSharpGridOLEDB2
