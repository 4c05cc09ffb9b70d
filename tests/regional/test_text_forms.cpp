/*
 * Checks the conversions between text and numbers, dates and times under explicit regional
 * settings. Small builders supply the settings, so the expected strings don't depend on the
 * machine's locale; one test reads settings out of named Qt locales instead. Parsers report
 * refused input as an empty optional, and the case tables put accepted and refused spellings side
 * by side. The last tests cover day counts and ISO text, where a leap second is accepted only when
 * an instant is asked for.
 */
#include "regional/text_forms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Sets only the two patterns; separators and designators keep the defaults of RegionalSettings,
// which the expected "8/4/2012 12:00:01 AM" relies on. In the patterns "m" is the month and "nn"
// the minutes.
RegionalSettings enUS()
{
    RegionalSettings s;
    s.shortDateFormat = "m/d/yyyy";
    s.longTimeFormat = "h:nn:ss AMPM";
    return s;
}

RegionalSettings deDE()
{
    RegionalSettings s;
    // The slash in the pattern is a placeholder replaced by dateSeparator, so 4 August 2012 comes
    // out as "04.08.2012".
    s.shortDateFormat = "dd/mm/yyyy";
    s.dateSeparator = ".";
    s.longTimeFormat = "hh:nn:ss";
    s.decimalSeparator = u',';
    return s;
}

// A 12-hour clock with the designator before the time (as in Korean or Chinese settings).
RegionalSettings designatorFirst()
{
    RegionalSettings s;
    s.shortDateFormat = "yyyy/mm/dd";
    s.dateSeparator = "-";
    s.longTimeFormat = "AMPM h:nn:ss";
    s.amDesignator = "AM";
    s.pmDesignator = "PM";
    return s;
}

} // namespace

TEST(Trim, RemovesCodesUpTo32FromBothEndsOnly)
{
    EXPECT_EQ(Trim(QString::fromUtf8("\t\r\n \x01 a b\x1f  ")), "a b");
    EXPECT_EQ(Trim(" \n "), "");
    // The no-break space is code 160, above the limit of 32, so it stays.
    EXPECT_EQ(Trim(QString::fromUtf8("\xc2\xa0x\xc2\xa0")), QString::fromUtf8("\xc2\xa0x\xc2\xa0"));
}

struct IntCase {
    const char *text;
    std::optional<qint32> value;
};

// Leading spaces are skipped, but a leading tab or a trailing space refuses the text. Decimal
// values must fit 32 signed bits, while hexadecimal ones may fill all 32 bits and wrap:
// "$FFFFFFFF" is -1 and "$80000000" the minimum, yet "$100000000" is refused. A sign goes before
// the hex prefix, so "-0x1" is -1 and "0x-1" fails.
TEST(IntegerText, FollowsTheRule)
{
    const IntCase cases[] = {
        {"0", 0}, {"7", 7}, {" 7", 7}, {"   -12", -12}, {"+5", 5}, {"-0", 0}, {"012", 12},
        {"2147483647", 2147483647}, {"-2147483648", std::numeric_limits<qint32>::min()},
        {"$1F", 31}, {"x1f", 31}, {"X10", 16}, {"0x10", 16}, {"0XfF", 255}, {"$FFFFFFFF", -1},
        {"-$10", -16}, {"$80000000", std::numeric_limits<qint32>::min()}, {"-0x1", -1},
        {"", std::nullopt}, {" ", std::nullopt}, {"-", std::nullopt}, {"+", std::nullopt},
        {"$", std::nullopt}, {"0x", std::nullopt}, {"7 ", std::nullopt}, {"\t7", std::nullopt},
        {"2147483648", std::nullopt}, {"-2147483649", std::nullopt}, {"$100000000", std::nullopt},
        {"1e3", std::nullopt}, {"1.0", std::nullopt}, {"--1", std::nullopt}, {"$G", std::nullopt},
        {"99999999999999999999", std::nullopt}, {"0x-1", std::nullopt},
    };
    for (const IntCase &c : cases)
        EXPECT_EQ(ParseIntegerText(QString::fromLatin1(c.text)), c.value) << '"' << c.text << '"';
}

struct DecCase {
    const char *text;
    QChar separator;
    std::optional<double> value;
};

// Unlike integers, decimals may have trailing spaces. A lone separator counts as 0, and an
// exponent mark without digits as exponent 0, so "1e+" is 1. Underflow gives 0 ("1e-5000") but
// overflow is refused ("1e400"). Only the given separator is accepted, and digit grouping is not.
TEST(DecimalText, FollowsTheRule)
{
    const DecCase cases[] = {
        {"-3", u'.', -3.0}, {"199.9", u'.', 199.9}, {"2.5", u'.', 2.5}, {"2,5", u',', 2.5},
        {"2,5", u'.', std::nullopt}, {"2.5", u',', std::nullopt}, {".", u'.', 0.0}, {".5", u'.', 0.5},
        {"5.", u'.', 5.0}, {"1e3", u'.', 1000.0}, {"1E-2", u'.', 0.01}, {"1e", u'.', 1.0}, {"1e+", u'.', 1.0},
        {"  +4  ", u'.', 4.0}, {"-0", u'.', 0.0}, {"1e-5000", u'.', 0.0},
        {"", u'.', std::nullopt}, {" ", u'.', std::nullopt}, {"abc", u'.', std::nullopt},
        {"1,000", u'.', std::nullopt}, {"$10", u'.', std::nullopt}, {"e5", u'.', std::nullopt},
        {"-", u'.', std::nullopt}, {"1 2", u'.', std::nullopt}, {"\t1", u'.', std::nullopt},
        {"1e400", u'.', std::nullopt}, {"-1e400", u'.', std::nullopt}, {"1e5000", u'.', std::nullopt},
        {"inf", u'.', std::nullopt}, {"nan", u'.', std::nullopt},
    };
    for (const DecCase &c : cases) {
        const auto v = ParseDecimalText(QString::fromLatin1(c.text), c.separator);
        // Asserts that both sides agree on having a value, so the dereferences below never touch
        // an empty optional.
        ASSERT_EQ(v.has_value(), c.value.has_value()) << '"' << c.text << '"';
        if (v) {
            EXPECT_DOUBLE_EQ(*v, *c.value) << '"' << c.text << '"';
        }
    }
}

// Rounding to 15 significant digits hides binary noise: 0.1 + 0.2 gives "0.3". Plain notation runs
// from 0.0001 up to 15 integer digits; 0.00001 and 1e15 switch to an exponent, written without a
// plus sign or padding zeros.
TEST(FloatText, GeneralFormatWith15Digits)
{
    const RegionalSettings point;
    const struct {
        double value;
        const char *text;
    } cases[] = {
        {2.5, "2.5"}, {-1, "-1"}, {0, "0"}, {3, "3"}, {-1.5, "-1.5"}, {0.00001, "1E-5"},
        {0.0001, "0.0001"}, {0.00012, "0.00012"}, {1e15, "1E15"}, {999999999999999.0, "999999999999999"},
        {123456789012345678.0, "1.23456789012346E17"}, {0.1 + 0.2, "0.3"}, {1.0 / 3, "0.333333333333333"},
        {-2.5e-7, "-2.5E-7"}, {100, "100"}, {199.9, "199.9"}, {1e300, "1E300"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FloatToStr(c.value, point).toStdString(), c.text) << c.value;
    EXPECT_EQ(FloatToStr(-1.5, deDE()), "-1,5");
    EXPECT_EQ(FloatToStr(1.5e-9, deDE()), "1,5E-9");
}

TEST(DateTimeText, DateAloneAtMidnightElseDateAndTime)
{
    // The 999 milliseconds show that midnight is judged by whole seconds: this value still prints
    // as a date alone.
    const DateTimeValue midnight{QDate(2012, 8, 4), QTime(0, 0, 0, 999)};
    const DateTimeValue oneSecond{QDate(2012, 8, 4), QTime(0, 0, 1)};
    const DateTimeValue evening{QDate(2012, 8, 4), QTime(23, 59, 59)};
    const DateTimeValue morning{QDate(2012, 8, 4), QTime(9, 5, 7)};

    EXPECT_EQ(DateTimeToStr(midnight, enUS()), "8/4/2012");
    // Hour 0 is written as 12 on a twelve-hour clock.
    EXPECT_EQ(DateTimeToStr(oneSecond, enUS()), "8/4/2012 12:00:01 AM");
    EXPECT_EQ(DateTimeToStr(evening, enUS()), "8/4/2012 11:59:59 PM");
    EXPECT_EQ(DateTimeToStr(morning, enUS()), "8/4/2012 9:05:07 AM");

    EXPECT_EQ(DateTimeToStr(midnight, deDE()), "04.08.2012");
    EXPECT_EQ(DateTimeToStr(morning, deDE()), "04.08.2012 09:05:07");
    EXPECT_EQ(DateTimeToStr(evening, deDE()), "04.08.2012 23:59:59");

    EXPECT_EQ(DateTimeToStr(evening, designatorFirst()), "2012-08-04 PM 11:59:59");
    EXPECT_EQ(DateTimeToStr(oneSecond, designatorFirst()), "2012-08-04 AM 12:00:01");

    const RegionalSettings fallback = RegionalSettings::fallback();
    // A default value is 30 December 1899, day zero of the day count, and prints without a time
    // because it is midnight.
    EXPECT_EQ(DateTimeToStr(DateTimeValue{}, fallback), "12/30/99");
    EXPECT_EQ(DateTimeToStr(morning, fallback), "8/4/12 09:05:07");
}

TEST(RegionalSettingsFromLocale, ReadsTheLocaleOrFallsBack)
{
    // The C locale yields the same short date pattern and separators that the fallback output
    // above shows.
    const RegionalSettings c = RegionalSettings::fromLocale(QLocale::c());
    EXPECT_EQ(c.shortDateFormat, "m/d/yy");
    EXPECT_EQ(c.dateSeparator, "/");
    EXPECT_EQ(c.timeSeparator, ":");

    const RegionalSettings us = RegionalSettings::fromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(us.shortDateFormat, "m/d/yy");
    EXPECT_TRUE(us.twelveHourClock());
    EXPECT_FALSE(us.designatorBeforeTime());
    EXPECT_EQ(us.decimalSeparator, u'.');
    EXPECT_EQ(DateTimeToStr({QDate(2012, 8, 4), QTime(21, 3, 4)}, us), "8/4/12 9:03:04 PM");

    const RegionalSettings de = RegionalSettings::fromLocale(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(de.dateSeparator, ".");
    EXPECT_FALSE(de.twelveHourClock());
    EXPECT_EQ(de.decimalSeparator, u',');
    EXPECT_EQ(DateTimeToStr({QDate(2012, 8, 4), QTime(21, 3, 4)}, de), "04.08.12 21:03:04");
}

TEST(DateTimeValue, DaysAndIsoText)
{
    EXPECT_EQ(DateTimeValue::fromDays(0), DateTimeValue{});
    EXPECT_EQ(DateTimeValue::fromDays(41125.5), (DateTimeValue{QDate(2012, 8, 4), QTime(12, 0)}));
    // The fraction is a time of day counted forward even for negative values: -1 steps back to 29
    // December and .25 adds six hours. Plain subtraction would give 18:00 on the 28th.
    EXPECT_EQ(DateTimeValue::fromDays(-1.25), (DateTimeValue{QDate(1899, 12, 29), QTime(6, 0)}));
    EXPECT_EQ((DateTimeValue{QDate(2012, 8, 4), QTime(23, 59, 59)}).toIsoText(), "2012-08-04 23:59:59");
    EXPECT_EQ(DateTimeValue::fromIsoText("2012-08-04 23:59:59"), (DateTimeValue{QDate(2012, 8, 4), QTime(23, 59, 59)}));
    EXPECT_EQ(DateTimeValue::fromIsoText("2012-08-04"), (DateTimeValue{QDate(2012, 8, 4), QTime(0, 0)}));
    // Surrounding spaces and a "T" between date and time are accepted, and the fraction becomes
    // milliseconds: .5 is 500.
    EXPECT_EQ(DateTimeValue::fromIsoText(" 2012-08-04T23:59:59.5 "),
              (DateTimeValue{QDate(2012, 8, 4), QTime(23, 59, 59, 500)}));
    // A time needs its seconds, a decimal point needs digits after it, and hour 24 is out of
    // range.
    for (const char *bad : {"yesterday", "2012-08-04 23:59", "2012-13-04", "2012-08-04 24:00:00", "2012-08-04 23:59:59.",
                            "2012-08-04 23:59:59x"})
        EXPECT_FALSE(DateTimeValue::fromIsoText(bad).has_value()) << bad;
}

// Second 60 rolls over into the next minute, carrying through hour, day and year and keeping its
// fraction: 23:59:60.5 on 31 December becomes 00:00:00.5 on 1 January. Second 61 and minute 60 are
// still refused.
TEST(DateTimeValue, ALeapSecondIsTheNextSecondAsAnInstant)
{
    const struct {
        const char *text;
        std::optional<DateTimeValue> instant;
    } cases[] = {
        {"2016-12-31 23:59:60", DateTimeValue{QDate(2017, 1, 1), QTime(0, 0)}},
        {"2016-12-31T23:59:60.5", DateTimeValue{QDate(2017, 1, 1), QTime(0, 0, 0, 500)}},
        {"2015-07-01 00:59:60", DateTimeValue{QDate(2015, 7, 1), QTime(1, 0)}}, // a local time at UT+1
        {"2016-12-31 23:59:59", DateTimeValue{QDate(2016, 12, 31), QTime(23, 59, 59)}},
        {"2016-12-31 23:59:61", std::nullopt},
        {"2016-12-31 23:60:00", std::nullopt},
        {"9999-12-31 23:59:60", DateTimeValue{QDate(10000, 1, 1), QTime(0, 0)}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DateTimeValue::instantFromIsoText(QString::fromLatin1(c.text)), c.instant) << c.text;
    // A DateTimeValue holds a QTime, which has no second 60, so the plain reader refuses the text
    // instead of shifting it silently.
    EXPECT_FALSE(DateTimeValue::fromIsoText("2016-12-31 23:59:60").has_value()) << "the stored form itself is unchanged";
}
