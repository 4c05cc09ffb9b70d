#include "common/errors.h"
#include "sky/fireball_search.h"
#include "sky/showers.h"
#include "sky/trajectory.h"
#include "sky/fireball_fixture.h"

#include <erfa.h>
#include <erfam.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using namespace fireball_fixture;

double qOf(const Fireball &f, int i, int j)
{
    return std::acos(std::min(1.0, std::abs(dot(f.planeNormal(i), f.planeNormal(j))))) / Rad;
}

} // namespace

TEST(Trajectory, ThreeStationsGiveBackTheRadiantHeightsAndSpeed)
{
    const Fireball f = geminid();
    const QList<Shower> showers = geminids();
    const Trajectory t = SolveTrajectory(f.sights(), &showers);
    const SkyPosition truth = placeOf(f.begin - f.end, T0);
    EXPECT_LT(AngularDistance(t.radiant, truth), 0.01) << t.radiant.ra << " " << t.radiant.dec;
    EXPECT_LT(AngularDistance(t.radiant, GeminidRadiant), 0.01);
    EXPECT_EQ(t.shower, "GEM");
    // The highest begin is the first station's, the lowest end the second's.
    EXPECT_NEAR(t.begin.heightKm, heightOf(f.begin), 0.05);
    EXPECT_NEAR(t.end.heightKm, heightOf(f.end), 0.05);
    EXPECT_NEAR(t.begin.latitude, 50.0, 0.001);
    EXPECT_NEAR(t.begin.longitude, 8.0, 0.001);
    EXPECT_NEAR(t.lengthKm, 45.0, 0.05);
    ASSERT_EQ(t.stations.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const StationPath &s = t.stations[i];
        EXPECT_NEAR(s.begin.heightKm, heightOf(f.at(f.stations[i].from)), 0.05) << i;
        EXPECT_NEAR(s.end.heightKm, heightOf(f.at(f.stations[i].to)), 0.05) << i;
        ASSERT_TRUE(s.speedKmS);
        EXPECT_NEAR(*s.speedKmS, 45.0 * (f.stations[i].to - f.stations[i].from) / 1.5, 0.05) << i;
    }
    ASSERT_TRUE(t.speedKmS);
    EXPECT_NEAR(*t.speedKmS, 45.0 * (0.85 + 0.85 + 0.85) / 3 / 1.5, 0.05);
    const double q01 = qOf(f, 0, 1), q02 = qOf(f, 0, 2), q12 = qOf(f, 1, 2);
    EXPECT_NEAR(t.minQ, std::min({q01, q02, q12}), 0.01);
    EXPECT_NEAR(t.maxQ, std::max({q01, q02, q12}), 0.01);
    EXPECT_TRUE(t.note.isEmpty()) << t.note.toStdString();
}

TEST(Trajectory, TimesAreUtAndTheStationOrderDoesNotMatter)
{
    // One station's clock a minute off is another line among the stars: the exact case shows it.
    Fireball late = geminid();
    QList<StationSight> sights = late.sights();
    sights[1].ut = sights[1].ut.addSecs(60);
    const SkyPosition truth = placeOf(late.begin - late.end, T0);
    EXPECT_GT(AngularDistance(SolveTrajectory(sights).radiant, truth), 0.02);
    QList<StationSight> reversed = geminid().sights();
    std::reverse(reversed.begin(), reversed.end());
    const Trajectory t = SolveTrajectory(reversed);
    EXPECT_LT(AngularDistance(t.radiant, truth), 0.01);
    EXPECT_NEAR(t.begin.heightKm, heightOf(late.begin), 0.05);
}

TEST(Trajectory, TwoStationsGiveTheLineTheirPlanesShare)
{
    Fireball f = geminid();
    f.stations.removeLast();
    QList<StationSight> sights = f.sights();
    // Plots off by a few tenths of a degree: the line still lies in both plotted planes.
    sights[0].trail->start.ra += 0.3;
    sights[1].trail->end.dec -= 0.2;
    const Trajectory t = SolveTrajectory(sights);
    for (const StationSight &s : sights) {
        const Vector3 site = ground(s.site->latitude, s.site->longitude, s.site->elevation / 1000);
        const Vector3 n = unit(cross(earthFixedOf(s.trail->start, s.ut), earthFixedOf(s.trail->end, s.ut)));
        // 1 mm of the line per km away from the site.
        for (const AirPoint &p : {t.begin, t.end})
            EXPECT_LT(std::abs(dot(n, p.ecef - site)), 2e-3 * std::sqrt(dot(p.ecef - site, p.ecef - site)));
    }
    EXPECT_NEAR(t.minQ, t.maxQ, 1e-12);
}

TEST(Trajectory, RefusalsAndFlagsNameTheProblem)
{
    const Fireball f = geminid();
    const Vector3 s1 = ground(49.2, 7.3, 0.2);
    // A second station inside the first one's plane: the planes coincide.
    double lon = 0, lat = 0, h = 0;
    const Vector3 inPlane = s1 + 0.3 * (f.at(0.2) - s1) + 0.5 * (f.at(0.7) - s1);
    double xyz[3] = {inPlane.x * 1000, inPlane.y * 1000, inPlane.z * 1000};
    eraGc2gd(ERFA_WGS84, xyz, &lon, &lat, &h);
    const Site coplanar{lat / Rad, lon / Rad, h};

    struct Case {
        const char *name;
        std::function<QList<StationSight>()> sights;
        const char *refusal;
    };
    const Case cases[] = {
        {"one plot", [&] { return f.sights().mid(0, 1); }, "at least two stations"},
        {"one station twice",
         [&] {
             QList<StationSight> s = f.sights();
             s[1].site = Site{49.2002, 7.3003, 230}; // 40 m from the first
             return s;
         },
         "plots of one station"},
        {"no site",
         [&] {
             QList<StationSight> s = f.sights();
             s[2].site.reset();
             return s;
         },
         "observation 3 has no site"},
        {"no sky ends",
         [&] {
             QList<StationSight> s = f.sights();
             s[1].trail.reset();
             return s;
         },
         "observation 2 has no sky ends"},
        {"parallel planes",
         [&] {
             Fireball g = f;
             g.stations = {f.stations[0], {coplanar, 0.1, 0.9}};
             return g.sights();
         },
         "nearly parallel"},
        {"behind a station",
         [&] {
             QList<StationSight> s = f.sights();
             for (SkyPosition *p : {&s[2].trail->start, &s[2].trail->end})
                 *p = {NormalizedRa(p->ra + 180), -p->dec};
             return s;
         },
         "behind observation 3"},
        {"against the plotted direction",
         [&] {
             QList<StationSight> s = f.sights();
             std::swap(s[1].trail->start, s[1].trail->end);
             return s;
         },
         "runs against the direction observation 2"},
        {"below ground",
         [&] {
             Fireball g = f;
             g.end = g.begin + 115.0 * unit(f.end - f.begin);
             return g.sights();
         },
         "below ground"},
        {"above 200 km",
         [&] {
             Fireball g = f;
             g.begin = ground(50.0, 8.0, 260);
             return g.sights();
         },
         "above 200 km"},
    };
    for (const Case &c : cases) {
        try {
            SolveTrajectory(c.sights());
            ADD_FAILURE() << c.name << ": solved";
        } catch (const VellumError &e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(c.refusal))) << c.name << ": " << e.message().toStdString();
        }
    }
}

TEST(Trajectory, ASmallConvergenceAngleIsFlaggedUnreliable)
{
    // Two stations on a line nearly under the path: the planes meet at a small angle.
    Fireball f = geminid();
    bool found = false;
    for (double east = 0.05; east < 3 && !found; east += 0.05) {
        f.stations = {{{49.6, 7.0, 100}, 0.0, 1.0}, {{49.6, 7.0 + east, 100}, 0.0, 1.0}};
        const double q = qOf(f, 0, 1);
        if (q > 7 && q < 14) {
            found = true;
            const Trajectory t = SolveTrajectory(f.sights());
            EXPECT_NEAR(t.minQ, q, 0.01);
            EXPECT_TRUE(t.note.startsWith("unreliable")) << t.note.toStdString();
            EXPECT_NEAR(t.begin.heightKm, heightOf(f.begin), 0.05);
        }
    }
    EXPECT_TRUE(found);
}

TEST(FireballSearch, FindsTheOneMeteorSeenFromThreeStationsAmongOthers)
{
    const Fireball f = geminid();
    std::vector<StationSight> sights;
    for (const StationSight &s : f.sights(1000))
        sights.push_back(s);
    // Two hours of unrelated meteors from the same stations, in every direction, and each station's
    // own meteors close to the fireball in time.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> ra(0, 360), dec(-20, 80), step(-15, 15);
    qint64 key = 1;
    for (int minute = -60; minute < 60; ++minute)
        for (int station = 0; station < 3; ++station) {
            StationSight s;
            s.key = key++;
            s.site = f.stations[station].site;
            // Each station's meteors come on their own time: others are more than a minute away.
            s.ut = T0.addSecs(minute * 200 + station * 61 + 5);
            const SkyPosition start{ra(random), dec(random)};
            s.trail = SkyTrailEnds{start, {NormalizedRa(start.ra + step(random)), std::clamp(start.dec + step(random), -90.0, 90.0)}};
            sights.push_back(s);
        }
    // Within the minute of the fireball: another meteor of station 1, and one of station 2 in
    // another part of the sky.
    StationSight same = f.sights(2000)[0];
    same.ut = T0.addSecs(20);
    sights.push_back(same);
    StationSight elsewhere = f.sights(3000)[1];
    elsewhere.ut = T0.addSecs(-30);
    elsewhere.trail = SkyTrailEnds{{300, -10}, {310, -15}};
    sights.push_back(elsewhere);

    const QList<FireballCandidate> found = FindFireballs(sights, 60);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].keys, (QList<qint64>{1000, 1001, 1002}));
    EXPECT_EQ(found[0].stations, 3);
    EXPECT_EQ(found[0].first, T0);
    EXPECT_NEAR(found[0].beginKm, heightOf(f.begin), 0.05);
    EXPECT_NEAR(found[0].endKm, heightOf(f.end), 0.05);
    // Plots further apart than allowed are no group.
    std::vector<StationSight> apart;
    for (StationSight s : f.sights(1000)) {
        s.ut = s.ut.addSecs(apart.size() * 40);
        apart.push_back(s);
    }
    // A plot joins one group only: the first two, 40 s apart; the third is 80 s from the first.
    const QList<FireballCandidate> first = FindFireballs(apart, 60);
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first[0].keys, (QList<qint64>{1000, 1001}));
    EXPECT_EQ(FindFireballs(apart, 30).size(), 0);
}
