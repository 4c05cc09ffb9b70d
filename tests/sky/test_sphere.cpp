/*
 * Checks the spherical geometry in degrees: distances, position angles, great circles and the
 * conversion between positions and vectors. Expected values are either plain from the geometry or
 * come from a second formula in this file. A great circle is optional, so the tests assert that it
 * exists before they dereference it.
 */
#include "sky/sphere.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// An independent angular distance: the haversine formula.
double haversine(SkyPosition a, SkyPosition b)
{
    const double r = 1 / DegreesPerRadian;
    const double s = std::sin((b.dec - a.dec) * r / 2), t = std::sin((b.ra - a.ra) * r / 2);
    // This form keeps its precision at tiny separations, where an arc cosine loses digits. The
    // squared sine repeats every 360 degrees, so right ascensions either side of 0 need no
    // wrapping.
    return 2 * std::asin(std::sqrt(s * s + std::cos(a.dec * r) * std::cos(b.dec * r) * t * t)) / r;
}

} // namespace

TEST(Sphere, AngularDistanceAgreesWithTheHaversineFormula)
{
    const struct {
        SkyPosition a, b;
        double expected; // < 0: compare with the haversine formula
    } cases[] = {
        {{0, 0}, {90, 0}, 90},
        {{10, 90}, {200, 0}, 90},
        {{0, 0}, {180, 0}, 180},
        {{359.5, 0}, {0.5, 0}, 1},
        {{279.2347, 38.7837}, {297.6958, 8.8683}, -1}, // Vega, Altair
        {{48, 58}, {48.0001, 58}, -1},
    };
    for (const auto &c : cases) {
        // The -1 entries have no round answer and take the haversine value; a real distance is
        // never negative.
        const double expected = c.expected >= 0 ? c.expected : haversine(c.a, c.b);
        EXPECT_NEAR(AngularDistance(c.a, c.b), expected, 1e-9) << c.a.ra << "," << c.a.dec;
    }
}

TEST(Sphere, PositionAngleIsFromNorthThroughEast)
{
    EXPECT_NEAR(PositionAngle({0, 0}, {0, 10}), 0, 1e-9);
    EXPECT_NEAR(PositionAngle({0, 0}, {10, 0}), 90, 1e-9);
    EXPECT_NEAR(PositionAngle({0, 0}, {0, -10}), 180, 1e-9);
    EXPECT_NEAR(PositionAngle({0, 0}, {350, 0}), 270, 1e-9);
    // Right ascensions 100 and 280 are half a turn apart, so the shortest way leaves due north and
    // crosses the pole.
    EXPECT_NEAR(PositionAngle({100, 89}, {280, 89}), 0, 1e-9) << "over the pole";
}

TEST(Sphere, GreatCircleDistanceAndPhase)
{
    const auto equator = GreatCircleThrough({0, 0}, {90, 0});
    ASSERT_TRUE(equator);
    EXPECT_NEAR(DistanceFromGreatCircle(*equator, {45, 30}), 30, 1e-9);
    EXPECT_NEAR(DistanceFromGreatCircle(*equator, {200, -60}), 60, 1e-9);
    EXPECT_NEAR(PhaseAlongGreatCircle(*equator, {45, 0}), 45, 1e-9);
    // Phase is signed: 315 comes back as -45, while the point exactly opposite the start counts as
    // +180.
    EXPECT_NEAR(PhaseAlongGreatCircle(*equator, {315, 10}), -45, 1e-9) << "behind the start";
    EXPECT_NEAR(PhaseAlongGreatCircle(*equator, {180, 0}), 180, 1e-9);
    EXPECT_FALSE(GreatCircleThrough({10, 20}, {10, 20}));
    EXPECT_FALSE(GreatCircleThrough({10, 20}, {190, -20})) << "opposite points fix no circle";
    // A tilted circle: every point between its two positions lies on it.
    const auto tilted = GreatCircleThrough({30, 45}, {70, 70});
    ASSERT_TRUE(tilted);
    EXPECT_NEAR(DistanceFromGreatCircle(*tilted, {70, 70}), 0, 1e-9);
    EXPECT_GT(PhaseAlongGreatCircle(*tilted, {70, 70}), 0);
    const Vector3 a = UnitVector({30, 45}), b = UnitVector({70, 70});
    // The sum of two unit vectors points to the middle of their arc but is not of unit length, so
    // FromVector has to cope with other lengths. The phase there must be half the separation.
    const SkyPosition mid = FromVector({a.x + b.x, a.y + b.y, a.z + b.z});
    EXPECT_NEAR(DistanceFromGreatCircle(*tilted, mid), 0, 1e-9);
    EXPECT_NEAR(PhaseAlongGreatCircle(*tilted, mid), AngularDistance({30, 45}, {70, 70}) / 2, 1e-9);
}

TEST(Sphere, RightAscensionWraps)
{
    // Full turns are added or removed until the result is in 0 to below 360: 725 - 720 = 5.
    EXPECT_DOUBLE_EQ(NormalizedRa(-10), 350);
    EXPECT_DOUBLE_EQ(NormalizedRa(360), 0);
    EXPECT_DOUBLE_EQ(NormalizedRa(725), 5);
    const SkyPosition p = FromVector(UnitVector({359.999, -12}));
    EXPECT_NEAR(p.ra, 359.999, 1e-9);
    EXPECT_NEAR(p.dec, -12, 1e-9);
}
