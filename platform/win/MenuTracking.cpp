// Showing native popup menus over our own popup windows (see MenuTracking.h).
#include "MenuTracking.h"
#include "Gdi.h"
#include "OleColor.h"
#include "WinRegistry.h"
#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>

namespace Win32 {

// ---- records passed by id ----

namespace {
// One table for each record type and thread. A message parameter carries an id in place of a
// pointer, and the receiver turns it back into the record here.
template <class Record> QHash<LPARAM, Record*>& recordTable() {
    static thread_local QHash<LPARAM, Record*> table;
    return table;
}
} // namespace

// The table holds a pointer to the caller's own record, so what the message handler writes lands
// directly in it. The id is good only while this object lives; after that the lookup gives null.
template <class Record> ScopedRecord<Record>::ScopedRecord(Record& r) : m_id(detail::newId()) {
    recordTable<Record>().insert(m_id, &r);
}
template <class Record> ScopedRecord<Record>::~ScopedRecord() { recordTable<Record>().remove(m_id); }
// The member definitions are in this .cpp, so other source files can link only with the record
// types instantiated here. A new record type needs its own line.
template class ScopedRecord<MEASUREITEMSTRUCT>;
template class ScopedRecord<DRAWITEMSTRUCT>;

MEASUREITEMSTRUCT* MeasureItemRecord(LPARAM id) { return recordTable<MEASUREITEMSTRUCT>().value(id); }
DRAWITEMSTRUCT* DrawItemRecord(LPARAM id) { return recordTable<DRAWITEMSTRUCT>().value(id); }

namespace {

// A highlight as the entry's state shows it (MF_HILITE).
void setEntryHilite(HMENU menu, int position, bool on) {
    MENUITEMINFO info;
    info.fMask = MIIM_STATE;
    if (!GetMenuItemInfo(menu, position, true, info)) return;
    // The state is read, changed in one bit and written back, so that the checked and greyed bits
    // survive.
    info.fState = on ? (info.fState | MF_HILITE) : (info.fState & ~quint32(MF_HILITE));
    SetMenuItemInfo(menu, position, true, info);
}

constexpr int kFrame = 3;
constexpr int kBarGap = 6;   // the room of a column bar
// Owner-drawn entries get the width of a check mark added to what their owner measured.
constexpr int kOwnerDrawCheckWidth = 12;
constexpr int kRealHoverDelayMs = 400;
// A menu taller than the screen's available area scrolls: a band with an arrow at its top and
// bottom edges scrolls it while the mouse rests there.
constexpr int kScrollBand = 12;
constexpr int kScrollIntervalMs = 40;
// The submenu arrow of an entry: a glyph this high, its point this far from the entry's right edge.
constexpr int kArrowHeight = 7;
constexpr int kArrowRightGap = 8;

// Filled only while an owner-drawn entry is being painted, so that the owner can ask WindowFromDC
// which popup it draws in.
QHash<HDC, HWND>& dcWindows() {
    static thread_local QHash<HDC, HWND> table;
    return table;
}

// Null means a real user; otherwise TrackPopupMenuEx plays scripts from this object. It is not
// owned here.
ScriptedMenus::ScriptedMenuUser*& scriptedUser() {
    static thread_local ScriptedMenus::ScriptedMenuUser* user = nullptr;
    return user;
}

// Measured sizes of owner-drawn entries, by menu and position, kept while the entry is the same.
struct Measured { quint32 serial = 0; QSize size; };
QHash<QPair<HMENU, int>, Measured>& measuredSizes() {
    static thread_local QHash<QPair<HMENU, int>, Measured> table;
    return table;
}

// A snapshot of one menu entry, taken by layoutEntries. A greyed entry is still selectable, so it
// can be highlighted, but choose() does not let it end the menu. Separators and entries of zero
// height are skipped by mouse and keyboard alike.
struct EntryView {
    qint32 id = 0;
    quint32 type = 0, state = 0;
    HMENU submenu = 0;
    qint32 data = 0;
    QString text;
    QRect rect;   // in the popup's pixels
    bool selectable() const { return !(type & MF_SEPARATOR) && rect.height() > 0; }
    bool enabled() const { return !(state & (MF_GRAYED | MF_DISABLED)); }
};

class Session;

// One open menu level. It lays out, paints and scrolls its entries, and hands mouse and key events
// to the session, which decides what they mean across all levels. Positions are indexes from 0
// into m_entries and equal the positions in the menu.
class PopupWindow : public QWidget {
public:
    PopupWindow(Session& s, HMENU menu, int level);
    HMENU menu() const { return m_menu; }
    int level() const { return m_level; }
    QList<EntryView>& entries() { return m_entries; }
    int highlighted() const { return m_highlight; }
    int openedFrom = -1;   // position in the parent level
    void layoutEntries();
    int entryAt(const QPoint& local) const;
    void setHighlight(int position, bool notify = true);

    // ---- scrolling ----
    // Makes the window `height` high; entries that do not fit scroll between two arrow bands.
    void limitHeight(int height);
    bool scrolls() const { return m_scrolls; }
    // An entry as shown, in the window's pixels (entries() keep their unscrolled places).
    QRect entryRect(int position) const;
    // -1 on the upper arrow band, 1 on the lower one, 0 elsewhere.
    int scrollBandAt(const QPoint& local) const;
    // Scrolling while the mouse rests on a band (0 stops).
    void scrollWhileOver(int direction);
    // Scrolls so that the entry is wholly shown.
    void ensureVisible(int position);
    // The height of entries shown at once.
    int pageHeight() const { return m_scrolls ? viewBottom() - viewTop() : height() - 2 * kFrame; }

protected:
    void paintEvent(QPaintEvent*) override;
    void wheelEvent(QWheelEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    Session& m_session;
    HMENU m_menu;
    int m_level;
    QList<EntryView> m_entries;
    int m_highlight = -1;
    bool m_scrolls = false;
    int m_scroll = 0;          // pixels of entries above the upper band
    int m_naturalHeight = 0;   // the window's height with every entry shown
    QTimer m_scrollTimer;
    int m_scrollDirection = 0;

    int viewTop() const { return kFrame + kScrollBand; }
    int viewBottom() const { return height() - kFrame - kScrollBand; }   // exclusive
    // The height of all entries less the height of the view. With a natural height of 506 and a
    // window of 306, the entries take 500, the view 306 - 30 = 276, and the limit is 224.
    int maxScroll() const { return std::max(0, (m_naturalHeight - 2 * kFrame) - (viewBottom() - viewTop())); }
    int scrollStep() const;
    void scrollTo(int offset);
    void paintScrollBands(QPainter& painter, const QPalette& pal);
};

// The state of one TrackPopupMenuEx call, living on that call's stack. levels runs from the root
// menu to the deepest open submenu, so a popup's level() is its index there. Each way out goes
// through finish(), which records the result, closes the levels and stops the loop.
class Session {
public:
    Session(HWND owner, quint32 flags, const QRect& exclude) : owner(owner), flags(flags), exclude(exclude) {}
    // The closed levels go with the call: none keeps the focus or lives on after it.
    ~Session() {
        for (const QPointer<PopupWindow>& p : std::as_const(closed)) delete p.data();
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    HWND owner;
    quint32 flags;
    QRect exclude;
    QList<QPointer<PopupWindow>> levels;
    QList<QPointer<PopupWindow>> closed;   // hidden, deleted when the call ends
    QEventLoop loop;
    qint32 chosen = 0;
    bool done = false;
    QTimer hoverTimer;
    // Set while an idle notice is queued, so that a burst of mouse moves leads to one
    // WM_ENTERIDLE.
    bool idlePending = false;

    void open(HMENU menu, const QPoint& at, int fromPosition);
    void closeLevelsAbove(int level);   // keeps levels 0..level
    void finish(qint32 id);
    void choose(PopupWindow* p, int position);   // click / Enter on an entry
    void openSubmenuOf(PopupWindow* p, int position, bool selectFirst);
    void scheduleIdle();
    PopupWindow* top() const { return levels.isEmpty() ? nullptr : levels.last().data(); }
    PopupWindow* levelAt(const QPoint& global) const;
    void mouseMove(const QPoint& global);
    void mouseRelease(const QPoint& global);
    void key(QKeyEvent* e);
    void menuChar(PopupWindow* p, const QString& text);
    int hoverDelay() const { return scriptedUser() ? scriptedUser()->hoverDelayMs : kRealHoverDelayMs; }
};

// The menus being tracked on this thread, the innermost last. A message handler may open another
// menu while one is up, and EndMenu and the scripted user then act on the last one.
thread_local QList<Session*> g_sessions;

// A solid triangle pointing right, vertically centred in the entry, its point kArrowRightGap
// pixels from the right edge.
void drawSubmenuArrow(QPainter& painter, const QRect& entry, const QColor& colour) {
    // The last bit is forced on to make the height odd, so the tip has a row of its own between
    // two equal halves. An entry 20 high gives min(7, 16) = 7; one 8 high gives 4, made 5.
    const int h = std::min(kArrowHeight, std::max(3, entry.height() - 4)) | 1;
    const int tipX = entry.right() + 1 - kArrowRightGap, cy = entry.top() + entry.height() / 2;
    const QPoint points[] = {QPoint(tipX - h / 2, cy - h / 2), QPoint(tipX, cy), QPoint(tipX - h / 2, cy + h / 2)};
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(colour);
    painter.setBrush(colour);
    painter.drawPolygon(points, 3);
    painter.restore();
}

PopupWindow::PopupWindow(Session& s, HMENU menu, int level)
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint), m_session(s), m_menu(menu), m_level(level) {
    // The session owns the window and deletes it when the call ends, so closing must not delete
    // it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Without tracking, Qt reports mouse moves only while a button is held, and the highlight
    // would not follow the pointer.
    setMouseTracking(true);
    setProperty("win32ClassName", QStringLiteral("#32768"));
    setFocusPolicy(Qt::StrongFocus);
    m_scrollTimer.setInterval(kScrollIntervalMs);
    QObject::connect(&m_scrollTimer, &QTimer::timeout, this, [this] {
        const int before = m_scroll;
        scrollTo(m_scroll + m_scrollDirection * scrollStep());
        // The end was reached, so the timer need not run on. The direction stays set, and a mouse
        // still resting on the band does not start it again.
        if (m_scroll == before) m_scrollTimer.stop();
    });
}

// Does nothing when all entries fit, or when the height leaves no room between the bands: two
// frames and two bands take 30 pixels, so 31 is the least. Must follow layoutEntries, which sets
// the natural height and turns scrolling off.
void PopupWindow::limitHeight(int h) {
    if (h >= m_naturalHeight || h < 2 * (kFrame + kScrollBand) + 1) return;
    m_scrolls = true;
    resize(width(), h);
    scrollTo(m_scroll);
}

QRect PopupWindow::entryRect(int position) const {
    const QRect r = m_entries[position].rect;
    // The first entry lies at y = 3 in the layout. Unscrolled it moves down by the band's 12 to
    // 15, which is viewTop(); scrolling then takes m_scroll off.
    return m_scrolls ? r.translated(0, viewTop() - kFrame - m_scroll) : r;
}

int PopupWindow::scrollBandAt(const QPoint& local) const {
    if (!m_scrolls || local.x() < 0 || local.x() >= width()) return 0;
    if (local.y() >= 0 && local.y() < viewTop()) return -1;
    if (local.y() >= viewBottom() && local.y() < height()) return 1;
    return 0;
}

// Scrolls by the first entry that has a height, but at least 4 pixels, so that very flat entries
// do not make scrolling crawl.
int PopupWindow::scrollStep() const {
    for (const EntryView& e : m_entries) {
        if (e.rect.height() > 0) return std::max(e.rect.height(), 4);
    }
    return 16;
}

void PopupWindow::scrollTo(int offset) {
    const int clamped = std::clamp(offset, 0, maxScroll());
    if (clamped == m_scroll) return;
    m_scroll = clamped;
    update();
}

void PopupWindow::scrollWhileOver(int direction) {
    if (!m_scrolls || direction == m_scrollDirection) return;
    m_scrollDirection = direction;
    if (direction == 0) {
        m_scrollTimer.stop();
        return;
    }
    // The first step is taken at once, so the menu reacts on reaching the band and not one
    // interval later.
    scrollTo(m_scroll + direction * scrollStep());
    m_scrollTimer.start();
}

void PopupWindow::ensureVisible(int position) {
    if (!m_scrolls || position < 0 || position >= m_entries.size()) return;
    const QRect r = entryRect(position);
    // Only the missing part is scrolled. bottom() is the last row of the entry while viewBottom()
    // is the first row outside the view, hence the + 1 in the other branch.
    if (r.top() < viewTop()) scrollTo(m_scroll - (viewTop() - r.top()));
    else if (r.bottom() >= viewBottom()) scrollTo(m_scroll + (r.bottom() + 1 - viewBottom()));
}

void PopupWindow::wheelEvent(QWheelEvent* e) {
    // A wheel notch is 120 units and moves three steps; turning it up is positive and lowers the
    // offset.
    if (m_scrolls) scrollTo(m_scroll - e->angleDelta().y() / 120 * scrollStep() * 3);
}

void PopupWindow::paintScrollBands(QPainter& painter, const QPalette& pal) {
    // Draws a triangle with its base on one side of the band's middle and its tip on the other.
    // Pointing up, dy is -2, so the base is at cy + 2 and the tip at cy - 3.
    const auto arrow = [&](int top, bool up, bool enabled) {
        const int cx = width() / 2, cy = top + kScrollBand / 2;
        const int dy = up ? -2 : 2;
        const QPoint points[] = {QPoint(cx - 4, cy - dy), QPoint(cx + 4, cy - dy), QPoint(cx, cy + dy + (up ? -1 : 1))};
        painter.setPen(Qt::NoPen);
        painter.setBrush(enabled ? pal.text() : pal.brush(QPalette::Disabled, QPalette::Text));
        painter.drawPolygon(points, 3);
    };
    arrow(kFrame, true, m_scroll > 0);
    arrow(viewBottom(), false, m_scroll < maxScroll());
}

// Reads the menu anew, finds the size of each entry and then places them in columns. The window
// takes its full natural size with scrolling off; open() limits it afterwards if the screen is too
// low.
void PopupWindow::layoutEntries() {
    m_entries.clear();
    const int n = GetMenuItemCount(m_menu);
    const QFontMetrics fm(font());
    for (int p = 0; p < n; ++p) {
        MENUITEMINFO info;
        info.fMask = MIIM_ID | MIIM_TYPE | MIIM_STATE | MIIM_SUBMENU | MIIM_DATA;
        GetMenuItemInfo(m_menu, p, true, info);
        EntryView e{info.wID, info.fType, info.fState, info.hSubMenu, info.dwItemData, info.dwTypeData, {}};
        QSize size;
        if (e.type & MF_OWNERDRAW) {
            const quint32 serial = detail::menuEntrySerial(m_menu, p);
            Measured& m = measuredSizes()[{m_menu, p}];
            // The owner is asked again only when the entry's serial differs from the one its size
            // was measured under. Serial 0 never counts as a match.
            if (m.serial != serial || serial == 0) {
                MEASUREITEMSTRUCT mi;
                mi.itemID = e.id;
                mi.itemData = e.data;
                {
                    // The inner block ends the record's id as soon as the owner has answered; the
                    // size is read from mi afterwards.
                    ScopedRecord<MEASUREITEMSTRUCT> rec(mi);
                    SendMessage(m_session.owner, WM_MEASUREITEM, 0, rec.id());
                }
                m = {serial, QSize(qMax(0, mi.itemWidth) + kOwnerDrawCheckWidth, qMax(0, mi.itemHeight))};
            }
            size = m.size;
        } else if (e.type & MF_SEPARATOR) {
            size = QSize(0, 8);
        } else {
            QString shown = e.text;
            shown.replace(QLatin1Char('\t'), QLatin1String("    "));
            // The 40 extra pixels are the margins of 20 on each side that paintEvent leaves around
            // the text.
            size = QSize(fm.horizontalAdvance(shown.remove(QLatin1Char('&'))) + 40, fm.height() + 6);
        }
        e.rect = QRect(QPoint(0, 0), size);
        m_entries << e;
    }
    // Columns: stacked from the top; a break starts a new column (after a bar for MF_MENUBARBREAK).
    int x = kFrame, y = kFrame, columnWidth = 0, height = 0, columnStart = 0;
    // Gives the entries of a finished column its common width, so that highlight and mouse hits
    // cover the full column. Separators, measured with width 0, get their width here.
    const auto closeColumn = [&](int end) {
        for (int i = columnStart; i < end; ++i) m_entries[i].rect.setWidth(columnWidth);
    };
    for (int i = 0; i < m_entries.size(); ++i) {
        EntryView& e = m_entries[i];
        if (i > 0 && (e.type & (MF_MENUBREAK | MF_MENUBARBREAK))) {
            closeColumn(i);
            // The next column starts right after this one: at x = 3 with a column 100 wide it
            // starts at 103, or at 109 when a bar needs its 6 pixels.
            x += columnWidth + ((e.type & MF_MENUBARBREAK) ? kBarGap : 0);
            y = kFrame;
            columnWidth = 0;
            columnStart = i;
        }
        e.rect.moveTo(x, y);
        y += e.rect.height();
        columnWidth = qMax(columnWidth, e.rect.width());
        // y restarts in each column, so the tallest column is kept for the window's height.
        height = qMax(height, y);
    }
    closeColumn(int(m_entries.size()));
    m_naturalHeight = qMax(height + kFrame, 2 * kFrame + 1);
    m_scrolls = false;
    m_scroll = 0;
    resize(qMax(x + columnWidth + kFrame, 2 * kFrame + 1), m_naturalHeight);
}

int PopupWindow::entryAt(const QPoint& local) const {
    // A half-scrolled entry reaches under the arrow bands, but the bands belong to scrolling and
    // must not hit it.
    if (m_scrolls && (local.y() < viewTop() || local.y() >= viewBottom())) return -1;
    for (int i = 0; i < m_entries.size(); ++i) {
        if (entryRect(i).contains(local)) return i;
    }
    return -1;
}

// Moves the highlight here and in the menu's own state, then tells the owner. position must be
// below the entry count; a negative or unselectable one clears the highlight without a message.
// Setting the same position again does nothing, so the owner hears of each change once.
void PopupWindow::setHighlight(int position, bool notify) {
    if (position >= 0 && !m_entries[position].selectable()) position = -1;
    if (position == m_highlight) return;
    if (m_highlight >= 0) setEntryHilite(m_menu, m_highlight, false);
    m_highlight = position;
    if (position >= 0) setEntryHilite(m_menu, position, true);
    update();
    if (!notify || position < 0) return;
    const EntryView& e = m_entries[position];
    // A message word has 16 bits, so the flags are cut to that. The other word is the position for
    // an entry with a submenu and the id for a plain one.
    const quint32 flags = (e.type | e.state | (e.submenu ? quint32(MF_POPUP) : 0u) | MF_HILITE) & 0xFFFF;
    SendMessage(m_session.owner, WM_MENUSELECT, MAKEWPARAM(e.submenu ? position : e.id, int(flags)), m_menu);
}

void PopupWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette pal = palette();
    // The area outside the entries: the menu's background brush, else the menu colour.
    MENUINFO info;
    info.fMask = MIM_BACKGROUND;
    const bool brushed = GetMenuInfo(m_menu, info) && info.hbrBack != 0;
    if (brushed) {
        painter.save();
        ScopedDC dc(painter);
        FillRect(dc, RECT{0, 0, width(), height()}, info.hbrBack);
        painter.restore();
    } else {
        painter.fillRect(rect(), pal.window());
    }
    painter.setPen(pal.mid().color());
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    const HWND self = HandleOf(this);
    const QRect view = m_scrolls ? QRect(0, viewTop(), width(), viewBottom() - viewTop()) : rect();
    // Keeps partly scrolled entries out of the arrow bands, which are painted last with the
    // clipping off.
    painter.setClipRect(view);
    for (int i = 0; i < m_entries.size(); ++i) {
        const EntryView& e = m_entries[i];
        const QRect r = entryRect(i);
        // Comes before the visibility test below, so a column bar is still drawn when the entry
        // that starts the column is scrolled away. The line runs down the middle of the gap, 3
        // pixels left of the entry.
        if (i > 0 && (e.type & MF_MENUBARBREAK)) {
            painter.setPen(pal.mid().color());
            const int bx = r.left() - kBarGap / 2;
            painter.drawLine(bx, view.top() + (m_scrolls ? 0 : kFrame), bx, view.bottom() - (m_scrolls ? 0 : kFrame));
        }
        if (r.isEmpty() || !r.intersects(view)) continue;
        const bool lit = i == m_highlight;
        if (e.type & MF_OWNERDRAW) {
            painter.save();
            ScopedDC dc(painter);
            dcWindows().insert(dc.hdc(), self);
            // The DC starts in the text colour of the entry's state, as the platform sets it.
            SetTextColor(dc, !e.enabled() ? Ui::vbGrayText : lit ? Ui::vbHighlightText : Ui::vbMenuText);
            DRAWITEMSTRUCT di;
            di.itemID = e.id;
            di.itemState = (lit ? ODS_SELECTED : 0) | ((e.state & MF_GRAYED) ? ODS_GRAYED : 0)
                           | ((e.state & MF_DISABLED) ? ODS_DISABLED : 0) | ((e.state & MF_CHECKED) ? ODS_CHECKED : 0);
            di.hwndItem = m_menu;
            di.hDC = dc.hdc();
            di.left = r.left();
            di.top = r.top();
            // QRect's right() and bottom() are the last pixel inside, while the record's edges lie
            // one past it: an entry at 3 with width 100 has right() 102 and passes 103.
            di.right = r.right() + 1;
            di.bottom = r.bottom() + 1;
            di.itemData = e.data;
            {
                ScopedRecord<DRAWITEMSTRUCT> rec(di);
                SendMessage(m_session.owner, WM_DRAWITEM, 0, rec.id());
            }
            // The submenu arrow goes over what the owner drew, in the DC's text colour then.
            const QColor arrowColour = Ui::toQColor(GetTextColor(dc));
            dcWindows().remove(dc.hdc());
            painter.restore();
            if (e.submenu && !(e.type & MF_SEPARATOR)) drawSubmenuArrow(painter, r, arrowColour);
            continue;
        }
        if (e.type & MF_SEPARATOR) {
            painter.setPen(pal.mid().color());
            const int my = r.center().y();
            painter.drawLine(r.left() + 2, my, r.right() - 2, my);
            continue;
        }
        if (lit) painter.fillRect(r, pal.highlight());
        const QColor text = !e.enabled() ? pal.color(QPalette::Disabled, QPalette::Text)
                                         : lit ? pal.highlightedText().color() : pal.text().color();
        painter.setPen(text);
        // A tab in the text splits the caption, drawn at the left, from the shortcut, drawn at the
        // right.
        const QStringList parts = e.text.split(QLatin1Char('\t'));
        const QRect textRect = r.adjusted(20, 0, -20, 0);
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextShowMnemonic, parts.value(0));
        if (parts.size() > 1) painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignRight, parts.value(1));
        if (e.state & MF_CHECKED) painter.drawText(r.adjusted(4, 0, 0, 0), Qt::AlignVCenter, QStringLiteral("\u2713"));
        if (e.submenu) drawSubmenuArrow(painter, r, text);
    }
    painter.setClipping(false);
    if (m_scrolls) paintScrollBands(painter, pal);
}

void PopupWindow::mouseMoveEvent(QMouseEvent* e) { m_session.mouseMove(e->globalPosition().toPoint()); }
void PopupWindow::mousePressEvent(QMouseEvent* e) {
    // Qt sends mouse events to the active popup wherever the pointer is, so a press here can lie
    // over another level or over none.
    if (!m_session.levelAt(e->globalPosition().toPoint())) m_session.finish(0);   // outside every level
}
void PopupWindow::mouseReleaseEvent(QMouseEvent* e) { m_session.mouseRelease(e->globalPosition().toPoint()); }
void PopupWindow::keyPressEvent(QKeyEvent* e) { m_session.key(e); }
void PopupWindow::closeEvent(QCloseEvent* e) {
    // Closed from outside (the platform closes popups on a click elsewhere): nothing chosen.
    if (!m_session.done) m_session.finish(0);
    QWidget::closeEvent(e);
}

// Searches from the deepest level up, because a submenu overlaps its parent and lies above it.
PopupWindow* Session::levelAt(const QPoint& global) const {
    for (qsizetype i = levels.size() - 1; i >= 0; --i) {
        if (levels[i] && levels[i]->geometry().contains(global)) return levels[i];
    }
    return nullptr;
}

void Session::scheduleIdle() {
    if (idlePending || done) return;
    idlePending = true;
    // The loop is the timer's context, so a notice still queued is dropped when the session goes.
    // By the time it runs the menu may have ended, hence the second look at done.
    QTimer::singleShot(0, &loop, [this] {
        idlePending = false;
        if (!done && top()) SendMessage(owner, WM_ENTERIDLE, MSGF_MENU, HandleOf(top()));
    });
}

// Opens a level and appends it to levels. The owner gets WM_INITMENUPOPUP before the entries are
// read, so it can fill or change the menu in its handler. That handler may also end the menu, and
// then nothing is shown. fromPosition is -1 for the root menu.
void Session::open(HMENU menu, const QPoint& at, int fromPosition) {
    SendMessage(owner, WM_INITMENUPOPUP, menu, fromPosition < 0 ? 0 : MAKELPARAM(fromPosition, 0));
    if (done) return;
    auto* p = new PopupWindow(*this, menu, int(levels.size()));
    p->openedFrom = fromPosition;
    p->layoutEntries();
    // Placement: at the point, clear of the exclusion rectangle, on the screen.
    QRect g(at, p->size());
    // Only the root menu avoids the rectangle. It moves below it with TPM_VERTICAL, to its right
    // otherwise; if that runs off the screen, the code below tries the opposite side.
    if (levels.isEmpty() && exclude.isValid() && g.intersects(exclude)) {
        if (flags & TPM_VERTICAL) {
            g.moveTop(exclude.bottom() + 1);
        } else {
            g.moveLeft(exclude.right() + 1);
        }
    }
    QScreen* screen = QGuiApplication::screenAt(at);
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) {
        // The available area: a menu never covers the panels of the desktop, and scrolls when
        // it is taller than that.
        const QRect area = screen->availableGeometry();
        if (g.height() > area.height()) {
            p->limitHeight(area.height());
            g.setHeight(p->height());
        }
        if (g.right() > area.right()) {
            // A submenu with no room on the right flips to the left of its parent, overlapping it
            // by the frame's width.
            if (!levels.isEmpty()) g.moveRight(levels.last()->geometry().left() + kFrame);
            else if (exclude.isValid() && !(flags & TPM_VERTICAL)) g.moveRight(exclude.left() - 1);
            else g.moveRight(area.right());
        }
        if (g.bottom() > area.bottom()) {
            if (levels.isEmpty() && exclude.isValid() && (flags & TPM_VERTICAL)) g.moveBottom(exclude.top() - 1);
            else g.moveBottom(area.bottom());
        }
        // Left and top are corrected last, so they win when the menu is larger than the area, and
        // its first entries stay on the screen.
        if (g.left() < area.left()) g.moveLeft(area.left());
        if (g.top() < area.top()) g.moveTop(area.top());
    }
    p->setGeometry(g);
    // Joined before show(), so top() and levelAt() already know the window when its first events
    // arrive.
    levels << p;
    p->show();
    p->setFocus();
    scheduleIdle();
}

// Closes from the deepest level upwards: with levels 0 to 2 open, 0 closes 2 and then 1, and -1
// closes all. The owner gets one WM_UNINITMENUPOPUP for each.
void Session::closeLevelsAbove(int level) {
    hoverTimer.stop();
    while (levels.size() > level + 1) {
        QPointer<PopupWindow> p = levels.takeLast();
        if (!p) continue;
        const HMENU menu = p->menu();
        // Removes the highlight from the menu's own state, which would otherwise show the next
        // time the menu opens. The owner gets no WM_MENUSELECT for it.
        p->setHighlight(-1, false);
        p->clearFocus();
        p->hide();
        // Kept and not deleted, because the close may come from a key or mouse handler of this
        // very window that has yet to return.
        closed << p;
        SendMessage(owner, WM_UNINITMENUPOPUP, menu, 0);
    }
}

// Ends the menu with the chosen id, or 0 for none. The first call wins: done is set before any
// message goes out, so handlers and close events that come back here change nothing.
void Session::finish(qint32 id) {
    if (done) return;
    done = true;
    chosen = id;
    hoverTimer.stop();
    // Flags of 0xFFFF with a zero menu are the Win32 sign that the menu was closed.
    SendMessage(owner, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    closeLevelsAbove(-1);
    loop.quit();
}

void Session::openSubmenuOf(PopupWindow* p, int position, bool selectFirst) {
    hoverTimer.stop();
    const EntryView& e = p->entries()[position];
    if (!e.submenu) return;
    const int level = p->level();
    // The submenu of this entry is already open; opening it again would make it flicker and lose
    // its own submenus.
    if (levels.size() > level + 1 && levels[level + 1] && levels[level + 1]->openedFrom == position) return;
    closeLevelsAbove(level);
    const QRect shown = p->entryRect(position);
    // Stepping back by the frame on both axes puts the submenu's first entry level with the parent
    // entry: an entry ending at 103 opens the window at 100, whose entries start at 103.
    const QPoint at = p->mapToGlobal(QPoint(shown.right() + 1 - kFrame, shown.top() - kFrame));
    open(e.submenu, at, position);
    // Messages sent by open() may have ended the menu. Keyboard opening highlights the first
    // selectable entry; the mouse leaves the submenu without a highlight.
    if (selectFirst && !done && top()) {
        for (int i = 0; i < top()->entries().size(); ++i) {
            if (top()->entries()[i].selectable()) {
                top()->setHighlight(i);
                top()->ensureVisible(i);
                break;
            }
        }
    }
}

void Session::choose(PopupWindow* p, int position) {
    if (position < 0) return;
    const EntryView& e = p->entries()[position];
    if (!e.selectable()) return;
    if (e.submenu) {
        openSubmenuOf(p, position, false);
        return;
    }
    if (!e.enabled()) return;
    finish(e.id);
}

// Works in screen coordinates, because the popup that gets the event need not be the one under the
// pointer. Bands that the pointer left stop scrolling, then the entry below it takes the
// highlight. Off all levels, the highlight and the open submenus stay as they are.
void Session::mouseMove(const QPoint& global) {
    PopupWindow* p = levelAt(global);
    for (const auto& level : std::as_const(levels)) {
        if (level && level != p) level->scrollWhileOver(0);
    }
    if (!p) return;
    const int band = p->scrollBandAt(p->mapFromGlobal(global));
    p->scrollWhileOver(band);
    if (band != 0) return;
    const int position = p->entryAt(p->mapFromGlobal(global));
    // Leaves a running hover timer alone, so small moves within one entry do not put off its
    // submenu.
    if (position == p->highlighted()) return;
    p->setHighlight(position);
    hoverTimer.stop();
    // A level opened from another entry closes once the mouse rests elsewhere.
    if (position >= 0 && p->entries()[position].submenu) {
        QPointer<PopupWindow> guard(p);
        hoverTimer.setSingleShot(true);
        hoverTimer.setInterval(hoverDelay());
        // Each connect below adds another handler with its own entry. Without this, one timeout
        // would also run those of entries hovered earlier.
        QObject::disconnect(&hoverTimer, nullptr, nullptr, nullptr);
        QObject::connect(&hoverTimer, &QTimer::timeout, &loop, [this, guard, position] {
            // The highlight may have moved on by keyboard, or the level may have closed, which
            // sets its highlight to -1; in both cases nothing opens.
            if (guard && !done && guard->highlighted() == position) openSubmenuOf(guard, position, false);
        });
        hoverTimer.start();
    } else if (position >= 0) {
        // An entry without a submenu closes the deeper levels at once, without the hover delay.
        closeLevelsAbove(p->level());
    }
    scheduleIdle();
}

void Session::mouseRelease(const QPoint& global) {
    PopupWindow* p = levelAt(global);
    if (!p) return;
    choose(p, p->entryAt(p->mapFromGlobal(global)));
    scheduleIdle();
}

// Looks for a letter marked with & first, then leaves the choice to the owner. One match is
// chosen, several only move the highlight to the first, and none sends WM_MENUCHAR. Owner-drawn
// entries are left out of the search, so their letters are up to the owner.
void Session::menuChar(PopupWindow* p, const QString& text) {
    const QString c = text.left(1).toUpper();
    QList<int> matches;
    for (int i = 0; i < p->entries().size(); ++i) {
        const EntryView& e = p->entries()[i];
        if ((e.type & MF_OWNERDRAW) || !e.selectable()) continue;
        const qsizetype amp = e.text.indexOf(QLatin1Char('&'));
        if (amp >= 0 && amp + 1 < e.text.size() && e.text.mid(amp + 1, 1).toUpper() == c) matches << i;
    }
    if (matches.size() == 1) {
        p->setHighlight(matches[0]);
        choose(p, matches[0]);
        return;
    }
    if (!matches.isEmpty()) {
        p->setHighlight(matches[0]);
        return;
    }
    const QChar ch = c.isEmpty() ? QChar() : c[0];
    const LRESULT r = SendMessage(owner, WM_MENUCHAR, MAKEWPARAM(ch.unicode(), MF_POPUP), p->menu());
    if (done) return;
    // The reply holds a position in its low word and an action in its high word: 0x00020003
    // chooses the entry at index 3. Action 1 closes the menu and 3 only highlights.
    const int position = LOWORD(r);
    switch (HIWORD(r)) {
    case 1: finish(0); break;
    case 2:
        if (position < p->entries().size()) {
            p->setHighlight(position);
            choose(p, position);
        }
        break;
    case 3:
        if (position < p->entries().size()) p->setHighlight(position);
        break;
    default: break;
    }
}

// Keys act on the deepest level, whichever window received them.
void Session::key(QKeyEvent* e) {
    PopupWindow* p = top();
    if (!p) return;
    const int n = int(p->entries().size());
    const auto step = [&](int dir) {
        int at = p->highlighted();
        for (int tries = 0; tries < n; ++tries) {
            // Wraps at both ends: with 5 entries, Down from 4 gives (4 + 1 + 5) % 5 = 0 and Up
            // from 0 gives 4. Without a highlight, Down starts at the first entry and Up at the
            // last. The count of tries ends the search when no entry is selectable.
            at = at < 0 ? (dir > 0 ? 0 : n - 1) : (at + dir + n) % n;
            if (p->entries()[at].selectable()) {
                p->setHighlight(at);
                p->ensureVisible(at);
                return;
            }
        }
    };
    // The first selectable entry from `from` on in direction `dir` (-1 when there is none).
    const auto selectableFrom = [&](int from, int dir) {
        for (int at = from; at >= 0 && at < n; at += dir)
            if (p->entries()[at].selectable()) return at;
        return -1;
    };
    const auto go = [&](int at) {
        if (at < 0) return;
        p->setHighlight(at);
        p->ensureVisible(at);
    };
    // A page: the entries the menu shows at once, from the highlighted one on.
    const auto page = [&](int dir) {
        const int from = p->highlighted();
        if (from < 0) return go(selectableFrom(dir > 0 ? 0 : n - 1, dir));
        const int reach = p->pageHeight();
        const QRect start = p->entries()[from].rect;
        int target = from;
        for (int at = from + dir; at >= 0 && at < n; at += dir) {
            const QRect r = p->entries()[at].rect;
            // Stops at the first entry that would no longer fit in one page with the starting one.
            // With entries 20 high and a page of 100, the fourth one on still fits at 99, and the
            // fifth at 119 does not.
            if (dir > 0 ? r.bottom() - start.top() >= reach : start.bottom() - r.top() >= reach) break;
            if (p->entries()[at].selectable()) target = at;
        }
        // Nothing selectable within a page, as with very tall entries: go to the next selectable
        // one, or stay put if there is none.
        if (target == from) target = selectableFrom(from + dir, dir);
        go(target < 0 ? from : target);
    };
    switch (e->key()) {
    case Qt::Key_Down: step(1); break;
    case Qt::Key_Up: step(-1); break;
    case Qt::Key_Home: go(selectableFrom(0, 1)); break;
    case Qt::Key_End: go(selectableFrom(n - 1, -1)); break;
    case Qt::Key_PageDown: page(1); break;
    case Qt::Key_PageUp: page(-1); break;
    case Qt::Key_Right:
        if (p->highlighted() >= 0 && p->entries()[p->highlighted()].submenu) openSubmenuOf(p, p->highlighted(), true);
        break;
    case Qt::Key_Left:
        // Closing above the parent's level closes this level itself; on the root menu the key does
        // nothing.
        if (p->level() > 0) closeLevelsAbove(p->level() - 1);
        break;
    case Qt::Key_Escape:
        if (p->level() > 0) closeLevelsAbove(p->level() - 1);
        else finish(0);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (p->highlighted() >= 0) {
            if (p->entries()[p->highlighted()].submenu) openSubmenuOf(p, p->highlighted(), true);
            else choose(p, p->highlighted());
        }
        break;
    default:
        if (!e->text().isEmpty() && e->text()[0].isPrint()) menuChar(p, e->text());
        break;
    }
    scheduleIdle();
}

// ---- the scripted user ----

void runScript(Session& s, std::shared_ptr<QList<ScriptedMenus::MenuAction>> script, int next) {
    if (s.done) return;
    if (next >= script->size()) {
        s.finish(0);   // the script ended with the menu open
        return;
    }
    const ScriptedMenus::MenuAction& a = (*script)[next];
    int delay = 0;
    const auto target = [&]() -> PopupWindow* {
        // Scripts count levels and positions from 1, the lists from 0.
        return (a.level >= 1 && a.level <= s.levels.size()) ? s.levels[a.level - 1].data() : nullptr;
    };
    const auto entryCentre = [&](PopupWindow* p) -> std::optional<QPoint> {
        if (!p || a.position < 1 || a.position > p->entries().size()) return std::nullopt;
        return p->mapToGlobal(p->entryRect(a.position - 1).center());
    };
    // As with a real pointer, the event goes to the top popup, and the session finds the level
    // from the screen position.
    QWidget* receiver = s.top();
    switch (a.kind) {
    case ScriptedMenus::MenuAction::Hover:
    case ScriptedMenus::MenuAction::Click: {
        const auto at = entryCentre(target());
        if (!at || !receiver) {
            s.finish(0);   // the script names no entry: give up rather than hang
            return;
        }
        const QPointF local = receiver->mapFromGlobal(*at);
        QMouseEvent move(QEvent::MouseMove, local, QPointF(*at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(receiver, &move);
        if (a.kind == ScriptedMenus::MenuAction::Click && !s.done && s.top()) {
            // The move may have closed or opened levels, so the top window is looked up anew here
            // and once more before the release.
            receiver = s.top();
            const QPointF l = receiver->mapFromGlobal(*at);
            QMouseEvent press(QEvent::MouseButtonPress, l, QPointF(*at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(receiver, &press);
            QMouseEvent release(QEvent::MouseButtonRelease, l, QPointF(*at), Qt::LeftButton, Qt::NoButton,
                                Qt::NoModifier);
            if (!s.done && s.top()) QApplication::sendEvent(s.top(), &release);
        }
        break;
    }
    case ScriptedMenus::MenuAction::Key: {
        if (!receiver) break;
        QKeyEvent press(QEvent::KeyPress, a.qtKey, a.modifiers, a.text);
        QApplication::sendEvent(receiver, &press);
        break;
    }
    case ScriptedMenus::MenuAction::Wait: delay = a.ms; break;
    case ScriptedMenus::MenuAction::Call:
        if (a.call) a.call();
        break;
    }
    QTimer::singleShot(delay, &s.loop, [&s, script, next] { runScript(s, script, next + 1); });
}

} // namespace

// Runs the menu in a nested event loop and returns when it has closed. An invalid menu or owner
// gives 0 at once. With TPM_RETURNCMD the result is the chosen id and no command is sent;
// otherwise the owner gets WM_COMMAND and the result is 1. Nothing chosen gives 0 in both cases.
qint32 TrackPopupMenuEx(HMENU menu, quint32 flags, int x, int y, HWND owner, const TPMPARAMS* params) {
    if (!IsMenu(menu) || !IsWindow(owner)) return 0;
    QRect exclude;
    // Equal edges on both axes mean that there is no rectangle to avoid.
    if (params && (params->left != params->right || params->top != params->bottom))
        exclude = QRect(QPoint(params->left, params->top), QPoint(params->right - 1, params->bottom - 1));
    Session s(owner, flags, exclude);
    g_sessions << &s;
    ScriptedMenus::ScriptedMenuUser* user = scriptedUser();
    std::shared_ptr<QList<ScriptedMenus::MenuAction>> script;
    if (user) {
        user->shown << menu;
        script = std::make_shared<QList<ScriptedMenus::MenuAction>>();
        // Each call uses up one script. With none left the script is empty, and runScript closes
        // the menu at its first step instead of waiting for input.
        if (!user->scripts.empty()) {
            *script = std::move(user->scripts.front());
            user->scripts.pop_front();
        }
    }
    s.open(menu, QPoint(x, y), -1);
    // The menu may have ended while opening. quit() has no effect on a loop that is not running
    // yet, so exec() would then wait with nothing to end it.
    if (!s.done) {
        if (script) QTimer::singleShot(0, &s.loop, [&s, script] { runScript(s, script, 0); });
        s.loop.exec();
    }
    // Taken off before WM_COMMAND goes out, so EndMenu in the command's handler cannot reach this
    // finished session.
    g_sessions.removeOne(&s);
    const qint32 id = s.chosen;
    if (flags & TPM_RETURNCMD) return id;
    if (id == 0) return 0;
    SendMessage(owner, WM_COMMAND, MAKEWPARAM(id, 0), 0);
    return 1;
}

qint32 TrackPopupMenu(HMENU menu, quint32 flags, int x, int y, int, HWND owner, const QRect*) {
    return TrackPopupMenuEx(menu, flags, x, y, owner, nullptr);
}

HWND WindowFromDC(HDC dc) { return dcWindows().value(dc); }

bool EndMenu() {
    if (g_sessions.isEmpty()) return false;
    g_sessions.last()->finish(0);
    return true;
}

namespace ScriptedMenus {

MenuAction MenuAction::hover(int level, int position) {
    MenuAction a;
    a.kind = Hover;
    a.level = level;
    a.position = position;
    return a;
}
MenuAction MenuAction::click(int level, int position) {
    MenuAction a = hover(level, position);
    a.kind = Click;
    return a;
}
MenuAction MenuAction::clickOutside() {
    // The session is looked up when the action runs, since no menu need be open when the script is
    // written. The point lies far off any screen, so levelAt finds no level and the press ends the
    // menu.
    return run([] {
        if (g_sessions.isEmpty() || !g_sessions.last()->top()) return;
        Session& s = *g_sessions.last();
        QWidget* w = s.top();
        const QPoint far(-10000, -10000);
        QMouseEvent press(QEvent::MouseButtonPress, w->mapFromGlobal(QPointF(far)), QPointF(far), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
    });
}
MenuAction MenuAction::key(int qtKey, const QString& text, Qt::KeyboardModifiers m) {
    MenuAction a;
    a.kind = Key;
    a.qtKey = qtKey;
    a.text = text;
    a.modifiers = m;
    return a;
}
MenuAction MenuAction::wait(int ms) {
    MenuAction a;
    a.kind = Wait;
    a.ms = ms;
    return a;
}
MenuAction MenuAction::run(std::function<void()> f) {
    MenuAction a;
    a.kind = Call;
    a.call = std::move(f);
    return a;
}

void setMenuUser(ScriptedMenuUser* user) { scriptedUser() = user; }

// Describes the innermost menu from the root level down; empty when none is open. The level's
// geometry is in screen coordinates, its entry rectangles are in the window's pixels with
// scrolling applied.
QList<OpenLevel> openLevels() {
    QList<OpenLevel> out;
    if (g_sessions.isEmpty()) return out;
    for (const auto& p : g_sessions.last()->levels) {
        if (!p) continue;
        OpenLevel l{HandleOf(p), p->menu(), p->geometry(), {}, p->highlighted()};
        for (int i = 0; i < p->entries().size(); ++i) l.entries << p->entryRect(i);
        out << l;
    }
    return out;
}

} // namespace ScriptedMenus
} // namespace Win32
