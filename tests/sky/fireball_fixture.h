#pragma once

// A fireball along a known line through the atmosphere, plotted exactly from several stations.
// The truth is made another way than the program goes, so that a slip in the program's chain
// shows.
#include "sky/showers.h"
#include "sky/trajectory.h"
#include "sky/vector_math.h"

#include <erfa.h>
#include <erfam.h>

#include <QDateTime>
#include <QList>

#include <cmath>

namespace fireball_fixture {

using namespace vector_math;

constexpr double Rad = 1.0 / DegreesPerRadian;


// The truth is made another way than the program goes: Earth-fixed vectors turned into CIRS by
// the Earth rotation angle alone, then CIRS to ICRS at the geocentre (ERFA's apci13 and aticq).
// What this leaves out (diurnal aberration, 0.3") is far below the tolerances.
inline Vector3 ground(double lat, double lon, double hKm)
{
    double xyz[3];
    eraGd2gc(ERFA_WGS84, lon * Rad, lat * Rad, hKm * 1000, xyz);
    return {xyz[0] / 1000, xyz[1] / 1000, xyz[2] / 1000};
}

struct Instant {
    double utc1 = 0, utc2 = 0, era = 0;
    eraASTROM astrom{};
    explicit Instant(const QDateTime &ut)
    {
        eraDtf2d("UTC", ut.date().year(), ut.date().month(), ut.date().day(), ut.time().hour(), ut.time().minute(),
                 ut.time().second(), &utc1, &utc2);
        double tai1 = 0, tai2 = 0, tt1 = 0, tt2 = 0, eo = 0;
        eraUtctai(utc1, utc2, &tai1, &tai2);
        eraTaitt(tai1, tai2, &tt1, &tt2);
        era = eraEra00(utc1, utc2);
        eraApci13(tt1, tt2, &astrom, &eo);
    }
};

inline SkyPosition placeOf(const Vector3 &earthFixed, const QDateTime &ut)
{
    Instant t(ut);
    const Vector3 d = unit(earthFixed);
    // ITRS = Rz(era) CIRS, so CIRS = Rz(-era) ITRS.
    const double c = std::cos(t.era), s = std::sin(t.era);
    double cirs[3] = {c * d.x - s * d.y, s * d.x + c * d.y, d.z}, ri = 0, di = 0, rc = 0, dc = 0;
    eraC2s(cirs, &ri, &di);
    eraAticq(eraAnp(ri), di, &t.astrom, &rc, &dc);
    return {eraAnp(rc) / Rad, dc / Rad};
}

inline Vector3 earthFixedOf(SkyPosition place, const QDateTime &ut)
{
    Instant t(ut);
    double ri = 0, di = 0, v[3];
    eraAtciq(place.ra * Rad, place.dec * Rad, 0, 0, 0, 0, &t.astrom, &ri, &di);
    eraS2c(ri, di, v);
    const double c = std::cos(t.era), s = std::sin(t.era);
    return {c * v[0] + s * v[1], -s * v[0] + c * v[1], v[2]};
}

inline const QDateTime T0(QDate(2025, 12, 14), QTime(1, 23, 45), Qt::UTC);
inline const SkyPosition GeminidRadiant{113.2, 32.4};

inline QList<Shower> geminids()
{
    return ParseShowerTable("code,name,begin,end,peak,lambda_max,ra,dec,drift_ra,drift_dec,v_inf,r,zhr\n"
                            "GEM,Geminids,12-04,12-20,12-14,262.2,113.2,32.4,,,35,2.6,150\n",
                            "test");
}

struct Station {
    Site site;
    double from, to; // the part of the path it saw
};

// A meteor along a straight line from `begin` to `end` (Earth-fixed km), plotted exactly by each
// station over its part of the path.
struct Fireball {
    Vector3 begin, end;
    QList<Station> stations;
    QDateTime ut = T0;

    Vector3 at(double f) const { return begin + f * (end - begin); }
    QList<StationSight> sights(qint64 firstKey = 1) const
    {
        QList<StationSight> out;
        for (const Station &s : stations) {
            const Vector3 site = ground(s.site.latitude, s.site.longitude, s.site.elevation / 1000);
            StationSight sight;
            sight.key = firstKey++;
            sight.site = s.site;
            sight.ut = ut;
            sight.trail = SkyTrailEnds{placeOf(at(s.from) - site, ut), placeOf(at(s.to) - site, ut)};
            sight.durationS = 1.5;
            out.append(sight);
        }
        return out;
    }
    Vector3 planeNormal(int i) const
    {
        const Station &s = stations[i];
        const Vector3 site = ground(s.site.latitude, s.site.longitude, s.site.elevation / 1000);
        return unit(cross(at(s.from) - site, at(s.to) - site));
    }
};

// A Geminid over western Germany seen from three stations 60 to 110 km apart.
inline Fireball geminid()
{
    Fireball f;
    f.begin = ground(50.0, 8.0, 100);
    const Vector3 motion = -1.0 * earthFixedOf(GeminidRadiant, T0);
    f.end = f.begin + 45.0 * motion;
    f.stations = {{{49.2, 7.3, 200}, 0.0, 0.85}, {{50.6, 9.1, 350}, 0.15, 1.0}, {{49.5, 9.6, 120}, 0.05, 0.9}};
    return f;
}

inline double heightOf(const Vector3 &p)
{
    double xyz[3] = {p.x * 1000, p.y * 1000, p.z * 1000}, lon = 0, lat = 0, h = 0;
    eraGc2gd(ERFA_WGS84, xyz, &lon, &lat, &h);
    return h / 1000;
}

} // namespace fireball_fixture
