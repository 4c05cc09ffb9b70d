#pragma once

#include <QString>

// Solar Hijri date text "Y/MM/DD" of a Gregorian date, by the fixed day-of-year rule
// (new year on day 80; no astronomical leap cycle).
QString PersianDateText(int year, int month, int day);
