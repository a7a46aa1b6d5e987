// Handles, object ids, window properties and window facts.
#include "WinRegistry.h"
#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QMutex>
#include <QStackedWidget>
#include <QTabWidget>
#include <QThread>
#include <atomic>

namespace Win32 {
namespace detail {

qint32 newId() {
    // Even numbers from 0x10010 up, never reused within the process.
    static std::atomic<qint32> next{0x10010};
    return next.fetch_add(2);
}

namespace {
// HandleOf fills both maps and dropWindow clears both, so a widget found in byWidget has its
// record in byHandle.
struct Windows {
    QHash<HWND, std::shared_ptr<WindowRec>> byHandle;
    QHash<const QWidget*, HWND> byWidget;
};
Windows& windows() {
    static Windows* w = new Windows;   // outlives every widget, including those freed after main
    return *w;
}
} // namespace

std::shared_ptr<WindowRec> record(HWND h) {
    auto it = windows().byHandle.constFind(h);
    return it == windows().byHandle.constEnd() ? nullptr : *it;
}

// Takes the record out of byHandle first, so record(h) already answers null while the rest is torn
// down. A second call for the same handle finds nothing and returns.
void dropWindow(HWND h) {
    auto rec = windows().byHandle.take(h);
    if (!rec) return;
    for (auto it = windows().byWidget.begin(); it != windows().byWidget.end();) {
        if (*it == h) it = windows().byWidget.erase(it); else ++it;
    }
    unwatch(*rec);
    for (auto& e : rec->chain) { e->removed = true; e->below = nullptr; }
    rec->chain.clear();
    for (auto& [id, t] : rec->timers) {
        // The timer may be the one whose timeout is being handled right now, hence deleteLater and
        // not delete.
        if (t.timer) { t.timer->stop(); t.timer->deleteLater(); }
    }
    rec->timers.clear();
    rec->props.clear();
}

// Tells Qt's internal children, named with the qt_ prefix, from widgets that count as windows of
// their own. Top-level widgets, stacked widgets and scroll-area viewports are not parts even with
// such a name.
bool isPart(const QWidget* c) {
    if (!c || c->isWindow() || !c->parentWidget()) return false;
    const QString name = c->objectName();
    return name.startsWith(QLatin1String("qt_")) && !qobject_cast<const QStackedWidget*>(c)
        && name != QLatin1String("qt_scrollarea_viewport");
}

QList<QWidget*> partsOf(const QWidget* window) {
    QList<QWidget*> parts;
    for (QObject* o : window->children()) {
        if (o->isWidgetType() && isPart(static_cast<QWidget*>(o))) parts << static_cast<QWidget*>(o);
    }
    return parts;
}

namespace {
// isQObject chooses which of the two references is in use; neither keeps the object alive. type is
// compared for shared objects only.
struct ObjEntry {
    bool isQObject = false;
    QPointer<QObject> qobject;
    std::weak_ptr<void> shared;
    std::type_index type = typeid(void);
};
struct Objects {
    QMutex mutex;
    QHash<ObjectId, ObjEntry> byId;
    QHash<const void*, ObjectId> byAddress;
    qsizetype sweepAt = 256;
    // Drops the ids whose shared object is gone, then the addresses that lead to a dropped id.
    // QObject entries stay, since their destroyed signal removes them. The caller must hold the
    // mutex.
    void sweep() {
        for (auto it = byId.begin(); it != byId.end();) {
            if (!it->isQObject && it->shared.expired()) it = byId.erase(it); else ++it;
        }
        for (auto it = byAddress.begin(); it != byAddress.end();) {
            if (!byId.contains(*it)) it = byAddress.erase(it); else ++it;
        }
        // The threshold grows with the entries left, which keeps sweeps rare: 300 left give 600,
        // while 100 left give the minimum of 256.
        sweepAt = qMax<qsizetype>(256, byId.size() * 2);
    }
};
Objects& objects() {
    static Objects* o = new Objects;
    return *o;
}
} // namespace

// Hands out the same id for the same live object. The address alone does not prove identity:
// memory is reused, and an object can share its address with its first member. So the entry found
// must also be alive and of the same type, or a new id takes over the address.
ObjectId idOfShared(std::weak_ptr<void> p, const void* address, std::type_index type) {
    Objects& o = objects();
    QMutexLocker lock(&o.mutex);
    if (auto it = o.byAddress.constFind(address); it != o.byAddress.constEnd()) {
        const ObjEntry& e = o.byId[*it];
        if (!e.isQObject && !e.shared.expired() && e.type == type) return *it;
    }
    if (o.byId.size() >= o.sweepAt) o.sweep();
    const ObjectId id = newId();
    ObjEntry e;
    e.shared = std::move(p);
    e.type = type;
    o.byId.insert(id, e);
    o.byAddress.insert(address, id);
    return id;
}

// Null for an unknown id, the id of a QObject, another type or an expired object. The result is an
// untyped pointer, so the type has to match exactly; it also keeps the object alive while the
// caller holds it.
std::shared_ptr<void> sharedFromId(ObjectId id, std::type_index type) {
    Objects& o = objects();
    QMutexLocker lock(&o.mutex);
    auto it = o.byId.constFind(id);
    if (it == o.byId.constEnd() || it->isQObject || it->type != type) return nullptr;
    return it->shared.lock();
}

} // namespace detail

using namespace detail;

HWND HandleOf(const QWidget* w) {
    if (!w) return 0;
    watchInput();
    Windows& all = windows();
    if (auto it = all.byWidget.constFind(w); it != all.byWidget.constEnd()) return *it;
    auto rec = std::make_shared<WindowRec>();
    rec->h = newId();
    rec->w = const_cast<QWidget*>(w);
    all.byHandle.insert(rec->h, rec);
    all.byWidget.insert(w, rec->h);
    const HWND h = rec->h;
    QObject::connect(w, &QObject::destroyed, [h] { windowDestroyed(h); });
    return h;
}

QWidget* WidgetOf(HWND h) {
    auto rec = record(h);
    return rec ? rec->w : nullptr;
}

bool IsWindow(HWND h) { return WidgetOf(h) != nullptr; }

ObjectId IdOf(QObject* obj) {
    if (!obj) return 0;
    Objects& o = objects();
    QMutexLocker lock(&o.mutex);
    if (auto it = o.byAddress.constFind(obj); it != o.byAddress.constEnd()) {
        const ObjEntry& e = o.byId[*it];
        // A QPointer turns null when its object dies, so a new object at an old address fails this
        // comparison and gets its own id.
        if (e.isQObject && e.qobject == obj) return *it;
    }
    const ObjectId id = newId();
    ObjEntry e;
    e.isQObject = true;
    e.qobject = obj;
    o.byId.insert(id, e);
    o.byAddress.insert(obj, id);
    QObject::connect(obj, &QObject::destroyed, [id, obj] {
        Objects& o = objects();
        QMutexLocker lock(&o.mutex);
        o.byId.remove(id);
        // The address is removed only while it still leads to this id; a later entry for the same
        // address is left alone.
        if (o.byAddress.value(obj) == id) o.byAddress.remove(obj);
    });
    return id;
}

QObject* QObjectFromId(ObjectId id) {
    Objects& o = objects();
    QMutexLocker lock(&o.mutex);
    auto it = o.byId.constFind(id);
    return it != o.byId.constEnd() && it->isQObject ? it->qobject.data() : nullptr;
}

bool SetProp(HWND h, const QString& name, qint32 value) {
    auto rec = record(h);
    if (!rec) return false;
    // Names are case-folded here, in GetProp and in RemoveProp, so "Abc" and "ABC" are one
    // property.
    rec->props.insert(name.toCaseFolded(), value);
    return true;
}

qint32 GetProp(HWND h, const QString& name) {
    auto rec = record(h);
    return rec ? rec->props.value(name.toCaseFolded()) : 0;
}

qint32 RemoveProp(HWND h, const QString& name) {
    auto rec = record(h);
    return rec ? rec->props.take(name.toCaseFolded()) : 0;
}

QRect GetWindowRect(HWND h) {
    QWidget* w = WidgetOf(h);
    if (!w) return {};
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

QRect GetClientRect(HWND h) {
    QWidget* w = WidgetOf(h);
    return w ? w->rect() : QRect();
}

QString GetClassName(HWND h) {
    QWidget* w = WidgetOf(h);
    if (!w) return {};
    // A class name set on the widget itself wins over the button and tab tests; the popup menus
    // name themselves this way.
    if (const QVariant own = w->property("win32ClassName"); own.isValid()) return own.toString();
    if (qobject_cast<QAbstractButton*>(w)) return QStringLiteral("Button");
    if (qobject_cast<QTabWidget*>(w)) return QStringLiteral("SysTabControl32");
    return QString::fromLatin1(w->metaObject()->className());
}

QPoint GetCursorPos() { return QCursor::pos(); }

HWND WindowFromPoint(const QPoint& screenPos) {
    QWidget* w = QApplication::widgetAt(screenPos);
    while (w && isPart(w)) w = w->parentWidget();
    return HandleOf(w);
}

qint32 GetWindowThreadProcessId(HWND h, qint32* processId) {
    QWidget* w = WidgetOf(h);
    if (processId) *processId = w ? GetCurrentProcessId() : 0;
    return w ? IdOf(w->thread()) : 0;
}

qint32 GetCurrentProcessId() { return qint32(QCoreApplication::applicationPid()); }

// Returns 0 for a key without a code, and the keyboard hooks are then not offered that key.
// Function keys are consecutive: F5 gives 0x70 + 4 = 0x74.
int VirtualKeyOf(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return key;          // same codes as 'A'..'Z'
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return key;          // '0'..'9'
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 0x70 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_Tab: case Qt::Key_Backtab: return 0x09;
    case Qt::Key_Clear: return 0x0C;
    case Qt::Key_Return: case Qt::Key_Enter: return 0x0D;
    case Qt::Key_Shift: return 0x10;
    case Qt::Key_Control: return 0x11;
    case Qt::Key_Alt: return 0x12;
    case Qt::Key_Pause: return 0x13;
    case Qt::Key_CapsLock: return 0x14;
    case Qt::Key_Escape: return 0x1B;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return 0x21;
    case Qt::Key_PageDown: return 0x22;
    case Qt::Key_End: return 0x23;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return 0x28;
    case Qt::Key_Print: return 0x2C;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Delete: return 0x2E;
    case Qt::Key_Help: return 0x2F;
    case Qt::Key_Meta: return 0x5B;
    case Qt::Key_Menu: return 0x5D;
    case Qt::Key_NumLock: return 0x90;
    case Qt::Key_ScrollLock: return 0x91;
    case Qt::Key_Asterisk: return 0x6A;
    case Qt::Key_Plus: return 0xBB;
    case Qt::Key_Comma: return 0xBC;
    case Qt::Key_Minus: return 0xBD;
    case Qt::Key_Period: return 0xBE;
    default: return 0;
    }
}

} // namespace Win32
