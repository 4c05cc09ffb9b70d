#pragma once

#include "observations/sessions.h"

#include <QString>

// What an observing period's values may be, in one table: the sessions window, the command line,
// SaveSession and the checks before an IMO report all judge a period by it.
struct PeriodValueRange {
    const char *name;
    double low, high;
    bool highIncluded = true;
    bool holds(double v) const { return v >= low && (highIncluded ? v <= high : v < high); }
    QString text() const; // "from LOW to HIGH" or "from LOW to below HIGH"
};

namespace PeriodRange {
inline constexpr PeriodValueRange Teff{"Teff", 0, 24};       // hours; 0 until the period is ended
inline constexpr PeriodValueRange Lm{"Lm", 0, 8};            // limiting magnitude; 0 until given
inline constexpr PeriodValueRange F{"F", 1, 1000};           // the cloud factor
inline constexpr PeriodValueRange Obscured{"obscured", 0, 100, false}; // percent of the field, instead of F
inline constexpr PeriodValueRange FieldRa{"field RA", 0, 360};
inline constexpr PeriodValueRange FieldDec{"field Dec", -90, 90};
} // namespace PeriodRange

// A period's values as typed: numbers with a decimal point, empty for none. `f` is a factor, or
// a percentage of the field obscured when it ends in '%'.
struct PeriodTexts {
    QString teff, lm, f, fieldRa, fieldDec;
};

// Sets the period's Teff, Lm, F and field from the texts (empty Teff and Lm: 0, empty F: 1, no
// field); throws VellumError naming the first value refused, leaving the period as it was.
void ReadPeriodValues(ObservingPeriod &period, const PeriodTexts &texts);

// Why the period's values cannot be stored (the first one outside its range, named), or "".
QString PeriodValuesProblem(const ObservingPeriod &period);
