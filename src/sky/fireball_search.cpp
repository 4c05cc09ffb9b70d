#include "sky/fireball_search.h"

#include "common/errors.h"

#include <erfa.h>
#include <erfam.h>

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

constexpr double Rad = 1.0 / DegreesPerRadian;
constexpr double EarthRadiusKm = 6356.752; // the polar radius: heights come out no lower than they are

Vector3 operator+(const Vector3 &a, const Vector3 &b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vector3 operator-(const Vector3 &a, const Vector3 &b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector3 operator*(double k, const Vector3 &a) { return {k * a.x, k * a.y, k * a.z}; }
double dot(const Vector3 &a, const Vector3 &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector3 cross(const Vector3 &a, const Vector3 &b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double norm(const Vector3 &a) { return std::sqrt(dot(a, a)); }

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
    Vector3 low, high; // the box holding the plot's wedge between the lowest and highest heights
};

// The range along a unit ray from a site at which it reaches radius |site| + h (spherical Earth).
double rangeToHeight(const Vector3 &site, const Vector3 &d, double h)
{
    const double r = norm(site), target = r + h, b = dot(site, d);
    return -b + std::sqrt(std::max(0.0, b * b - (r * r - target * target)));
}

bool overlap(const Plot &p, const Plot &q)
{
    return p.low.x <= q.high.x && q.low.x <= p.high.x && p.low.y <= q.high.y && q.low.y <= p.high.y
           && p.low.z <= q.high.z && q.low.z <= p.high.z;
}

double heightOf(const Vector3 &p)
{
    double xyz[3] = {p.x * 1000, p.y * 1000, p.z * 1000}, lon = 0, lat = 0, h = 0;
    eraGc2gd(ERFA_WGS84, xyz, &lon, &lat, &h);
    return h / 1000;
}

// Whether two plots' planes meet in a line 20 to 200 km high in front of both stations, in the
// sense both plotted (with a margin for the approximate orientation).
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
    const Plot *longer = p.length >= q.length ? &p : &q;
    auto nearest = [&](const Vector3 &m, const Plot &s, const Vector3 &a, double &along) {
        const Vector3 w = x0 - s.site;
        const double beta = dot(m, a), gamma = dot(m, w), epsilon = dot(a, w);
        const double denominator = std::max(1e-15, 1 - beta * beta);
        along = (epsilon - beta * gamma) / denominator;
        return x0 + ((beta * epsilon - gamma) / denominator) * m;
    };
    double along = 0;
    const Vector3 lb = nearest(u, *longer, longer->a, along), le = nearest(u, *longer, longer->b, along);
    const Vector3 m = dot(u, le - lb) >= 0 ? u : -1.0 * u;
    for (const Plot *s : {&p, &q}) {
        double alongB = 0, alongE = 0;
        const Vector3 b = nearest(m, *s, s->a, alongB), e = nearest(m, *s, s->b, alongE);
        if (!(alongB > 0) || !(alongE > 0) || dot(m, e - b) < -1.0)
            return false;
        // A quick spherical height first; the ellipsoid's only near the limits.
        for (const Vector3 &point : {b, e}) {
            const double rough = norm(point) - EarthRadiusKm;
            if (rough < CandidateLowestKm - 30 || rough > CandidateHighestKm + 30)
                return false;
            const double h = heightOf(point);
            if (h < CandidateLowestKm || h > CandidateHighestKm)
                return false;
        }
    }
    return true;
}

int find(std::vector<int> &parent, int i)
{
    while (parent[std::size_t(i)] != i) {
        parent[std::size_t(i)] = parent[std::size_t(parent[std::size_t(i)])];
        i = parent[std::size_t(i)];
    }
    return i;
}

} // namespace

QList<FireballCandidate> FindFireballs(const std::vector<StationSight> &sights, double withinSeconds)
{
    // Stations by site: one per 0.001 degree and 100 m.
    QHash<QString, int> stationOf;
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
        const QString station = QStringLiteral("%1 %2 %3")
                                    .arg(std::lround(s.site->latitude * 1000))
                                    .arg(std::lround(std::remainder(s.site->longitude, 360.0) * 1000))
                                    .arg(std::lround(s.site->elevation / 100));
        p.station = int(stationOf.size());
        p.station = *stationOf.insert(station, stationOf.value(station, p.station));
        p.site = SitePosition(*s.site);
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
        const double pad = 10;
        p.low = {1e300, 1e300, 1e300};
        p.high = {-1e300, -1e300, -1e300};
        double farthest = 0;
        for (const Vector3 &d : {p.a, p.b})
            for (double h : {CandidateLowestKm - 5, CandidateHighestKm + 5}) {
                const double range = rangeToHeight(p.site, d, h);
                farthest = std::max(farthest, range);
                const Vector3 q = p.site + range * d;
                p.low = {std::min(p.low.x, q.x), std::min(p.low.y, q.y), std::min(p.low.z, q.z)};
                p.high = {std::max(p.high.x, q.x), std::max(p.high.y, q.y), std::max(p.high.z, q.z)};
            }
        // The arc between the rays bulges beyond its chord.
        const double bulge = farthest * (1 - std::cos(p.length / 2)) + pad + 0.01 * farthest;
        p.low = p.low - Vector3{bulge, bulge, bulge};
        p.high = p.high + Vector3{bulge, bulge, bulge};
        plots.push_back(p);
    }

    const qint64 window = qint64(std::llround(withinSeconds * 1000));
    std::vector<int> parent(plots.size());
    std::iota(parent.begin(), parent.end(), 0);
    std::vector<std::pair<int, int>> pairs;
    for (std::size_t i = 0; i < plots.size(); ++i) {
        const Plot &p = plots[i];
        for (std::size_t j = i + 1; j < plots.size() && plots[j].ms - p.ms <= window; ++j) {
            const Plot &q = plots[j];
            if (q.station == p.station || !overlap(p, q) || !pairMeets(p, q))
                continue;
            pairs.emplace_back(int(i), int(j));
            parent[std::size_t(find(parent, int(i)))] = find(parent, int(j));
        }
    }

    QHash<int, QList<int>> groups;
    QSet<qint64> meets;
    for (const auto &[i, j] : pairs) {
        meets.insert(qint64(i) << 32 | j);
        QList<int> &members = groups[find(parent, i)];
        for (int k : {i, j})
            if (!members.contains(k))
                members.append(k);
    }
    auto pairMet = [&](int i, int j) { return meets.contains(i < j ? qint64(i) << 32 | j : qint64(j) << 32 | i); };
    auto candidate = [&](const QList<int> &members) -> std::optional<FireballCandidate> {
        QList<StationSight> group;
        for (int k : members)
            group.append(sights[std::size_t(plots[std::size_t(k)].index)]);
        try {
            const Trajectory t = SolveTrajectory(group);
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
    for (QList<int> members : std::as_const(groups)) {
        // In time order, each plot joins the first group it meets pairwise, within the time allowed
        // of its first plot and from a station not yet in it.
        std::sort(members.begin(), members.end());
        QList<QList<int>> cliques;
        for (int k : members) {
            bool placed = false;
            for (QList<int> &clique : cliques) {
                const bool fits = plots[std::size_t(k)].ms - plots[std::size_t(clique.first())].ms <= window
                                  && std::all_of(clique.begin(), clique.end(), [&](int other) {
                                         return plots[std::size_t(other)].station != plots[std::size_t(k)].station
                                                && pairMet(other, k);
                                     });
                if (fits) {
                    clique.append(k);
                    placed = true;
                    break;
                }
            }
            if (!placed)
                cliques.append(QList<int>{k});
        }
        for (const QList<int> &clique : std::as_const(cliques)) {
            if (clique.size() < 2)
                continue;
            if (const std::optional<FireballCandidate> whole = candidate(clique)) {
                found.append(*whole);
                continue;
            }
            // Not one meteor as a whole: its pairs that are.
            for (qsizetype a = 0; a < clique.size(); ++a)
                for (qsizetype b = a + 1; b < clique.size(); ++b)
                    if (const std::optional<FireballCandidate> pair = candidate(QList<int>{clique[a], clique[b]}))
                        found.append(*pair);
        }
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const FireballCandidate &x, const FireballCandidate &y) { return x.first < y.first; });
    return found;
}
