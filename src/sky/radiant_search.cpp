/*
 * Finds meteor radiants by extending each trail backward along its great circle and counting how
 * many extensions cross each cell of a sphere grid. RadiantDensity holds the grid; its counts are
 * spread over a two-degree neighbourhood before a maximum is sought. FindRadiants fills one grid
 * with the real trails and a second with the same starts in random directions, whose highest
 * smoothed value becomes the threshold. It then repeatedly takes the densest cell, refines its
 * position, assigns trails to it and subtracts their extensions, so each pass sees only what
 * earlier peaks left over.
 */
#include "sky/radiant_search.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace {

constexpr double Rad = 1.0 / DegreesPerRadian;
constexpr double Reach = 70;      // degrees behind the start
constexpr double Step = 0.9;      // degrees along the prolongation, less than a cell
constexpr double Smoothing = 2.0; // degrees around a cell
constexpr int BandGuesses = 4096;

Vector3 plus(const Vector3 &a, const Vector3 &b, double s) { return {a.x + s * b.x, a.y + s * b.y, a.z + s * b.z}; }

Vector3 cross(const Vector3 &a, const Vector3 &b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The unit direction along the sphere at a trail's start, pointing away from its end, from the
// start's unit vector and the pole of the trail's great circle.
Vector3 backwardFrom(const Vector3 &start, const Vector3 &pole)
{
    // The pole must be oriented as start × end for the sign to come out right. With start (1,0,0)
    // and pole (0,0,1), forward is (0,1,0) and the result (0,-1,0).
    const Vector3 forward = cross(pole, start);
    return {-forward.x, -forward.y, -forward.z};
}

// atan2 to about 1e-5 radian (a thousandth of a degree): cells are a degree wide, and this is
// the inner loop of the search.
double fastAtan2(double y, double x)
{
    const double ax = std::abs(x), ay = std::abs(y);
    if (ax == 0 && ay == 0)
        return 0;
    // Folding into the ratio of the smaller to the larger side keeps a within 0 to 1, where the
    // polynomial holds; the steps after it undo the folds. For y = 1, x = -1 the polynomial gives
    // about 0.785, and the x < 0 case turns that into 2.356.
    const double a = std::min(ax, ay) / std::max(ax, ay), a2 = a * a;
    double r = a * (0.99997726 + a2 * (-0.33262347 + a2 * (0.19354346 + a2 * (-0.11643287 + a2 * (0.05265332 + a2 * -0.01172120)))));
    if (ay > ax)
        r = M_PI / 2 - r;
    if (x < 0)
        r = M_PI - r;
    return y < 0 ? -r : r;
}

// The steps along a prolongation, as cosines and sines of the angle behind the start.
struct Steps {
    std::vector<double> cosines, sines;
    Steps()
    {
        // Gives 78 steps, from 0 to 69.3 degrees, since the next one would be 70.2.
        for (double phi = 0; phi <= Reach; phi += Step) {
            cosines.push_back(std::cos(phi * Rad));
            sines.push_back(std::sin(phi * Rad));
        }
    }
};

const Steps &steps()
{
    static const Steps table;
    return table;
}

} // namespace

// Lays out the cells band by band from the south pole, numbered consecutively, and prepares the
// lookup tables addProlongation uses. The layout has no parameters, so cell numbers mean the same
// in each grid; neighbours relies on that.
RadiantDensity::RadiantDensity()
{
    int total = 0;
    for (int band = 0; band < 180; ++band) {
        const double dec = -89.5 + band;
        // The cell count shrinks with the cosine of the declination to keep cells about a degree
        // wide: 360 next to the equator, 3 in the bands at the poles.
        const int n = std::max(1, int(std::lround(360 * std::cos(dec * Rad))));
        m_bandStart.push_back(total);
        m_bandCells.push_back(n);
        total += n;
    }
    m_counts.assign(size_t(total), 0.0f);
    // Trail numbers start at 1, so -1 marks a cell no trail has touched.
    m_stamp.assign(size_t(total), -1);
    for (int band = 0; band <= 180; ++band)
        m_bandSin.push_back(band == 180 ? 2.0 : std::sin((-90.0 + band) * Rad));
    for (int band = 0; band < 180; ++band)
        m_bandScale.push_back(m_bandCells[size_t(band)] / (2 * M_PI));
    for (int i = 0; i < BandGuesses; ++i) {
        const double z = -1.0 + 2.0 * i / (BandGuesses - 1);
        // The inner clamp keeps rounding from pushing z outside the domain of asin; the outer one
        // puts z = 1, which would give band 180, into band 179.
        m_bandOfZ.push_back(std::clamp(int(std::floor(std::asin(std::clamp(z, -1.0, 1.0)) / Rad + 90)), 0, 179));
    }
}

int RadiantDensity::cellAt(SkyPosition p) const
{
    // Declination +90 would give band 180, so it is clamped into the top band. As an example, RA
    // 10.5 and Dec 0 fall in band 90, which has 360 cells, at column 10.
    const int band = std::clamp(int(std::floor(p.dec + 90)), 0, 179);
    const int n = m_bandCells[size_t(band)];
    const int column = std::clamp(int(NormalizedRa(p.ra) / 360.0 * n), 0, n - 1);
    return m_bandStart[size_t(band)] + column;
}

SkyPosition RadiantDensity::centre(int cell) const
{
    // The first band start greater than the cell belongs to the next band, so the one before it
    // holds the cell. The cell must lie in 0 to cells() - 1.
    const auto it = std::upper_bound(m_bandStart.begin(), m_bandStart.end(), cell) - 1;
    const int band = int(it - m_bandStart.begin());
    const int column = cell - *it;
    return {(column + 0.5) * 360.0 / m_bandCells[size_t(band)], -89.5 + band};
}

void RadiantDensity::addProlongation(const Vector3 &s, const Vector3 &backward, float weight)
{
    const Steps &table = steps();
    // A new number per call makes all older stamps stale at once, without clearing the array.
    ++m_trail;
    for (size_t i = 0; i < table.cosines.size(); ++i) {
        const double c = table.cosines[i], k = table.sines[i];
        // Start and backward are perpendicular unit vectors, so this combination is the unit
        // vector at that angle behind the start.
        const double x = s.x * c + backward.x * k, y = s.y * c + backward.y * k, z = s.z * c + backward.z * k;
        // The band from sin(dec) by a table and its edges, the column from the angle: no asin.
        int band = m_bandOfZ[size_t(std::clamp(int((z + 1.0) * 0.5 * (BandGuesses - 1)), 0, BandGuesses - 1))];
        // The table only gives a band close to the right one, because z is cut down to a table
        // entry. Comparing z with the sines of the band edges moves the guess up or down to the
        // exact band.
        while (band < 179 && z >= m_bandSin[size_t(band) + 1])
            ++band;
        while (band > 0 && z < m_bandSin[size_t(band)])
            --band;
        double angle = fastAtan2(y, x);
        if (angle < 0)
            angle += 2 * M_PI;
        const int n = m_bandCells[size_t(band)];
        // An angle that rounds up to a full turn would give column n, the first cell of the next
        // band; the minimum keeps it in this one.
        const int cell = m_bandStart[size_t(band)] + std::min(int(angle * m_bandScale[size_t(band)]), n - 1);
        // Steps are shorter than a cell, so successive ones often land in the same cell. The stamp
        // lets only the first of them count, which also makes a removal subtract exactly what the
        // addition put in.
        if (m_stamp[size_t(cell)] != m_trail) {
            m_stamp[size_t(cell)] = m_trail;
            m_counts[size_t(cell)] += weight;
        }
    }
}

void RadiantDensity::add(const QList<SkyTrailEnds> &trails)
{
    for (const SkyTrailEnds &t : trails) {
        const Vector3 start = UnitVector(t.start);
        if (const std::optional<GreatCircle> circle = GreatCircleThroughVectors(start, UnitVector(t.end)))
            addProlongation(start, backwardFrom(start, circle->pole));
    }
}

const std::vector<std::vector<int>> &RadiantDensity::neighbours(const RadiantDensity &grid)
{
    // Built from whichever grid asks first and then shared by all grids.
    static const std::vector<std::vector<int>> table = [&grid] {
        std::vector<Vector3> centres(size_t(grid.cells()));
        for (int c = 0; c < grid.cells(); ++c)
            centres[size_t(c)] = UnitVector(grid.centre(c));
        const double within = std::cos(Smoothing * Rad);
        std::vector<std::vector<int>> near(size_t(grid.cells()));
        const int reachBands = int(std::ceil(Smoothing));
        for (int band = 0; band < 180; ++band) {
            for (int c = 0; c < grid.m_bandCells[size_t(band)]; ++c) {
                const int cell = grid.m_bandStart[size_t(band)] + c;
                const Vector3 &v = centres[size_t(cell)];
                const double ra = (c + 0.5) * 360.0 / grid.m_bandCells[size_t(band)];
                for (int b = std::max(0, band - reachBands); b <= std::min(179, band + reachBands); ++b) {
                    const int n = grid.m_bandCells[size_t(b)];
                    const double cosDec = std::max(std::cos((-89.5 + b) * Rad), 1e-3);
                    // The radius is converted to columns of this band, plus one for rounding. At
                    // Dec 60.5 a band has 177 cells and the span is 3. The cap at n / 2 keeps the
                    // window within one turn in the polar bands, where 3 cells give a span of 1.
                    const int span = std::min(n / 2, int(std::ceil(Smoothing / cosDec * n / 360.0)) + 1);
                    const int middle = std::clamp(int(ra / 360.0 * n), 0, n - 1);
                    for (int k = -span; k <= span; ++k) {
                        // The remainder of a negative number is negative in C++, hence the second
                        // wrap: column 0 with k = -1 and n = 360 becomes 359.
                        const int other = grid.m_bandStart[size_t(b)] + ((middle + k) % n + n) % n;
                        const Vector3 &w = centres[size_t(other)];
                        if (v.x * w.x + v.y * w.y + v.z * w.z >= within
                            && std::find(near[size_t(cell)].begin(), near[size_t(cell)].end(), other) == near[size_t(cell)].end())
                            near[size_t(cell)].push_back(other);
                    }
                }
            }
        }
        return near;
    }();
    return table;
}

std::vector<double> RadiantDensity::smoothed() const
{
    const std::vector<std::vector<int>> &near = neighbours(*this);
    std::vector<double> out(m_counts.size(), 0.0);
    for (size_t cell = 0; cell < m_counts.size(); ++cell) {
        const float count = m_counts[cell];
        if (count == 0)
            continue;
        // Counts are spread outward rather than gathered, so empty cells cost nothing.
        for (int other : near[cell])
            out[size_t(other)] += count;
    }
    return out;
}

QList<RadiantPeak> FindRadiants(const QList<SkyTrailEnds> &trails, int maxPeaks)
{
    // Each usable trail's start, and its end and great circle's pole, as unit vectors: they give
    // the direction back from the start and which trails a peak takes. The starts are kept apart:
    // most trails are ruled out by the start alone, and a pass reads only those.
    struct EndAndPole {
        Vector3 end, pole;
    };
    std::vector<Vector3> starts;
    std::vector<EndAndPole> shapes;
    starts.reserve(size_t(trails.size()));
    shapes.reserve(size_t(trails.size()));
    for (const SkyTrailEnds &t : trails) {
        const Vector3 start = UnitVector(t.start), end = UnitVector(t.end);
        if (const std::optional<GreatCircle> circle = GreatCircleThroughVectors(start, end)) {
            starts.push_back(start);
            shapes.push_back({end, circle->pole});
        }
    }
    if (starts.empty())
        return {};
    const auto backward = [&](size_t i) { return backwardFrom(starts[i], shapes[i].pole); };
    RadiantDensity real;
    for (size_t i = 0; i < starts.size(); ++i)
        real.addProlongation(starts[i], backward(i));

    // The same trails with their directions shuffled: any level they reach is chance.
    std::mt19937 random(20251212u);
    RadiantDensity shuffled;
    for (const Vector3 &s : starts) {
        // A random position angle at the start, the way a sporadic meteor could have gone.
        const Vector3 east = [&] {
            Vector3 e = cross(Vector3{0, 0, 1}, s);
            const double len = std::sqrt(e.x * e.x + e.y * e.y + e.z * e.z);
            // At a celestial pole the cross product vanishes and east is undefined; the x axis is
            // still perpendicular to the start and serves as well.
            return len < 1e-9 ? Vector3{1, 0, 0} : Vector3{e.x / len, e.y / len, e.z / len};
        }();
        const Vector3 north = cross(s, east);
        // The generator has a constant seed, so the same trails draw the same angles and the
        // threshold does not vary from run to run.
        const double angle = std::uniform_real_distribution<double>(0, 2 * M_PI)(random);
        shuffled.addProlongation(s, plus(Vector3{north.x * std::cos(angle), north.y * std::cos(angle),
                                                 north.z * std::cos(angle)},
                                         east, std::sin(angle)));
    }
    const std::vector<double> chance = shuffled.smoothed();
    const double level = *std::max_element(chance.begin(), chance.end());

    QList<RadiantPeak> peaks;
    std::vector<bool> taken(starts.size(), false);
    // A point's angle from a great circle has the sine |p · pole|, so comparing with sin3 tests
    // for 3 degrees without an arcsine.
    const double cosReach = std::cos(Reach * Rad), sin3 = std::sin(3 * Rad);
    while (peaks.size() < maxPeaks) {
        // Recomputed on each pass because the previous peak's trails have been subtracted.
        const std::vector<double> density = real.smoothed();
        const auto densest = std::max_element(density.begin(), density.end());
        if (densest == density.end() || *densest <= level)
            break;
        const SkyPosition at = real.centre(int(densest - density.begin()));
        // Refined to the density-weighted centre of the cells around it.
        Vector3 sum{0, 0, 0};
        for (int b = std::max(0, int(at.dec + 90) - 2); b <= std::min(179, int(at.dec + 90) + 2); ++b) {
            for (double dra = -4; dra <= 4; dra += 0.5) {
                const double dec = -89.5 + b;
                // Dividing by the cosine keeps the samples about half a degree apart on the sky;
                // the floor of 0.05 limits the RA offset near the poles to 80 degrees.
                const SkyPosition p{NormalizedRa(at.ra + dra / std::max(std::cos(dec * Rad), 0.05)), dec};
                const int near = real.cellAt(p);
                if (AngularDistance(real.centre(near), at) <= Smoothing)
                    sum = plus(sum, UnitVector(real.centre(near)), density[size_t(near)]);
            }
        }
        RadiantPeak peak;
        peak.position = FromVector(sum);
        peak.density = *densest;
        const Vector3 p = UnitVector(peak.position);
        for (size_t i = 0; i < starts.size(); ++i) {
            const Vector3 &start = starts[i];
            const double towardsStart = p.x * start.x + p.y * start.y + p.z * start.z;
            // Skips starts more than 70 degrees from the peak and trails an earlier peak already
            // took, so a trail counts for one peak at most.
            if (towardsStart < cosReach || taken[i])
                continue;
            const EndAndPole &t = shapes[i];
            // The peak must be nearer the start than the end, meaning the meteor moved away from
            // it. The circle test alone would also accept points ahead of the trail.
            if (towardsStart > p.x * t.end.x + p.y * t.end.y + p.z * t.end.z
                && std::abs(p.x * t.pole.x + p.y * t.pole.y + p.z * t.pole.z) <= sin3) {
                ++peak.trails;
                taken[i] = true;
                // Must pass the same vectors as the addition, or other cells would be reduced.
                real.removeProlongation(start, backward(i));
            }
        }
        // Without a removal the density would stay the same and the loop would find this cell
        // again without end.
        if (peak.trails == 0)
            break; // nothing to take out: the rest is spread too thin
        peaks.append(peak);
    }
    return peaks;
}
