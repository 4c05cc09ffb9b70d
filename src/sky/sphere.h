#pragma once

#include <optional>

// A position on the sky, J2000, degrees: right ascension in 0 to 360, declination -90 to 90.
struct SkyPosition {
    double ra = 0;
    double dec = 0;
};

// A trail on the sky, from its start to its end.
struct SkyTrailEnds {
    SkyPosition start, end;
};

struct Vector3 {
    double x = 0, y = 0, z = 0;
};

constexpr double DegreesPerRadian = 57.295779513082320876798154814105;

// Right ascension brought into 0 to 360.
double NormalizedRa(double raDeg);
// The unit vector (cos d cos a, cos d sin a, sin d) and back.
Vector3 UnitVector(SkyPosition p);
SkyPosition FromVector(const Vector3 &v);

// The angle between two positions, degrees.
double AngularDistance(SkyPosition a, SkyPosition b);
// The direction from one position to another, degrees from north through east (0 to 360).
double PositionAngle(SkyPosition from, SkyPosition to);

// The position at distance d (degrees) from p in position angle pa (degrees, north through east).
SkyPosition OffsetBy(SkyPosition p, double d, double pa);

// The great circle through two positions, by its pole n = (a x b) / |a x b|; none when the two
// coincide or are opposite.
struct GreatCircle {
    Vector3 pole;
    Vector3 start; // the first position, the origin of the phase along the circle
};
std::optional<GreatCircle> GreatCircleThrough(SkyPosition a, SkyPosition b);
// The same from the positions' unit vectors.
std::optional<GreatCircle> GreatCircleThroughVectors(const Vector3 &a, const Vector3 &b);
// A position's distance from the circle, degrees (0 on it, 90 at its poles).
double DistanceFromGreatCircle(const GreatCircle &circle, SkyPosition p);
// The position's angle along the circle from its start towards the second position, degrees in
// -180 to 180 (negative: behind the start), measured after projecting it onto the circle.
double PhaseAlongGreatCircle(const GreatCircle &circle, SkyPosition p);
