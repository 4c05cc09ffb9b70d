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
    EXPECT_TRUE(report.nearest[0].withinReach);
    EXPECT_TRUE(RadiantNotesText(report).contains(", GEM at ")) << RadiantNotesText(report).toStdString();
}

// A peak far from every active radiant takes no shower's name, however near the nearest one is
// among the far ones; in a radiant area it takes the area's.
TEST(RadiantReport, APeakTakesANameOnlyWithinTheRadiantsReach)
{
    const QList<Shower> table = showers();
    const double lambda = 262.4; // the Geminids' night: GEM, HYD, MON, ... active
    const Shower *gem = FindShower(table, "GEM");
    ASSERT_TRUE(gem);
    const SkyPosition radiant = gem->radiantAt(lambda);
    const struct {
        double offset; // degrees north of the Geminid radiant
        bool named;
    } cases[] = {{0.5, true}, {8.0, true}, {9.5, false}, {13.6, false}};
    for (const auto &c : cases) {
        const NearestRadiant n = NearestKnownRadiant(table, OffsetBy(radiant, c.offset, 0), lambda);
        ASSERT_TRUE(n.shower);
        EXPECT_EQ(n.withinReach, c.named) << c.offset << " from GEM, nearest " << n.shower->code.toStdString() << " at "
                                          << n.distance;
    }
    // The Antihelion Source: anywhere in its oval.
    const Shower *ant = FindShower(table, "ANT");
    ASSERT_TRUE(ant && ant->hasArea());
    const double march = 355; // lambda in mid-March
    const SkyPosition centre = ant->radiantAt(march);
    const NearestRadiant inArea = NearestKnownRadiant(table, {centre.ra + ant->areaHalfRa * 0.8, centre.dec}, march);
    ASSERT_EQ(inArea.shower, ant);
    EXPECT_GT(inArea.distance, 8.5) << "beyond a point radiant's reach";
    EXPECT_TRUE(inArea.withinReach) << "inside the oval";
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
