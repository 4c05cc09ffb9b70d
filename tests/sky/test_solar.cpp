/*
 * Checks solar longitude against fixed values, altitude against cases that geometry alone settles,
 * and the horizon frame against a direct ERFA calculation. The last test goes through every
 * pairing of site, time and position, and also asks for the kept frame, which has to agree with a
 * newly built one.
 */
#include "sky/horizon.h"
#include "sky/solar.h"

#include <gtest/gtest.h>

TEST(Solar, LongitudeMatchesTheReferenceValues)
{
    // The Sun moves about one degree a day, so a tolerance of 0.01 degree allows roughly a quarter
    // of an hour.
    const struct {
        QDateTime ut;
        double lambda;
    } cases[] = {
        {QDateTime(QDate(2025, 1, 3), QTime(14, 0), Qt::UTC), 283.103},
        {QDateTime(QDate(2025, 8, 12), QTime(20, 0), Qt::UTC), 140.005},
        {QDateTime(QDate(2025, 12, 14), QTime(7, 0), Qt::UTC), 262.173},
        {QDateTime(QDate(2000, 1, 1), QTime(12, 0), Qt::UTC), 280.378},
    };
    for (const auto &c : cases)
        EXPECT_NEAR(SolarLongitude(c.ut), c.lambda, 0.01) << c.ut.toString(Qt::ISODate).toStdString();
}

TEST(Solar, AltitudeOfThePoleIsTheLatitude)
{
    const QDateTime t(QDate(2025, 8, 12), QTime(22, 0), Qt::UTC);
    // At declination 90 the right ascension has no effect, so 0 and 123 serve equally well; the
    // southern site sees the pole below its horizon.
    EXPECT_NEAR(Altitude(0, 90, 52, 13, t), 52, 0.01);
    EXPECT_NEAR(Altitude(123, 90, -33, 151, t), -33, 0.01);
    // A star on the local meridian at the equator's zenith: altitude 90.
    const double lst = GreenwichSiderealTime(t) + 20;
    // Greenwich sidereal time plus the east longitude, 20, is the local sidereal time, so this
    // star has hour angle 0. Adding 180 puts it at the nadir.
    EXPECT_NEAR(Altitude(lst, 0, 0, 20, t), 90, 0.01);
    EXPECT_NEAR(Altitude(lst + 180, 0, 0, 20, t), -90, 0.01);
}

TEST(Horizon, AFrameGivesWhatErfasWholeChainGives)
{
    const Site sites[] = {{52.1, 5.2, 10}, {-33.9, 151.2, 40}, {35.7, 51.4, 1200}};
    const QDateTime times[] = {QDateTime(QDate(2025, 12, 14), QTime(1, 30), Qt::UTC),
                               QDateTime(QDate(2025, 8, 12), QTime(22, 15, 30), Qt::UTC)};
    const SkyPosition positions[] = {{112, 33}, {48.9, 58.3}, {340, -16}, {0, -89}};
    constexpr double Rad = 1.0 / DegreesPerRadian;
    for (const Site &site : sites)
        for (const QDateTime &t : times) {
            const HorizonFrame frame(site, t);
            for (const SkyPosition &p : positions) {
                double utc1 = 0, utc2 = 0, az = 0, zenith = 0, ha = 0, dec = 0, ra = 0, eo = 0;
                eraDtf2d("UTC", t.date().year(), t.date().month(), t.date().day(), t.time().hour(), t.time().minute(),
                         t.time().second(), &utc1, &utc2);
                // The zeros switch off proper motion, parallax, radial velocity, UT1-UTC and polar
                // motion; zero pressure means no refraction.
                eraAtco13(p.ra * Rad, p.dec * Rad, 0, 0, 0, 0, utc1, utc2, 0, site.longitude * Rad, site.latitude * Rad,
                          site.elevation, 0, 0, 0, 0, 0, 0, &az, &zenith, &ha, &dec, &ra, &eo);
                EXPECT_DOUBLE_EQ(frame.altitude(p), 90.0 - zenith / Rad) << site.latitude << " " << p.ra;
                // The frame kept for the site and time is the same frame.
                EXPECT_DOUBLE_EQ(KnownHorizonFrame(site, t).altitude(p), frame.altitude(p));
            }
        }
    // Another site at the same time is another frame.
    const QDateTime t = times[0];
    // Time and position are equal here, so a kept frame looked up by time alone would fail.
    EXPECT_NE(KnownHorizonFrame(sites[0], t).altitude({112, 33}), KnownHorizonFrame(sites[1], t).altitude({112, 33}));
}
