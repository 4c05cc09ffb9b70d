#pragma once

#include "sky/association.h"

#include <QDateTime>

// The altitude, degrees, of a J2000 position above a site's horizon at a UT time: ERFA's
// ICRS-to-observed chain (precession, nutation, aberration, Earth rotation), geometric (no
// refraction), UT1 taken as UTC.
double ObservedAltitude(SkyPosition position, const Site &site, const QDateTime &ut);
