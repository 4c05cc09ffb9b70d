#include "sky/radiant_search.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace {

constexpr double Rad = 1.0 / DegreesPerRadian;
constexpr double Reach = 70;      // degrees behind the start
constexpr double Step = 0.5;      // degrees along the prolongation
constexpr double Smoothing = 2.0; // degrees around a cell
constexpr double PeakSpacing = 6; // weaker peaks nearer a stronger one are its shoulders

Vector3 plus(const Vector3 &a, const Vector3 &b, double s) { return {a.x + s * b.x, a.y + s * b.y, a.z + s * b.z}; }

Vector3 cross(const Vector3 &a, const Vector3 &b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The unit direction along the sphere at the trail's start, pointing away from its end.
std::optional<Vector3> backwardAt(const SkyTrailEnds &t)
{
    const std::optional<GreatCircle> circle = GreatCircleThrough(t.start, t.end);
    if (!circle)
        return std::nullopt;
    const Vector3 forward = cross(circle->pole, circle->start);
    return Vector3{-forward.x, -forward.y, -forward.z};
}

} // namespace

RadiantDensity::RadiantDensity()
{
    int total = 0;
    for (int band = 0; band < 180; ++band) {
        const double dec = -89.5 + band;
        const int n = std::max(1, int(std::lround(360 * std::cos(dec * Rad))));
        m_bandStart.push_back(total);
        m_bandCells.push_back(n);
        total += n;
    }
    m_counts.assign(size_t(total), 0.0f);
    m_stamp.assign(size_t(total), -1);
}

int RadiantDensity::cellAt(SkyPosition p) const
{
    const int band = std::clamp(int(std::floor(p.dec + 90)), 0, 179);
    const int n = m_bandCells[size_t(band)];
    const int column = std::clamp(int(NormalizedRa(p.ra) / 360.0 * n), 0, n - 1);
    return m_bandStart[size_t(band)] + column;
}

SkyPosition RadiantDensity::centre(int cell) const
{
    const auto it = std::upper_bound(m_bandStart.begin(), m_bandStart.end(), cell) - 1;
    const int band = int(it - m_bandStart.begin());
    const int column = cell - *it;
    return {(column + 0.5) * 360.0 / m_bandCells[size_t(band)], -89.5 + band};
}

void RadiantDensity::addProlongation(SkyPosition start, const Vector3 &backward)
{
    const Vector3 s = UnitVector(start);
    ++m_trail;
    for (double phi = 0; phi <= Reach; phi += Step) {
        const Vector3 p = plus(Vector3{s.x * std::cos(phi * Rad), s.y * std::cos(phi * Rad), s.z * std::cos(phi * Rad)},
                              backward, std::sin(phi * Rad));
        const double dec = std::asin(std::clamp(p.z, -1.0, 1.0)) / Rad;
        const double ra = std::atan2(p.y, p.x) / Rad;
        const int cell = cellAt({ra, dec});
        if (m_stamp[size_t(cell)] != m_trail) {
            m_stamp[size_t(cell)] = m_trail;
            m_counts[size_t(cell)] += 1.0f;
        }
    }
}

void RadiantDensity::add(const QList<SkyTrailEnds> &trails)
{
    for (const SkyTrailEnds &t : trails)
        if (const std::optional<Vector3> back = backwardAt(t))
            addProlongation(t.start, *back);
}

std::vector<double> RadiantDensity::smoothed() const
{
    std::vector<double> out(m_counts.size(), 0.0);
    const int reachBands = int(std::ceil(Smoothing));
    for (int band = 0; band < 180; ++band) {
        const double dec = -89.5 + band;
        for (int c = 0; c < m_bandCells[size_t(band)]; ++c) {
            const int cell = m_bandStart[size_t(band)] + c;
            if (m_counts[size_t(cell)] == 0)
                continue;
            // Spread this cell's count over the cells around it.
            const double ra = (c + 0.5) * 360.0 / m_bandCells[size_t(band)];
            for (int b = std::max(0, band - reachBands); b <= std::min(179, band + reachBands); ++b) {
                const double otherDec = -89.5 + b;
                const int n = m_bandCells[size_t(b)];
                const double cosDec = std::max(std::cos(otherDec * Rad), 1e-3);
                const int span = std::min(n / 2, int(std::ceil(Smoothing / cosDec * n / 360.0)) + 1);
                const int middle = std::clamp(int(ra / 360.0 * n), 0, n - 1);
                for (int k = -span; k <= span; ++k) {
                    const int column = ((middle + k) % n + n) % n;
                    const SkyPosition other{(column + 0.5) * 360.0 / n, otherDec};
                    if (AngularDistance({ra, dec}, other) <= Smoothing)
                        out[size_t(m_bandStart[size_t(b)] + column)] += m_counts[size_t(cell)];
                }
            }
        }
    }
    return out;
}

QList<RadiantPeak> FindRadiants(const QList<SkyTrailEnds> &trails, int maxPeaks)
{
    std::vector<Vector3> directions;
    QList<SkyTrailEnds> usable;
    for (const SkyTrailEnds &t : trails) {
        if (const std::optional<Vector3> back = backwardAt(t)) {
            directions.push_back(*back);
            usable.append(t);
        }
    }
    if (usable.isEmpty())
        return {};
    RadiantDensity real;
    for (qsizetype i = 0; i < usable.size(); ++i)
        real.addProlongation(usable[i].start, directions[size_t(i)]);

    // The same trails with their directions shuffled: any level they reach is chance.
    std::mt19937 random(20251212u);
    RadiantDensity shuffled;
    for (qsizetype i = 0; i < usable.size(); ++i) {
        // A random position angle at the start, the way a sporadic meteor could have gone.
        const Vector3 s = UnitVector(usable[i].start);
        const Vector3 east = [&] {
            Vector3 e = cross(Vector3{0, 0, 1}, s);
            const double len = std::sqrt(e.x * e.x + e.y * e.y + e.z * e.z);
            return len < 1e-9 ? Vector3{1, 0, 0} : Vector3{e.x / len, e.y / len, e.z / len};
        }();
        const Vector3 north = cross(s, east);
        const double angle = std::uniform_real_distribution<double>(0, 2 * M_PI)(random);
        shuffled.addProlongation(usable[i].start, plus(Vector3{north.x * std::cos(angle), north.y * std::cos(angle),
                                                              north.z * std::cos(angle)},
                                                      east, std::sin(angle)));
    }
    const std::vector<double> density = real.smoothed();
    const std::vector<double> chance = shuffled.smoothed();
    const double level = *std::max_element(chance.begin(), chance.end());

    std::vector<int> order;
    for (int c = 0; c < real.cells(); ++c)
        if (density[size_t(c)] > level)
            order.push_back(c);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return density[size_t(a)] > density[size_t(b)]; });
    QList<RadiantPeak> peaks;
    for (int cell : order) {
        if (peaks.size() >= maxPeaks)
            break;
        const SkyPosition at = real.centre(cell);
        const bool shoulder = std::any_of(peaks.begin(), peaks.end(), [&](const RadiantPeak &p) {
            return AngularDistance(p.position, at) < PeakSpacing;
        });
        if (shoulder)
            continue;
        // Refined to the density-weighted centre of the cells around it.
        Vector3 sum{0, 0, 0};
        for (int b = std::max(0, int(at.dec + 90) - 2); b <= std::min(179, int(at.dec + 90) + 2); ++b) {
            for (double dra = -4; dra <= 4; dra += 0.5) {
                const double dec = -89.5 + b;
                const SkyPosition p{NormalizedRa(at.ra + dra / std::max(std::cos(dec * Rad), 0.05)), dec};
                const int near = real.cellAt(p);
                if (AngularDistance(real.centre(near), at) <= Smoothing)
                    sum = plus(sum, UnitVector(real.centre(near)), density[size_t(near)]);
            }
        }
        RadiantPeak peak;
        peak.position = FromVector(sum);
        peak.density = density[size_t(cell)];
        for (qsizetype i = 0; i < usable.size(); ++i) {
            const std::optional<GreatCircle> circle = GreatCircleThrough(usable[i].start, usable[i].end);
            const double d = AngularDistance(peak.position, usable[i].start);
            if (circle && d <= Reach && d < AngularDistance(peak.position, usable[i].end)
                && DistanceFromGreatCircle(*circle, peak.position) <= 3)
                ++peak.trails;
        }
        peaks.append(peak);
    }
    std::stable_sort(peaks.begin(), peaks.end(), [](const RadiantPeak &a, const RadiantPeak &b) { return a.trails > b.trails; });
    return peaks;
}
