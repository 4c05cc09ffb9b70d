#pragma once

#include <QString>

// Right ascension in hours and minutes with one decimal of minutes, then in degrees:
// "03h 12.4m (48.10°)".
QString RaText(double raDeg);
// Declination in signed degrees with one decimal: "+58.0°", "-5.3°".
QString DecText(double decDeg);
