#include "sky/association.h"
#include "sky/radiant_search.h"
#include "sky/solar.h"
#include "sky_fixtures.h"
#include "support/domain_support.h"

#include <gtest/gtest.h>

namespace {

const QString Header = "code,name,begin,end,peak,lambda_max,ra,dec,drift_ra,drift_dec,v_inf,r,zhr\n";
// One shower without drift, active all August, radiant at (48, 58).
const QString OneShower = Header + "PER,Perseids,07-17,08-24,08-12,140,48,58,,,59,2.2,150\n";
const QDateTime Night(QDate(2025, 8, 12), QTime(22, 0), Qt::UTC);
const SkyPosition Radiant{48, 58};

} // namespace

TEST(Association, AllowedDistanceFollowsTheImoTable)
{
    const struct {
        double d;
        std::optional<double> allowed;
    } cases[] = {{0, 7.0}, {15, 7.0}, {22.5, 7.75}, {30, 8.5}, {40, 9.25}, {50, 10.0}, {60, 10.75}, {70, 11.5},
                 {70.01, std::nullopt}, {120, std::nullopt}};
    for (const auto &c : cases) {
        const std::optional<double> got = AllowedRadiantDistance(c.d);
        ASSERT_EQ(got.has_value(), c.allowed.has_value()) << c.d;
        if (got) {
            EXPECT_NEAR(*got, *c.allowed, 1e-12) << c.d;
        }
    }
}

TEST(Association, EachRuleAtItsEdge)
{
    const ShowerAssociator noSite(ParseShowerTable(OneShower, "t"), std::nullopt);
    // Along the meridian of the radiant, running away from it: a member.
    auto along = [](double d, double length, double offsetDeg = 0) {
        const SkyPosition start = TrailMaker::offset(Radiant, d, 180);
        const SkyPosition end = TrailMaker::offset(start, length, PositionAngle(start, Radiant) + 180 + offsetDeg);
        return std::pair{start, end};
    };
    auto verdict = [&](const ShowerAssociator &a, std::pair<SkyPosition, SkyPosition> t) {
        const Association result = a.associate(t.first, t.second, Night);
        EXPECT_EQ(result.verdicts.size(), 1);
        return result.verdicts.value(0).excludedBy;
    };
    EXPECT_EQ(verdict(noSite, along(20, 5)), AssociationRule::None);
    EXPECT_EQ(noSite.associate(along(20, 5).first, along(20, 5).second, Night).code(), "PER");
    // Running towards the radiant: the radiant is ahead, not behind.
    const auto toward = along(20, 5);
    EXPECT_EQ(verdict(noSite, {toward.second, toward.first}), AssociationRule::Direction);
    // Beyond 70 degrees no association, just inside it is one.
    EXPECT_EQ(verdict(noSite, along(69.5, 5)), AssociationRule::None);
    EXPECT_EQ(verdict(noSite, along(71, 5)), AssociationRule::BeyondReach);
    // Turned off the radiant: at d = 30 the circle may pass 8.5 degrees away, not more.
    // A trail through the start turned by t passes asin(sin d sin t) from the radiant.
    const double d = 30, inside = std::asin(std::sin(8.3 / DegreesPerRadian) / std::sin(d / DegreesPerRadian)) * DegreesPerRadian;
    const double outside = std::asin(std::sin(8.7 / DegreesPerRadian) / std::sin(d / DegreesPerRadian)) * DegreesPerRadian;
    const Association near = noSite.associate(along(d, 5, inside).first, along(d, 5, inside).second, Night);
    EXPECT_EQ(near.code(), "PER");
    EXPECT_NEAR(near.distance, 8.3, 0.01);
    EXPECT_NEAR(near.d, 30, 1e-9);
    EXPECT_EQ(verdict(noSite, along(d, 5, outside)), AssociationRule::OffTheCircle);

    // The length rule needs a site where the radiant stands above 30 degrees.
    const double lst = GreenwichSiderealTime(Night);
    const Site high{58, NormalizedRa(48 - lst), 0};     // radiant in the zenith
    const Site low{-20, NormalizedRa(48 - lst), 0};     // radiant 12 degrees up
    const ShowerAssociator zenith(ParseShowerTable(OneShower, "t"), high);
    const ShowerAssociator southern(ParseShowerTable(OneShower, "t"), low);
    ASSERT_GT(Altitude(48, 58, high.latitude, high.longitude, Night), 30);
    ASSERT_LT(Altitude(48, 58, low.latitude, low.longitude, Night), 30);
    EXPECT_EQ(verdict(zenith, along(20, 9.9)), AssociationRule::None) << "at most D / 2";
    EXPECT_EQ(verdict(zenith, along(20, 10.5)), AssociationRule::TooLong);
    EXPECT_EQ(verdict(southern, along(20, 10.5)), AssociationRule::None) << "a low radiant: no length rule";
    EXPECT_EQ(verdict(noSite, along(20, 10.5)), AssociationRule::None) << "no site: no length rule";

    // Out of its activity period no shower is even considered.
    const Association october = noSite.associate(along(20, 5).first, along(20, 5).second,
                                                 QDateTime(QDate(2025, 10, 15), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(october.code(), "SPO");
    EXPECT_TRUE(october.verdicts.isEmpty());
}

TEST(Association, TheNearestForItsAllowanceWins)
{
    const QString two = Header + "AAA,First,08-01,08-30,08-12,140,52,58,,,59,2.2,10\n"
                                 "BBB,Second,08-01,08-30,08-12,140,48,66,,,59,2.2,10\n";
    const ShowerAssociator a(ParseShowerTable(two, "t"), std::nullopt);
    // Straight south along RA 48: through the second radiant, about 2 degrees from the first.
    const SkyPosition start{48, 48}, end{48, 43};
    const Association r = a.associate(start, end, Night);
    EXPECT_EQ(r.code(), "BBB");
    ASSERT_EQ(r.verdicts.size(), 2);
    EXPECT_EQ(r.verdicts[0].excludedBy, AssociationRule::None) << "the first was a candidate too";
    EXPECT_GT(r.verdicts[0].distance, 1.5);
    // Pointing straight away from the first radiant instead, the first wins.
    const SkyPosition away = TrailMaker::offset(start, 5, PositionAngle(start, {52, 58}) + 180);
    EXPECT_EQ(a.associate(start, away, Night).code(), "AAA");
}

TEST(Association, ASyntheticNightIsSortedFewMistakes)
{
    const ShowerAssociator a(ParseShowerTable(OneShower, "t"), std::nullopt);
    TrailMaker make(7);
    int membersFound = 0, sporadicsTaken = 0;
    constexpr int N = 400;
    for (int i = 0; i < N; ++i) {
        const SkyTrailEnds m = make.member(Radiant, 10, 60, 3);
        membersFound += a.associate(m.start, m.end, Night).code() == "PER";
        const SkyTrailEnds s = make.sporadic(Radiant, 60);
        sporadicsTaken += a.associate(s.start, s.end, Night).code() == "PER";
    }
    // Measured here (seed 7): all 400 members with up to 3 degrees of plotting error are found;
    // 39 of 400 sporadic trails point back within the allowance by chance.
    EXPECT_GE(membersFound, N * 97 / 100);
    EXPECT_LE(sporadicsTaken, N * 15 / 100);
    EXPECT_GE(sporadicsTaken, N * 4 / 100) << "the allowance is wide enough to take some";
}

TEST(RadiantSearch, FindsTheRadiantWithinADegree)
{
    TrailMaker make(11);
    QList<SkyTrailEnds> trails;
    const SkyPosition second{112, 33};
    for (int i = 0; i < 150; ++i)
        trails.append(make.member(Radiant, 10, 50, 2));
    for (int i = 0; i < 60; ++i)
        trails.append(make.member(second, 10, 40, 2));
    for (int i = 0; i < 150; ++i)
        trails.append(make.sporadic({80, 45}, 50));
    const QList<RadiantPeak> peaks = FindRadiants(trails, 5);
    ASSERT_GE(peaks.size(), 2);
    EXPECT_LT(AngularDistance(peaks[0].position, Radiant), 1.0);
    EXPECT_GE(peaks[0].trails, 140);
    EXPECT_LT(AngularDistance(peaks[1].position, second), 1.0);
    EXPECT_GT(peaks[0].trails, peaks[1].trails);

    // Sporadics alone give nothing above chance.
    QList<SkyTrailEnds> noise;
    for (int i = 0; i < 300; ++i)
        noise.append(make.sporadic({80, 45}, 50));
    EXPECT_LE(FindRadiants(noise, 5).size(), 1);
    EXPECT_TRUE(FindRadiants({}, 5).isEmpty());
}

TEST(Association, TheRadiantsFootLiesBehindTheStart)
{
    // A radiant just off the equator; trails along the equator pass it by its foot (RA 90).
    const QString table = Header + "TST,Test,12-01,12-31,12-15,263,90,5,,,35,2.6,10\n"
                                   "TSB,Test B,12-01,12-31,12-15,263,250,-6.5,,,35,2.6,10\n";
    const ShowerAssociator a(ParseShowerTable(table, "t"), std::nullopt);
    const QDateTime night(QDate(2025, 12, 15), QTime(22, 0), Qt::UTC);
    const struct {
        SkyPosition start, end;
        const char *code;
    } cases[] = {
        {{86, 0}, {96, 0}, "SPO"},      // passes beside the radiant four degrees after its start
        {{89.7, 0}, {97.7, 0}, "SPO"},  // the foot 0.3 degrees ahead of the start
        {{89.95, 0}, {97, 0}, "SPO"},   // just ahead
        {{90.05, 0}, {97, 0}, "TST"},   // just behind
        {{90.3, 0}, {98.3, 0}, "TST"},
        {{89.95, 0}, {83, 0}, "TST"},   // running west: the foot is behind when the start is west of it
        {{90.05, 0}, {83, 0}, "SPO"},
        // Another radiant 6.5 degrees off the path: the same edge, and at D about 30.
        {{250.05, 0}, {252, 0}, "TSB"},
        {{249.95, 0}, {252, 0}, "SPO"},
        {{280, 0}, {285, 0}, "TSB"},
        {{220, 0}, {215, 0}, "TSB"},
        {{220, 0}, {225, 0}, "SPO"},    // running towards the radiant
    };
    for (const auto &c : cases) {
        const Association r = a.associate(c.start, c.end, night);
        EXPECT_EQ(r.code(), c.code) << c.start.ra << " to " << c.end.ra;
        if (r.code() == "SPO") {
            for (const ShowerVerdict &v : r.verdicts) {
                if (std::abs(v.radiant.ra - c.start.ra) < 40) {
                    EXPECT_EQ(v.excludedBy, AssociationRule::Direction) << c.start.ra << " to " << c.end.ra;
                }
            }
        }
    }
}

TEST(Association, TheAntihelionSourceIsAnArea)
{
    const QString data = QStringLiteral(VELLUMSKY_DATA_DIR);
    const ShowerAssociator a(LoadShowers(data, data), std::nullopt);
    // On Dec 15 the area's centre is the ephemeris's (96, +23); oval of 15 by 7.5 degrees.
    const QDateTime night(QDate(2025, 12, 15), QTime(0, 0), Qt::UTC);
    auto ant = [](const Association &r) {
        for (const ShowerVerdict &v : r.verdicts)
            if (v.shower->code == "ANT")
                return v;
        return ShowerVerdict{};
    };
    // Southwards along a meridian: the prolongation runs north along it and crosses dec 23 at
    // dRA from the centre; it enters the oval 7.5 sqrt(1 - (dRA / 15)^2) south of dec 23.
    const struct {
        double dRa;
        bool member;
    } cases[] = {{0, true}, {-13, true}, {-14.5, true}, {-14.9, true},
                 {15.05, false}, {-15.3, false}, {-20, false}};
    for (const auto &c : cases) {
        const double ra = 96 + c.dRa;
        const Association r = a.associate({ra, 3}, {ra, -5}, night);
        const ShowerVerdict v = ant(r);
        ASSERT_NE(v.shower, nullptr) << "ANT is active";
        EXPECT_NEAR(v.radiant.ra, 96, 0.01) << "the associator takes radiants per hundredth of a degree";
        EXPECT_NEAR(v.radiant.dec, 23, 0.01);
        EXPECT_EQ(v.excludedBy == AssociationRule::None, c.member) << c.dRa;
        EXPECT_EQ(r.code() == "ANT", c.member) << c.dRa;
        if (c.member) {
            const double entry = 23 - 7.5 * std::sqrt(1 - (c.dRa / 15) * (c.dRa / 15));
            EXPECT_NEAR(r.d, entry - 3, 0.01) << "D to the area's nearest point on the prolongation";
        }
    }
    // The same trail turned round runs towards the area: not a member.
    EXPECT_EQ(ant(a.associate({83, -5}, {83, 3}, night)).excludedBy, AssociationRule::Direction);
    // Starting inside the area and leaving it: D is 0.
    const Association inside = a.associate({96, 20}, {96, 15}, night);
    EXPECT_EQ(inside.code(), "ANT");
    EXPECT_NEAR(inside.d, 0, 1e-9);
    // Where the placeholder of the shower list put ANT in December, a trail is no member now.
    EXPECT_NE(a.associate({172, -3.5}, {172, -10}, night).code(), "ANT");
    // In May the area is near (237, -20).
    const QDateTime may(QDate(2025, 5, 5), QTime(0, 0), Qt::UTC);
    EXPECT_EQ(a.associate({237, -30}, {237, -38}, may).code(), "ANT");
    EXPECT_EQ(ant(a.associate({311, -18}, {311, -25}, may)).excludedBy, AssociationRule::OffTheCircle);
}
