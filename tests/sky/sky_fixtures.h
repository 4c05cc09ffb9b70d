#pragma once

#include "sky/radiant_search.h"
#include "sky/sphere.h"

#include <cmath>
#include <random>

// Synthetic trails for the association and radiant tests.
class TrailMaker {
public:
    explicit TrailMaker(unsigned seed) : m_random(seed) {}

    static SkyPosition offset(SkyPosition p, double d, double pa) { return OffsetBy(p, d, pa); }

    // A member of a shower: it starts d from the radiant (d in the range) and runs away from it,
    // its direction off by a plotting error of up to `error` degrees.
    SkyTrailEnds member(SkyPosition radiant, double minD, double maxD, double error)
    {
        const double d = uniform(minD, maxD), pa = uniform(0, 360);
        const SkyPosition start = offset(radiant, d, pa);
        const double away = PositionAngle(start, radiant) + 180 + uniform(-error, error);
        return {start, offset(start, uniform(3, std::min(12.0, d / 2.5)), away)};
    }

    // A sporadic meteor: anywhere within `field` degrees of the centre, in any direction.
    SkyTrailEnds sporadic(SkyPosition centre, double field)
    {
        const SkyPosition start = offset(centre, std::sqrt(uniform(0, 1)) * field, uniform(0, 360));
        return {start, offset(start, uniform(3, 15), uniform(0, 360))};
    }

    double uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(m_random); }

private:
    std::mt19937 m_random;
};
