// Menu caption syntax (see MenuCaption.h).
#include "MenuCaption.h"
#include "Text1252.h"
#include "Variant.h"
#include "VbError.h"
#include <cmath>

namespace Quarnel_UITools::MenuCaption {

namespace {
// Turns the raw caption of a menu item into its display text, flags, mnemonic and shortcut.
// ParseCaption takes off the header mark and the column-break flags, splits the rest at the first
// tab, hands the right part to ParseShortcut and takes the mnemonic from the left part. For
// "&Open\tCtrl+O" the display text is "&Open", the mnemonic "O", the shift mask 2 and the key 79.
struct Keyword { const char* text; qint16 shift; qint16 key; };
constexpr Keyword kKeywords[] = {
    {"Ctrl", 2, 0}, {"Alt", 4, 0}, {"Shift", 1, 0},
    {"Home", 0, 36}, {"End", 0, 35}, {"Left Arrow", 0, 37}, {"Right Arrow", 0, 39}, {"Up Arrow", 0, 38},
    {"Down Arrow", 0, 40}, {"Break", 0, 12}, {"Page Up", 0, 33}, {"Del", 0, 46}, {"Esc", 0, 27},
    {"Tab", 0, 9}, {"Enter", 0, 13},
};

// The range is checked before the cast because converting a double that does not fit is undefined.
qint16 toKey(double v) {
    const double r = std::nearbyint(v);
    if (r < -32768 || r > 32767) VBA::Raise(VBA::errOverflow);
    return qint16(r);
}
} // namespace

bool ExtractFlag(QString& caption, QChar flag) {
    const qsizetype at = caption.indexOf(flag);
    if (at < 0) return false;
    const QChar twice[2] = {flag, flag};
    // Searching from the first occurrence is enough, as no pair can start before it. A pair
    // further on counts too: "|a||b" is left as it is.
    if (caption.indexOf(QStringView(twice, 2), at) >= 0) return false;
    caption.remove(at, 1);
    return true;
}

QString Mnemonic(const QString& caption) {
    const qsizetype at = caption.indexOf(QLatin1Char('&'));
    if (at < 0 || at + 1 >= caption.size()) return {};
    return caption.mid(at + 1, 1).toUpper();
}

void ParseShortcut(tMenuItem& item, const QString& text) {
    const QString trimmed = text.trimmed();
    item.iShortcutShift = 0;
    item.iShortcutKey = 0;
    item.sShortcutText = trimmed;
    if (trimmed.isEmpty()) return;
    QList<QStringView> parts = QStringView(trimmed).split(u'+');
    // "Ctrl+" splits into "Ctrl" and an empty part, which is dropped here.
    if (trimmed.endsWith(QLatin1Char('+'))) parts.removeLast();
    for (const QStringView part : std::as_const(parts)) {
        if (part.size() == 1) {
            const QByteArray code = VBA::Cp1252::encode(part.toString().toUpper());
            item.iShortcutKey = qint16(code.isEmpty() ? 0 : quint8(code[0]));
            continue;
        }
        bool known = false;
        for (const Keyword& k : kKeywords) {
            if (part == QLatin1String(k.text)) {
                // Modifiers add up while a later key replaces an earlier one: "Ctrl+Shift+F5"
                // gives mask 2 | 1 = 3 and key 111 + 5 = 116.
                item.iShortcutShift = qint16(item.iShortcutShift | k.shift);
                if (k.key) item.iShortcutKey = k.key;
                known = true;
                break;
            }
        }
        if (!known && part.startsWith(QLatin1Char('F'))) item.iShortcutKey = toKey(111 + VBA::Val(part.mid(1).toString()));
    }
}

void ParseCaption(tMenuItem& item, const QString& caption) {
    item.sInputCaption = caption;
    if (caption == QLatin1String("-")) {
        item.sCaption = caption;
        return;
    }
    QString rest = caption;
    if (rest.startsWith(QLatin1Char('-'))) {
        item.bHeader = true;
        rest.remove(0, 1);
    }
    // Done before the split at the tab, so a flag written in the shortcut part is found and
    // removed as well.
    item.bMenuBarBreak = ExtractFlag(rest, QLatin1Char('|'));
    item.bMenuBreak = ExtractFlag(rest, QLatin1Char('^'));
    QString display = rest;
    if (const qsizetype tab = rest.indexOf(QLatin1Char('\t')); tab >= 0) {
        display = rest.left(tab);
        ParseShortcut(item, rest.mid(tab + 1));
    }
    item.sMnemonic = Mnemonic(display);
    item.sCaption = display;
}

} // namespace Quarnel_UITools::MenuCaption
