#pragma once
// The caption syntax of menu items.
//
//   "-"              a separator (nothing else is read)
//   "-Text"          a header showing "Text"
//   "|" / "^"        a column break with / without a bar (the first one is taken out; a doubled
//                    "||" or "^^" is no flag and stays in the caption)
//   "Text\tShortcut" the shortcut text after the first tab: parts joined by "+", each a single
//                    character (its upper case is the key), a keyword ("Ctrl", "Alt", "Shift",
//                    "Home", "End", "Left Arrow", ... case-sensitive) or "F<n>" (key 111 + n)
//   "&x"             the mnemonic, upper case ("&&" gives "&")
#include "tMenuItem.h"

namespace Quarnel_UITools::MenuCaption {

// Sets sInputCaption, sCaption, sMnemonic, bHeader (only when the caption starts with "-"), the
// column-break flags and, when there is a tab, the shortcut fields.
void ParseCaption(tMenuItem& item, const QString& caption);
// Sets sShortcutText, iShortcutShift and iShortcutKey from the text after the tab.
void ParseShortcut(tMenuItem& item, const QString& text);
// True and the first occurrence taken out when `flag` occurs but never doubled.
bool ExtractFlag(QString& caption, QChar flag);
QString Mnemonic(const QString& caption);

} // namespace Quarnel_UITools::MenuCaption
