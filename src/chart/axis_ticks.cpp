/*
 * Picks a round step for an axis and widens the range outwards to multiples of it.
 */
#include "chart/axis_ticks.h"

#include <algorithm>
#include <cmath>

int AxisTicks::count() const { return int(std::lround((high - low) / step)) + 1; }

QString AxisTicks::labelFormat() const { return QStringLiteral("%.%1f").arg(decimals); }

AxisTicks RoundTicks(double low, double high, int most, bool whole)
{
    most = std::max(1, most);
    if (!(high > low))
        high = low + (whole ? 1 : 1e-9 + std::abs(low) * 1e-9);
    const double rough = (high - low) / most;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    double step = 10 * power;
    // 0 to 23 in 5 intervals needs 4.6, so the step is 5 and the axis ends at 25.
    for (double m : {1.0, 2.0, 5.0})
        if (m * power >= rough * (1 - 1e-9)) {
            step = m * power;
            break;
        }
    if (whole)
        step = std::max(1.0, std::round(step));
    AxisTicks t;
    t.step = step;
    // The tolerance absorbs rounding: 0.3 / 0.1 falls just below 3 and would otherwise floor to 2.
    t.low = std::floor(low / step + 1e-9) * step;
    t.high = std::ceil(high / step - 1e-9) * step;
    t.decimals = step >= 1 ? 0 : int(std::ceil(-std::log10(step) - 1e-9));
    return t;
}
