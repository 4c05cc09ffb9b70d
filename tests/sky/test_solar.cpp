#include "sky/solar.h"

#include <gtest/gtest.h>

TEST(Solar, LongitudeMatchesTheReferenceValues)
{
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
    EXPECT_NEAR(Altitude(0, 90, 52, 13, t), 52, 0.01);
    EXPECT_NEAR(Altitude(123, 90, -33, 151, t), -33, 0.01);
    // A star on the local meridian at the equator's zenith: altitude 90.
    const double lst = GreenwichSiderealTime(t) + 20;
    EXPECT_NEAR(Altitude(lst, 0, 0, 20, t), 90, 0.01);
    EXPECT_NEAR(Altitude(lst + 180, 0, 0, 20, t), -90, 0.01);
}
