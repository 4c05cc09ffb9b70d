#include "sky/horizon.h"

#include <erfa.h>

double ObservedAltitude(SkyPosition position, const Site &site, const QDateTime &ut)
{
    constexpr double Rad = 1.0 / DegreesPerRadian;
    const QDateTime t = ut.toUTC();
    double utc1 = 0, utc2 = 0;
    eraDtf2d("UTC", t.date().year(), t.date().month(), t.date().day(), t.time().hour(), t.time().minute(),
             t.time().second() + t.time().msec() / 1000.0, &utc1, &utc2);
    double azimuth = 0, zenith = 0, hourAngle = 0, dec = 0, ra = 0, eo = 0;
    eraAtco13(position.ra * Rad, position.dec * Rad, 0, 0, 0, 0, utc1, utc2, 0, site.longitude * Rad, site.latitude * Rad,
              site.elevation, 0, 0, 0, 0, 0, 0, &azimuth, &zenith, &hourAngle, &dec, &ra, &eo);
    return 90.0 - zenith / Rad;
}
