/*
 * Does the spherical geometry of the sky in degrees, leaving several of the angle formulas to
 * ERFA, which works in radians, so angles are scaled on the way in and out. A great circle is kept
 * as a unit pole and a start vector, and its distance and phase functions measure a position
 * against that pair. Nothing here holds state.
 */
#include "sky/sphere.h"

#include <erfa.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr double Rad = 1.0 / DegreesPerRadian;

Vector3 cross(const Vector3 &a, const Vector3 &b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double dot(const Vector3 &a, const Vector3 &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

} // namespace

double NormalizedRa(double raDeg)
{
    // fmod keeps the sign of its argument: 725 gives 5, while -30 stays -30 and needs a full turn
    // added to become 330.
    const double r = std::fmod(raDeg, 360.0);
    return r < 0 ? r + 360.0 : (r >= 360.0 ? 0.0 : r);
}

Vector3 UnitVector(SkyPosition p)
{
    double v[3];
    eraS2c(p.ra * Rad, p.dec * Rad, v);
    return {v[0], v[1], v[2]};
}

SkyPosition FromVector(const Vector3 &v)
{
    double p[3] = {v.x, v.y, v.z}, theta = 0, phi = 0;
    eraC2s(p, &theta, &phi);
    return {NormalizedRa(theta / Rad), phi / Rad};
}

double AngularDistance(SkyPosition a, SkyPosition b)
{
    return eraSeps(a.ra * Rad, a.dec * Rad, b.ra * Rad, b.dec * Rad) / Rad;
}

double PositionAngle(SkyPosition from, SkyPosition to)
{
    return NormalizedRa(eraPas(from.ra * Rad, from.dec * Rad, to.ra * Rad, to.dec * Rad) / Rad);
}

SkyPosition OffsetBy(SkyPosition p, double d, double pa)
{
    const double dec = std::asin(std::sin(p.dec * Rad) * std::cos(d * Rad)
                                 + std::cos(p.dec * Rad) * std::sin(d * Rad) * std::cos(pa * Rad));
    const double ra = p.ra * Rad
                      + std::atan2(std::sin(pa * Rad) * std::sin(d * Rad) * std::cos(p.dec * Rad),
                                   std::cos(d * Rad) - std::sin(p.dec * Rad) * std::sin(dec));
    return {NormalizedRa(ra / Rad), dec / Rad};
}

std::optional<GreatCircle> GreatCircleThrough(SkyPosition a, SkyPosition b)
{
    return GreatCircleThroughVectors(UnitVector(a), UnitVector(b));
}

std::optional<GreatCircle> GreatCircleThroughVectors(const Vector3 &a, const Vector3 &b)
{
    const Vector3 n = cross(a, b);
    const double length = std::sqrt(dot(n, n));
    // For unit vectors this length is the sine of the angle between them, so it vanishes at 0 and
    // at 180 degrees alike, where no single plane is defined.
    if (length < 1e-12)
        return std::nullopt;
    return GreatCircle{{n.x / length, n.y / length, n.z / length}, a};
}

double DistanceFromGreatCircle(const GreatCircle &circle, SkyPosition p)
{
    const double s = std::clamp(dot(circle.pole, UnitVector(p)), -1.0, 1.0);
    return std::abs(std::asin(s)) / Rad;
}

double PhaseAlongGreatCircle(const GreatCircle &circle, SkyPosition p)
{
    // Both dot products ignore the part of v along the pole, which is what projects the position
    // onto the circle.
    const Vector3 v = UnitVector(p);
    // (n x start) points along the circle towards the second position.
    return std::atan2(dot(v, cross(circle.pole, circle.start)), dot(v, circle.start)) / Rad;
}
