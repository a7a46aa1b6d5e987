// One stored menu and its block of the stored-menu file (see pcStoreMenu.h).
#include "pcStoreMenu.h"
#include "Text1252.h"
#include "VbError.h"
#include "cPopupMenu.h"
#include <QtEndian>
#include <cstring>
#include <utility>
#include <vector>

namespace Quarnel_UITools {

namespace {

constexpr int kLibraryMajor = 1;
constexpr int kLibraryMinor = 0;
const char kBlockMark[] = "cStoreMenu";   // 10 bytes, no terminator in the file

// ---- writing ----

// A text's byte count is a signed 16-bit integer, as every integer of the file: 32,767 bytes at most.
constexpr qsizetype kMaxTextBytes = 32767;

struct BlockWriter {
    QByteArray bytes;
    bool overflow = false;
    void i16(qint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        bytes.append(b, 2);
    }
    void i32(qint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        bytes.append(b, 4);
    }
    void flag(bool v) { i16(v ? -1 : 0); }
    void text(const QString& s) {
        const QByteArray b = VBA::Cp1252::encode(s);
        if (b.size() > kMaxTextBytes) overflow = true;
        i16(qint16(qMin(b.size(), kMaxTextBytes)));
        bytes.append(b.left(kMaxTextBytes));
    }
};

void writeItem(BlockWriter& w, const tMenuItem& it) { forEachStoredField(it, w); }

// ---- reading ----

struct ShortRead {};
struct NegativeLength {};

// Reads through a window of bytes peeked from the device, taking from the device only what was
// used (when the window moves on and when the reader ends): a caller's device is left just after
// the block, and a field costs no call to the device.
struct BlockReader {
    QIODevice& d;
    QByteArray window;
    qsizetype used = 0;

    explicit BlockReader(QIODevice& device) : d(device) {}
    BlockReader(const BlockReader&) = delete;
    BlockReader& operator=(const BlockReader&) = delete;
    ~BlockReader() { d.skip(used); }

    void take(char* out, qint64 n) {
        while (n > 0) {
            if (used == window.size()) {
                d.skip(std::exchange(used, 0));
                window = d.peek(64 * 1024);
                if (window.isEmpty()) throw ShortRead{};
            }
            const qsizetype part = qsizetype(qMin<qint64>(n, window.size() - used));
            std::memcpy(out, window.constData() + used, size_t(part));
            used += part;
            out += part;
            n -= part;
        }
    }
    // Exactly n bytes, grown slice by slice so that a length read from the file allocates no
    // more than the bytes that are really there.
    QByteArray bytes(qint64 n) {
        QByteArray out;
        while (n > 0) {
            const qsizetype at = out.size();
            const qint64 slice = qMin<qint64>(n, 64 * 1024);
            out.resize(at + slice);
            take(out.data() + at, slice);
            n -= slice;
        }
        return out;
    }
    template <class T> T integer() {
        char b[sizeof(T)];
        take(b, sizeof(T));
        return qFromLittleEndian<T>(b);
    }
    qint16 i16() { return integer<qint16>(); }
    qint32 i32() { return integer<qint32>(); }
    bool flag() { return i16() != 0; }
    QString text() {
        const qint16 n = i16();
        if (n < 0) throw NegativeLength{};
        return VBA::Cp1252::decode(bytes(n));
    }
};

tMenuItem readItem(BlockReader& r) {
    struct Into {
        BlockReader& r;
        void text(QString& s) { s = r.text(); }
        void i16(qint16& n) { n = r.i16(); }
        void i32(qint32& n) { n = r.i32(); }
        void flag(bool& b) { b = r.flag(); }
    };
    tMenuItem it;
    forEachStoredField(it, Into{r});
    return it;
}

} // namespace

QByteArray pcStoreMenu::VersionText() {
    return QByteArray::number(kLibraryMajor) + ':' + QByteArray::number(kLibraryMinor) + ",116";
}

void pcStoreMenu::SetItems(const QList<tMenuItem>& items, qint32 count) {
    m_items = count <= 0 ? QList<tMenuItem>{} : items.mid(0, count);
}

QByteArray pcStoreMenu::Block() const {
    BlockWriter w;
    w.bytes.append(kBlockMark, 10);
    const QByteArray version = VersionText();
    w.i32(qint32(version.size()));
    w.bytes.append(version);
    const QByteArray key = VBA::Cp1252::encode(m_key);
    w.i32(qint32(key.size()));
    w.bytes.append(key);
    w.i32(qint32(m_items.size()));
    for (const tMenuItem& it : m_items) writeItem(w, it);
    if (w.overflow) return {};
    return w.bytes;
}

bool pcStoreMenu::Serialise(QIODevice& file) {
    m_lastError.clear();
    const QByteArray block = Block();
    if (block.isEmpty()) {
        m_lastError = VBA::DefaultDescription(VBA::errOverflow);   // a text past 32,767 bytes
        return false;
    }
    if (file.write(block) != block.size()) {
        m_lastError = file.errorString().isEmpty() ? VBA::DefaultDescription(75) : file.errorString();
        return false;
    }
    return true;
}

bool pcStoreMenu::Deserialise(QIODevice& file) {
    m_lastError.clear();
    BlockReader r(file);
    try {
        if (r.bytes(10) != QByteArray(kBlockMark, 10)) {
            m_lastError = QStringLiteral("Not a cNewMenu data stream");
            return false;
        }
        const qint32 versionLength = r.i32();
        if (versionLength > 0) r.bytes(versionLength);
        const qint32 keyLength = r.i32();
        const QString key = keyLength > 0 ? VBA::Cp1252::decode(r.bytes(keyLength)) : QString();
        const qint32 count = r.i32();
        if (count < 0 || count > kMaxItems) {
            m_lastError = QStringLiteral("Invalid number of Menu items");
            return false;
        }
        QList<tMenuItem> items;   // grows with what was read, never from the count
        for (qint32 i = 0; i < count; ++i) items.append(readItem(r));
        m_items = std::move(items);
        m_key = key;
        return true;
    } catch (const ShortRead&) {
        m_lastError = VBA::DefaultDescription(62);
        return false;
    } catch (const NegativeLength&) {
        m_lastError = VBA::DefaultDescription(VBA::errOverflow);   // no text is that long
        return false;
    }
}

void pcStoreMenu::RestoreInto(cPopupMenu& menu) const {
    // Room for the items and for a chevron item in each of their menus (the root and one a parent),
    // which Restore adds at the end: the list is not moved while it grows.
    std::vector<bool> parent(size_t(m_items.size()) + 1, false);
    qsizetype menus = 1;
    for (const tMenuItem& it : m_items) {
        const qint32 p = it.lParentIndex;
        if (p > 0 && p <= m_items.size() && !parent[size_t(p)]) {
            parent[size_t(p)] = true;
            ++menus;
        }
    }
    menu.m_items.reserve(menu.Count() + m_items.size() + menus);
    for (const tMenuItem& it : m_items) {
        const qint32 i = menu.AddItem(it.sInputCaption, it.sHelpText, it.lItemData, it.lParentIndex, it.lIconIndex,
                                      it.bChecked, it.bEnabled, it.sKey);
        // The stored flags go to the record as their setters would put them there, and the native
        // entry is made again once from the record (each setter that refreshes it makes it whole
        // from the record, so the last one decides).
        tMenuItem& r = menu.item(i);
        r.bHeader = it.bHeader;
        r.bDefault = it.bDefault;
        r.bOwnerDraw = it.bOwnerDraw;
        if (it.bRadioCheck && r.bChecked) r.bChecked = false;   // a radio item comes back unchecked
        r.bRadioCheck = it.bRadioCheck;
        r.bVisible = it.bVisible;
        r.bInfrequentlyUsed = it.bInfrequentlyUsed;
        r.bShowCheckAndIcon = it.bShowCheckAndIcon;
        r.bRedisplayMenuOnClick = it.bRedisplayMenuOnClick;
        menu.RefreshNativeItem(i);
        // Its menu's chevron, deferred by Restore to the end.
        menu.ChevronChanged(r.hMenu);
    }
}

} // namespace Quarnel_UITools
