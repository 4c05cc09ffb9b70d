/*
 * Turns each station's plotted trail into two Earth-fixed lines of sight, whose plane holds both
 * station and meteor, and intersects those planes to find the meteor's line. SolveTrajectory
 * checks the plots, builds one StationFrame per sight and hands the lines to SolvePlanes, which
 * fits the line, cuts it at each station's sight lines and throws VellumError for an impossible
 * path. SolveTrajectory then uses the same frames to turn the motion back into a radiant and a
 * shower. Sights, lines, frames and result stations share one index, so their order must stay the
 * same.
 */
#include "sky/trajectory.h"

#include "common/errors.h"
#include "sky/horizon.h"
#include "sky/vector_math.h"

#include <algorithm>
#include <array>
#include <cmath>

using namespace vector_math;

namespace {

constexpr double Rad = 1.0 / DegreesPerRadian;

// Rounding can push the cosine of two unit vectors just past 1, where acos gives NaN, hence the
// clamp.
double angleDeg(double cosine) { return std::acos(std::clamp(cosine, -1.0, 1.0)) * DegreesPerRadian; }

using Matrix3 = std::array<std::array<double, 3>, 3>;

// The eigenvector of the smallest eigenvalue of a symmetric 3 x 3 matrix (Jacobi rotations).
Vector3 smallestEigenvector(Matrix3 a)
{
    // Gathers the product of all rotations, so that its columns end up as the eigenvectors
    // belonging to the diagonal of a.
    Matrix3 v{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    for (int sweep = 0; sweep < 50; ++sweep) {
        const double off = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
        // The limit is relative to the diagonal, so the scale of the weights does not matter; the
        // test for exactly zero also ends the loop for a zero matrix, where the relative test is 0
        // < 0.
        if (off < 1e-30 * (a[0][0] * a[0][0] + a[1][1] * a[1][1] + a[2][2] * a[2][2]) || off == 0)
            break;
        for (int p = 0; p < 2; ++p) {
            for (int q = p + 1; q < 3; ++q) {
                if (a[p][q] == 0)
                    continue;
                // The rotation that makes a[p][q] zero. Of the two possible tangents t the smaller
                // is taken, at most 45 degrees, which keeps the sweeps converging. With a[p][p] =
                // a[q][q] = 2 and a[p][q] = 1, theta is 0, t is 1, and the diagonal becomes 1 and
                // 3.
                const double theta = (a[q][q] - a[p][p]) / (2 * a[p][q]);
                const double t = (theta >= 0 ? 1.0 : -1.0) / (std::abs(theta) + std::sqrt(theta * theta + 1));
                const double c = 1 / std::sqrt(t * t + 1), s = t * c;
                for (int k = 0; k < 3; ++k) { // A <- A J
                    const double akp = a[k][p], akq = a[k][q];
                    a[k][p] = c * akp - s * akq;
                    a[k][q] = s * akp + c * akq;
                }
                for (int k = 0; k < 3; ++k) { // A <- J^T A
                    const double apk = a[p][k], aqk = a[q][k];
                    a[p][k] = c * apk - s * aqk;
                    a[q][k] = s * apk + c * aqk;
                }
                for (int k = 0; k < 3; ++k) {
                    const double vkp = v[k][p], vkq = v[k][q];
                    v[k][p] = c * vkp - s * vkq;
                    v[k][q] = s * vkp + c * vkq;
                }
            }
        }
    }
    // The off-diagonal terms are negligible by now, so the diagonal holds the eigenvalues, in no
    // particular order.
    int smallest = 0;
    for (int i = 1; i < 3; ++i)
        if (a[i][i] < a[smallest][smallest])
            smallest = i;
    return unit({v[0][smallest], v[1][smallest], v[2][smallest]});
}

// Solves m x = b; false when m is singular.
bool solve(const Matrix3 &m, const Vector3 &b, Vector3 &x)
{
    const Vector3 r0{m[0][0], m[0][1], m[0][2]}, r1{m[1][0], m[1][1], m[1][2]}, r2{m[2][0], m[2][1], m[2][2]};
    const Vector3 c0 = cross(r1, r2), c1 = cross(r2, r0), c2 = cross(r0, r1);
    const double det = dot(r0, c0);
    const double scale = norm(r0) * norm(r1) * norm(r2);
    // The determinant is compared with the product of the row lengths, so the test does not depend
    // on units or weights. Written as a negated comparison it also refuses NaN and a zero matrix.
    if (!(std::abs(det) > 1e-12 * scale))
        return false;
    // The inverse's columns are the rows' cross products over the determinant.
    x = (1.0 / det) * (b.x * c0 + b.y * c1 + b.z * c2);
    return true;
}

// The point of the line X0 + t m nearest the ray S + s a, with s.
struct Nearest {
    Vector3 point;
    double along = 0; // s: positive in front of the station
    double miss = 0;  // the gap between the two lines, km
};
// Needs m and a as unit vectors: the formulas minimise the distance between the two lines with
// both squared lengths taken as 1. When the lines are perpendicular, beta is 0 and the results
// reduce to the plain projections t = -gamma and s = epsilon.
Nearest nearestOnLine(const Vector3 &x0, const Vector3 &m, const Vector3 &site, const Vector3 &a)
{
    const Vector3 w = x0 - site;
    const double beta = dot(m, a), gamma = dot(m, w), epsilon = dot(a, w);
    const double denominator = 1 - beta * beta;
    Nearest n;
    // For parallel lines every point is equally near and the division below would blow up, so x0
    // stands for the point and miss keeps its 0.
    if (denominator < 1e-15) { // the line of sight runs along the trajectory
        n.point = x0;
        n.along = epsilon;
        return n;
    }
    const double t = (beta * epsilon - gamma) / denominator;
    n.along = (epsilon - beta * gamma) / denominator;
    n.point = x0 + t * m;
    n.miss = norm(n.point - (site + n.along * a));
    return n;
}

QString siteText(const StationSight &s)
{
    return s.station.isEmpty() ? QStringLiteral("observation %1").arg(s.key)
                               : QStringLiteral("observation %1 (%2)").arg(s.key).arg(s.station);
}

} // namespace

Vector3 SitePosition(const Site &site)
{
    // ERFA works in metres and radians and takes the longitude first, while the rest of this
    // geometry is in kilometres.
    double xyz[3];
    eraGd2gc(ERFA_WGS84, site.longitude * Rad, site.latitude * Rad, site.elevation, xyz);
    return {xyz[0] / 1000, xyz[1] / 1000, xyz[2] / 1000};
}

AirPoint AirPointAt(const Vector3 &ecef)
{
    double xyz[3] = {ecef.x * 1000, ecef.y * 1000, ecef.z * 1000}, lon = 0, lat = 0, h = 0;
    eraGc2gd(ERFA_WGS84, xyz, &lon, &lat, &h);
    AirPoint p;
    p.latitude = lat / Rad;
    // Brings the longitude into -180 to 180, so 350 degrees becomes -10.
    p.longitude = std::remainder(lon / Rad, 360.0);
    p.heightKm = h / 1000;
    p.ecef = ecef;
    return p;
}

// The straight distance between the two positions in km, so a difference in elevation counts as
// well as one on the ground.
bool SameStation(const Site &a, const Site &b) { return norm(SitePosition(a) - SitePosition(b)) < 0.1; }

StationFrame::StationFrame(const Site &site, const QDateTime &ut) : m_astrom(ObservedFrame(site, ut))
{
    // The site's east, north and up as Earth-fixed unit vectors, at right angles to each other. At
    // latitude 0 and longitude 0 they are (0, 1, 0), (0, 0, 1) and (1, 0, 0).
    const double sl = std::sin(site.longitude * Rad), cl = std::cos(site.longitude * Rad);
    const double sp = std::sin(site.latitude * Rad), cp = std::cos(site.latitude * Rad);
    m_east = {-sl, cl, 0};
    m_north = {-sp * cl, -sp * sl, cp};
    m_up = {cp * cl, cp * sl, sp};
    m_position = SitePosition(site);
}

Vector3 StationFrame::direction(SkyPosition place) const
{
    double ri = 0, di = 0, azimuth = 0, zenith = 0, hourAngle = 0, dec = 0, ra = 0;
    // The four zeros are proper motion, parallax and radial velocity: the place is taken as fixed
    // among the stars. ERFA declares the astrometry pointer non-const though it only reads it,
    // hence the casts.
    eraAtciq(place.ra * Rad, place.dec * Rad, 0, 0, 0, 0, const_cast<eraASTROM *>(&m_astrom), &ri, &di);
    eraAtioq(ri, di, const_cast<eraASTROM *>(&m_astrom), &azimuth, &zenith, &hourAngle, &dec, &ra);
    const double sz = std::sin(zenith);
    // Azimuth runs from north through east, so its sine goes with east and its cosine with north.
    return sz * std::sin(azimuth) * m_east + sz * std::cos(azimuth) * m_north + std::cos(zenith) * m_up;
}

SkyPosition StationFrame::place(const Vector3 &direction) const
{
    // Normalising here lets callers pass any non-zero vector, such as the difference between an
    // air point and the site in km.
    const Vector3 d = unit(direction);
    const double azimuth = std::atan2(dot(d, m_east), dot(d, m_north));
    const double zenith = std::acos(std::clamp(dot(d, m_up), -1.0, 1.0));
    double ri = 0, di = 0, ra = 0, dec = 0;
    // The letter tells ERFA that the pair is azimuth and zenith distance; the two calls undo those
    // of direction() in reverse order.
    eraAtoiq("A", azimuth, zenith, const_cast<eraASTROM *>(&m_astrom), &ri, &di);
    eraAticq(ri, di, const_cast<eraASTROM *>(&m_astrom), &ra, &dec);
    return {NormalizedRa(ra / Rad), dec / Rad};
}

Trajectory SolvePlanes(const QList<StationSight> &sights, const std::vector<SightLines> &lines)
{
    struct Plane {
        Vector3 site, a, b, n;
        double length = 0; // radians
    };
    std::vector<Plane> planes;
    planes.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const SightLines &l = lines[i];
        // The length of this product is the sine of the trail's length, so a trail of almost no
        // extent leaves the plane's direction to rounding and is refused.
        const Vector3 normal = cross(l.a, l.b);
        if (norm(normal) < 1e-9)
            throw VellumError(QStringLiteral("%1: the trail's ends coincide, so it spans no plane").arg(siteText(sights[qsizetype(i)])));
        planes.push_back({l.site, l.a, l.b, unit(normal), std::acos(std::clamp(dot(l.a, l.b), -1.0, 1.0))});
    }

    // The starting values lie at the ends of the range 0 to 90. With fewer than two planes no pair
    // is compared, maxQ stays 0 and the refusal below ends the call.
    Trajectory result;
    result.minQ = 90;
    result.maxQ = 0;
    for (std::size_t i = 0; i < planes.size(); ++i)
        for (std::size_t j = i + 1; j < planes.size(); ++j) {
            // A normal's sign depends only on which end was plotted first. The absolute value
            // folds 170 degrees into 10, the real angle between the planes.
            const double q = angleDeg(std::abs(dot(planes[i].n, planes[j].n)));
            result.minQ = std::min(result.minQ, q);
            result.maxQ = std::max(result.maxQ, q);
        }
    // The largest angle decides, since one well-crossing pair is enough to fix a line. Pairs at 4,
    // 12 and 16 degrees are accepted, but the 4 brings the note at the end.
    if (result.maxQ < RefusedQ)
        throw VellumError(QStringLiteral("The stations' planes are nearly parallel (largest convergence angle Q %1°, "
                                         "below %2°): no trajectory")
                              .arg(result.maxQ, 0, 'f', 2)
                              .arg(RefusedQ));

    // The line's direction: the least-squares normal of all planes, weighted by the plotted lengths.
    Matrix3 m{};
    Vector3 centre;
    double weights = 0;
    for (const Plane &p : planes) {
        // The square of the length: a trail of 20 degrees counts four times as much as one of 10,
        // as its plane is better determined.
        const double w = p.length * p.length;
        const double n[3] = {p.n.x, p.n.y, p.n.z};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                m[r][c] += w * n[r] * n[c];
        weights += w;
        centre = centre + p.site;
    }
    centre = (1.0 / double(planes.size())) * centre;
    // Two planes meet exactly along the cross product of their normals, which cannot vanish once
    // maxQ has passed. With more planes, u is the direction most nearly perpendicular to all the
    // weighted normals.
    const Vector3 u = planes.size() == 2 ? unit(cross(planes[0].n, planes[1].n)) : smallestEigenvector(m);
    // A point of it: every plane by weight, and the line's foot nearest the stations' middle.
    Matrix3 normal = m;
    // Sums the plane equations n . x = n . site. They leave the position along u open or poorly
    // fixed, so the terms added below also ask for u . x = u . centre, which makes the matrix
    // solvable and picks a point near the stations.
    Vector3 rhs;
    for (const Plane &p : planes)
        rhs = rhs + (p.length * p.length * dot(p.n, p.site)) * p.n;
    const double uu[3] = {u.x, u.y, u.z};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            normal[r][c] += weights * uu[r] * uu[c];
    rhs = rhs + (weights * dot(u, centre)) * u;
    Vector3 x0;
    if (!solve(normal, rhs, x0))
        throw VellumError(QStringLiteral("The stations' planes do not meet in one line"));

    // The sense of motion from the station that saw the longest trail.
    std::size_t longest = 0;
    // u may point either way along the line. The longest trail gives the most reliable order of
    // begin and end; on a tie the first station is kept.
    for (std::size_t i = 1; i < planes.size(); ++i)
        if (planes[i].length > planes[longest].length)
            longest = i;
    const Plane &lp = planes[longest];
    const Vector3 pb = nearestOnLine(x0, u, lp.site, lp.a).point, pe = nearestOnLine(x0, u, lp.site, lp.b).point;
    const Vector3 motion = dot(u, pe - pb) >= 0 ? u : -1.0 * u;
    result.motion = motion;

    std::vector<double> speeds;
    for (std::size_t i = 0; i < planes.size(); ++i) {
        const Plane &p = planes[i];
        const StationSight &s = sights[qsizetype(i)];
        const Nearest b = nearestOnLine(x0, motion, p.site, p.a), e = nearestOnLine(x0, motion, p.site, p.b);
        // A sight line is a ray, but nearestOnLine treats it as a full line, so a meeting point
        // behind the observer shows only as a negative distance. The negated test catches NaN too.
        if (!(b.along > 0) || !(e.along > 0))
            throw VellumError(QStringLiteral("The trajectory lies behind %1's line of sight: the plots do not show one meteor")
                                  .arg(siteText(s)));
        StationPath path;
        path.sight = s;
        path.begin = AirPointAt(b.point);
        path.end = AirPointAt(e.point);
        for (const AirPoint &point : {path.begin, path.end}) {
            if (point.heightKm < LowestMeteorKm)
                throw VellumError(QStringLiteral("The trajectory runs below ground for %1 (%2 km)")
                                      .arg(siteText(s))
                                      .arg(point.heightKm, 0, 'f', 1));
            if (point.heightKm > HighestMeteorKm)
                throw VellumError(QStringLiteral("The trajectory lies above %1 km for %2 (%3 km)")
                                      .arg(HighestMeteorKm)
                                      .arg(siteText(s))
                                      .arg(point.heightKm, 0, 'f', 1));
        }
        if (dot(motion, e.point - b.point) < 0)
            throw VellumError(QStringLiteral("The trajectory runs against the direction %1 plotted").arg(siteText(s)));
        path.plottedDeg = p.length / Rad;
        path.lengthKm = norm(e.point - b.point);
        path.missKm = std::max(b.miss, e.miss);
        // As motion has unit length, the cross product's length is the perpendicular distance from
        // the site to the line.
        path.rangeKm = norm(cross(p.site - x0, motion));
        // A missing or zero duration leaves the speed empty and out of the mean; 30 km in 0.5 s
        // gives 60 km/s.
        if (s.durationS && *s.durationS > 0) {
            path.speedKmS = path.lengthKm / *s.durationS;
            speeds.push_back(*path.speedKmS);
        }
        result.stations.append(path);
    }
    // Each station's points are other physical points: the highest begin and the lowest end.
    result.begin = result.stations.first().begin;
    // The overall begin and end may come from different stations: paths from 95 to 80 km and from
    // 90 to 70 km give 95 to 70, longer than either alone.
    result.end = result.stations.first().end;
    for (const StationPath &p : result.stations) {
        if (p.begin.heightKm > result.begin.heightKm)
            result.begin = p.begin;
        if (p.end.heightKm < result.end.heightKm)
            result.end = p.end;
    }
    result.lengthKm = norm(result.end.ecef - result.begin.ecef);
    if (!speeds.empty()) {
        double sum = 0;
        for (double v : speeds)
            sum += v;
        result.speedKmS = sum / double(speeds.size());
    }
    if (result.minQ < UnreliableQ)
        result.note = QStringLiteral("unreliable: smallest convergence angle Q %1° is below %2°")
                          .arg(result.minQ, 0, 'f', 1)
                          .arg(UnreliableQ);
    return result;
}

Trajectory SolveTrajectory(const QList<StationSight> &sights, const QList<Shower> *showers)
{
    // These checks come first because the code below dereferences site and trail without asking
    // again.
    for (const StationSight &s : sights) {
        if (!s.site)
            throw VellumError(QStringLiteral("%1 has no site: give its session or its observer a latitude and longitude")
                                  .arg(siteText(s)));
        if (!s.trail)
            throw VellumError(QStringLiteral("%1 has no sky ends (it was not plotted on a chart with a projection)")
                                  .arg(siteText(s)));
        if (!s.ut.isValid())
            throw VellumError(QStringLiteral("%1 has no valid date and time").arg(siteText(s)));
    }
    for (qsizetype i = 0; i < sights.size(); ++i)
        for (qsizetype j = i + 1; j < sights.size(); ++j)
            if (SameStation(*sights[i].site, *sights[j].site))
                throw VellumError(QStringLiteral("%1 and %2 are plots of one station: a trajectory needs each station once")
                                      .arg(siteText(sights[i]), siteText(sights[j])));
    if (sights.size() < 2)
        throw VellumError(QStringLiteral("A trajectory needs plots from at least two stations (sites); %1 given")
                              .arg(sights.size()));

    std::vector<StationFrame> frames;
    std::vector<SightLines> lines;
    for (const StationSight &s : sights) {
        frames.emplace_back(*s.site, s.ut);
        lines.push_back({frames.back().position(), frames.back().direction(s.trail->start),
                         frames.back().direction(s.trail->end)});
    }
    Trajectory result = SolvePlanes(sights, lines);
    const Vector3 motion = result.motion;
    // Found again from the results, which SolvePlanes appends in the order of the sights, so the
    // index also fits frames and lines.
    std::size_t longest = 0;
    for (std::size_t i = 1; i < lines.size(); ++i)
        if (result.stations[qsizetype(i)].plottedDeg > result.stations[qsizetype(longest)].plottedDeg)
            longest = i;
    const StationFrame &first = frames.front(), &lf = frames[longest];
    const Vector3 &lsite = lines[longest].site;
    // A meteor comes from its radiant, so the radiant lies opposite to the motion.
    result.radiant = first.place(-1.0 * motion);

    if (showers) {
        // The shower by the association's rules, for the path as the longest trail's station saw it;
        // a point radiant must also lie within the allowed distance of the shower's.
        const StationSight &ls = sights[qsizetype(longest)];
        const ShowerAssociator associator(*showers, ls.site);
        const StationPath &lpath = result.stations[qsizetype(longest)];
        // Subtracting the site turns each air point into the direction in which that station saw
        // it, now on the fitted path and not as plotted.
        const SkyPosition start = lf.place(lpath.begin.ecef - lsite), end = lf.place(lpath.end.ecef - lsite);
        const Association a = associator.associate(start, end, ls.ut);
        if (a.shower) {
            // The associator judges by the path, so its chosen shower is looked up among the
            // verdicts and tested against the radiant too; a shower with an area passes without
            // the distance test.
            for (const ShowerVerdict &v : a.verdicts)
                if (v.shower == a.shower
                    && (a.shower->hasArea()
                        || AngularDistance(v.radiant, lf.place(-1.0 * motion)) <= v.allowed))
                    result.shower = a.shower->code;
        }
    }
    return result;
}
