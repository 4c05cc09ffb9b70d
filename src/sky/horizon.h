#pragma once

#include "sky/association.h"

#include <QDateTime>

#include <erfa.h>

// The altitude, degrees, of a J2000 position above a site's horizon at a UT time: ERFA's
// ICRS-to-observed chain (precession, nutation, aberration, Earth rotation), geometric (no
// refraction), UT1 taken as UTC.
double ObservedAltitude(SkyPosition position, const Site &site, const QDateTime &ut);

// The time's and site's part of that chain (ERFA's eraApco13, no refraction).
eraASTROM ObservedFrame(const Site &site, const QDateTime &ut);

// The sky above a site at one UT time: the part of that chain which depends on the time and the
// site only (the Earth's position and velocity, precession and nutation) is worked out once;
// each position's altitude is then quick, and the same figure ObservedAltitude gives.
class HorizonFrame {
public:
    HorizonFrame(const Site &site, const QDateTime &ut);
    double altitude(SkyPosition position) const;

private:
    eraASTROM m_astrom{};
};

// The frame of a site and time asked for before on this thread, or a new one: groups watch the
// same hours from the same sites, session after session.
HorizonFrame KnownHorizonFrame(const Site &site, const QDateTime &ut);
