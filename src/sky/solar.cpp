#include "sky/solar.h"

#include "sky/sphere.h"

#include <erfa.h>
#include <erfam.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr double Rad = 1.0 / DegreesPerRadian;

// The two-part Julian dates of UTC and TT for a UT date-time.
void julianDates(const QDateTime &ut, double &utc1, double &utc2, double &tt1, double &tt2)
{
    const QDateTime t = ut.toUTC();
    const QDate d = t.date();
    const QTime c = t.time();
    if (eraDtf2d("UTC", d.year(), d.month(), d.day(), c.hour(), c.minute(), c.second() + c.msec() / 1000.0, &utc1, &utc2)
        < 0) {
        // Outside what ERFA takes as UTC: the date as plain days.
        utc1 = 2400000.5;
        utc2 = double(d.toJulianDay()) - 2400001.0 + (c.msecsSinceStartOfDay() / 86400000.0) + 0.5;
    }
    double tai1 = 0, tai2 = 0;
    if (eraUtctai(utc1, utc2, &tai1, &tai2) < 0 || eraTaitt(tai1, tai2, &tt1, &tt2) != 0) {
        tt1 = utc1;
        tt2 = utc2 + 69.184 / 86400.0;
    }
}

} // namespace

double SolarLongitude(const QDateTime &ut)
{
    double utc1 = 0, utc2 = 0, tt1 = 0, tt2 = 0;
    julianDates(ut, utc1, utc2, tt1, tt2);
    double heliocentric[2][3], barycentric[2][3];
    eraEpv00(tt1, tt2, heliocentric, barycentric);
    // The Sun seen from Earth, turned from the equator of J2000 onto its ecliptic.
    const double x = -heliocentric[0][0], y = -heliocentric[0][1], z = -heliocentric[0][2];
    const double obliquity = 84381.406 / 3600.0 * Rad;
    const double ye = std::cos(obliquity) * y + std::sin(obliquity) * z;
    return NormalizedRa(std::atan2(ye, x) / Rad);
}

double GreenwichSiderealTime(const QDateTime &ut)
{
    double utc1 = 0, utc2 = 0, tt1 = 0, tt2 = 0;
    julianDates(ut, utc1, utc2, tt1, tt2);
    // UT1 is taken as UTC: within a second, far below what a plotted meteor needs.
    return NormalizedRa(eraGmst06(utc1, utc2, tt1, tt2) / Rad);
}

double Altitude(double raDeg, double decDeg, double latitudeDeg, double longitudeEastDeg, const QDateTime &ut)
{
    const double hourAngle = (GreenwichSiderealTime(ut) + longitudeEastDeg - raDeg) * Rad;
    const double lat = latitudeDeg * Rad, dec = decDeg * Rad;
    const double s = std::sin(lat) * std::sin(dec) + std::cos(lat) * std::cos(dec) * std::cos(hourAngle);
    return std::asin(std::clamp(s, -1.0, 1.0)) / Rad;
}

QDateTime SolarLongitudeReached(double lambda, int year)
{
    const QDateTime newYear(QDate(year, 1, 1), QTime(0, 0), Qt::UTC);
    double ahead = std::fmod(lambda - SolarLongitude(newYear) + 720.0, 360.0);
    QDateTime t = newYear.addMSecs(qint64(ahead / 0.98565 * 86400000.0));
    for (int i = 0; i < 4; ++i)
        t = t.addMSecs(qint64(std::remainder(lambda - SolarLongitude(t), 360.0) / 0.98565 * 86400000.0));
    return t;
}

SkyPosition EclipticPoint(double longitudeDeg)
{
    // The rotation from ICRS to the ecliptic of J2000, applied backwards.
    double toEcliptic[3][3];
    eraEcm06(ERFA_DJ00, 0, toEcliptic);
    double ecliptic[3], equatorial[3];
    eraS2c(longitudeDeg / DegreesPerRadian, 0, ecliptic);
    eraTrxp(toEcliptic, ecliptic, equatorial);
    double ra = 0, dec = 0;
    eraC2s(equatorial, &ra, &dec);
    return {NormalizedRa(ra * DegreesPerRadian), dec * DegreesPerRadian};
}
