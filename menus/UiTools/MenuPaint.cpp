// Painting one owner-drawn entry of a popup menu on the scratch surface, copied to the menu in
// one block: background, highlight, separator and header, chevron, marks, icon, caption and
// shortcut text.
#include "MenuLook.h"
#include "mDeclares.h"

namespace Quarnel_UITools {

using namespace Win32;

namespace {

// The high bit marks these as system colour indexes rather than RGB values, so text colours pass
// through plainColour before they reach SetTextColor.
constexpr qint32 kButtonShadow = qint32(0x80000010), kButtonHighlight = qint32(0x80000014),
                 kInactiveCaption = qint32(0x80000003), kInactiveCaptionText = qint32(0x80000013);

COLORREF plainColour(qint32 c) { return COLORREF(mDeclares::TranslateColor(c)); }

// Whether the entries just before and after the item in its native menu are infrequently used.
std::pair<bool, bool> infrequentNeighbours(const MenuItemList& list, int index) {
    const tMenuItem& it = list.at(index);
    // The place is asked of the native menu because the list's order need not be the menu's order:
    // an inserted entry can have a late index.
    const int p = MenuItemPosition(it.hMenu, it.lNativeID);
    if (p < 0) return {false, false};
    const auto infrequentAt = [&](int position) {
        MENUITEMINFO info;
        info.fMask = MIIM_ID;
        // Asking for the position after the last entry fails, which makes the last entry's lower
        // neighbour count as frequently used.
        if (!GetMenuItemInfo(it.hMenu, position, true, info)) return false;
        const int j = list.IndexForNativeID(info.wID);
        return j >= 1 && list.at(j).bInfrequentlyUsed;
    };
    return {p > 0 && infrequentAt(p - 1), infrequentAt(p + 1)};
}

RECT rectOf(int l, int t, int r, int b) { return RECT{l, t, r, b}; }

} // namespace

void MenuLook::drawIcon(HDC dc, int icon, const RECT& m, bool disabled, bool selected) {
    // Centres a square of m_iconHeight, counting the right edge as part of the cell: a cell from 1
    // to 22 with a 16 pixel icon gives 1 + (22 - 16) / 2 = 4.
    const int x = m.left + ((m.right - m.left + 1) - m_iconHeight) / 2;
    const int y = m.top + ((m.bottom - m.top + 1) - m_iconHeight) / 2;
    const ObjectId control = m_heldControl ? IdOf(m_heldControl.data()) : 0;
    if (disabled) {
        mDeclares::ImageListDrawIconDisabled(control, dc, m_iml, icon, x, y, m_iconHeight, false);
    } else if (selected && OfficeXpStyle) {
        // The shadow goes one pixel down and right, then the icon one pixel up and left. Drawn in
        // the other order, the shadow would cover the icon.
        mDeclares::ImageListDrawIconDisabled(control, dc, m_iml, icon, x + 1, y + 1, m_iconHeight, true);
        mDeclares::ImageListDrawIcon(control, dc, m_iml, icon, x - 1, y - 1);
    } else {
        mDeclares::ImageListDrawIcon(control, dc, m_iml, icon, x, y);
    }
}

// What the steps of painting one entry share: the scratch surface, the entry and its state.
struct MenuLook::ItemPaint {
    HDC dc = 0;
    tMenuItem it;         // a copy: handlers may change the list
    // Starts equal to whole and gets its top set to 1 once the background is painted, so that
    // content sits a row lower than the background.
    RECT local{};         // the entry's place on the surface (moved by the client's drawing)
    RECT whole{};         // the whole surface
    int top = 0;          // y of the entry in the menu (the background's tiling offset)
    HFONT itemFont = 0;
    bool selected = false, checked = false, radio = false, disabled = false, header = false, separator = false,
         chevron = false, xp = false, button = false;
    int icon = -1;
};

// 3. Background.
void MenuLook::paintItemBackground(const ItemPaint& p, const MenuItemList& list, int index) {
    const HDC dc = p.dc;
    const RECT& B = p.whole;
    if (p.it.bInfrequentlyUsed) {
        const auto [above, below] = infrequentNeighbours(list, index);
        if (p.xp) FillButtonFaceBlend(dc, B, p.top);
        else FillInfrequentBackground(dc, B, p.top, true);
        // A run of infrequently used entries looks like one sunken panel: its first entry carries
        // the upper edge and its last the lower edge. The upper edge is left out under a
        // selection.
        if (!above && !p.selected) {
            FillMenuBackground(dc, rectOf(B.left, B.top, B.right, B.top + 1), p.top);
            if (!p.xp) line(dc, B.left, B.top + 1, B.right, B.top + 1, kButtonShadow);
        }
        // With an entry 22 high, B.bottom is 23 and the line falls on y 21, the entry's last row.
        if (!below) line(dc, B.left, B.bottom - 2, B.right, B.bottom - 2, kButtonHighlight);
    } else {
        FillMenuBackground(dc, B, p.top);
    }
    // The icon strip comes last so that it covers whichever background was chosen, including the
    // edge lines where they cross the strip.
    if (p.xp) FillButtonFaceBlend(dc, rectOf(B.left, B.top, m_textHeight + 8, B.bottom), p.top);
}

// 7. Separator line.
void MenuLook::paintSeparatorLine(const ItemPaint& p) {
    const HDC dc = p.dc;
    RECT r = p.local;
    // Centres a band two pixels high: a place from 1 to 7 gives a top of 1 + (6 - 2) / 2 = 3 and a
    // bottom of 5.
    r.top = r.top + (r.bottom - r.top - 2) / 2;
    r.bottom = r.top + 2;
    r.left += 12;
    r.right -= 12;
    if (m_light && m_processHighlights) {
        FillActiveBackground(dc, rectOf(r.left, r.top, r.right, r.top + 1), p.top);
        FillInfrequentBackground(dc, rectOf(r.left, r.top + 1, r.right, r.top + 2), p.top, false);
    } else if (p.xp) {
        // The line starts to the right of the icon strip, which is m_textHeight + 8 wide. Adding
        // 20 undoes the inset of 12 and runs past the entry's edge.
        RECT e = rectOf(m_textHeight + 12, r.top + 1, r.right + 20, r.top + 1);
        mDeclares::DrawItemEdge(dc, e, BDR_SUNKENOUTER, BF_TOP | BF_BOTTOM, true);
    } else {
        mDeclares::DrawItemEdge(dc, r, BDR_SUNKENOUTER, BF_TOP | BF_BOTTOM, false);
    }
}

// 8. Chevron.
void MenuLook::paintChevron(const ItemPaint& p) {
    const HDC dc = p.dc;
    const RECT& local = p.local;
    // The chevron takes a band 14 high at the foot of the entry: a bottom of 23 gives rows 8 to
    // 22.
    RECT r = rectOf(local.left, local.bottom - 15, local.right - 2, local.bottom - 1);
    if (p.selected) {
        if (p.xp) FillHighlightBlend(dc, r, p.top);
        else FillButtonFaceBlend(dc, r, p.top);
        mDeclares::DrawItemEdge(dc, r, BDR_RAISEDINNER, BF_RECT, p.xp);
    }
    const int x = r.left + (r.right - r.left) / 2 - 3, y = r.top + 2;
    // Two V shapes, one four pixels below the other. Each stroke is repeated one row lower to make
    // it thicker.
    const int segments[8][4] = {
        {x, y, x + 3, y + 3}, {x, y + 1, x + 3, y + 4}, {x, y + 4, x + 3, y + 7}, {x, y + 5, x + 3, y + 8},
        {x + 4, y, x + 1, y + 3}, {x + 4, y + 1, x + 1, y + 4}, {x + 4, y + 4, x + 1, y + 7},
        {x + 4, y + 5, x + 1, y + 8},
    };
    for (const auto& s : segments) line(dc, s[0], s[1], s[2], s[3], InActiveMenuForeColor());
}

// 10. Header.
void MenuLook::paintHeader(const ItemPaint& p) {
    const HDC dc = p.dc;
    if (p.button && p.checked && !p.selected && !p.disabled) FillInfrequentBackground(dc, p.local, p.top, false);
    // The caption font replaces the entry's font just for this step and is put back at the end,
    // since DrawMenuItem still has its own font to restore.
    const HGDIOBJ beforeHeader = SelectObject(dc, m_metrics->FontHandle(SmallCaptionFont));
    RECT r = p.local;
    r.left += 1;
    r.top += 1;
    if (HeaderStyle() == ecnmHeaderCaptionBar) {
        solid(dc, r, kInactiveCaption);
        SetTextColor(dc, plainColour(kInactiveCaptionText));
        DrawText(dc, p.it.sCaption, -1, r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    } else {
        RECT t;
        DrawText(dc, p.it.sCaption, -1, t, DT_CALCRECT | DT_SINGLELINE);
        // The four extra pixels leave two on each side of the text: a text 40 wide gets a box 44
        // wide, and the text starts at box.left + 2.
        const int tw = t.right - t.left + 4, th = t.bottom - t.top;
        RECT box;
        box.left = r.left + ((r.right - r.left) - tw) / 2;
        box.top = r.top + ((r.bottom - r.top) - th) / 2;
        box.right = box.left + tw;
        box.bottom = box.top + th;
        // The box blanks the middle of a separator line drawn earlier, leaving the caption with a
        // piece of line on each side. This is why paintSeparatorLine must run before paintHeader.
        if (m_back) tile(dc, box, p.top, *m_back);
        else solid(dc, box, MenuBackgroundColor());
        SetTextColor(dc, plainColour(InActiveMenuForeColor()));
        RECT text = box;
        text.left += 2;
        DrawText(dc, p.it.sCaption, -1, text, DT_SINGLELINE);
    }
    SelectObject(dc, beforeHeader);
}

// 9. Icon column, highlight and marks.
void MenuLook::paintMarksAndIcon(const ItemPaint& p) {
    const HDC dc = p.dc;
    const RECT& local = p.local;
    const tMenuItem& it = p.it;
    const bool selected = p.selected, checked = p.checked, disabled = p.disabled, xp = p.xp, button = p.button;
    const int icon = p.icon, top = p.top;
    const int row = local.bottom - local.top + 1;
    int c = 0;
    // The right edge of the mark and icon columns, where the plain highlight begins. With a row of
    // 23 and m_textHeight 16 it is 23, or 47 when both columns are shown; without mark or icon it
    // stays 0 and the highlight spans the row.
    if (checked || icon >= 0) c = local.left + row + (it.bShowCheckAndIcon ? m_textHeight + 8 : 0);
    if (selected && !disabled) {
        if (GradientHighlight) {
            RECT g = rectOf(local.left + row, local.top, local.right, local.bottom);
            mDeclares::GradientFillRect(dc, g, ActiveMenuBackgroundColor(), MenuBackgroundColor(), false);
        } else if (button) {
            // framed with the caption
        } else if (xp) {
            RECT r = rectOf(local.left + 1, local.top, local.right - 2, local.bottom);
            FillHighlightBlend(dc, r, top);
            mDeclares::DrawItemEdge(dc, r, 0, 0, true);
        } else {
            FillActiveBackground(dc, rectOf(c + 1, local.top, local.right, local.bottom), top);
        }
    }
    if (button && checked && !selected && !disabled) FillInfrequentBackground(dc, local, top, false);
    SetTextColor(dc, plainColour(disabled   ? kButtonHighlight
                                 : selected ? ActiveMenuForeColor()
                                            : InActiveMenuForeColor()));
    RECT m = local;
    if (button) {
        m.left += 2;
        m.right -= 2;
        m.bottom -= 1;
    } else {
        m.left += 1;
    }
    // Makes the cell about as wide as it is high. For a place with top 1 and bottom 23, the plain
    // style gives 1 to 22 and the button style 2 to 22.
    m.right = m.left + (m.bottom - m.top + 1) - 2;
    const int shift = m_textHeight + 8;
    if (checked) {
        if (!selected && !disabled && !button) {
            const RECT f = rectOf(m.left, m.top + 1, m.right, m.bottom);
            if (xp) FillButtonFaceBlend(dc, f, top);
            else FillInfrequentBackground(dc, f, top, false);
        }
        // The xp highlight keeps the normal text colour, so the active colour applies just to the
        // other styles. The value is kept because the mark below may change the text colour for a
        // moment.
        const COLORREF markColour = plainColour(selected && !xp ? ActiveMenuForeColor() : InActiveMenuForeColor());
        if (!disabled) SetTextColor(dc, markColour);
        // This widening stays in force for the frame, the mark and the icon of a checked entry, so
        // the three share one cell.
        m.right += 1;
        if (!button) {
            if (xp) {
                RECT e = rectOf(m.left, m.top + 1, m.right, m.bottom - 1);
                mDeclares::DrawItemEdge(dc, e, BDR_SUNKENOUTER, BF_RECT, true);
            } else {
                RECT e = rectOf(m.left, m.top, m.right, m.bottom - 1);
                mDeclares::DrawItemEdge(dc, e, BDR_SUNKENOUTER, BF_RECT, false);
            }
        }
        // The mark gives way to an icon unless the entry shows both; the frame then remains as the
        // sign that it is checked.
        if (icon < 0 || it.bShowCheckAndIcon) {
            SelectObject(dc, m_hSymbol);
            // The plain highlight starts right of this cell, so the mark stands on an
            // unhighlighted ground and needs the inactive colour.
            if (selected && !xp) SetTextColor(dc, plainColour(InActiveMenuForeColor()));
            DrawItemText(dc, p.radio ? QStringLiteral("h") : QStringLiteral("b"), m, DT_CENTER | DT_VCENTER | DT_SINGLELINE,
                         disabled);
            SelectObject(dc, p.itemFont);
            if (!disabled) SetTextColor(dc, markColour);
        }
        if (icon >= 0) {
            RECT im = m;
            if (it.bShowCheckAndIcon) {
                im.left += shift;
                im.right += shift;
            }
            drawIcon(dc, icon, im, disabled, selected);
        }
    } else if (icon >= 0) {
        RECT im = m;
        if (it.bShowCheckAndIcon) {
            // The highlight began after both columns, so the empty mark column is filled here to
            // join the icon to it.
            if (!xp && selected && !disabled && !button) FillActiveBackground(dc, rectOf(m.left, m.top, shift, m.bottom), top);
            im.left += shift;
            im.right += shift;
        }
        if (selected && !disabled && !xp && !button) {
            RECT e = rectOf(im.left, im.top, im.right + 1, im.bottom);
            mDeclares::DrawItemEdge(dc, e, BDR_RAISEDINNER, BF_RECT, false);
        }
        if (button) {
            im.left += 2;
            im.right += 2;
        }
        drawIcon(dc, icon, im, disabled, selected);
    }
}

// 11. Caption and shortcut, and the button frame around them.
void MenuLook::paintCaption(const ItemPaint& p) {
    const HDC dc = p.dc;
    const RECT& local = p.local;
    const tMenuItem& it = p.it;
    const int row = local.bottom - local.top + 1;
    // These styles have no dark highlight behind the caption, so the colour set by
    // paintMarksAndIcon is overridden, even for a selected entry.
    if ((p.button && !p.disabled) || p.xp) SetTextColor(dc, plainColour(InActiveMenuForeColor()));
    RECT t = local;
    // Clears the square icon cell and, when both are shown, a second one. With local.left 0 and a
    // row of 23 the caption starts at 26, at 30 in the xp style, or at 49 with two cells in the
    // plain style.
    t.left = local.left + row + 3 + (it.bShowCheckAndIcon ? row : 0) + (p.xp ? 4 : 0);
    DrawItemText(dc, it.sCaption, t, DT_VCENTER | DT_SINGLELINE, p.disabled);
    if (!it.sShortcutText.isEmpty()) {
        // Measured from the caption's start, not from the entry's edge: a caption at 26 with
        // lTextOffset 80 puts the shortcut at 114.
        t.left = t.left + it.lTextOffset + 8;
        DrawItemText(dc, it.sShortcutText, t, DT_VCENTER | DT_SINGLELINE, p.disabled);
    }
    if (p.button && !p.disabled) {
        RECT f = rectOf(local.left, local.top - 1, local.right - 2, local.bottom);
        if (p.selected) {
            mDeclares::DrawItemEdge(dc, f, BDR_RAISEDINNER, BF_RECT, p.xp);
        } else if (p.checked) {
            f.top += 1;
            mDeclares::DrawItemEdge(dc, f, BDR_SUNKENOUTER, BF_RECT, p.xp);
        }
    }
}

// Paints in a fixed order on the scratch surface and copies the result out once. An unknown ID
// gives false and a hidden entry gives true without painting; otherwise the result tells whether
// the default drawing ran, so a handler that clears doDefault gets false.
bool MenuLook::DrawMenuItem(const MenuItemList& list, const MenuDrawRequest& request, const DrawItemHandler& onDraw,
                            const PaintedEntryHandler& onPainted) {
    // 1. The item, unless it is hidden.
    const int index = list.IndexForNativeID(request.itemID);
    if (index < 1) return false;
    if (!list.IsItemDisplayed(index)) return true;

    // 2. The surface and the item's state.
    const int left = request.rc.left, top = request.rc.top;
    const int w = request.rc.right - request.rc.left, h = request.rc.bottom - request.rc.top;
    m_scratch->setWidth(w + 2);
    m_scratch->setHeight(h + 2);
    ItemPaint p;
    p.dc = m_scratch->hdc();
    const HDC dc = p.dc;
    p.local = rectOf(0, 0, w + 1, h + 1);
    p.whole = p.local;
    p.top = top;
    p.it = list.at(index);
    MENUITEMINFO state;
    state.fMask = MIIM_STATE | MIIM_TYPE;
    // Highlight and check come from the native menu's current state, whereas the enabled state
    // comes from the item record.
    GetMenuItemInfo(p.it.hMenu, p.it.lNativeID, false, state);
    p.selected = (state.fState & MF_HILITE) != 0;
    p.checked = (state.fState & MF_CHECKED) != 0 || p.it.bRadioCheck;
    p.radio = p.it.bRadioCheck;
    p.disabled = !p.it.bEnabled;
    p.header = p.it.bHeader;
    p.separator = p.it.sCaption == QLatin1String("-");
    p.chevron = p.it.bChevron;
    p.icon = p.it.lIconIndex;
    p.xp = OfficeXpStyle;
    p.button = ButtonHighlight;

    paintItemBackground(p, list, index);
    p.local.top = 1;
    SetBkMode(dc, TRANSPARENT);
    p.itemFont = p.it.bDefault ? m_hBold : m_hFont;
    const HGDIOBJ fontBefore = SelectObject(dc, p.itemFont);

    bool doDefault = true, painted = false;
    // 4. The client's own drawing, straight on the menu.
    if (p.it.bOwnerDraw && onDraw) {
        // The background must be on the menu before the handler runs, as the handler draws there.
        // The result is then copied back, so that the default drawing adds to it and the final
        // copy does not wipe it out.
        BitBlt(request.hdc, left, top, w + 1, h + 1, dc, 0, 0, SRCCOPY);
        qint32 el = request.rc.left, et = request.rc.top - 1, er = request.rc.right, eb = request.rc.bottom + 1;
        onDraw(request.hdc, index, el, et, er, eb, p.selected, p.checked, p.disabled, doDefault);
        BitBlt(dc, 0, 0, w + 1, h + 1, request.hdc, left, top, SRCCOPY);
        // The handler can move the left and top of the default content through el and et. Left
        // unchanged, et is one above the entry and gives a local top of 0.
        p.local.left = el - left;
        p.local.top = et - top + 1;
    }
    // 5. The menu's window.
    if (onPainted) onPainted(request.hdc, p.it.hMenu);

    if (doDefault) {
        if (p.separator || (p.header && HeaderStyle() == ecnmHeaderSeparator)) paintSeparatorLine(p);
        if (p.chevron) paintChevron(p);
        if (p.header) {
            paintHeader(p);
        } else if (!p.separator && !p.chevron) {
            paintMarksAndIcon(p);
            paintCaption(p);
        }
        painted = true;
    }
    // 12, 13. Fonts back, and the surface onto the menu.
    SelectObject(dc, fontBefore);
    BitBlt(request.hdc, left, top, w + 1, h + 1, dc, 0, 0, SRCCOPY);
    // The platform draws a submenu's arrow after this in the item DC's text colour: the caption's.
    if (painted) SetTextColor(request.hdc, GetTextColor(dc));
    return painted;
}

} // namespace Quarnel_UITools
