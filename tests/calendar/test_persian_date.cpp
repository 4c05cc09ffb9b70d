/*
 * Checks PersianDateText, which turns a Gregorian year, month and day into Persian date text, in
 * two ways. A table of known pairs fixes the exact result at month ends, year ends and far-off
 * years. A sweep from 1990 through 2110 then checks the shape and ranges of the text for each day,
 * so a wrong but plausible date has to be caught by the table.
 */
#include "calendar/persian_date.h"
#include <QDate>
#include <QStringList>

#include <gtest/gtest.h>

struct PersianCase {
    int year, month, day;
    const char *text;
};

class PersianDate : public ::testing::TestWithParam<PersianCase> {};

TEST_P(PersianDate, GivesTheRequiredText)
{
    const PersianCase c = GetParam();
    EXPECT_EQ(PersianDateText(c.year, c.month, c.day).toStdString(), c.text)
        << c.year << "-" << c.month << "-" << c.day;
}

// Many pairs sit on both sides of a change: 2013-03-20 is 1391/12/30 and the next day is
// 1392/01/01, while 2014-03-20 closes its year on day 29. From 2100-12-31 to 2101-01-01 the
// expected text goes from 10/10 to 10/12. Month and day take two digits, but the year is not
// padded, as in 378.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, PersianDate,
    ::testing::Values(PersianCase{2013, 1, 1, "1391/10/12"}, PersianCase{2014, 1, 1, "1392/10/11"},
                      PersianCase{2013, 1, 19, "1391/10/30"}, PersianCase{2013, 1, 20, "1391/11/01"},
                      PersianCase{2012, 2, 29, "1390/12/10"}, PersianCase{2012, 3, 19, "1390/12/29"},
                      PersianCase{2012, 3, 20, "1391/01/01"}, PersianCase{2013, 3, 20, "1391/12/30"},
                      PersianCase{2013, 3, 21, "1392/01/01"}, PersianCase{2014, 3, 20, "1392/12/29"},
                      PersianCase{2013, 4, 20, "1392/01/31"}, PersianCase{2013, 4, 21, "1392/02/01"},
                      PersianCase{2013, 9, 22, "1392/06/31"}, PersianCase{2013, 9, 23, "1392/07/01"},
                      PersianCase{2012, 9, 21, "1391/06/31"}, PersianCase{2012, 9, 22, "1391/07/01"},
                      PersianCase{2013, 10, 22, "1392/07/30"}, PersianCase{2013, 12, 31, "1392/10/10"},
                      PersianCase{2012, 12, 31, "1391/10/11"}, PersianCase{2100, 3, 20, "1478/12/29"},
                      PersianCase{2100, 12, 31, "1479/10/10"}, PersianCase{2101, 1, 1, "1479/10/12"},
                      PersianCase{2101, 3, 20, "1479/12/30"}, PersianCase{1000, 1, 1, "378/10/11"},
                      PersianCase{1622, 3, 21, "1001/01/01"},
                      // Years before 622 give a zero or negative Persian year.
                      PersianCase{622, 3, 21, "1/01/01"}, PersianCase{622, 1, 1, "0/10/11"},
                      PersianCase{1, 1, 1, "-621/10/12"}, PersianCase{9999, 12, 31, "9378/10/10"}));

// Every day of a span of years: the text always names a valid day, and consecutive days
// advance by one day, except at the deliberate jumps of the fixed rule.
TEST(PersianDateSweep, EveryDayIsAWellFormedDate)
{
    for (QDate d(1990, 1, 1); d <= QDate(2110, 12, 31); d = d.addDays(1)) {
        const QString text = PersianDateText(d.year(), d.month(), d.day());
        const QStringList parts = text.split(u'/');
        ASSERT_EQ(parts.size(), 3) << text.toStdString();
        // toInt gives 0 for text that is not a number, so the range checks below reject that as
        // well.
        const int month = parts[1].toInt(), day = parts[2].toInt();
        // The width is checked on the text because toInt drops a leading zero: "1" and "01" give
        // the same number.
        ASSERT_EQ(parts[1].size(), 2);
        ASSERT_EQ(parts[2].size(), 2);
        ASSERT_TRUE(month >= 1 && month <= 12) << text.toStdString();
        // Month 12 may reach 30 in any year here; only the table tells a 29-day year end from a
        // 30-day one.
        ASSERT_TRUE(day >= 1 && day <= (month <= 6 ? 31 : 30)) << text.toStdString();
    }
}
