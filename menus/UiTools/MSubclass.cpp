// The subclassing service over the window's procedure chain (see MSubclass.h).
#include "MSubclass.h"
#include "Services.h"
#include "UiToolsErrors.h"
#include "VbError.h"
#include <charconv>
#include <utility>

namespace Quarnel_UITools {

using namespace Win32;

// Keeps the list of windows an object is attached to.
struct SubclassBook {
    static void attached(ISubclass& o, HWND h, UINT m) { o.m_attached.insert({h, m}); }
    static void detached(ISubclass& o, HWND h, UINT m) { o.m_attached.erase({h, m}); }
    // Returns a copy: the destructor walks it while DetachMessage erases from m_attached.
    static std::set<std::pair<HWND, UINT>> all(const ISubclass& o) { return o.m_attached; }
};

// The object holds its Token, so the identity stops resolving when the object goes. m_token is
// declared before m_identity and is therefore ready when IdOf reads it.
ISubclass::ISubclass() : m_token(std::make_shared<Token>(Token{this})), m_identity(IdOf(m_token)) {}

// The derived part is already gone here, so DetachMessage must not call a virtual method of the
// object; it uses the identity alone. The token still exists until this body ends.
ISubclass::~ISubclass() {
    for (const auto& [h, m] : SubclassBook::all(*this)) MSubclass::DetachMessage(*this, h, m);
}

ISubclass* ISubclass::FromIdentity(ObjectId id) {
    if (!id) return nullptr;
    auto token = ObjectFromId<Token>(id);
    return token ? token->object : nullptr;
}

namespace MSubclass {
namespace {

thread_local qint32 t_currentMessage = 0;
thread_local int t_modalDepth = 0;
thread_local std::exception_ptr t_parked;

// Shared by all threads, unlike the thread-local state above.
std::function<qint32(HWND)>& processHook() {
    static std::function<qint32(HWND)> f;
    return f;
}
std::function<bool(HWND, const QString&, qint32)>& writeHook() {
    static std::function<bool(HWND, const QString&, qint32)> f;
    return f;
}

// Property names: decimal signed numbers joined with "C" and "#", built in one go.
struct Name {
    // The longest name is an entry name with three signed numbers of up to 11 characters and two
    // separators, 35 in all, so 40 is enough. There is no terminating zero; size gives the length.
    char text[40];
    int size = 0;
    Name& operator<<(qint32 v) {
        size = int(std::to_chars(text + size, text + sizeof text, v).ptr - text);
        return *this;
    }
    Name& operator<<(char c) {
        text[size++] = c;
        return *this;
    }
    operator QString() const { return QString::fromLatin1(text, size); }
};
QString previousName(HWND h) { return Name() << h; }
QString windowCountName(HWND h) { return Name() << 'C' << h; }
QString countName(HWND h, qint32 m) { return Name() << h << '#' << m << 'C'; }
QString entryName(HWND h, qint32 m, qint32 i) { return Name() << h << '#' << m << '#' << i; }

qint32 read(HWND h, const QString& name) { return GetProp(h, name); }

// 0 removes the property.
bool write(HWND h, const QString& name, qint32 value) {
    if (writeHook() && !writeHook()(h, name, value)) return false;
    if (value == 0) {
        RemoveProp(h, name);
        return IsWindow(h);
    }
    return SetProp(h, name, value);
}

bool ownWindow(HWND h) {
    if (!IsWindow(h)) return false;
    qint32 pid = 0;
    if (processHook()) pid = processHook()(h);
    else GetWindowThreadProcessId(h, &pid);
    return pid == GetCurrentProcessId();
}

// Inside a modal loop the first failure is kept and later ones are dropped, so the loop rethrows
// the one that came first.
void showOrPark(std::exception_ptr p) {
    if (t_modalDepth > 0) {
        if (!t_parked) t_parked = p;
        return;
    }
    try {
        Ui::Guard([&] { std::rethrow_exception(p); });
    } catch (...) {}   // not an error the box can show: the program goes on
}

// A WM_DESTROY that no object watches: the window stops being subclassed.
void destroyCleanUp(HWND h) {
    if (read(h, windowCountName(h)) <= 0) return;
    if (const qint32 previous = read(h, previousName(h))) RemoveWindowSubclass(previous);
    write(h, previousName(h), 0);
    write(h, windowCountName(h), 0);
}

LRESULT dispatch(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Read before destroyCleanUp can remove the property, so the WM_DESTROY can still be passed on
    // below.
    const qint32 previous = read(h, previousName(h));
    if (!previous) return 0;
    const qint32 n = read(h, countName(h, msg));
    // Reached without objects for WM_DESTROY, which is in the table of every subclassed window,
    // and for messages whose last object has left, as DetachMessage does not take them out of the
    // table.
    if (n < 1) {
        if (msg == WM_DESTROY) destroyCleanUp(h);
        return CallPreviousProc(previous, h, msg, wParam, lParam);
    }
    bool calledPrevious = false;
    LRESULT result = 0;
    ObjectId last = 0;
    try {
        // Running downwards lets an object detach itself: if entry 2 of 3 leaves, entry 3 moves to
        // 2 and the loop goes on with 1, so none is skipped or repeated.
        for (qint32 i = n; i >= 1; --i) {
            const ObjectId id = read(h, entryName(h, msg, i));
            ISubclass* o = ISubclass::FromIdentity(id);
            if (!o) continue;   // 0, or an identity whose object is gone
            // Set again for each object, as the one before may have caused a nested dispatch of
            // another message.
            t_currentMessage = msg;
            if (i == 1 && !calledPrevious && o->MsgResponse() == emrPreprocess) {
                result = CallPreviousProc(previous, h, msg, wParam, lParam);
                calledPrevious = true;
                // The previous procedure may have destroyed the object, so the identity is
                // resolved again before the call.
                if (!(o = ISubclass::FromIdentity(id))) continue;
            }
            result = o->WindowProc(h, msg, wParam, lParam);
            last = id;
        }
        // last is the final object that ran, normally entry 1. It is looked up by identity because
        // its own WindowProc may have destroyed it.
        if (ISubclass* o = ISubclass::FromIdentity(last); o && !calledPrevious && o->MsgResponse() == emrPostProcess)
            result = CallPreviousProc(previous, h, msg, wParam, lParam);
    } catch (...) {
        showOrPark(std::current_exception());
    }
    return result;
}

void subclassWindowProc(bool, bool& handled, LRESULT& ret, HWND& h, UINT& msg, WPARAM& wParam, LPARAM& lParam) {
    // Set for every message, since dispatch itself decides whether and when the previous procedure
    // runs.
    handled = true;
    ret = dispatch(h, msg, wParam, lParam);
}

} // namespace

// Writes the count, the entry, the chain id and the window count in that order, and each failure
// undoes the steps before it. The checks come first, so their errors leave nothing to undo. With
// two objects already attached, the new one becomes entry 3 and the count goes from 2 to 3.
void AttachMessage(ISubclass& iwp, HWND hwnd, qint32 iMsg) {
    if (!IsWindow(hwnd)) RaiseServiceError(errInvalidWindow);
    if (!ownWindow(hwnd)) RaiseServiceError(errExternalWindow);
    const ObjectId id = iwp.SubclassIdentity();
    const qint32 n = read(hwnd, countName(hwnd, iMsg));
    for (qint32 i = 1; i <= n; ++i) {
        if (read(hwnd, entryName(hwnd, iMsg, i)) == id) RaiseServiceError(errAlreadyHandled);
    }
    const auto undoEntry = [&] {
        write(hwnd, entryName(hwnd, iMsg, n + 1), 0);
        write(hwnd, countName(hwnd, iMsg), n);
    };
    if (!write(hwnd, countName(hwnd, iMsg), n + 1)) VBA::Raise(VBA::errInvalidProcedureCall);
    if (!write(hwnd, entryName(hwnd, iMsg, n + 1), id)) {
        write(hwnd, countName(hwnd, iMsg), n);
        VBA::Raise(VBA::errInvalidProcedureCall);
    }
    const qint32 windowCount = read(hwnd, windowCountName(hwnd));
    qint32 entry = read(hwnd, previousName(hwnd));
    if (windowCount == 0) {
        entry = SetWindowSubclass(hwnd, subclassWindowProc);
        if (!entry) {
            undoEntry();
            RaiseServiceError(errCantSubclass);
        }
        if (!write(hwnd, previousName(hwnd), entry)) {
            RemoveWindowSubclass(entry);
            undoEntry();
            VBA::Raise(VBA::errInvalidProcedureCall);
        }
        AddSubclassMessage(entry, WM_DESTROY, MSG_BEFORE);
    }
    if (!write(hwnd, windowCountName(hwnd), windowCount + 1)) {
        undoEntry();
        // Only the first attachment made the chain entry; with others on the window it has to stay
        // for them.
        if (windowCount == 0) {
            RemoveWindowSubclass(entry);
            RemoveProp(hwnd, previousName(hwnd));
        }
        VBA::Raise(VBA::errInvalidProcedureCall);
    }
    AddSubclassMessage(entry, iMsg, MSG_BEFORE);
    // Recorded last, so a failed attachment leaves the object's own list unchanged.
    SubclassBook::attached(iwp, hwnd, iMsg);
}

void DetachMessage(ISubclass& iwp, HWND hwnd, qint32 iMsg) {
    // Forgotten first, so the object drops the record even when the window no longer exists.
    SubclassBook::detached(iwp, hwnd, iMsg);
    if (!ownWindow(hwnd)) return;
    const qint32 n = read(hwnd, countName(hwnd, iMsg));
    if (n < 1) return;
    const ObjectId id = iwp.SubclassIdentity();
    qint32 at = 0;
    for (qint32 i = 1; i <= n && !at; ++i) {
        if (read(hwnd, entryName(hwnd, iMsg, i)) == id) at = i;
    }
    if (!at) return;
    // Closes the gap to keep the entries numbered 1 to n in order of attachment. With n = 4 and at
    // = 2, entry 3 moves to 2 and 4 to 3; then entry 4 is removed and the count becomes 3.
    for (qint32 i = at; i < n; ++i) write(hwnd, entryName(hwnd, iMsg, i), read(hwnd, entryName(hwnd, iMsg, i + 1)));
    write(hwnd, entryName(hwnd, iMsg, n), 0);
    write(hwnd, countName(hwnd, iMsg), n - 1);
    const qint32 windowCount = read(hwnd, windowCountName(hwnd));
    if (windowCount == 1) {
        if (const qint32 entry = read(hwnd, previousName(hwnd))) {
            RemoveWindowSubclass(entry);
            write(hwnd, previousName(hwnd), 0);
        }
    }
    write(hwnd, windowCountName(hwnd), windowCount - 1);
}

// Keeps its value after a dispatch ends, and is 0 until the thread's first one reaches an object.
qint32 CurrentMessage() { return t_currentMessage; }

qint32 CallOldWindowProc(HWND hwnd, qint32 iMsg, qint32 wParam, qint32 lParam) {
    const qint32 entry = read(hwnd, previousName(hwnd));
    return entry ? CallPreviousProc(entry, hwnd, iMsg, wParam, lParam) : 0;
}

// Sets aside what an outer loop has parked, so rethrowParked of this loop cannot take it.
ModalLoop::ModalLoop() : m_outer(std::exchange(t_parked, nullptr)) { ++t_modalDepth; }

ModalLoop::~ModalLoop() {
    // Lowered first, so that showOrPark below sees the depth of the outer loop. If that loop
    // already had a failure parked, its own is kept.
    --t_modalDepth;
    // A failure parked and never taken is shown (or parked for an outer loop).
    if (std::exception_ptr mine = std::exchange(t_parked, m_outer)) showOrPark(mine);
}

void ModalLoop::rethrowParked() {
    if (std::exception_ptr p = std::exchange(t_parked, nullptr)) std::rethrow_exception(p);
}

void SetProcessOfWindowForTest(std::function<qint32(HWND)> f) { processHook() = std::move(f); }
void SetPropertyWriteForTest(std::function<bool(HWND, const QString&, qint32)> f) { writeHook() = std::move(f); }

} // namespace MSubclass
} // namespace Quarnel_UITools
