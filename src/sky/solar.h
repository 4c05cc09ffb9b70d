#pragma once

#include <QDateTime>

// The Sun's geocentric longitude on the ecliptic of J2000, degrees in 0 to 360, at a UT
// date-time (Earth's position from ERFA's eraEpv00, turned onto the J2000 ecliptic).
double SolarLongitude(const QDateTime &ut);

// Greenwich mean sidereal time, degrees, at a UT date-time.
double GreenwichSiderealTime(const QDateTime &ut);

// Altitude above the horizon, degrees, of an RA/Dec (J2000, degrees) seen from a site at a UT
// date-time (precession and refraction neglected: good to a fraction of a degree).
double Altitude(double raDeg, double decDeg, double latitudeDeg, double longitudeEastDeg, const QDateTime &ut);

// The UT in a calendar year at which the Sun reaches a solar longitude (J2000, degrees).
QDateTime SolarLongitudeReached(double lambda, int year);

struct SkyPosition;
// The point of the J2000 ecliptic at an ecliptic longitude (degrees) as RA/Dec (J2000, degrees).
SkyPosition EclipticPoint(double longitudeDeg);
