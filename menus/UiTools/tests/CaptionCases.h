#pragma once
// Captions with what an item record reads from each: shown text, mnemonic, shortcut text and
// keys, header and break marks. Used by the caption parser's tests and, through AddItem, by the
// popup menu's.
#include "tMenuItem.h"
#include <QString>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace CaptionCases {

struct Case {
    QString caption;
    QString shown, mnemonic, shortcut;
    int shift, key;
    bool header, bar, column;
};

// The first four are a plain item, a separator, a header and a bar break, in that order.
inline const std::vector<Case>& table() {
    static const std::vector<Case> cases = {
        {"&Open\tCtrl+O", "&Open", "O", "Ctrl+O", 2, 79, false, false, false},
        {"-", "-", "", "", 0, 0, false, false, false},
        {"-Options", "Options", "", "", 0, 0, true, false, false},
        {"Left|Right", "LeftRight", "", "", 0, 0, false, true, false},
        {"A||B", "A||B", "", "", 0, 0, false, false, false},
        {"^Next &column", "Next &column", "C", "", 0, 0, false, false, true},
        {"Refresh\tF5", "Refresh", "", "F5", 0, 116, false, false, false},
        {"Rename\tShift+F2", "Rename", "", "Shift+F2", 1, 113, false, false, false},
        {"Cut\tctrl+x", "Cut", "", "ctrl+x", 0, 88, false, false, false},
        {"All\tCtrl+Shift+Alt+Del", "All", "", "Ctrl+Shift+Alt+Del", 7, 46, false, false, false},
        {"Top\t Ctrl+Home ", "Top", "", "Ctrl+Home", 2, 36, false, false, false},
        {"Down\tPage Up+", "Down", "", "Page Up+", 0, 33, false, false, false},
        {"Fx\tF", "Fx", "", "F", 0, 70, false, false, false},
        {"Fn\tFoo", "Fn", "", "Foo", 0, 111, false, false, false},
        {"Save && &Quit", "Save && &Quit", "&", "", 0, 0, false, false, false},
        {"End&", "End&", "", "", 0, 0, false, false, false},
        {"Two\ttabs\there", "Two", "", "tabs\there", 0, 0, false, false, false},
    };
    return cases;
}

inline void expectRead(const Quarnel_UITools::tMenuItem& item, const Case& c) {
    const std::string what = c.caption.toStdString();
    EXPECT_EQ(item.sInputCaption, c.caption) << what;
    EXPECT_EQ(item.sCaption, c.shown) << what;
    EXPECT_EQ(item.sMnemonic, c.mnemonic) << what;
    EXPECT_EQ(item.sShortcutText, c.shortcut) << what;
    EXPECT_EQ(item.iShortcutShift, c.shift) << what;
    EXPECT_EQ(item.iShortcutKey, c.key) << what;
    EXPECT_EQ(item.bHeader, c.header) << what;
    EXPECT_EQ(item.bMenuBarBreak, c.bar) << what;
    EXPECT_EQ(item.bMenuBreak, c.column) << what;
}

} // namespace CaptionCases
