/*
 * Converts a Gregorian date by counting its day of the year and dividing that count into months of
 * 31 and 30 days. The arguments are not checked: month must be 1 to 12.
 */
#include "calendar/persian_date.h"

#include <array>
#include <cstdint>

namespace {
constexpr std::array<std::uint8_t, 12> MonthDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool isGregorianLeap(int year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

QString twoDigits(int v)
{
    return (v < 10 ? QStringLiteral("0") : QString()) + QString::number(v);
}
} // namespace

QString PersianDateText(int year, int month, int day)
{
    int d = 0;
    for (int m = 0; m < month - 1; ++m)
        d += MonthDays[static_cast<std::size_t>(m)];
    d += day;
    if (isGregorianLeap(year) && month > 2)
        d += 1;

    int pYear = 0, pMonth = 0, pDay = 0;
    // 1 January 2023 is day 1; 10 is added, and 11 gives month 10, day 11 of 1401.
    if (d <= 79) {
        // Deliberately the plain divisibility of the previous year, without the century rule.
        d += ((year - 1) % 4 == 0) ? 11 : 10;
        pYear = year - 622;
        const int q = d / 30, r = d % 30;
        if (r == 0) { pMonth = q + 9; pDay = 30; }
        else { pMonth = q + 10; pDay = r; }
    } else {
        pYear = year - 621;
        const int e = d - 79;
        // The first six months have 31 days, 186 together. A remainder of 0 is a month's last day:
        // 62 is day 31 of month 2.
        if (e <= 186) {
            const int q = e / 31, r = e % 31;
            if (r == 0) { pMonth = q; pDay = 31; }
            else { pMonth = q + 1; pDay = r; }
        } else {
            const int f = e - 186;
            const int q = f / 30, r = f % 30;
            if (r == 0) { pMonth = q + 6; pDay = 30; }
            else { pMonth = q + 7; pDay = r; }
        }
    }
    return QString::number(pYear) + u'/' + twoDigits(pMonth) + u'/' + twoDigits(pDay);
}
