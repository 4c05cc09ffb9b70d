#include "sky/sky_text.h"

#include "sky/sphere.h"

#include <cmath>

QString RaText(double raDeg)
{
    // Rounded to a tenth of a minute first, so 23h 59.97m shows as 00h 00.0m, not 24h.
    const double ra = NormalizedRa(raDeg);
    qint64 tenths = std::llround(ra / 15.0 * 600.0) % (24 * 600);
    const int hours = int(tenths / 600);
    const double minutes = double(tenths % 600) / 10.0;
    return QStringLiteral("%1h %2m (%3\u00B0)")
        .arg(hours, 2, 10, QLatin1Char('0'))
        .arg(minutes, 4, 'f', 1, QLatin1Char('0'))
        .arg(std::round(ra * 100.0) >= 36000.0 ? 0.0 : ra, 0, 'f', 2);
}

QString DecText(double decDeg)
{
    const double rounded = std::round(decDeg * 10.0) / 10.0;
    return (rounded < 0 ? QStringLiteral("-") : QStringLiteral("+")) + QString::number(std::abs(rounded), 'f', 1)
           + QStringLiteral("\u00B0");
}
