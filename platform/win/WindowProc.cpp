// Window procedures: the chains, the Qt events they see as messages, and the window's own procedure.
#include "WinRegistry.h"
#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QSet>
#include <QWheelEvent>
#include <algorithm>
#include <optional>

namespace Win32 {
namespace detail {
namespace {

// Owns the entries that are still in a chain, by id. The table is allocated once and not freed, so
// it stays usable while other statics are destroyed at exit.
QHash<SubclassId, std::shared_ptr<Entry>>& entries() {
    static auto* e = new QHash<SubclassId, std::shared_ptr<Entry>>;
    return *e;
}

// Entries taken out of their chain, while something (a call running through them) still holds
// them: CallPreviousProc still reaches what was below them.
QHash<SubclassId, std::weak_ptr<Entry>>& removedEntries() {
    static auto* e = new QHash<SubclassId, std::weak_ptr<Entry>>;
    return *e;
}

// Widgets being rendered into a DC by their own procedure: their paint events are not messages.
QSet<const QWidget*>& rendering() {
    static auto* r = new QSet<const QWidget*>;
    return *r;
}

// The window (handle) of each widget watched: the window itself and its parts.
QHash<const QWidget*, HWND>& watched() {
    static auto* w = new QHash<const QWidget*, HWND>;
    return *w;
}

bool inTable(const std::vector<UINT>& t, UINT msg) { return std::find(t.begin(), t.end(), msg) != t.end(); }
bool wantsBefore(const Entry& e, UINT msg) { return e.allBefore || inTable(e.before, msg); }
bool wantsAfter(const Entry& e, UINT msg) { return e.allAfter || inTable(e.after, msg); }

// The next procedure down, or nullptr when only the window's own procedure is left. A live entry
// looks up its current place, so later insertions and removals count; a removed one has no place
// any more and uses the neighbour noted at its removal.
std::shared_ptr<Entry> below(const std::shared_ptr<Entry>& e) {
    if (e->removed) return e->below;
    auto rec = e->window.lock();
    if (!rec) return nullptr;
    auto it = std::find(rec->chain.begin(), rec->chain.end(), e);
    if (it == rec->chain.end() || it == rec->chain.begin()) return nullptr;
    return *(it - 1);
}

// Runs the message from entry e downwards by recursion: before pass, everything below, after pass.
// The arguments are this call's own copies, handed to the callback by reference, so a change made
// in the before pass reaches the procedures below and this entry's after pass, but not the entries
// above. Holding e by value keeps the entry and its callback alive when the callback removes
// itself.
LRESULT run(std::shared_ptr<Entry> e, HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    while (e && e->removed) e = e->below;
    if (!e) return DefWindowProc(h, msg, wParam, lParam);
    bool handled = false;
    LRESULT ret = 0;
    if (wantsBefore(*e, msg)) {
        try {
            e->proc(true, handled, ret, h, msg, wParam, lParam);
        } catch (...) {
            handled = false;   // a failing callback ends there; the message goes on
        }
        // An answer given here skips the lower procedures and also this entry's own after pass;
        // entries above still get theirs.
        if (handled) return ret;
    }
    ret = run(below(e), h, msg, wParam, lParam);
    // Checked again because the entry may have been removed during its before pass or while the
    // lower procedures ran.
    if (!e->removed && wantsAfter(*e, msg)) {
        bool afterHandled = false;
        try {
            e->proc(false, afterHandled, ret, h, msg, wParam, lParam);
        } catch (...) {
        }
    }
    return ret;
}

// Lets the event filter leave an event entirely to Qt when no procedure asked for its message.
bool wantedByChain(const WindowRec& rec, UINT msg) {
    return std::any_of(rec.chain.begin(), rec.chain.end(), [msg](const std::shared_ptr<Entry>& e) {
        return wantsBefore(*e, msg) || wantsAfter(*e, msg);
    });
}

// Combines buttons and modifiers into MK_* bits: the left button with Shift gives 0x01 | 0x04 =
// 0x05. Qt's button state on a release no longer contains the released button.
WPARAM mouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
    WPARAM f = 0;
    if (buttons & Qt::LeftButton) f |= MK_LBUTTON;
    if (buttons & Qt::RightButton) f |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton) f |= MK_MBUTTON;
    if (mods & Qt::ShiftModifier) f |= MK_SHIFT;
    if (mods & Qt::ControlModifier) f |= MK_CONTROL;
    return f;
}

struct Message { UINT msg; WPARAM wParam = 0; LPARAM lParam = 0; };

// Packs a position in window coordinates, mapping it first when the event came to a part. Each
// coordinate keeps 16 bits: (-1, 5) becomes 0x0005FFFF, and LOWORD gives 65535, so a reader has to
// cast to qint16 to get -1 back.
LPARAM pointParam(const QWidget* target, const QWidget* window, QPointF pos) {
    const QPoint p = target == window ? pos.toPoint() : target->mapTo(window, pos.toPoint());
    return MAKELPARAM(p.x(), p.y());
}

UINT buttonMessage(Qt::MouseButton b, UINT left, UINT right, UINT middle) {
    switch (b) {
    case Qt::LeftButton: return left;
    case Qt::RightButton: return right;
    case Qt::MiddleButton: return middle;
    default: return 0;
    }
}

// Gives the message for a Qt event, or nothing when the event has none and stays with Qt. The
// first switch takes events of the window and its parts alike, the second those of the window
// alone.
std::optional<Message> translate(QEvent* e, QWidget* target, QWidget* window) {
    const bool isWindow = target == window;
    switch (e->type()) {
    case QEvent::Paint: return Message{WM_PAINT};
    case QEvent::Enter: {
        auto* ee = static_cast<QEnterEvent*>(e);
        return Message{WM_MOUSEMOVE, mouseFlags(QGuiApplication::mouseButtons(), QGuiApplication::keyboardModifiers()),
                       pointParam(target, window, ee->position())};
    }
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(e);
        return Message{WM_MOUSEMOVE, mouseFlags(me->buttons(), me->modifiers()), pointParam(target, window, me->position())};
    }
    case QEvent::Leave:
        if (!isWindow) return std::nullopt;   // from a part into the rest of its window
        return Message{WM_MOUSELEAVE};
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        auto* me = static_cast<QMouseEvent*>(e);
        UINT msg = e->type() == QEvent::MouseButtonPress
                       ? buttonMessage(me->button(), WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN)
                   : e->type() == QEvent::MouseButtonRelease
                       ? buttonMessage(me->button(), WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP)
                       : buttonMessage(me->button(), WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK);
        // Other buttons, such as back and forward, have no message here.
        if (!msg) return std::nullopt;
        return Message{msg, mouseFlags(me->buttons(), me->modifiers()), pointParam(target, window, me->position())};
    }
    case QEvent::Wheel: {
        auto* we = static_cast<QWheelEvent*>(e);
        const QPoint g = we->globalPosition().toPoint();
        // The delta sits in the high word as 16 bits: -120 with Ctrl held gives 0xFF880008. HIWORD
        // returns it unsigned, as 65416.
        return Message{WM_MOUSEWHEEL, MAKEWPARAM(mouseFlags(we->buttons(), we->modifiers()), we->angleDelta().y()),
                       MAKELPARAM(g.x(), g.y())};
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* ke = static_cast<QKeyEvent*>(e);
        const bool up = e->type() == QEvent::KeyRelease;
        LPARAM l = 1;
        // A release sets bits 30 and 31, giving 0xC0000001, whether or not it belongs to an
        // auto-repeat; a repeated press gives 0x40000001.
        if (up) l |= LPARAM(3u << 30);
        else if (ke->isAutoRepeat()) l |= LPARAM(1u << 30);
        return Message{up ? WM_KEYUP : WM_KEYDOWN, VirtualKeyOf(ke->key()), l};
    }
    case QEvent::FocusIn: return Message{WM_SETFOCUS};
    case QEvent::FocusOut: return Message{WM_KILLFOCUS};
    default: break;
    }
    // A part that moves, resizes, shows or hides says nothing about its window, so from here on
    // only the window's own events count.
    if (!isWindow) return std::nullopt;
    switch (e->type()) {
    case QEvent::Move: {
        const QPoint p = static_cast<QMoveEvent*>(e)->pos();
        return Message{WM_MOVE, 0, MAKELPARAM(p.x(), p.y())};
    }
    case QEvent::Resize: {
        const QSize s = static_cast<QResizeEvent*>(e)->size();
        return Message{WM_SIZE, 0, MAKELPARAM(s.width(), s.height())};
    }
    case QEvent::Show: return Message{WM_SHOWWINDOW, 1};
    case QEvent::Hide: return Message{WM_SHOWWINDOW, 0};
    case QEvent::EnabledChange: return Message{WM_ENABLE, target->isEnabled() ? 1 : 0};
    case QEvent::Close: return Message{WM_CLOSE};
    case QEvent::ApplicationFontChange:
    case QEvent::ThemeChange: return Message{WM_SETTINGCHANGE};
    case QEvent::ApplicationPaletteChange: return Message{WM_SYSCOLORCHANGE};
    default: return std::nullopt;
    }
}

// Opens the painter of a paint in progress, when it can still be opened.
QPainter* openPainter(PaintState& ps) {
    // Reuses the painter while it is open. After deliverPaint has ended it, the same QPainter
    // object is begun again, so a DC already issued for it remains valid.
    if (ps.painter && ps.painter->isActive()) return ps.painter.get();
    if (ps.redirectLost) return nullptr;
    if (!ps.painter) ps.painter = std::make_unique<QPainter>();
    if (!ps.painter->begin(ps.target)) return nullptr;
    // Shifts drawing into window coordinates, and has to be repeated after each begin(), which
    // resets the transform. For a part at (10, 20), a point drawn at (10, 20) lands on the part's
    // own (0, 0).
    ps.painter->translate(-ps.offset);
    return ps.painter.get();
}

// Searches from the newest paint back, so with nested paints of one widget the innermost is found.
PaintState* paintOf(WindowRec& rec, const QWidget* target) {
    for (auto it = rec.paints.rbegin(); it != rec.paints.rend(); ++it) {
        if ((*it)->target == target) return *it;
    }
    return nullptr;
}

// Renders one widget with `painter` at `offset`, also when the widget is inside its own paint
// (whose painter is opened first, as the render takes the widget's paint redirection with it).
void renderWidget(WindowRec& rec, QWidget* w, QPainter& painter, QPoint offset, QWidget::RenderFlags flags) {
    const bool inPaint = w->testAttribute(Qt::WA_WState_InPaintEvent);
    if (inPaint) {
        if (PaintState* ps = paintOf(rec, w)) {
            openPainter(*ps);
            ps->redirectLost = true;
        }
        // Qt takes the rendering of a widget still marked as painting for a recursive repaint, so
        // the mark is lifted for the render and put back below for the outer paint that is still
        // running.
        w->setAttribute(Qt::WA_WState_InPaintEvent, false);
    }
    // Makes the event filter pass the paint event caused by render() straight to the widget;
    // otherwise it would run through the chain as another WM_PAINT.
    rendering().insert(w);
    w->render(&painter, offset, QRegion(), flags);
    rendering().remove(w);
    if (inPaint) w->setAttribute(Qt::WA_WState_InPaintEvent, true);
}

// Lets the target do its own painting for the current WM_PAINT, unless ValidateRect was called.
// Normally the paint event goes to the widget; once the widget has been rendered inside its own
// paint, its look is drawn by way of an image instead.
LRESULT deliverPaint(WindowRec& rec, LiveEvent& live) {
    PaintState* ps = paintOf(rec, live.target);
    if (!ps) return 0;
    if (ps->validated) return 0;
    if (ps->redirectLost) {
        // The widget can no longer paint itself here: draw its look through our painter.
        QPainter* p = openPainter(*ps);
        if (!p) return 0;
        // The image is sized in device pixels: a 100 x 40 widget at ratio 2 needs 200 x 80, and
        // setting the ratio makes it draw at 100 x 40 again.
        QImage img(live.target->size() * live.target->devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(live.target->devicePixelRatio());
        img.fill(Qt::transparent);
        {
            QPainter ip(&img);
            renderWidget(rec, live.target, ip, QPoint(), {});
        }
        // The painter is already shifted by minus the offset, so drawing at the offset puts the
        // image on the target's own origin.
        p->drawImage(ps->offset, img);
        return 0;
    }
    // Only one painter can be active on a widget, and the widget's paint handler opens its own.
    // GetDC reopens ours later if it is needed.
    if (ps->painter && ps->painter->isActive()) ps->painter->end();
    // Calling event() directly goes past the event filters, so the chain does not see this event a
    // second time. The cast is needed because event() is protected in QWidget but public in
    // QObject.
    static_cast<QObject*>(live.target)->event(live.event);
    return 0;
}

// Turns events of watched widgets into messages and runs them through the chain from the top. The
// Qt event itself travels beside the message in rec->live, where DefWindowProc picks it up when
// the message reaches the bottom.
class EventTranslator : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (!o->isWidgetType()) return false;
        auto* target = static_cast<QWidget*>(o);
        if (rendering().contains(target)) return false;
        auto wit = watched().constFind(target);
        if (wit == watched().constEnd()) return false;
        const HWND h = *wit;
        auto rec = record(h);
        if (!rec || rec->chain.empty()) return false;
        QWidget* window = rec->w;
        // Drops the widget from the map at its end, so that a later widget at the same address is
        // not taken for part of this window.
        if (e->type() == QEvent::Destroy) {
            watched().remove(target);
            return false;
        }
        const auto m = translate(e, target, window);
        if (!m || !wantedByChain(*rec, m->msg)) return false;

        // The event and paint records live on this stack frame and the window's lists hold plain
        // pointers to them, so both have to be taken out again before returning.
        LiveEvent live{target, e, m->msg};
        PaintState ps;
        const bool paint = m->msg == WM_PAINT;
        if (paint) {
            ps.target = target;
            ps.offset = target == window ? QPoint() : target->mapTo(window, QPoint());
            rec->paints.push_back(&ps);
        }
        rec->live.push_back(&live);
        run(rec->chain.back(), h, m->msg, m->wParam, m->lParam);
        rec->live.erase(std::find(rec->live.begin(), rec->live.end(), &live));
        if (paint) {
            rec->paints.erase(std::find(rec->paints.begin(), rec->paints.end(), &ps));
            // The DC id goes before the painter behind it is ended and destroyed, so the id cannot
            // resolve to a dead painter.
            if (ps.dc) unregisterDC(ps.dc);
            if (ps.painter && ps.painter->isActive()) ps.painter->end();
        }
        // The event counts as dealt with even if no procedure passed it on; the widget has seen it
        // only if DefWindowProc was reached.
        return true;
    }
};

EventTranslator& translator() {
    static auto* t = new EventTranslator;
    return *t;
}

} // namespace

// Does nothing when the window is watched already, so a second procedure does not install the
// filter twice.
void watch(WindowRec& rec) {
    if (!rec.filtered.isEmpty() || !rec.w) return;
    QList<QWidget*> widgets{rec.w};
    widgets += partsOf(rec.w);
    for (QWidget* w : widgets) {
        w->installEventFilter(&translator());
        watched().insert(w, rec.h);
        rec.filtered << w;
    }
}

void unwatch(WindowRec& rec) {
    for (const QPointer<QWidget>& w : rec.filtered) {
        if (!w) continue;
        w->removeEventFilter(&translator());
        watched().remove(w.data());
    }
    // Parts deleted in the meantime left null pointers in the list above, so their entries can
    // only be found by the window's handle.
    for (auto it = watched().begin(); it != watched().end();) {
        if (*it == rec.h) it = watched().erase(it); else ++it;
    }
    rec.filtered.clear();
}

// The procedures run first because the handle and properties have to resolve during WM_DESTROY;
// dropWindow ends that.
void windowDestroyed(HWND h) {
    if (auto rec = record(h); rec && wantedByChain(*rec, WM_DESTROY)) run(rec->chain.back(), h, WM_DESTROY, 0, 0);
    dropWindow(h);
}

void drawOwnLook(WindowRec& rec, QPainter& painter) {
    QWidget* window = rec.w;
    if (!window) return;
    // Without DrawChildren the host's child widgets stay out of the picture; the internal parts
    // are then added one by one at their positions.
    renderWidget(rec, window, painter, QPoint(), QWidget::DrawWindowBackground);
    for (QWidget* part : partsOf(window)) {
        // Asks whether the part would show if the window did, so a hidden window can be drawn too.
        if (!part->isVisibleTo(window)) continue;
        renderWidget(rec, part, painter, part->mapTo(window, QPoint()), QWidget::DrawChildren);
    }
}

} // namespace detail

using namespace detail;

SubclassId SetWindowSubclass(HWND h, SubclassProc proc) {
    auto rec = record(h);
    if (!rec || !proc) return 0;
    auto e = std::make_shared<Entry>();
    e->id = newId();
    // The record owns its entries, so the link back is weak; a strong one would keep both alive
    // for good.
    e->window = rec;
    e->proc = std::move(proc);
    rec->chain.push_back(e);
    entries().insert(e->id, e);
    watch(*rec);
    return e->id;
}

bool AddSubclassMessage(SubclassId id, UINT uMsg, int phases) {
    auto e = entries().value(id);
    if (!e || e->removed) return false;
    if ((phases & MSG_BEFORE) && !inTable(e->before, uMsg)) e->before.push_back(uMsg);
    if ((phases & MSG_AFTER) && !inTable(e->after, uMsg)) e->after.push_back(uMsg);
    return true;
}

bool SetSubclassAllMessages(SubclassId id, int phases) {
    auto e = entries().value(id);
    if (!e || e->removed) return false;
    if (phases & MSG_BEFORE) e->allBefore = true;
    if (phases & MSG_AFTER) e->allAfter = true;
    return true;
}

bool RemoveWindowSubclass(SubclassId id) {
    auto e = entries().take(id);
    if (!e || e->removed) return false;
    // Has to come before the entry is marked and erased, since the neighbour is found by the
    // entry's place in the chain.
    e->below = below(e);
    e->removed = true;
    auto& gone = removedEntries();
    for (auto it = gone.begin(); it != gone.end();) {
        if (it->expired()) it = gone.erase(it); else ++it;
    }
    gone.insert(id, e);
    if (auto rec = e->window.lock()) {
        rec->chain.erase(std::find(rec->chain.begin(), rec->chain.end(), e));
        if (rec->chain.empty()) unwatch(*rec);
    }
    return true;
}

// Also works from a callback that has just removed itself: run still holds the entry, so the weak
// table finds it. Once nothing holds a removed entry, the answer is 0.
LRESULT CallPreviousProc(SubclassId id, HWND h, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    auto e = entries().value(id);
    if (!e) e = removedEntries().value(id).lock();
    if (!e) return 0;
    return run(below(e), h, uMsg, wParam, lParam);
}

LRESULT SendMessage(HWND h, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    auto rec = record(h);
    if (!rec) return 0;
    return run(rec->chain.empty() ? nullptr : rec->chain.back(), h, uMsg, wParam, lParam);
}

QList<SubclassId> WindowSubclasses(HWND h) {
    QList<SubclassId> ids;
    if (auto rec = record(h)) {
        for (const auto& e : rec->chain) ids << e->id;
    }
    return ids;
}

// The bottom of each chain. A message with the number of the innermost event in progress hands
// that event to the widget; other messages get the small set of defaults below.
LRESULT DefWindowProc(HWND h, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    auto rec = record(h);
    if (!rec) return 0;
    if (!rec->live.empty()) {
        LiveEvent& live = *rec->live.back();
        if (live.msg == uMsg && !(uMsg == WM_PAINT && wParam != 0)) {
            if (!live.delivered) {
                // Set before the delivery, so a nested call for the same event returns the result
                // so far instead of delivering it again.
                live.delivered = true;
                live.result = uMsg == WM_PAINT ? deliverPaint(*rec, live)
                                               : (static_cast<QObject*>(live.target)->event(live.event) ? 1 : 0);
            }
            return live.result;
        }
    }
    switch (uMsg) {
    case WM_PAINT:
        if (QPainter* p = PainterOf(wParam)) drawOwnLook(*rec, *p);
        return 0;
    case WM_TIMER: {
        auto it = rec->timers.find(wParam);
        if (it != rec->timers.end() && it->second.proc) {
            // Works on a copy, as the callback may stop or restart its own timer and so destroy
            // the stored function while it runs.
            TimerProc proc = it->second.proc;
            proc(h, WM_TIMER, wParam, GetTickCount());
        }
        return 0;
    }
    default: return 0;
    }
}

bool InvalidateRect(HWND h, const QRect* rect) {
    QWidget* w = WidgetOf(h);
    if (!w) return false;
    if (rect) w->update(*rect); else w->update();
    for (QWidget* part : partsOf(w)) {
        // Parts are widgets of their own and need their own update, in their own coordinates: for
        // a part at (10, 20), a rectangle starting at (15, 25) starts at (5, 5).
        if (rect) part->update(rect->translated(-part->mapTo(w, QPoint()))); else part->update();
    }
    return true;
}

// Marks the innermost paint as a whole; the rectangle is not looked at. Outside a paint it
// succeeds without effect.
bool ValidateRect(HWND h, const QRect*) {
    auto rec = record(h);
    if (!rec) return false;
    if (!rec->paints.empty()) rec->paints.back()->validated = true;
    return true;
}

bool RedrawWindow(HWND h) {
    QWidget* w = WidgetOf(h);
    if (!w) return false;
    w->repaint();
    return true;
}

// Repeated calls within one paint give the same id, which the event filter withdraws when the
// paint ends.
HDC GetDC(HWND h) {
    auto rec = record(h);
    if (!rec || rec->paints.empty()) return 0;
    PaintState& ps = *rec->paints.back();
    if (!openPainter(ps)) return 0;
    if (!ps.dc) ps.dc = registerDC(ps.painter.get());
    return ps.dc;
}

// Frees nothing, since the DC belongs to the paint in progress; the result only tells whether the
// id is known.
int ReleaseDC(HWND, HDC dc) { return PainterOf(dc) ? 1 : 0; }

} // namespace Win32
