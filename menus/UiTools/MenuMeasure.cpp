// Measuring the owner-drawn entries of a popup menu: every entry of a native menu gets the width
// of the widest caption plus the widest shortcut text, and the shortcut column starts at the same
// place in each.
#include "MenuLook.h"
#include <QFontMetrics>
#include <QHash>
#include <vector>

namespace Quarnel_UITools {

using namespace Win32;

int MenuLook::textWidth(const QString& text, bool bold) {
    QHash<QString, int>& cache = m_textWidths[bold ? 1 : 0];
    if (const auto hit = cache.constFind(text); hit != cache.constEnd()) return hit.value();
    if (cache.size() >= 4096) cache.clear();
    const QFontMetrics& fm = bold ? *m_boldMetrics : *m_fontMetrics;
    const int width = fm.horizontalAdvance(TextWithoutPrefixes(text));
    cache.insert(text, width);
    return width;
}

QSize MenuLook::headerTextSize(const QString& caption) {
    const HDC dc = m_scratch->hdc();
    const HGDIOBJ old = SelectObject(dc, m_metrics->FontHandle(SmallCaptionFont));
    RECT r;
    DrawText(dc, caption.isEmpty() ? QStringLiteral("Xg") : caption, -1, r, DT_CALCRECT | DT_SINGLELINE);
    if (old) SelectObject(dc, old);
    return {r.right - r.left, r.bottom - r.top};
}

qint32 MenuLook::menuWidthOf(const MenuItemList& list, const tMenuItem& entry) {
    const int n = GetMenuItemCount(entry.hMenu);
    struct Row { int index; int shortcut; };
    std::vector<Row> rows;
    rows.reserve(size_t(std::max(n, 0)));
    // The first item of each native ID, looked up once for the whole menu.
    QHash<qint32, int> byNativeID;
    const std::span<tMenuItem> all = list.items();
    byNativeID.reserve(qsizetype(all.size()));
    for (size_t k = all.size(); k-- > 0;) byNativeID.insert(all[k].lNativeID, int(k) + 1);
    int widestRow = 0, widestShortcut = 0;
    bool anyShortcut = false;
    for (int p = 0; p < n; ++p) {
        MENUITEMINFO info;
        info.fMask = MIIM_ID;
        if (!GetMenuItemInfo(entry.hMenu, p, true, info)) continue;
        const int i = byNativeID.value(info.wID);
        if (i < 1) continue;
        const tMenuItem& it = list.at(i);
        int w = textWidth(it.sCaption, it.bDefault);
        if (it.bShowCheckAndIcon) w += m_textHeight + 4;
        if (OfficeXpStyle) w += 4;
        int s = 0, rowWidth = w;
        if (!it.sShortcutText.isEmpty()) {
            s = textWidth(it.sShortcutText, it.bDefault);
            widestShortcut = std::max(widestShortcut, s);
            rowWidth = w + s;
            anyShortcut = true;
        }
        widestRow = std::max(widestRow, rowWidth);
        rows.push_back({i, s});
    }
    for (const Row& r : rows) list.at(r.index).lTextOffset = widestRow - r.shortcut + 10;
    return m_textHeight + widestRow + 14 + (anyShortcut ? 12 : 0);
}

bool MenuLook::MeasureMenuItem(const MenuItemList& list, qint32 itemID, qint32& width, qint32& height,
                               const MeasureItemHandler& onMeasure) {
    const int index = list.IndexForNativeID(itemID);
    if (index < 1) return false;
    tMenuItem& it = list.at(index);   // valid until a handler runs
    if (!list.IsItemDisplayed(index)) {
        width = 8;
        height = 0;
        it.lWidth = 8;
        it.lHeight = 0;
        return true;
    }
    if (it.sCaption == QLatin1String("-")) {
        width = 8;
        height = OfficeXpStyle ? 3 : 8;
    } else if (it.bChevron) {
        width = 8;
        height = 18;
    } else {
        width = menuWidthOf(list, it);
        height = m_textHeight + 6;
        if (it.bHeader) {
            // Drawn in the header font one pixel in, with two of room around its text.
            const QSize text = headerTextSize(it.sCaption);
            height = std::max(height * 3 / 4, text.height() + 2);
            width = std::max(width, text.width() + 8);
        }
    }
    if (it.bOwnerDraw && onMeasure) onMeasure(index, width, height);
    // The handler may have changed the list: look the item up again.
    const int again = list.IndexForNativeID(itemID);
    if (again >= 1) {
        list.at(again).lWidth = width;
        list.at(again).lHeight = height;
    }
    return true;
}

} // namespace Quarnel_UITools
