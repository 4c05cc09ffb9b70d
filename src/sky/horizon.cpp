/*
 * Computes altitudes in two stages: ObservedFrame prepares what depends on site and time, and
 * HorizonFrame applies it to each position. KnownHorizonFrame keeps finished frames per thread, so
 * repeated requests skip the costly first stage.
 */
#include "sky/horizon.h"

#include <QHashFunctions>

#include <unordered_map>

namespace {

constexpr double Rad = 1.0 / DegreesPerRadian;

} // namespace

double ObservedAltitude(SkyPosition position, const Site &site, const QDateTime &ut)
{
    return HorizonFrame(site, ut).altitude(position);
}

eraASTROM ObservedFrame(const Site &site, const QDateTime &ut)
{
    const QDateTime t = ut.toUTC();
    double utc1 = 0, utc2 = 0, eo = 0;
    eraDtf2d("UTC", t.date().year(), t.date().month(), t.date().day(), t.time().hour(), t.time().minute(),
             t.time().second() + t.time().msec() / 1000.0, &utc1, &utc2);
    eraASTROM astrom{};
    // The zeros are UT1-UTC, polar motion and the weather values; zero pressure is what turns
    // refraction off.
    eraApco13(utc1, utc2, 0, site.longitude * Rad, site.latitude * Rad, site.elevation, 0, 0, 0, 0, 0, 0, &astrom, &eo);
    return astrom;
}

HorizonFrame::HorizonFrame(const Site &site, const QDateTime &ut) : m_astrom(ObservedFrame(site, ut)) {}

double HorizonFrame::altitude(SkyPosition position) const
{
    double ri = 0, di = 0, azimuth = 0, zenith = 0, hourAngle = 0, dec = 0, ra = 0;
    // ERFA only reads the frame here; its interface is not const.
    eraAtciq(position.ra * Rad, position.dec * Rad, 0, 0, 0, 0, const_cast<eraASTROM *>(&m_astrom), &ri, &di);
    // The second step goes from intermediate to observed place and yields a zenith distance in
    // radians, so π/3 becomes an altitude of 30 degrees.
    eraAtioq(ri, di, const_cast<eraASTROM *>(&m_astrom), &azimuth, &zenith, &hourAngle, &dec, &ra);
    return 90.0 - zenith / Rad;
}

HorizonFrame KnownHorizonFrame(const Site &site, const QDateTime &ut)
{
    struct Key {
        qint64 ms;
        double lat, lon, elevation;
        bool operator==(const Key &) const = default;
    };
    struct Hash {
        size_t operator()(const Key &k) const { return qHashMulti(0, k.ms, k.lat, k.lon, k.elevation); }
    };
    // One table per thread needs no lock. Keys match exactly, to the millisecond and the last bit
    // of each coordinate.
    static thread_local std::unordered_map<Key, HorizonFrame, Hash> known;
    const Key key{ut.toMSecsSinceEpoch(), site.latitude, site.longitude, site.elevation};
    if (const auto found = known.find(key); found != known.end())
        return found->second;
    // Emptying the whole table bounds its memory; frames already handed out are copies and stay
    // valid.
    if (known.size() > 100000)
        known.clear();
    return known.emplace(key, HorizonFrame(site, ut)).first->second;
}
