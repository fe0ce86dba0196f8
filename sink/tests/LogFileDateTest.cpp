/*
 * Checks three parts of the log-file date code: a scanf-like reader of the numbers in a name such
 * as "2026.12.14_00001", a calendar check on year, month and day, and a packed date value whose
 * integer order is date order.
 */
#include <gtest/gtest.h>

#include "sink/KvDateValue.h"
#include "sink/LogFileDate.h"

namespace {

struct ParseCase {
    const char* text;
    bool ok;
    int year, month, day, number;
};

TEST(LogFileDate, ParsesLikeScanfWithoutOverflow)
{
    // The reader skips leading blanks and takes a sign before each number. It ignores text after
    // the last number and needs each separator literally. A value past the int range fails rather
    // than wrapping, so 2147483647 passes and 2147483648 does not.
    const ParseCase cases[] = {
        {"2026.12.14_00001", true, 2026, 12, 14, 1},
        {"2026.1.2_7x", true, 2026, 1, 2, 7},
        {" 2026. +1.-2_3", true, 2026, 1, -2, 3},
        {"2026.12.14", false, 0, 0, 0, 0},
        {"2026.12.14.00001", false, 0, 0, 0, 0},
        {"2026-12-14_00001", false, 0, 0, 0, 0},
        {"notes", false, 0, 0, 0, 0},
        {"", false, 0, 0, 0, 0},
        {"99999999999.1.1_1", false, 0, 0, 0, 0},
        {"2026.12.14_2147483647", true, 2026, 12, 14, 2147483647},
        {"2026.12.14_2147483648", false, 0, 0, 0, 0},
    };
    for (const ParseCase& c : cases) {
        int values[4] = {};
        // ".._" gives the separator expected after each of the first three numbers.
        EXPECT_EQ(LogFileDate::ParseNumbers(c.text, ".._", values, 4), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(values[0], c.year) << c.text;
            EXPECT_EQ(values[1], c.month) << c.text;
            EXPECT_EQ(values[2], c.day) << c.text;
            EXPECT_EQ(values[3], c.number) << c.text;
        }
    }
}

TEST(LogFileDate, AcceptsOnlyCalendarDates)
{
    EXPECT_TRUE(LogFileDate::IsValidDate(2026, 12, 31));
    EXPECT_TRUE(LogFileDate::IsValidDate(2024, 2, 29));
    // Leap years follow the Gregorian rule, so 2100 has no 29 February and 2000 does. 1899 and
    // 10000 fall outside the accepted years.
    EXPECT_FALSE(LogFileDate::IsValidDate(2026, 2, 29));
    EXPECT_FALSE(LogFileDate::IsValidDate(2100, 2, 29));
    EXPECT_TRUE(LogFileDate::IsValidDate(2000, 2, 29));
    EXPECT_FALSE(LogFileDate::IsValidDate(2026, 4, 31));
    EXPECT_FALSE(LogFileDate::IsValidDate(2026, 13, 1));
    EXPECT_FALSE(LogFileDate::IsValidDate(2026, 0, 1));
    EXPECT_FALSE(LogFileDate::IsValidDate(2026, 1, 0));
    EXPECT_FALSE(LogFileDate::IsValidDate(1899, 12, 31));
    EXPECT_FALSE(LogFileDate::IsValidDate(10000, 1, 1));
}

TEST(KvDateValue, PacksDayMonthYearAndComparesAsNumber)
{
    const KvDateValue date(2009, 2, 1);
    // The day takes the low 5 bits, the month the next 4 and the year the rest: 1 + 64 + 1028608.
    // Comparing values therefore compares year, then month, then day.
    EXPECT_EQ(date.GetValue(), 1u + 2u * 32u + 2009u * 512u);
    EXPECT_EQ(date.GetYear(), 2009);
    EXPECT_EQ(date.GetMonth(), 2);
    EXPECT_EQ(date.GetDay(), 1);
    EXPECT_LT(KvDateValue(2008, 12, 31), KvDateValue(2009, 1, 1));
    EXPECT_LT(KvDateValue(2009, 1, 31), KvDateValue(2009, 2, 1));
}

}  // namespace
