/*
 * Checks the keyed, ordered Collection and the date functions, which work on a serial number of
 * days counted from 30 December 1899 with the time of day as the fraction. The collection test is
 * one running sequence: each step relies on the order and keys left by the steps before it. The
 * date test compares serials, so calendar overflow, month ends and interval counts show up as
 * plain numbers.
 */
#include "Collection.h"
#include "DateTime.h"
#include "TestSupport.h"
#include <gtest/gtest.h>

using namespace VBA;

TEST(Collection, KeysAndPositions) {
    Collection c;
    c.Add(Variant("a"), "Um");
    c.Add(Variant("b"));
    c.Add(Variant("c"), "tres", 1);      // before the first
    // The arguments are value, key, before, after, and a before of 0 means not given. The order
    // grows as a; a b; c a b; c a b d.
    c.Add(Variant("d"), {}, 0, 3);        // after the third
    ASSERT_EQ(c.Count(), 4);
    EXPECT_EQ(CStr(c.Item(1)), "c");
    EXPECT_EQ(CStr(c.Item(4)), "d");
    EXPECT_EQ(CStr(c.Item("UM")), "a");  // keys ignore case
    EXPECT_VB_ERROR(c.Add(Variant("x"), "um"), errKeyAlreadyAssociated);
    EXPECT_VB_ERROR(c.Item("dois"), errInvalidProcedureCall);
    EXPECT_VB_ERROR(c.Item(5), errSubscriptOutOfRange);
    EXPECT_VB_ERROR(c.Item(0), errSubscriptOutOfRange);
    c.Remove("Tres");
    EXPECT_EQ(CStr(c.Item(1)), "a");
    // Removing by position drops the key as well, so "um" is unknown two lines below.
    c.Remove(1);
    EXPECT_EQ(c.Count(), 2);
    EXPECT_VB_ERROR(c.Remove("um"), errInvalidProcedureCall);
}

TEST(Dates, SerialsAndArithmetic) {
    EXPECT_EQ(DateSerial(1899, 12, 30).serial, 0);
    EXPECT_EQ(DateSerial(1900, 1, 1).serial, 2);
    EXPECT_EQ(DateSerial(2024, 13, 1).serial, DateSerial(2025, 1, 1).serial);
    // Day 0 is the day before the first, here 29 February of a leap year; month 0 likewise steps
    // back to December.
    EXPECT_EQ(DateSerial(2024, 3, 0).serial, DateSerial(2024, 2, 29).serial);
    EXPECT_EQ(DateSerial(2024, 0, 1).serial, DateSerial(2023, 12, 1).serial);
    EXPECT_EQ(Weekday(DateSerial(2024, 3, 3)), 1);   // a Sunday
    Date d = DateSerial(2024, 1, 31);
    // February has no day 31, so the day is cut to the month's last.
    EXPECT_EQ(DateAdd("m", 1, d).serial, DateSerial(2024, 2, 29).serial);
    EXPECT_EQ(DateAdd("d", -31, d).serial, DateSerial(2023, 12, 31).serial);
    EXPECT_EQ(DateDiff("d", DateSerial(2024, 1, 1), DateSerial(2024, 12, 31)), 365);
    // Months and years count calendar boundaries crossed, not time elapsed: one day apart still
    // gives 1.
    EXPECT_EQ(DateDiff("m", DateSerial(2023, 12, 31), DateSerial(2024, 1, 1)), 1);
    EXPECT_EQ(DateDiff("yyyy", DateSerial(2023, 12, 31), DateSerial(2024, 1, 1)), 1);
    Date t = DateSerial(2024, 1, 1);
    t.serial += TimeSerial(10, 30, 15).serial;
    EXPECT_EQ(Hour(t), 10);
    EXPECT_EQ(Minute(t), 30);
    EXPECT_EQ(Second(t), 15);
    // 10 * 60 + 30 = 630; the 15 seconds do not reach another minute.
    EXPECT_EQ(DateDiff("n", DateSerial(2024, 1, 1), t), 630);
    EXPECT_VB_ERROR(DateAdd("x", 1, d), errInvalidProcedureCall);
    // Negative serials keep their time running forward from midnight.
    EXPECT_EQ(Date{-1.25}.toQDateTime(), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
}
