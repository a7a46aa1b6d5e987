#pragma once
// The pages of a computed report: a display list per page, painted with QPainter in twips.
// The same painter serves PDF files, the screen viewer and printers.
#include "Template.h"
#include <QBrush>
#include <QFont>
#include <QImage>
#include <QPageLayout>
#include <QPen>
#include <QSizeF>
#include <array>
#include <memory>
#include <vector>

class QPainter;
class QPdfWriter;
class QIODevice;

namespace ReportEngine {

struct PageItem {
    enum Kind : uint8_t { Text, Line, Rect, Image };
    Kind kind = Text;
    int style = 0;                 // Text: text style; Line, Rect: shape style; Image: image
    double x1 = 0, y1 = 0;         // Text, Rect, Image: top left; Line: first end
    double x2 = 0, y2 = 0;         // Text, Rect, Image: bottom right; Line: second end
    QString text;
};

struct TextStyle {
    QFont font;                    // pixel size in twips
    QColor color;
    double ascent = 0;             // twips from the top of a line to its baseline
    double lineHeight = 0;
};

struct ShapeStyle {
    QPen pen;                      // width in twips
    QBrush brush;
};

// One printed section, for outputs that take the values rather than the drawing.
struct BandValue {
    QString name;                  // object name
    int left = 0, width = 0;       // twips within the section
    VBA::Variant value;            // field value (Empty for text objects)
    QString text;                  // what was printed
};
struct BandRecord {
    AreaKind area = AreaKind::Details;
    int group = 0;                 // group number of group headers and footers
    int page = 0;                  // 0-based page
    std::vector<BandValue> values;
};

class RenderedReport {
public:
    int pageCount() const { return int(m_pages.size()); }
    // Paper size in twips, orientation applied.
    QSizeF pageSize() const { return m_pageSize; }
    // Paper, orientation and no margins: the pages are painted on the whole sheet.
    QPageLayout pageLayout() const;
    // Paints page `index` (0-based). The painter's units must be twips with the origin at the
    // sheet's top left corner (scale it by device dpi / 1440 first).
    void paintPage(int index, QPainter& painter) const;
    // The page's texts in drawing order (tests, finding text).
    QStringList pageTexts(int index) const;
    // What page `index` draws, in twips from the sheet's top left corner.
    const std::vector<PageItem>& pageItems(int index) const { return m_pages.at(size_t(index)); }
    const TextStyle& textStyle(int style) const { return m_textStyles.at(size_t(style)); }
    const ShapeStyle& shapeStyle(int style) const { return m_shapeStyles.at(size_t(style)); }
    const QImage& image(int index) const { return m_images.at(size_t(index)); }
    size_t textStyleCount() const { return m_textStyles.size(); }
    size_t shapeStyleCount() const { return m_shapeStyles.size(); }
    size_t imageCount() const { return m_images.size(); }
    const std::vector<BandRecord>& bands() const { return m_bands; }
    const SummaryInfo& summary() const { return m_summary; }

    // Writes pages `first` to `last` (0-based, -1 for the last page) as a PDF document.
    void writePdf(QIODevice* device, int first = 0, int last = -1) const;

private:
    friend class PageBuilder;
    friend class PdfPageSink;
    QSizeF m_pageSize;
    int m_paperSize = 9;
    int m_orientation = 1;
    SummaryInfo m_summary;
    std::vector<TextStyle> m_textStyles;
    std::vector<ShapeStyle> m_shapeStyles;
    std::vector<QImage> m_images;
    std::vector<std::vector<PageItem>> m_pages;
    std::vector<BandRecord> m_bands;
};

// Takes the pages of a run one by one as the layout completes them. `pages` holds the page
// `index` (and the styles and images) only during the call.
class PageSink {
public:
    virtual ~PageSink() = default;
    virtual void page(const RenderedReport& pages, int index) = 0;
    // The same, when the page's drawing is dropped after the call: it may be taken.
    virtual void takePage(RenderedReport& pages, int index) { page(pages, index); }
};

// Paints pages `first` to `last` (0-based, -1 for the last one) into a PDF document on `device`
// as they come; finish() ends the document. With more than one processor the pages are painted
// and compressed on a thread of the sink's own while the layout goes on (at most a few pages
// wait); `device` then belongs to that thread until finish() or the sink's end. Errors of the
// painting come out of the next page() or finish().
struct PdfPacket;
class PdfPageSink : public PageSink {
public:
    PdfPageSink(QIODevice* device, int first = 0, int last = -1);
    ~PdfPageSink() override;
    void page(const RenderedReport& pages, int index) override;
    void takePage(RenderedReport& pages, int index) override;
    // Ends the document (an empty range still gives a valid one-page document).
    void finish(const RenderedReport* pages = nullptr);
    int pagesSeen() const { return m_seen; }
private:
    struct Painter;
    struct Worker;
    void give(PdfPacket&& packet);
    int m_first, m_last;
    int m_seen = 0;
    bool m_given = false;                    // a page (or the start) went to the painting
    std::array<size_t, 3> m_sent{};          // text styles, shape styles and images given
    std::unique_ptr<Painter> m_painter;   // painting here, one processor
    std::unique_ptr<Worker> m_worker;     // painting on the sink's thread
};

// Writes pages `first` to `last` (0-based, -1 for the last page) to a PDF file; an existing file
// is replaced only once the new one is complete. Raises errExport when it can't be written.
void writePdfFile(const RenderedReport& pages, const QString& path, int first = 0, int last = -1);

// Paper size of an engine paper code, in twips (portrait).
QSizeF paperSizeTwips(int paperSize);
QPageSize::PageSizeId pageSizeId(int paperSize);
bool isKnownPaperSize(int paperSize);

} // namespace ReportEngine
