// Menu caption syntax: separators, headers, column-break flags, shortcut text and keys, mnemonics.
#include "MenuCaption.h"
#include "TestSupport.h"
#include <gtest/gtest.h>

using namespace Quarnel_UITools;

TEST(MenuCaption, Table) {
    struct Case {
        QString caption;
        QString shown, mnemonic, shortcut;
        int shift, key;
        bool header, bar, column;
    };
    const Case cases[] = {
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
    for (const Case& c : cases) {
        tMenuItem item;
        MenuCaption::ParseCaption(item, c.caption);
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
}

TEST(MenuCaption, WhatACaptionLeavesAlone) {
    tMenuItem item;
    item.bHeader = true;
    item.iShortcutKey = 65;
    item.iShortcutShift = 2;
    item.sShortcutText = "Ctrl+A";
    MenuCaption::ParseCaption(item, "Plain");
    EXPECT_TRUE(item.bHeader) << "no leading minus: the header mark stays";
    EXPECT_EQ(item.iShortcutKey, 65) << "no tab: the shortcut stays";
    EXPECT_EQ(item.sShortcutText, "Ctrl+A");
    MenuCaption::ParseCaption(item, "-");
    EXPECT_EQ(item.sCaption, "-");
    EXPECT_EQ(item.sInputCaption, "-");
    EXPECT_VB_ERROR(MenuCaption::ParseCaption(item, "Huge\tF99999"), VBA::errOverflow);
}
