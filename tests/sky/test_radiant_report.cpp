#include "sky/radiant_report.h"
#include "sky/sky_fixtures.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

QList<Shower> showers()
{
    const QString data = QStringLiteral(VELLUMSKY_DATA_DIR);
    return LoadShowers(data, data);
}

// Geminids on their night, with sporadic meteors around: one peak, named GEM.
TEST(RadiantReport, APeakNamesTheKnownRadiantNearItAtTheTrailsMeanLongitude)
{
    const QList<Shower> table = showers();
    TrailMaker make(11);
    const SkyPosition geminids{113, 32.5};
    QList<DatedSkyTrail> trails;
    const QDateTime night(QDate(2024, 12, 14), QTime(1, 0), Qt::UTC);
    for (int i = 0; i < 160; ++i)
        trails.append({i < 120 ? make.member(geminids, 10, 60, 1) : make.sporadic({100, 30}, 40), night.addSecs(60 * i)});
    const RadiantReport report = MakeRadiantReport(trails, table, 5);
    EXPECT_EQ(report.trails.size(), 160);
    EXPECT_NEAR(report.meanSolarLongitude, 262.4, 0.2);
    ASSERT_FALSE(report.peaks.isEmpty());
    ASSERT_EQ(report.nearest.size(), report.peaks.size());
    EXPECT_LT(AngularDistance(report.peaks[0].position, geminids), 2.0);
    ASSERT_TRUE(report.nearest[0].shower);
    EXPECT_EQ(report.nearest[0].shower->code, "GEM");
    EXPECT_LT(report.nearest[0].distance, 2.0);
}

// The mean longitude of trails on both sides of 0 degrees (March 20-21) is near 0, not 180.
TEST(RadiantReport, TheMeanLongitudeIsTakenAcrossZero)
{
    TrailMaker make(3);
    QList<DatedSkyTrail> trails;
    for (int day : {19, 20, 21, 22})
        trails.append({make.sporadic({180, 0}, 30), QDateTime(QDate(2025, 3, day), QTime(12, 0), Qt::UTC)});
    const double mean = MakeRadiantReport(trails, showers(), 5).meanSolarLongitude;
    EXPECT_TRUE(mean < 1.5 || mean > 358.5) << mean;
    EXPECT_TRUE(MakeRadiantReport({}, showers(), 5).peaks.isEmpty());
}

} // namespace
