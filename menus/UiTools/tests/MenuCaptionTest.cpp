// Menu caption syntax: separators, headers, column-break flags, shortcut text and keys, mnemonics.
#include "CaptionCases.h"
#include "MenuCaption.h"
#include "TestSupport.h"
#include <gtest/gtest.h>

using namespace Quarnel_UITools;

TEST(MenuCaption, Table) {
    for (const CaptionCases::Case& c : CaptionCases::table()) {
        // A fresh item for each caption, because the parser leaves the header mark and shortcut of
        // an earlier caption in place when the new one has none.
        tMenuItem item;
        MenuCaption::ParseCaption(item, c.caption);
        CaptionCases::expectRead(item, c);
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
    // 99999 does not fit the 16-bit key field, whose largest value is 32767, so the parser must
    // raise an overflow error and not store a wrapped key.
    EXPECT_VB_ERROR(MenuCaption::ParseCaption(item, "Huge\tF99999"), VBA::errOverflow);
}
