#pragma once

#include "sky/association.h"
#include "sky/sphere.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <erfa.h>
#include <erfam.h>

#include <optional>
#include <vector>

// A meteor's path through the atmosphere from two or more stations' plots, by the intersection of
// their planes (Ceplecha 1987). Sites are WGS84 geodetic; lines of sight go through ERFA's
// ICRS-to-observed chain (dUT1 0, no polar motion, no refraction) on the site's geodetic horizon.

// One station's plot of the meteor.
struct StationSight {
    qint64 key = 0;          // the observation's
    QString station;         // how the station is named in messages and tables
    std::optional<Site> site;
    QDateTime ut;
    std::optional<SkyTrailEnds> trail; // J2000, as plotted among the stars
    std::optional<double> durationS;
};

// A point of the atmosphere: WGS84 geodetic, and Earth-fixed (ITRS) kilometres.
struct AirPoint {
    double latitude = 0, longitude = 0; // degrees
    double heightKm = 0;                // above the ellipsoid
    Vector3 ecef;                       // km
};

struct StationPath {
    StationSight sight;
    AirPoint begin, end;      // the path's points nearest its first and last lines of sight
    double plottedDeg = 0;    // the plotted trail's length on the sky
    double lengthKm = 0;
    std::optional<double> speedKmS;
    double rangeKm = 0;       // from the site to the trajectory
    double missKm = 0;        // the larger gap between a line of sight and the trajectory
};

struct Trajectory {
    SkyPosition radiant;      // ground-fixed apparent radiant, J2000, seen from the first station
    QString shower;           // its shower's code by the association's rules; empty: none
    AirPoint begin, end;      // the highest station begin, the lowest station end
    double lengthKm = 0;
    std::optional<double> speedKmS; // the mean of the timed stations'
    double minQ = 0, maxQ = 0; // convergence angles of the station pairs, degrees
    Vector3 motion;           // unit, Earth-fixed
    QList<StationPath> stations;
    QString note;             // why the figures are less certain; empty when they are not
};

// Convergence angles below this flag the result; when no pair reaches RefusedQ there is none.
constexpr double UnreliableQ = 15;
constexpr double RefusedQ = 5;
// The heights a meteor's path may have, km.
constexpr double LowestMeteorKm = 0, HighestMeteorKm = 200;

// The trajectory from the stations' plots: two planes meet in their line; more are fitted by least
// squares over all planes (the line's direction the eigenvector of the smallest eigenvalue of
// sum L_i^2 n_i n_i^T, L_i the plotted length). Raises VellumError naming the problem: fewer than
// two stations, two plots of one station, a plot without site or sky ends, parallel planes, a path
// below ground or above 200 km, or one behind a station or against its plotted direction. With the
// shower table, the radiant's shower by the association's rules.
Trajectory SolveTrajectory(const QList<StationSight> &sights, const QList<Shower> *showers = nullptr);

// The Earth-fixed lines of sight of one plot: the site (km) and the unit directions of its ends.
struct SightLines {
    Vector3 site, a, b;
};
// The geometry of SolveTrajectory for lines of sight already in the Earth-fixed frame, one per
// sight (checked already): everything but the radiant and its shower.
Trajectory SolvePlanes(const QList<StationSight> &sights, const std::vector<SightLines> &lines);

// Whether two sites are one station (within 100 m).
bool SameStation(const Site &a, const Site &b);

// The Earth-fixed unit direction (ITRS) in which a site sees a J2000 place at a UT time, and back.
class StationFrame {
public:
    StationFrame(const Site &site, const QDateTime &ut);
    Vector3 direction(SkyPosition place) const;
    SkyPosition place(const Vector3 &direction) const;
    const Vector3 &position() const { return m_position; } // km, Earth-fixed

private:
    eraASTROM m_astrom{};
    Vector3 m_position, m_east, m_north, m_up;
};

// Geodetic WGS84 point of an Earth-fixed position (km).
AirPoint AirPointAt(const Vector3 &ecef);
// Earth-fixed position (km) of a site.
Vector3 SitePosition(const Site &site);
