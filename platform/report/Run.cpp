// Laying out a report's pages from its fetched rows (ReportFetch.cpp).
#include "ReportRows.h"
#include "ReportErrors.h"
#include <QFontMetricsF>
#include <QImage>
#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <numeric>
#include <tuple>

namespace ReportEngine {

namespace runimpl {

// ---- layout -------------------------------------------------------------------------------

struct Deferred {
    int item = 0;                  // index of its text item in the block
    const CompiledObject* object = nullptr;
    std::shared_ptr<View> view;
    // Row position in `view` at which the object is evaluated again once page numbers are known;
    // -1 when the view has no rows.
    int pos = -1;
    double left = 0, top = 0;      // the object's box on the page
};

// A laid-out section, or a part of one. Item coordinates start at the block's own top until put()
// adds the page position, so a block can be cut, stacked or moved to another page without being
// rebuilt.
struct Block {
    double height = 0;
    bool newPageBefore = false, newPageAfter = false;
    std::vector<PageItem> items;
    std::vector<Deferred> deferred;
    std::vector<double> breaks;    // heights at which the block may be cut
    std::vector<BandRecord> bands;

    // Shifts drawing and deferred boxes but leaves `breaks` alone. A caller that moves a block
    // vertically and still needs its cut heights has to add the offset to them itself.
    void translate(double dx, double dy) {
        for (auto& it : items) {
            it.x1 += dx; it.x2 += dx;
            it.y1 += dy; it.y2 += dy;
        }
        for (auto& d : deferred) {
            d.left += dx;
            d.top += dy;
        }
    }
    // Takes over drawing, deferred entries and bands, but neither the height nor the breaks of
    // `other`; callers combine those first. The offset is read before the items are moved, because
    // each deferred entry must keep pointing at its own item in the joined list.
    void append(Block&& other) {
        const int offset = int(items.size());
        for (auto& d : other.deferred) {
            d.item += offset;
            deferred.push_back(std::move(d));
        }
        std::move(other.items.begin(), other.items.end(), std::back_inserter(items));
        std::move(other.bands.begin(), other.bands.end(), std::back_inserter(bands));
    }
    // Cuts the block at `at`: what lies below moves into the returned block.
    Block split(double at) {
        // The rest starts with newPageBefore false, since that break was already dealt with for
        // the whole block. Bands stay with the upper part, so a section's values are recorded
        // once, on the page where it starts.
        Block rest;
        rest.height = height - at;
        rest.newPageAfter = newPageAfter;
        newPageAfter = false;
        height = at;
        std::vector<PageItem> kept;
        // Maps old item indexes to new ones for both halves: a value of 0 or more is an index in
        // the kept part, and index n in the rest is stored as -2 - n. Item 3 of the rest becomes
        // -5, and -2 - (-5) gives 3 back.
        std::vector<int> newIndex(items.size(), -1);
        for (size_t i = 0; i < items.size(); ++i) {
            PageItem& it = items[i];
            // The upper edge decides. An item that starts above the cut stays whole in the upper
            // part even if it reaches below, and one that starts at the cut moves to the rest,
            // where its top becomes 0.
            if (std::min(it.y1, it.y2) < at - 0.01) {
                newIndex[i] = int(kept.size());
                kept.push_back(std::move(it));
            } else {
                it.y1 -= at;
                it.y2 -= at;
                newIndex[i] = -2 - int(rest.items.size());
                rest.items.push_back(std::move(it));
            }
        }
        items = std::move(kept);
        std::vector<Deferred> keptDeferred;
        for (auto& d : deferred) {
            const int n = newIndex[size_t(d.item)];
            if (n >= 0) {
                d.item = n;
                keptDeferred.push_back(std::move(d));
            } else {
                d.item = -2 - n;
                d.top -= at;
                rest.deferred.push_back(std::move(d));
            }
        }
        deferred = std::move(keptDeferred);
        std::vector<double> keptBreaks;
        for (double b : breaks) {
            // With breaks at 100, 250 and 400, a cut at 250 keeps 100 and gives the rest 150. The
            // break at the cut itself is dropped from both halves, as it would now lie on an edge.
            if (b > at + 0.01) rest.breaks.push_back(b - at);
            else if (b < at - 0.01) keptBreaks.push_back(b);
        }
        breaks = std::move(keptBreaks);
        return rest;
    }
};

// Where the blocks of a walk go.
class Sink {
public:
    virtual ~Sink() = default;
    virtual void place(Block&& block) = 0;
    // emitArea() calls the two hooks around an area's sections, also when every section turns out
    // to be suppressed. An area that is absent or has no sections triggers neither.
    virtual void beforeArea(AreaKind, int /*group*/, int /*pos*/) {}
    virtual void afterArea(AreaKind, int /*group*/) {}
};

// Gathers a subreport's blocks in print order instead of putting them on pages; buildObject() then
// stacks them inside the main report's section.
class Collector : public Sink {
public:
    void place(Block&& block) override { blocks.push_back(std::move(block)); }
    std::vector<Block> blocks;
};

struct SubData {
    std::shared_ptr<BaseData> base;
    // Rows with a null link value are left out of the index, so no main row finds them.
    QHash<QString, std::vector<int>> index;   // link key -> rows in print order
};

// The rows of a run, read once for all its layout passes.
struct RunData {
    std::shared_ptr<BaseData> base;
    // Keyed by the address of the compiled object, so the compiled report has to stay in place for
    // as long as this data is used.
    std::map<const CompiledObject*, SubData> subs;
};

// A layout pass that hands each page on as soon as it is complete and keeps none.
struct Streaming {
    PageSink* sink = nullptr;      // null: pages are only counted
    int total = 0;                 // the page count, when known (0: not yet)
};

} // namespace runimpl

using namespace runimpl;

// Lays out one report in a single pass. walk() visits the rows, buildSection() turns each section
// into a Block, and placeBody() cuts it or opens pages as needed before put() fixes it on the
// page. The arguments are held by reference or pointer and must outlive the builder; run() is
// meant to be called once, as the page counter and caches start from their initial values.
class PageBuilder {
public:
    PageBuilder(const CompiledReport& cr, const RunInput& in, RenderedReport& out, RunData& data,
                const Streaming* streaming = nullptr)
        : m_cr(cr), m_in(in), m_out(out), m_data(data), m_subs(data.subs), m_stream(streaming) {}

    void run() {
        const PageSetupDef& page = m_in.page;
        QSizeF size = paperSizeTwips(page.paperSize);
        if (page.orientation == 2) size.transpose();
        m_out.m_pageSize = size;
        m_out.m_paperSize = page.paperSize;
        m_out.m_orientation = page.orientation;
        m_out.m_summary = m_in.summary;
        m_left = page.leftMargin;
        // The footer's room is reserved before any row is laid out. Sections with a suppress
        // condition count in full, because their condition is evaluated when the page closes;
        // closePage() leaves their space blank if they do not print.
        if (const CompiledArea* pf = m_cr.area(AreaKind::PageFooter))
            for (const auto& s : pf->sections)
                if (!s.def->suppress) m_pfHeight += s.def->height;

        auto view = std::make_shared<View>();
        // A second pass over the same RunData finds the rows already there and does not fetch them
        // again.
        if (!m_data.base) m_data.base = fetchBase(m_cr, m_in);
        view->base = m_data.base;
        view->show(view->base->sorted);
        view->computeGroups();
        m_view = view;
        m_groupOpen.assign(size_t(m_cr.groupCount), false);

        // The first page opens without its page header, because the report header prints above it.
        // MainSink asks for the page header before the first area of another kind.
        openPage(false);
        MainSink sink(*this);
        walk(m_cr, view, sink, m_left);
        // Covers a report whose walk emitted nothing after the report header: its page still gets
        // a page header before it is closed.
        ensurePageHeader();
        closePage();
        // The last page has no newPage() after it to hand it on, so a streamed run flushes it
        // here. A kept report fills in its page numbers now that all pages exist.
        if (m_stream) flushPage();
        else finish();
    }

    int pageCount() const { return m_page + 1; }

private:
    const CompiledReport& m_cr;
    const RunInput& m_in;
    RenderedReport& m_out;
    RunData& m_data;
    std::map<const CompiledObject*, SubData>& m_subs;
    const Streaming* m_stream;
    // True in the pass that exists for the page total; buildObject() uses it to skip work that
    // cannot change a height.
    bool counting() const { return m_stream && !m_stream->sink; }
    // The printed values by section are kept for outputs that take them; a streamed run has none.
    bool keepsBands() const { return !m_stream; }
    std::shared_ptr<View> m_view;
    double m_left = 0;
    double m_pfHeight = 0;
    // m_y is the next free height on the page. The body lies between m_bodyTop, just below the
    // headers, and m_bodyBottom, where the page footer's room begins.
    double m_y = 0, m_bodyTop = 0, m_bodyBottom = 0;
    int m_page = -1;
    // Page on which the page header was last placed; it keeps ensurePageHeader() from printing it
    // twice.
    int m_headerPage = -1;
    // Row of the main report whose area is being emitted. Page headers and repeated group headers
    // are evaluated at this row.
    int m_pos = -1;
    // Row of the last block put on a page. When a new row forces a page break, m_pos is already
    // that row, while the footer of the page being closed still has to show this one.
    int m_lastPos = -1;
    // A break asked for after a section waits here until another block arrives, so a break after
    // the last section leaves no blank page at the end.
    bool m_pendingBreak = false;
    // By group number minus one: whether the group's header has been printed and its footer has
    // not yet finished.
    std::vector<bool> m_groupOpen;
    // The item index in `d` counts within the items of `page`, no longer within the block the
    // object came from.
    struct Placed { int page; Deferred d; };
    std::vector<Placed> m_deferred;
    size_t m_lastPageItems = 0;
    std::vector<QFontMetricsF> m_metrics;
    std::vector<double> m_maxWidths;                   // per text style: the widest character
    std::vector<QHash<QString, double>> m_advances;   // per text style: widths measured so far
    QHash<std::pair<double, QString>, QString> m_dateTexts;   // (date, format) -> text
    QHash<QString, int> m_fileImages;
    // Value is an index into the report's images, or -1 for bytes that could not be decoded, so
    // that they are not decoded again.
    QHash<QByteArray, int> m_blobImages;

    // Connects the walk over the main report to the pages. Subreports go through a Collector
    // instead, so their rows and groups do not disturb m_pos or m_groupOpen.
    class MainSink : public Sink {
    public:
        explicit MainSink(PageBuilder& b) : m_b(b) {}
        void place(Block&& block) override { m_b.placeBody(std::move(block)); }
        void beforeArea(AreaKind kind, int group, int pos) override {
            // Must be set before the page header is asked for, since its sections are evaluated at
            // this row.
            m_b.m_pos = pos;
            if (kind != AreaKind::ReportHeader) m_b.ensurePageHeader();
        }
        void afterArea(AreaKind kind, int group) override {
            // Marked open only after the whole header area, so a page break between the header's
            // own sections does not repeat it. The group stays open while its footer prints, so a
            // footer pushed to a new page gets the repeated header above it.
            if (kind == AreaKind::GroupHeader) m_b.m_groupOpen[size_t(group - 1)] = true;
            if (kind == AreaKind::GroupFooter) m_b.m_groupOpen[size_t(group - 1)] = false;
        }
    private:
        PageBuilder& m_b;
    };

    // ---- styles ----

    int textStyle(const FontDef& f) {
        // A style's number is its place in several parallel lists: text styles, fonts, metrics,
        // widest characters, advances and plain measures. They must grow together, as the pushes
        // below do. The search compares the font definition, colour included.
        for (size_t i = 0; i < m_out.m_textStyles.size(); ++i)
            if (m_fonts[i] == f) return int(i);
        QFont font(f.family);
        // Layout units are twips, 20 to a point, and one font pixel stands for one twip: a size of
        // 10 gives 200 pixels. Measured widths can therefore be compared with object widths
        // directly. The minimum of 1 is there because Qt does not accept a pixel size of 0.
        font.setPixelSize(std::max(1, int(std::lround(f.size * 20))));
        font.setBold(f.bold);
        font.setItalic(f.italic);
        font.setUnderline(f.underline);
        font.setHintingPreference(QFont::PreferNoHinting);
        TextStyle s;
        s.font = font;
        s.color = f.color;
        QFontMetricsF fm(font);
        s.ascent = fm.ascent();
        s.lineHeight = fm.height();
        m_out.m_textStyles.push_back(s);
        m_metrics.push_back(fm);
        m_maxWidths.push_back(fm.maxWidth());
        m_advances.emplace_back();
        m_plain.emplace_back();
        m_fonts.push_back(f);
        return int(m_out.m_textStyles.size()) - 1;
    }
    // The definition each text style was made from, in the same order as the styles.
    std::vector<FontDef> m_fonts;

    int shapeStyle(int width, const QColor& color, const QColor& fill) {
        // A width of at least 1 is needed because Qt draws a pen of width 0 as one device pixel at
        // any scale.
        QPen pen(color, std::max(1, width));
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        const QBrush brush = fill.isValid() ? QBrush(fill) : QBrush(Qt::NoBrush);
        for (size_t i = 0; i < m_out.m_shapeStyles.size(); ++i)
            if (m_out.m_shapeStyles[i].pen == pen && m_out.m_shapeStyles[i].brush == brush) return int(i);
        m_out.m_shapeStyles.push_back({pen, brush});
        return int(m_out.m_shapeStyles.size()) - 1;
    }

    // Does not look for duplicates; buildObject() keeps the caches that make one file or one set
    // of bytes share an image.
    int imageOf(const QImage& img) {
        m_out.m_images.push_back(img);
        return int(m_out.m_images.size()) - 1;
    }

    // ---- text ----

    // The text of a field's value. Reports print the same dates over and over.
    QString textOf(const VBA::Variant& v, const QString& format) {
        const auto* d = std::get_if<VBA::Date>(&v.raw());
        if (!d) return displayText(v, format);
        // The format is part of the key, as one date may be printed in several formats.
        const auto key = std::make_pair(d->serial, format);
        auto it = m_dateTexts.constFind(key);
        if (it != m_dateTexts.constEnd()) return *it;
        // Emptying the whole cache bounds its memory without tracking which entries are still in
        // use; the texts are simply formatted again when needed.
        if (m_dateTexts.size() > 50000) m_dateTexts.clear();
        return *m_dateTexts.insert(key, displayText(v, format));
    }

    // Width of a line of text; reports repeat many texts (numbers, dates, names).
    double advanceOf(int style, const QString& text) {
        // Tried first because it needs no cache entry, which matters for numbers that seldom
        // repeat. A negative result means the text has to be measured whole.
        if (const double w = plainAdvance(style, text); w >= 0) return w;
        QHash<QString, double>& cache = m_advances[size_t(style)];
        auto it = cache.constFind(text);
        if (it != cache.constEnd()) return *it;
        if (cache.size() > 50000) cache.clear();
        const double w = m_metrics[size_t(style)].horizontalAdvance(text);
        cache.insert(text, w);
        return w;
    }

    // Numbers and dates: the sum of their characters' widths and of what the font adds or takes
    // for each pair of them (measured once per font); -1 for any other text. The first texts
    // are measured whole as well, and a font that shapes them otherwise is not used so.
    static constexpr int PlainCount = 20;
    // Shared by all builders in the process. The arrays are filled under the lock before the
    // pointer is handed out and are not written again; the last two members change later without
    // the lock and are therefore atomic.
    struct PlainMeasures {
        std::array<int8_t, 128> index;   // the character's place in the set, -1 outside it
        std::array<double, PlainCount> width;
        std::array<std::array<double, PlainCount>, PlainCount> pair;
        std::atomic<int> verified{0};    // texts measured whole as well
        std::atomic<bool> usable{true};
    };
    std::vector<PlainMeasures*> m_plain;   // per text style, taken on first use

    // The measures of a font's plain characters, taken once in the process.
    static PlainMeasures* plainMeasures(const QFont& font, const QFontMetricsF& fm) {
        static std::mutex mutex;
        static std::map<QString, std::unique_ptr<PlainMeasures>> known;
        const QString key = font.key();
        // Held during measuring too, so two threads asking for one font do not both measure it.
        // Entries are not removed, so the returned pointer stays valid for the life of the
        // process.
        std::lock_guard<std::mutex> lock(mutex);
        std::unique_ptr<PlainMeasures>& entry = known[key];
        if (entry) return entry.get();
        entry = std::make_unique<PlainMeasures>();
        PlainMeasures& p = *entry;
        p.index.fill(-1);
        static const QString plain = QStringLiteral("0123456789.,-+/:%() ");
        static_assert(PlainCount == 20);
        for (int i = 0; i < PlainCount; ++i) {
            p.index[plain[i].unicode()] = int8_t(i);
            p.width[size_t(i)] = fm.horizontalAdvance(QString(plain[i]));
        }
        // What a pair adds beyond its two characters alone. If "1" is 100 wide, "," is 50 and "1,"
        // together is 145, the entry is -5.
        for (int i = 0; i < PlainCount; ++i)
            for (int j = 0; j < PlainCount; ++j)
                p.pair[size_t(i)][size_t(j)] = fm.horizontalAdvance(QString(plain[i]) + plain[j]) - p.width[size_t(i)] - p.width[size_t(j)];
        return &p;
    }

    // Adds each character's width and the correction for it and its predecessor. With "1" at 100,
    // "," at 50 and both pair corrections at -5, "1,1" gives 100 + 50 - 5 + 100 - 5 = 240. Empty
    // text gives 0, which callers must tell apart from the -1 of text that does not qualify.
    double plainAdvance(int style, const QString& text) {
        PlainMeasures*& measures = m_plain[size_t(style)];
        const QFontMetricsF& fm = m_metrics[size_t(style)];
        if (!measures) measures = plainMeasures(m_out.m_textStyles[size_t(style)].font, fm);
        PlainMeasures& p = *measures;
        if (!p.usable) return -1;
        double w = 0;
        int before = -1;
        for (QChar c : text) {
            const char16_t u = c.unicode();
            // The range check has to come before the lookup, because the table has 128 entries and
            // the text may hold any character.
            const int i = u < 128 ? p.index[u] : -1;
            if (i < 0) return -1;
            w += p.width[size_t(i)];
            if (before >= 0) w += p.pair[size_t(before)][size_t(i)];
            before = i;
        }
        // The count belongs to the font, not to the report, so later runs profit from earlier
        // checks. The whole measure is returned here, so the text that reveals a mismatch still
        // gets its right width; after that the font falls back to cached measuring.
        if (p.verified < 64) {
            const double whole = fm.horizontalAdvance(text);
            if (std::abs(whole - w) > 1e-6) p.usable = false;
            ++p.verified;
            return whole;
        }
        return w;
    }

    // The longest start of `text` no wider than `width`.
    QString clipped(const QFontMetricsF& fm, const QString& text, double width, double* advance) const {
        // Binary search on the number of characters; `lo` is a length known to fit, starting with
        // none. Rounding `mid` up matters: with lo 3 and hi 4 it tries 4, whereas rounding down
        // would try 3 again and never end. The result is empty when not even one character fits.
        int lo = 0, hi = text.size();
        while (lo < hi) {
            const int mid = (lo + hi + 1) / 2;
            if (fm.horizontalAdvance(text.left(mid)) <= width + 0.5) lo = mid;
            else hi = mid - 1;
        }
        *advance = fm.horizontalAdvance(text.left(lo));
        return text.left(lo);
    }

    // Fills each line with as many words as fit. A single word wider than the box gets a line of
    // its own and is cut later by addText(). An empty line comes back as one empty line, so blank
    // lines keep their height.
    QStringList wrap(const QFontMetricsF& fm, const QString& line, double width) const {
        QStringList out;
        QString current;
        for (const QString& word : line.split(' ')) {
            const QString candidate = current.isEmpty() ? word : current + ' ' + word;
            if (current.isEmpty() || fm.horizontalAdvance(candidate) <= width + 0.5) {
                current = candidate;
                continue;
            }
            out << current;
            current = word;
        }
        out << current;
        return out;
    }

    // Lays out `text` in the object's box at (left, top); returns the height used.
    double addText(Block& b, const ObjectDef& o, const QString& text, bool numeric, double left, double top) {
        // The style has to be settled before `fm` is bound: adding a style may move the metrics
        // list in memory and leave an older reference dangling.
        const int style = textStyle(o.font);
        const QFontMetricsF& fm = m_metrics[size_t(style)];
        const double lineHeight = m_out.m_textStyles[size_t(style)].lineHeight;
        QStringList lines = text.contains(QChar(u'\n')) ? text.split(QChar(u'\n')) : QStringList{text};
        if (o.canGrow) {
            QStringList wrapped;
            for (const QString& l : lines) wrapped << wrap(fm, l, o.width);
            lines = wrapped;
        } else {
            // Without growth, lines that do not fit the height are dropped: a height of 480 with
            // lines of 230 keeps 2. One line is kept even in a box lower than the line.
            const int fit = std::max(1, int((o.height + 0.5) / lineHeight));
            while (lines.size() > fit) lines.removeLast();
        }
        const Align align = o.align == Align::Default ? (numeric ? Align::Right : Align::Left) : o.align;
        for (int i = 0; i < lines.size(); ++i) {
            QString line = lines[i];
            if (line.endsWith('\r')) line.chop(1);
            // An empty line produces no item but still takes its height, so text made of empty
            // lines returns a block without items.
            if (line.isEmpty()) continue;
            double advance = 0;
            // Characters times the widest character is an upper limit on the width, so
            // left-aligned text below it need not be measured. For such text the advance stays 0
            // and the item's x2 equals its x1; x2 is therefore not a reliable right edge.
            const bool mayOverflow = line.size() * m_maxWidths[size_t(style)] > o.width;
            if (align != Align::Left || mayOverflow) {
                advance = advanceOf(style, line);
                // The advance is updated along with the cut text, so right and centre alignment
                // below place what is really printed.
                if (advance > o.width + 0.5) line = clipped(fm, line, o.width, &advance);
            }
            double x = left;
            if (align == Align::Right) x = left + o.width - advance;
            else if (align == Align::Center) x = left + (o.width - advance) / 2;
            PageItem it;
            it.kind = PageItem::Text;
            it.style = style;
            it.x1 = x;
            it.y1 = top + i * lineHeight;
            it.x2 = x + advance;
            it.y2 = it.y1 + lineHeight;
            it.text = line;
            b.items.push_back(std::move(it));
        }
        return lines.size() * lineHeight;
    }

    // Decides the default alignment by stored type, so digits held in a string are aligned left
    // like other text.
    static bool isNumber(const VBA::Variant& v) {
        const auto& r = v.raw();
        return std::holds_alternative<int16_t>(r) || std::holds_alternative<int32_t>(r) || std::holds_alternative<double>(r) ||
               std::holds_alternative<float>(r) || std::holds_alternative<VBA::Currency>(r) || std::holds_alternative<uint8_t>(r);
    }

    // ---- sections ----

    struct Piece {
        const ObjectDef* def = nullptr;
        Block block;                   // relative to the section's top left
        // How much taller than its definition the object came out; 0 when it fits.
        double growth = 0;
    };

    // Builds an object in section coordinates; buildSection() adds the left margin and any shift
    // caused by growing neighbours. A break out of the switch without items is valid and means
    // that nothing is drawn.
    Piece buildObject(const CompiledObject& co, Context& ctx, const std::shared_ptr<View>& view, int pos) {
        const ObjectDef& o = *co.def;
        Piece piece;
        piece.def = &o;
        Block& b = piece.block;
        // Counting pages: what cannot grow changes no height, so it need not be computed.
        const bool fixedSize = o.kind == ObjectKind::Text || o.kind == ObjectKind::Field || o.kind == ObjectKind::Line ||
                               o.kind == ObjectKind::Box;
        if (counting() && fixedSize && !o.canGrow) return piece;
        switch (o.kind) {
        case ObjectKind::Text: {
            const double h = addText(b, o, o.text, false, o.left, o.top);
            if (o.canGrow) piece.growth = std::max(0.0, h - o.height);
            if (keepsBands()) {
                b.bands.push_back({});
                b.bands.back().values.push_back({o.name, o.left, o.width, {}, o.text});
            }
            break;
        }
        case ObjectKind::Field: {
            // The field's page is not settled while its section is being built, so an empty text
            // item holds its place and resolve() fills it in later. Such a field reports no growth
            // even if it can grow, so filling it in cannot move anything already placed.
            if (co.value.usesPage) {
                PageItem it;
                it.kind = PageItem::Text;
                it.style = textStyle(o.font);
                it.x1 = o.left;
                it.y1 = o.top;
                it.x2 = o.left;
                it.y2 = o.top + m_out.m_textStyles[size_t(it.style)].lineHeight;
                // The current item count is the index the placeholder will get, so this has to
                // come before the push below.
                b.deferred.push_back({int(b.items.size()), &co, view, pos, double(o.left), double(o.top)});
                b.items.push_back(std::move(it));
                break;
            }
            const VBA::Variant v = evaluate(co.value, ctx);
            const QString text = textOf(v, o.format);
            const double h = addText(b, o, text, isNumber(v), o.left, o.top);
            if (o.canGrow) piece.growth = std::max(0.0, h - o.height);
            if (keepsBands()) {
                b.bands.push_back({});
                b.bands.back().values.push_back({o.name, o.left, o.width, v, text});
            }
            break;
        }
        case ObjectKind::Line: case ObjectKind::Box: {
            PageItem it;
            it.kind = o.kind == ObjectKind::Line ? PageItem::Line : PageItem::Rect;
            it.style = shapeStyle(o.lineWidth, o.lineColor, o.kind == ObjectKind::Box ? o.fillColor : QColor());
            it.x1 = o.left;
            it.y1 = o.top;
            it.x2 = o.left + o.width;
            it.y2 = o.top + o.height;
            b.items.push_back(std::move(it));
            break;
        }
        case ObjectKind::Picture: case ObjectKind::BlobPicture: {
            int image = -1;
            QSize size;
            if (o.kind == ObjectKind::Picture) {
                auto it = m_fileImages.constFind(o.pictureFile);
                if (it == m_fileImages.constEnd()) {
                    QImage img(o.pictureFile);
                    // A missing picture file stops the report with an error, unlike database bytes
                    // that cannot be read as an image, which are left blank.
                    if (img.isNull())
                        raise(errData, QStringLiteral("%1: %2: imagem não encontrada ou ilegível: %3").arg(m_cr.def->file, o.place, o.pictureFile));
                    it = m_fileImages.insert(o.pictureFile, imageOf(img));
                }
                image = *it;
            } else {
                const VBA::Variant v = evaluate(co.value, ctx);
                if (v.isByteArray()) {
                    const QByteArray bytes = v.bytes();
                    auto it = m_blobImages.constFind(bytes);
                    if (it == m_blobImages.constEnd()) {
                        QImage img = QImage::fromData(bytes);
                        it = m_blobImages.insert(bytes, img.isNull() ? -1 : imageOf(img));
                    }
                    image = *it;
                }
            }
            // Reached with -1 when the value is not a byte array or its bytes are not a readable
            // image.
            if (image < 0) break;
            size = m_out.m_images[size_t(image)].size();
            QRectF box(o.left, o.top, o.width, o.height);
            if (o.keepAspect && size.width() > 0 && size.height() > 0) {
                // The smaller ratio makes the image fit both ways: 400 by 200 in a box of 2000 by
                // 2000 gives min(5, 10) = 5, so 2000 by 1000, placed at the box's top left.
                const double scale = std::min(box.width() / size.width(), box.height() / size.height());
                box.setSize(QSizeF(size.width() * scale, size.height() * scale));
            }
            PageItem it;
            it.kind = PageItem::Image;
            it.style = image;
            it.x1 = box.left();
            it.y1 = box.top();
            it.x2 = box.right();
            it.y2 = box.bottom();
            b.items.push_back(std::move(it));
            break;
        }
        case ObjectKind::Subreport: {
            // The subreport is laid out in full and becomes part of one section's block. It can
            // still run over several pages because the edges between its blocks are recorded as
            // breaks.
            std::vector<Block> blocks = subreportBlocks(co, ctx);
            double y = o.top;
            bool first = true;
            for (Block& sb : blocks) {
                if (!first) b.breaks.push_back(y);
                first = false;
                sb.translate(o.left, y);
                y += sb.height;
                // `y` has already moved past this block, so the subtraction gives back its top.
                // With the object at 100 and blocks of 300 and 200, the second starts at 400; a
                // break at 80 inside it becomes 480.
                for (double br : sb.breaks) b.breaks.push_back(br + (y - sb.height));
                b.append(std::move(sb));
            }
            piece.growth = std::max(0.0, (y - o.top) - o.height);
            break;
        }
        }
        return piece;
    }

    // The section's block, or nothing when it is suppressed.
    bool buildSection(const CompiledSection& cs, const std::shared_ptr<View>& view, int pos, AreaKind kind, int group,
                      double left, Block* out) {
        Context ctx(*view->base, view.get());
        ctx.setPos(pos);
        // This is the page current at build time, before it is known whether the section fits
        // there, and the total is given as 0. Suppress conditions are decided with these values.
        ctx.setPages(m_page + 1, 0);
        const SectionDef& s = *cs.def;
        if (s.suppress || (!cs.suppressWhen.isEmpty() && isTrue(evaluate(cs.suppressWhen, ctx)))) return false;
        std::vector<Piece> pieces;
        pieces.reserve(cs.objects.size());
        for (const CompiledObject& co : cs.objects) {
            if (co.def->suppress || (!co.suppressWhen.isEmpty() && isTrue(evaluate(co.suppressWhen, ctx)))) continue;
            pieces.push_back(buildObject(co, ctx, view, pos));
        }
        // Objects below a growing object move down with it.
        double growth = 0;
        for (Piece& p : pieces) {
            double shift = 0;
            // Only objects that lie wholly above this one push it down. Of two side by side that
            // grow by 100 and 240, the larger counts and the object moves by 240.
            for (const Piece& q : pieces)
                if (q.growth > 0 && &q != &p && q.def->top + q.def->height <= p.def->top) shift = std::max(shift, q.growth);
            growth = std::max(growth, shift + p.growth);
            if (shift > 0) {
                p.block.translate(0, shift);
                // translate() does not touch the breaks, so they follow the drawing here;
                // otherwise a cut would fall inside a block of the subreport.
                for (double& br : p.block.breaks) br += shift;
            }
        }
        Block& b = *out;
        b = Block{};
        b.height = s.height + growth;
        b.newPageBefore = s.newPageBefore;
        b.newPageAfter = s.newPageAfter;
        BandRecord band;
        band.area = kind;
        band.group = group;
        size_t items = 0;
        for (const Piece& p : pieces) items += p.block.items.size();
        b.items.reserve(items);
        for (Piece& p : pieces) {
            // Breaks and band values are collected before append(), which ignores the former.
            // Clearing the bands afterwards keeps each object from showing up as a record of its
            // own beside the section's.
            for (double br : p.block.breaks) b.breaks.push_back(br);
            for (auto& r : p.block.bands)
                for (auto& v : r.values) band.values.push_back(std::move(v));
            p.block.bands.clear();
            b.append(std::move(p.block));
        }
        if (keepsBands()) {
            std::sort(band.values.begin(), band.values.end(), [](const BandValue& x, const BandValue& y) { return x.left < y.left; });
            b.bands.push_back(std::move(band));
        }
        // Several subreports in one section deliver their breaks interleaved, and placeBody()
        // relies on ascending order to find the last one that fits.
        std::sort(b.breaks.begin(), b.breaks.end());
        b.translate(left, 0);
        return true;
    }

    // Each section is handed to the sink before the next is built, so a section that follows a
    // page break is evaluated with the new page number.
    void emitArea(const CompiledReport& cr, const std::shared_ptr<View>& view, AreaKind kind, int group, int pos,
                  Sink& sink, double left) {
        const CompiledArea* area = cr.area(kind, group);
        if (!area || area->sections.empty()) return;
        sink.beforeArea(kind, group, pos);
        for (const CompiledSection& cs : area->sections) {
            Block b;
            if (buildSection(cs, view, pos, kind, group, left, &b)) sink.place(std::move(b));
        }
        sink.afterArea(kind, group);
    }

    // Serves the main report and subreports alike. A view without rows still emits the report
    // header and footer, at position -1.
    void walk(const CompiledReport& cr, const std::shared_ptr<View>& view, Sink& sink, double left) {
        const int n = view->size();
        const int groups = cr.groupCount;
        emitArea(cr, view, AreaKind::ReportHeader, 0, n > 0 ? 0 : -1, sink, left);
        for (int p = 0; p < n; ++p) {
            // Headers run from the outer group to the inner and footers the other way round, so
            // groups nest. groupEnd() is compared with p + 1 because it lies one past the last
            // row: a group of rows 0 to 2 prints its footer after row 2, when it returns 3.
            for (int k = 1; k <= groups; ++k)
                if (view->groupStart(k, p) == p) emitArea(cr, view, AreaKind::GroupHeader, k, p, sink, left);
            emitArea(cr, view, AreaKind::Details, 0, p, sink, left);
            for (int k = groups; k >= 1; --k)
                if (view->groupEnd(k, p) == p + 1) emitArea(cr, view, AreaKind::GroupFooter, k, p, sink, left);
        }
        emitArea(cr, view, AreaKind::ReportFooter, 0, n > 0 ? n - 1 : -1, sink, left);
    }

    // ---- subreports ----

    SubData& subData(const CompiledObject& co) {
        // The subreport's rows are fetched once for all main rows and indexed by link key, instead
        // of once per main row.
        auto it = m_subs.find(&co);
        if (it != m_subs.end()) return it->second;
        static const RunInput none;
        const auto input = m_in.subreports.value(co.def->name.toLower());
        SubData data;
        data.base = fetchBase(*co.subreport, input ? *input : none);
        // Going through the sorted order keeps each key's row list in print order.
        for (int r : data.base->sorted) {
            bool null = false;
            const QString key = joinKey(*data.base, data.base->row(size_t(r)), co.linkSubColumns, &null);
            if (!null) data.index[key].push_back(r);
        }
        // A map keeps references to its elements valid when others are added. The caller depends
        // on this, because nested subreports insert their own data while it still uses this entry.
        return m_subs.emplace(&co, std::move(data)).first->second;
    }

    std::vector<Block> subreportBlocks(const CompiledObject& co, Context& mainCtx) {
        SubData& data = subData(co);
        auto view = std::make_shared<View>();
        view->base = data.base;
        if (co.linkMain.empty()) {
            view->show(data.base->sorted);
        } else {
            QString key;
            bool null = false;
            for (const Expression& e : co.linkMain) {
                const VBA::Variant v = evaluate(e, mainCtx);
                if (v.isNull() || v.isEmpty()) { null = true; break; }
                // Has to yield the same text as joinKey() does for the subreport's rows. The
                // separator after each value keeps the pair 1 and 23 apart from 12 and 3.
                key += valueKey(v);
                key += QChar(0x1F);
            }
            // A null link value shows no rows at all, and a key without matches gives an empty
            // list. The subreport's own header and footer are still laid out in both cases.
            view->showOwn(null ? std::vector<int>{} : data.index.value(key));
        }
        view->computeGroups();
        Collector collector;
        // Starts at left 0 because buildObject() moves the finished blocks to the subreport's
        // place.
        walk(*co.subreport, view, collector, 0);
        return std::move(collector.blocks);
    }

    // ---- pages ----

    bool bodyHasContent() const { return m_y > m_bodyTop + 0.01; }

    // Fixes the block at m_y without checking for room; callers do that. Deferred entries are
    // renumbered from the block's items to the page's before those items are appended.
    void put(Block&& b) {
        auto& items = m_out.m_pages[size_t(m_page)];
        const int offset = int(items.size());
        b.translate(0, m_y);
        for (auto& d : b.deferred) {
            d.item += offset;
            m_deferred.push_back({m_page, std::move(d)});
        }
        std::move(b.items.begin(), b.items.end(), std::back_inserter(items));
        if (!m_stream)
            for (auto& band : b.bands) {
                band.page = m_page;
                m_out.m_bands.push_back(std::move(band));
            }
        m_y += b.height;
        // Position -1 is not recorded, so page footers keep the last real row.
        if (m_pos >= 0) m_lastPos = m_pos;
    }

    // Places a body block, cutting it or opening pages until the remainder fits. Each round places
    // a part, moves on to a fresh page or leaves the loop, so it ends even for a block taller than
    // a page.
    void placeBody(Block&& b) {
        // Asking for a break on a page that holds nothing but headers is ignored, so two requests
        // in a row do not produce an empty page.
        if ((b.newPageBefore || m_pendingBreak) && bodyHasContent()) newPage();
        m_pendingBreak = false;
        // Read before the loop, because split() moves the flag to the rest.
        const bool after = b.newPageAfter;
        for (;;) {
            const double room = m_bodyBottom - m_y;
            if (b.height <= room + 0.01) break;
            double at = 0;
            // The breaks ascend, so the last match is the lowest cut that fits. With room for 500
            // and breaks at 200, 450 and 700, the block is cut at 450 and the rest keeps a break
            // at 250.
            for (double br : b.breaks)
                if (br > 0.01 && br <= room + 0.01) at = br;
            if (at > 0) {
                Block rest = b.split(at);
                put(std::move(b));
                newPage();
                b = std::move(rest);
                continue;
            }
            if (!bodyHasContent()) break;   // taller than a page: it runs over the footer
            newPage();
        }
        put(std::move(b));
        if (after) m_pendingBreak = true;
    }

    // Without a header for the first page, with one for pages opened by newPage(). The header is
    // evaluated at m_pos, the row that is about to continue on this page.
    void openPage(bool withHeader) {
        // A streamed page takes the room the one before it took.
        const size_t room = m_page >= 0 && m_stream ? m_lastPageItems : 0;
        ++m_page;
        m_out.m_pages.emplace_back();
        m_out.m_pages.back().reserve(room);
        m_y = m_in.page.topMargin;
        m_bodyBottom = m_out.m_pageSize.height() - m_in.page.bottomMargin - m_pfHeight;
        if (withHeader) {
            placePageHeader();
            // Group headers that repeat on every page of their group.
            for (int k = 1; k <= m_cr.groupCount; ++k) {
                if (!m_groupOpen[size_t(k - 1)] || !m_cr.repeatGroupHeader[size_t(k - 1)]) continue;
                const CompiledArea* gh = m_cr.area(AreaKind::GroupHeader, k);
                if (!gh) continue;
                for (const CompiledSection& cs : gh->sections) {
                    Block b;
                    if (buildSection(cs, m_view, m_pos, AreaKind::GroupHeader, k, m_left, &b)) {
                        // The repeated header is drawn again, but its values were already recorded
                        // where the group began.
                        b.bands.clear();
                        put(std::move(b));
                    }
                }
            }
        }
        // Taken after the headers, so that they do not count as content when a page break is
        // considered.
        m_bodyTop = m_y;
    }

    void placePageHeader() {
        // Noted even when the report has no page header area, and before anything is placed, so
        // that the header is not asked for again on this page.
        m_headerPage = m_page;
        const CompiledArea* ph = m_cr.area(AreaKind::PageHeader);
        if (!ph) return;
        for (const CompiledSection& cs : ph->sections) {
            Block b;
            if (buildSection(cs, m_view, m_pos, AreaKind::PageHeader, 0, m_left, &b)) put(std::move(b));
        }
    }

    void ensurePageHeader() {
        if (m_headerPage == m_page) return;
        // Must be checked before the header moves m_y. On an otherwise empty page the body then
        // starts below the header; after a report header the old top stays, so the page still
        // counts as having content.
        const bool empty = !bodyHasContent();
        placePageHeader();
        if (empty) m_bodyTop = m_y;
    }

    // Prints the footer at its fixed place at the bottom, however full the body is.
    void closePage() {
        const CompiledArea* pf = m_cr.area(AreaKind::PageFooter);
        if (!pf) return;
        const int savedPos = m_pos;
        // put() copies m_pos to m_lastPos, so without this swap the row that caused the break
        // would replace the last printed one before the remaining footer sections are built.
        m_pos = m_lastPos;
        m_y = m_out.m_pageSize.height() - m_in.page.bottomMargin - m_pfHeight;
        for (const CompiledSection& cs : pf->sections) {
            Block b;
            // A section hidden by its condition still takes its height, so those after it keep
            // their place. One that is suppressed outright had no room reserved and is passed
            // over.
            if (buildSection(cs, m_view, m_lastPos, AreaKind::PageFooter, 0, m_left, &b)) put(std::move(b));
            else if (!cs.def->suppress) m_y += cs.def->height;
        }
        m_pos = savedPos;
    }

    // The order matters: the footer belongs to the old page, the flush needs that page's index,
    // and openPage() then advances it.
    void newPage() {
        closePage();
        if (m_stream) flushPage();
        openPage(true);
    }

    // Streaming: the page is complete; its page numbers are filled in, it goes to the sink and
    // its drawing is dropped.
    void flushPage() {
        // Remembered before the items are dropped, so the next page can reserve about as much
        // room.
        m_lastPageItems = m_out.m_pages[size_t(m_page)].size();
        if (m_stream->sink) {
            for (Placed& p : m_deferred) resolve(p, m_stream->total);
            m_stream->sink->takePage(m_out, m_page);
        }
        m_deferred.clear();
        // Swapping with an empty vector gives the memory back, which clear() would not. The
        // emptied page stays in the list, so m_page remains a valid index for later pages.
        std::vector<PageItem>().swap(m_out.m_pages[size_t(m_page)]);
    }

    // Evaluates the field again at its own row, with the real page number and total, and lays it
    // out at its final place on the page. The view kept in the entry may belong to a subreport
    // whose layout ended long ago.
    void resolve(Placed& p, int total) {
        Deferred& d = p.d;
        Context ctx(*d.view->base, d.view.get());
        ctx.setPos(d.pos);
        ctx.setPages(p.page + 1, total);
        const ObjectDef& o = *d.object->def;
        const VBA::Variant v = evaluate(d.object->value, ctx);
        Block tmp;
        addText(tmp, o, displayText(v, o.format), isNumber(v), d.left, d.top);
        auto& items = m_out.m_pages[size_t(p.page)];
        if (tmp.items.empty()) {
            // An empty result still leaves the placeholder in the list, because removing it would
            // shift the indexes of other deferred entries on the page.
            items[size_t(d.item)].text.clear();
            return;
        }
        // Overwriting in place likewise keeps the page's item indexes valid.
        items[size_t(d.item)] = std::move(tmp.items.front());
    }

    // Texts that show page numbers, now that the count is known.
    void finish() {
        const int total = int(m_out.m_pages.size());
        for (Placed& p : m_deferred) resolve(p, total);
    }
};

// Runs one pass and returns the whole report with every page and band in memory. The paper size is
// checked before any rows are fetched.
std::shared_ptr<const RenderedReport> runReport(const CompiledReport& report, const RunInput& input) {
    if (!isKnownPaperSize(input.page.paperSize))
        raise(errData, QStringLiteral("Tamanho de papel desconhecido: %1").arg(input.page.paperSize));
    auto out = std::make_shared<RenderedReport>();
    RunData data;
    PageBuilder(report, input, *out, data).run();
    return out;
}

namespace {
// Looks at object values, at any depth of subreports. Suppress conditions are not considered, as
// they are evaluated with a total of 0 either way.
bool usesTotalPages(const CompiledReport& cr) {
    for (const CompiledArea& a : cr.areas)
        for (const CompiledSection& s : a.sections)
            for (const CompiledObject& o : s.objects) {
                if (o.value.usesTotalPages) return true;
                if (o.subreport && usesTotalPages(*o.subreport)) return true;
            }
    return false;
}
} // namespace

// Hands pages to the sink one by one, so memory does not hold the whole drawing, and returns the
// number of pages.
int streamReport(const CompiledReport& report, const RunInput& input, PageSink& sink) {
    if (!isKnownPaperSize(input.page.paperSize))
        raise(errData, QStringLiteral("Tamanho de papel desconhecido: %1").arg(input.page.paperSize));
    RunData data;
    Streaming streaming;
    // The total is needed before the first page is handed on, and finding it costs an additional
    // pass, made only for reports that print it.
    if (usesTotalPages(report)) {
        // The page count first, from a pass that keeps no drawing.
        RenderedReport counted;
        // Shares `data` with the second pass, so both lay out the same fetched rows and the count
        // agrees with the pages delivered.
        PageBuilder counter(report, input, counted, data, &streaming);
        counter.run();
        streaming.total = counter.pageCount();
    }
    // Setting the sink turns the same settings from counting to delivering. It comes after the
    // counting pass, which must not hand on pages.
    streaming.sink = &sink;
    RenderedReport out;
    PageBuilder builder(report, input, out, data, &streaming);
    builder.run();
    return builder.pageCount();
}

} // namespace ReportEngine
