#pragma once
// Inside of the window services: the per-window records and what the sources share.
#include "Win32.h"
#include <QEvent>
#include <QHash>
#include <QList>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <map>
#include <memory>
#include <vector>

namespace Win32::detail {

// A fresh id for any kind of object (windows, objects, procedures, DCs, thread timers).
qint32 newId();
// Changes whenever the menu entry at the position is made anew (append, insert, modify); 0 for none.
quint32 menuEntrySerial(qint32 menu, int position);

struct WindowRec;

struct Entry {
    SubclassId id = 0;
    std::weak_ptr<WindowRec> window;
    SubclassProc proc;
    std::vector<UINT> before, after;
    bool allBefore = false, allAfter = false;
    bool removed = false;
    std::shared_ptr<Entry> below;   // the entry below at the moment of removal
};

// A Qt event being dispatched as a message.
struct LiveEvent {
    QWidget* target = nullptr;      // the window or one of its parts
    QEvent* event = nullptr;
    UINT msg = 0;
    bool delivered = false;
    LRESULT result = 0;
};

// A WM_PAINT in progress.
struct PaintState {
    QWidget* target = nullptr;
    QPoint offset;                  // of the target in the window
    std::unique_ptr<QPainter> painter;
    HDC dc = 0;
    bool validated = false;
    bool redirectLost = false;      // the target was rendered again inside its own paint
};

struct WindowTimer {
    QPointer<QTimer> timer;
    TimerProc proc;
};

struct WindowRec {
    HWND h = 0;
    QWidget* w = nullptr;            // valid until the record is dropped (at the widget's end)
    QHash<QString, qint32> props;                // by case-folded name
    std::vector<std::shared_ptr<Entry>> chain;   // bottom to top
    std::map<qint32, WindowTimer> timers;
    std::vector<LiveEvent*> live;
    std::vector<PaintState*> paints;
    QList<QPointer<QWidget>> filtered;           // the window and its parts, while it has procedures
};

std::shared_ptr<WindowRec> record(HWND h);
// Forgets the window: procedures, properties, timers, handle.
void dropWindow(HWND h);
// The widget is going: WM_DESTROY through its procedures, then dropWindow.
void windowDestroyed(HWND h);

// Internal parts of a window (see Win32.h).
bool isPart(const QWidget* child);
QList<QWidget*> partsOf(const QWidget* window);

// Watching a window's events while it has procedures.
void watch(WindowRec& rec);
void unwatch(WindowRec& rec);

// Draws the window's own look (window and parts) with `painter`, in window coordinates.
void drawOwnLook(WindowRec& rec, QPainter& painter);

// Watches the application's events for the keyboard hooks and the stacking order (once, on the
// main thread).
void watchInput();

HDC registerDC(QPainter* painter);
void unregisterDC(HDC dc);

} // namespace Win32::detail
