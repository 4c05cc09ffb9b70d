#include "sky/fireball_search.h"

#include "common/errors.h"
#include "sky/vector_math.h"

#include <erfa.h>
#include <erfam.h>

#include <QHash>

#include <unordered_map>

#include <algorithm>
#include <cmath>
#include <numeric>

using namespace vector_math;

namespace {

constexpr double Rad = 1.0 / DegreesPerRadian;
constexpr double EarthRadiusKm = 6356.752; // the polar radius: heights come out no lower than they are


// The celestial-to-terrestrial rotation without aberration, its slow part kept per hour.
class ApproximateEarth {
public:
    void toEarth(const QDateTime &ut, const Vector3 &icrs, Vector3 &out)
    {
        const QDateTime t = ut.toUTC();
        const qint64 ms = t.toMSecsSinceEpoch();
        const double jd = 2440587.5 + double(ms) / 86400000.0;
        const qint64 hour = ms / 3600000;
        if (hour != m_hour) {
            m_hour = hour;
            eraC2i06a(2440587.5, double(hour) / 24.0, m_c2i);
        }
        const double era = eraEra00(2440587.5, jd - 2440587.5);
        double c[3];
        for (int r = 0; r < 3; ++r)
            c[r] = m_c2i[r][0] * icrs.x + m_c2i[r][1] * icrs.y + m_c2i[r][2] * icrs.z;
        const double ce = std::cos(era), se = std::sin(era);
        out = {ce * c[0] + se * c[1], -se * c[0] + ce * c[1], c[2]};
    }

private:
    qint64 m_hour = std::numeric_limits<qint64>::min();
    double m_c2i[3][3]{};
};

struct Plot {
    int index = 0; // in the input
    int station = 0;
    qint64 ms = 0;
    Vector3 site, a, b, n;
    double length = 0;
    double low[3], high[3];   // the box holding the plot's wedge between the lowest and highest heights
    Vector3 corners[4];       // the rays at the lowest and highest heights
    double margin = 0;        // how far the wedge reaches beyond its corners
};

// The range along a unit ray from a site at which it reaches radius |site| + h (spherical Earth).
double rangeToHeight(const Vector3 &site, const Vector3 &d, double h)
{
    const double r = norm(site), target = r + h, b = dot(site, d);
    return -b + std::sqrt(std::max(0.0, b * b - (r * r - target * target)));
}

bool overlap(const Plot &p, const Plot &q)
{
    return p.low[0] <= q.high[0] && q.low[0] <= p.high[0] && p.low[1] <= q.high[1] && q.low[1] <= p.high[1]
           && p.low[2] <= q.high[2] && q.low[2] <= p.high[2];
}

// Whether q's wedge reaches across p's plane: the line the planes share runs through both wedges
// only if each crosses the other's plane.
bool crosses(const Plot &p, const Plot &q)
{
    const double offset = dot(p.n, p.site);
    double lowest = 1e300, highest = -1e300;
    for (const Vector3 &c : q.corners) {
        const double d = dot(p.n, c) - offset;
        lowest = std::min(lowest, d);
        highest = std::max(highest, d);
    }
    return lowest <= q.margin && highest >= -q.margin;
}

double heightOf(const Vector3 &p)
{
    double xyz[3] = {p.x * 1000, p.y * 1000, p.z * 1000}, lon = 0, lat = 0, h = 0;
    eraGc2gd(ERFA_WGS84, xyz, &lon, &lat, &h);
    return h / 1000;
}

// Whether two plots' planes meet in a line 20 to 200 km high in front of both stations, in the
// sense both plotted, the parts they saw overlapping or at most a part's length apart.
bool pairMeets(const Plot &p, const Plot &q)
{
    const Vector3 u0 = cross(p.n, q.n);
    const double sinQ = norm(u0);
    if (sinQ < std::sin(RefusedQ * Rad))
        return false;
    const Vector3 u = (1.0 / sinQ) * u0;
    // The line's point nearest p's site: in both planes and in the plane through p's site normal to u.
    const Vector3 c0 = cross(q.n, u), c1 = cross(u, p.n), c2 = cross(p.n, q.n);
    const double det = dot(p.n, c0);
    const Vector3 x0 = (1.0 / det) * (dot(p.n, p.site) * c0 + dot(q.n, q.site) * c1 + dot(u, p.site) * c2);
    auto nearest = [&](const Plot &s, const Vector3 &a, double &along) {
        const Vector3 w = x0 - s.site;
        const double beta = dot(u, a), gamma = dot(u, w), epsilon = dot(a, w);
        const double denominator = std::max(1e-15, 1 - beta * beta);
        along = (epsilon - beta * gamma) / denominator;
        return (beta * epsilon - gamma) / denominator; // along the line
    };
    double t[2][2];
    for (int k = 0; k < 2; ++k) {
        const Plot &s = k ? q : p;
        double alongB = 0, alongE = 0;
        t[k][0] = nearest(s, s.a, alongB);
        t[k][1] = nearest(s, s.b, alongE);
        if (!(alongB > 0) || !(alongE > 0))
            return false;
        // A quick spherical height first; the ellipsoid's only near the limits.
        for (double along : {t[k][0], t[k][1]}) {
            const Vector3 point = x0 + along * u;
            const double rough = norm(point) - EarthRadiusKm;
            if (rough < CandidateLowestKm - 30 || rough > CandidateHighestKm + 30)
                return false;
            const double h = heightOf(point);
            if (h < CandidateLowestKm || h > CandidateHighestKm)
                return false;
        }
    }
    // Both in the same sense along the line.
    const double sp = t[0][1] - t[0][0], sq = t[1][1] - t[1][0];
    if (sp * sq <= 0)
        return false;
    const double pLow = std::min(t[0][0], t[0][1]), pHigh = std::max(t[0][0], t[0][1]);
    const double qLow = std::min(t[1][0], t[1][1]), qHigh = std::max(t[1][0], t[1][1]);
    const double gap = std::max(pLow, qLow) - std::min(pHigh, qHigh);
    return gap <= std::max(pHigh - pLow, qHigh - qLow);
}

} // namespace

QList<FireballCandidate> FindFireballs(const std::vector<StationSight> &sights, double withinSeconds)
{
    // Stations by site: one per 0.001 degree and 100 m, each with its place on the Earth.
    struct StationKey {
        long lat, lon, elevation;
        bool operator==(const StationKey &) const = default;
    };
    struct StationHash {
        std::size_t operator()(const StationKey &k) const { return qHashMulti(0, k.lat, k.lon, k.elevation); }
    };
    std::unordered_map<StationKey, int, StationHash> stationOf;
    std::vector<Vector3> stationSites;
    std::vector<Plot> plots;
    plots.reserve(sights.size());
    ApproximateEarth earth;
    std::vector<int> order(sights.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int x, int y) {
        const StationSight &a = sights[std::size_t(x)], &b = sights[std::size_t(y)];
        return a.ut != b.ut ? a.ut < b.ut : a.key < b.key;
    });
    for (int i : order) {
        const StationSight &s = sights[std::size_t(i)];
        if (!s.site || !s.trail || !s.ut.isValid())
            continue;
        Plot p;
        p.index = i;
        p.ms = s.ut.toMSecsSinceEpoch();
        const StationKey station{std::lround(s.site->latitude * 1000),
                                 std::lround(std::remainder(s.site->longitude, 360.0) * 1000),
                                 std::lround(s.site->elevation / 100)};
        const auto [known, added] = stationOf.try_emplace(station, int(stationSites.size()));
        if (added)
            stationSites.push_back(SitePosition(*s.site));
        p.station = known->second;
        p.site = stationSites[std::size_t(p.station)];
        earth.toEarth(s.ut, UnitVector(s.trail->start), p.a);
        earth.toEarth(s.ut, UnitVector(s.trail->end), p.b);
        const Vector3 n = cross(p.a, p.b);
        if (norm(n) < 1e-9)
            continue;
        p.n = (1.0 / norm(n)) * n;
        p.length = std::acos(std::clamp(dot(p.a, p.b), -1.0, 1.0));
        // Rays that never climb to the lowest height see no meteor.
        const Vector3 up = (1.0 / norm(p.site)) * p.site;
        if (dot(p.a, up) <= 0 && dot(p.b, up) <= 0)
            continue;
        double farthest = 0;
        int k = 0;
        for (const Vector3 &d : {p.a, p.b})
            for (double h : {CandidateLowestKm - 5, CandidateHighestKm + 5}) {
                const double range = rangeToHeight(p.site, d, h);
                farthest = std::max(farthest, range);
                p.corners[k++] = p.site + range * d;
            }
        // The arc between the rays bulges beyond its chord; the orientation is approximate.
        p.margin = farthest * (1 - std::cos(p.length / 2)) + 10 + 0.01 * farthest;
        for (int axis = 0; axis < 3; ++axis) {
            p.low[axis] = 1e300;
            p.high[axis] = -1e300;
            for (const Vector3 &c : p.corners) {
                const double v = axis == 0 ? c.x : axis == 1 ? c.y : c.z;
                p.low[axis] = std::min(p.low[axis], v - p.margin);
                p.high[axis] = std::max(p.high[axis], v + p.margin);
            }
        }
        plots.push_back(p);
    }

    // Each plot's partners among the plots before it, looked for among the plots whose wedges
    // share a cell of a 5-degree grid on the ground, each pair once: in the first cell they share.
    constexpr double CellDeg = 5;
    constexpr int LonCells = int(360 / CellDeg), LatCells = int(180 / CellDeg);
    std::vector<std::vector<int>> cellsOf(plots.size());
    std::vector<std::vector<int>> members(std::size_t(LonCells * LatCells));
    for (std::size_t i = 0; i < plots.size(); ++i) {
        const Plot &p = plots[i];
        const SkyPosition centre = FromVector(p.site);
        double south = 90, north = -90, west = 1e9, east = -1e9;
        for (const Vector3 &c : p.corners) {
            const SkyPosition g = FromVector(c);
            south = std::min(south, g.dec);
            north = std::max(north, g.dec);
            const double lon = centre.ra + std::remainder(g.ra - centre.ra, 360.0); // unwrapped near the site
            west = std::min(west, lon);
            east = std::max(east, lon);
        }
        const double marginDeg = p.margin / 111.0;
        south = std::max(-90.0, south - marginDeg);
        north = std::min(90.0, north + marginDeg);
        const double widest = std::max(std::abs(south), std::abs(north));
        const double lonMargin = widest < 89 ? marginDeg / std::cos(widest / DegreesPerRadian) : 360;
        west -= lonMargin;
        east += lonMargin;
        const int lat0 = std::clamp(int(std::floor((south + 90) / CellDeg)), 0, LatCells - 1);
        const int lat1 = std::clamp(int(std::floor((north + 90) / CellDeg)), 0, LatCells - 1);
        int lon0 = int(std::floor(west / CellDeg)), lon1 = int(std::floor(east / CellDeg));
        if (lon1 - lon0 + 1 >= LonCells) {
            lon0 = 0;
            lon1 = LonCells - 1;
        }
        for (int la = lat0; la <= lat1; ++la)
            for (int lo = lon0; lo <= lon1; ++lo) {
                const int cell = la * LonCells + ((lo % LonCells) + LonCells) % LonCells;
                cellsOf[i].push_back(cell);
                members[std::size_t(cell)].push_back(int(i)); // in time order
            }
        std::sort(cellsOf[i].begin(), cellsOf[i].end());
    }
    const qint64 window = qint64(std::llround(withinSeconds * 1000));
    std::vector<std::vector<int>> earlier(plots.size());
    for (std::size_t cell = 0; cell < members.size(); ++cell) {
        const std::vector<int> &list = members[cell];
        for (std::size_t x = 0; x < list.size(); ++x) {
            const Plot &p = plots[std::size_t(list[x])];
            for (std::size_t y = x + 1; y < list.size() && plots[std::size_t(list[y])].ms - p.ms <= window; ++y) {
                const Plot &q = plots[std::size_t(list[y])];
                if (q.station == p.station || !overlap(p, q))
                    continue;
                // Only in the first cell the two share.
                const std::vector<int> &a = cellsOf[std::size_t(list[x])], &b = cellsOf[std::size_t(list[y])];
                std::size_t ia = 0, ib = 0;
                while (a[ia] != b[ib])
                    (a[ia] < b[ib] ? ia : ib)++;
                if (std::size_t(a[ia]) != cell || !crosses(p, q) || !crosses(q, p) || !pairMeets(p, q))
                    continue;
                earlier[std::size_t(list[y])].push_back(list[x]);
            }
        }
    }
    for (std::vector<int> &partners : earlier)
        std::sort(partners.begin(), partners.end());

    // In time order, each plot joins the first group of a partner that it meets pairwise, within
    // the time allowed of the group's first plot and from a station not yet in it.
    std::vector<QList<int>> groups;
    std::vector<int> groupOf(plots.size(), -1);
    for (std::size_t k = 0; k < plots.size(); ++k) {
        if (earlier[k].empty())
            continue;
        int chosen = -1;
        for (int partner : earlier[k]) {
            const int g = groupOf[std::size_t(partner)];
            if (g < 0 || g == chosen)
                continue;
            const QList<int> &group = groups[std::size_t(g)];
            const bool fits = plots[k].ms - plots[std::size_t(group.first())].ms <= window
                              && std::all_of(group.begin(), group.end(), [&](int other) {
                                     return plots[std::size_t(other)].station != plots[k].station
                                            && std::find(earlier[k].begin(), earlier[k].end(), other) != earlier[k].end();
                                 });
            if (fits) {
                chosen = g;
                break;
            }
        }
        if (chosen < 0) {
            // A new group with the earliest partner not yet taken.
            for (int partner : earlier[k])
                if (groupOf[std::size_t(partner)] < 0) {
                    chosen = int(groups.size());
                    groups.push_back({partner});
                    groupOf[std::size_t(partner)] = chosen;
                    break;
                }
        }
        if (chosen >= 0) {
            groups[std::size_t(chosen)].append(int(k));
            groupOf[k] = chosen;
        }
    }

    // Each group solved from its approximate lines of sight.
    auto candidate = [&](const QList<int> &members) -> std::optional<FireballCandidate> {
        QList<StationSight> group;
        std::vector<SightLines> lines;
        for (int k : members) {
            const Plot &p = plots[std::size_t(k)];
            group.append(sights[std::size_t(p.index)]);
            lines.push_back({p.site, p.a, p.b});
        }
        try {
            const Trajectory t = SolvePlanes(group, lines);
            for (const StationPath &s : t.stations)
                if (s.begin.heightKm > CandidateHighestKm || s.end.heightKm < CandidateLowestKm)
                    return std::nullopt;
            FireballCandidate c;
            for (const StationSight &s : group)
                c.keys.append(s.key);
            c.stations = int(group.size());
            c.first = group.first().ut;
            c.last = group.last().ut;
            c.minQ = t.minQ;
            c.beginKm = t.begin.heightKm;
            c.endKm = t.end.heightKm;
            return c;
        } catch (const VellumError &) {
            return std::nullopt;
        }
    };
    QList<FireballCandidate> found;
    for (const QList<int> &group : groups) {
        if (const std::optional<FireballCandidate> whole = candidate(group)) {
            found.append(*whole);
            continue;
        }
        // Not one meteor as a whole: its pairs that are.
        for (qsizetype a = 0; a < group.size(); ++a)
            for (qsizetype b = a + 1; b < group.size(); ++b)
                if (const std::optional<FireballCandidate> pair = candidate(QList<int>{group[a], group[b]}))
                    found.append(*pair);
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const FireballCandidate &x, const FireballCandidate &y) { return x.first < y.first; });
    return found;
}
