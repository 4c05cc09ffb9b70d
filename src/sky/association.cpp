#include "sky/association.h"

#include "sky/solar.h"

#include <algorithm>
#include <cmath>

std::optional<double> AllowedRadiantDistance(double d)
{
    if (d < 0 || d > 70)
        return std::nullopt;
    static const double nodes[][2] = {{15, 7.0}, {30, 8.5}, {50, 10.0}, {70, 11.5}};
    if (d <= 15)
        return 7.0;
    for (int i = 1; i < 4; ++i) {
        if (d <= nodes[i][0]) {
            const double t = (d - nodes[i - 1][0]) / (nodes[i][0] - nodes[i - 1][0]);
            return nodes[i - 1][1] + t * (nodes[i][1] - nodes[i - 1][1]);
        }
    }
    return 11.5;
}

QString RuleText(AssociationRule rule)
{
    switch (rule) {
    case AssociationRule::None: return QStringLiteral("candidate");
    case AssociationRule::Direction: return QStringLiteral("radiant not behind the start");
    case AssociationRule::BeyondReach: return QStringLiteral("more than 70\u00B0 from the radiant");
    case AssociationRule::OffTheCircle: return QStringLiteral("path too far from the radiant");
    case AssociationRule::TooLong: return QStringLiteral("too long for its distance from a high radiant");
    }
    return {};
}

ShowerAssociator::ShowerAssociator(QList<Shower> showers, std::optional<Site> site)
    : m_showers(std::move(showers)), m_site(site)
{
}

double ShowerAssociator::solarLongitude(const QDateTime &ut) const
{
    // Days and their fraction straight from the milliseconds: no calendar work per trail.
    constexpr qint64 Day = 86400000;
    const qint64 ms = ut.toMSecsSinceEpoch();
    const qint64 day = ms >= 0 ? ms / Day : -((-ms + Day - 1) / Day);
    auto found = m_dayLongitudes.constFind(day);
    if (found == m_dayLongitudes.constEnd()) {
        const QDateTime midnight = QDateTime::fromMSecsSinceEpoch(day * Day, Qt::UTC);
        found = m_dayLongitudes.insert(day, {SolarLongitude(midnight), SolarLongitude(midnight.addDays(1))});
    }
    const double fraction = double(ms - day * Day) / double(Day);
    const double step = NormalizedRa(found->second - found->first); // about 1 degree a day
    return NormalizedRa(found->first + fraction * step);
}

const QList<ShowerAssociator::ActiveRadiant> &ShowerAssociator::activeAt(double lambda) const
{
    const qint64 bucket = qint64(std::floor(lambda * 100.0));
    auto found = m_active.constFind(bucket);
    if (found == m_active.constEnd()) {
        QList<ActiveRadiant> active;
        const double at = (double(bucket) + 0.5) / 100.0;
        for (const Shower &shower : m_showers) {
            if (shower.activeAt(at)) {
                const SkyPosition r = shower.radiantAt(at);
                ActiveRadiant radiant{&shower, r, UnitVector(r), {}};
                if (shower.hasArea()) {
                    constexpr double Margin = 1e-9;
                    const double low = r.dec - shower.areaHalfDec, high = r.dec + shower.areaHalfDec;
                    if (low > -90)
                        radiant.bounds.zLow = std::sin(low / DegreesPerRadian) - Margin;
                    if (high < 90)
                        radiant.bounds.zHigh = std::sin(high / DegreesPerRadian) + Margin;
                    const double widest = std::max(shower.areaHalfRa, shower.areaHalfDec) + 1;
                    radiant.bounds.sinWidest = widest < 90 ? std::sin(widest / DegreesPerRadian) : 2;
                    if (shower.areaHalfRa < 180) {
                        radiant.bounds.raCos = std::cos(r.ra / DegreesPerRadian);
                        radiant.bounds.raSin = std::sin(r.ra / DegreesPerRadian);
                        radiant.bounds.cosHalfRa = std::cos(shower.areaHalfRa / DegreesPerRadian);
                    }
                }
                active.append(radiant);
            }
        }
        found = m_active.insert(bucket, active);
    }
    return *found;
}

namespace {

double dot(const Vector3 &a, const Vector3 &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector3 cross(const Vector3 &a, const Vector3 &b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double angle(double cosine) { return std::acos(std::clamp(cosine, -1.0, 1.0)) * DegreesPerRadian; }
double wrapped(double degrees) { return std::remainder(degrees, 360.0); } // into -180 to 180

// Where the backward prolongation of a trail meets a radiant area.
struct AreaCrossing {
    bool crosses = false;
    double d = 0;          // from the start along the prolongation to the area's nearest point
    double closest = 1e9;  // the prolongation's closest approach in units of the area (1: its edge)
    bool aheadOnly = false; // the circle crosses the area, but ahead of the start only
};

// The circle P(phi) = cos phi S + sin phi M, phi negative behind the start; the area is the oval
// (dRA / halfRa)^2 + (dDec / halfDec)^2 <= 1 around its centre.
// The cosines and sines of whole degrees behind the start, as crossArea's samples compute them.
struct WholeDegreesBehind {
    double cs[181], sn[181];
    WholeDegreesBehind()
    {
        for (int k = 0; k <= 180; ++k) {
            const double r = (-1.0 * k) / DegreesPerRadian;
            cs[k] = std::cos(r);
            sn[k] = std::sin(r);
        }
    }
};

AreaCrossing crossArea(const Vector3 &s, const Vector3 &m, const Shower &shower, SkyPosition centre, const Vector3 &c,
                       const RadiantAreaBounds &bounds)
{
    static const WholeDegreesBehind whole;
    AreaCrossing result;
    auto sizeAt = [&](double cs, double sn) { // squared, in units of the area
        const SkyPosition p = FromVector({cs * s.x + sn * m.x, cs * s.y + sn * m.y, cs * s.z + sn * m.z});
        const double dRa = wrapped(p.ra - centre.ra) / shower.areaHalfRa, dDec = (p.dec - centre.dec) / shower.areaHalfDec;
        return dRa * dRa + dDec * dDec;
    };
    auto size = [&](double phi) {
        const double r = phi / DegreesPerRadian;
        return sizeAt(std::cos(r), std::sin(r));
    };
    // Whether the point lies inside: outside at once when its declination or its right ascension
    // alone is beyond the area's.
    auto inside = [&](double cs, double sn) {
        const double z = cs * s.z + sn * m.z;
        if (z < bounds.zLow || z > bounds.zHigh)
            return false;
        const double x = cs * s.x + sn * m.x, y = cs * s.y + sn * m.y;
        if (x * bounds.raCos + y * bounds.raSin < bounds.cosHalfRa * std::sqrt(x * x + y * y) - 1e-9)
            return false;
        return sizeAt(cs, sn) <= 1;
    };
    auto insideWhole = [&](int k) { return inside(whole.cs[k], whole.sn[k]); }; // k whole degrees behind
    auto insideAt = [&](double phi) {
        const double r = phi / DegreesPerRadian;
        return inside(std::cos(r), std::sin(r));
    };
    // Every point of the area lies within `widest` of its centre, so only the phases within that
    // of the centre's foot on the circle can be inside, and only if the circle passes that near.
    const double widest = std::max(shower.areaHalfRa, shower.areaHalfDec) + 1;
    const double towardsPole = std::sqrt(std::max(0.0, 1 - dot(c, s) * dot(c, s) - dot(c, m) * dot(c, m)));
    // asin(towardsPole) > widest, without the asin where the sine alone tells.
    if (towardsPole > bounds.sinWidest + 1e-12
        || (towardsPole >= bounds.sinWidest - 1e-12 && std::asin(std::min(1.0, towardsPole)) * DegreesPerRadian > widest))
        return result;
    const double foot = std::atan2(dot(c, m), dot(c, s)) * DegreesPerRadian;
    constexpr double Step = 1.0; // a chord of the oval shorter than this grazes its edge
    static_assert(Step == 1.0, "insideWhole samples whole degrees");
    // Walks back from the start through the foot's window to the first sample inside.
    for (const double f : {-foot, 360 - foot}) { // f: the foot's distance behind the start
        const double low = std::max(0.0, f - widest), high = std::min(180.0, f + widest);
        bool previousInside = true; // no entry to refine before a range's first sample
        for (int k = int(std::ceil(low / Step)), last = int(std::floor(high / Step)); k <= last; ++k) {
            const bool inside = insideWhole(k);
            if (inside) {
                double in = Step * k;
                if (!previousInside) { // the entry found to a thousandth of a degree
                    double out = in - Step;
                    for (int i = 0; i < 10; ++i) {
                        const double mid = (out + in) / 2;
                        (insideAt(-mid) ? in : out) = mid;
                    }
                }
                result.crosses = true;
                result.d = in;
                // The closest approach, for ranking: at the foot when it lies behind the entry.
                result.closest = std::sqrt(std::min(size(-in), f >= in && f <= 180 ? size(-f) : 1.0));
                return result;
            }
            previousInside = inside;
        }
    }
    result.aheadOnly = foot > 0;
    return result;
}

} // namespace

Association ShowerAssociator::associate(SkyPosition start, SkyPosition end, const QDateTime &ut) const
{
    Association result;
    const Vector3 s = UnitVector(start), e = UnitVector(end);
    const std::optional<GreatCircle> circle = GreatCircleThroughVectors(s, e);
    // The direction of motion at the start: the radiant's foot on the circle must lie behind it.
    const Vector3 motion = circle ? cross(circle->pole, s) : Vector3{};
    const double lambda = solarLongitude(ut);
    // The trail's length matters only where the radiant's altitude is known.
    const double length = m_site ? angle(dot(s, e)) : 0;
    double best = 0;
    const QList<ActiveRadiant> &radiants = activeAt(lambda);
    result.verdicts.reserve(radiants.size());
    for (const ActiveRadiant &active : radiants) {
        ShowerVerdict v;
        v.shower = active.shower;
        v.radiant = active.position;
        double ratio = 0;
        if (active.shower->hasArea()) {
            // A radiant area: the prolongation must cross it; D to its nearest point there.
            const AreaCrossing crossing = circle ? crossArea(s, motion, *active.shower, active.position, active.direction,
                                                             active.bounds)
                                                 : AreaCrossing{};
            v.d = crossing.crosses ? crossing.d : angle(dot(active.direction, s));
            v.distance = circle ? std::abs(std::asin(std::clamp(dot(circle->pole, active.direction), -1.0, 1.0))) * DegreesPerRadian
                                : v.d;
            v.allowed = AllowedRadiantDistance(v.d).value_or(0);
            ratio = crossing.closest;
            if (!circle || crossing.aheadOnly)
                v.excludedBy = AssociationRule::Direction;
            else if (!crossing.crosses)
                v.excludedBy = AssociationRule::OffTheCircle;
            else if (v.d > 70)
                v.excludedBy = AssociationRule::BeyondReach;
        } else {
            v.d = angle(dot(active.direction, s));
            v.distance = circle ? std::abs(std::asin(std::clamp(dot(circle->pole, active.direction), -1.0, 1.0))) * DegreesPerRadian
                                : v.d;
            const std::optional<double> allowed = AllowedRadiantDistance(v.d);
            v.allowed = allowed.value_or(0);
            // Rule 1, the backward prolongation: the radiant's foot on the circle behind the start.
            if (!circle || !(dot(active.direction, motion) < 0))
                v.excludedBy = AssociationRule::Direction;
            else if (!allowed)
                v.excludedBy = AssociationRule::BeyondReach;
            else if (v.distance > *allowed)
                v.excludedBy = AssociationRule::OffTheCircle;
            ratio = v.allowed > 0 ? v.distance / v.allowed : 0;
        }
        if (v.excludedBy == AssociationRule::None && m_site && length > v.d / 2
            && Altitude(v.radiant.ra, v.radiant.dec, m_site->latitude, m_site->longitude, ut) > 30)
            v.excludedBy = AssociationRule::TooLong;
        if (v.excludedBy == AssociationRule::None) {
            if (!result.shower || ratio < best) {
                best = ratio;
                result.shower = v.shower;
                result.distance = v.distance;
                result.d = v.d;
            }
        }
        result.verdicts.append(v);
    }
    return result;
}

QString AssociationText(const Association &a)
{
    QString text = a.shower ? QStringLiteral("Shower\t%1 %2: %3\u00B0 from the path, D %4\u00B0")
                                  .arg(a.code(), a.name())
                                  .arg(a.distance, 0, 'f', 1)
                                  .arg(a.d, 0, 'f', 1)
                            : QStringLiteral("Shower\tSPO (sporadic)");
    for (const ShowerVerdict &v : a.verdicts)
        if (v.excludedBy != AssociationRule::None)
            text += QStringLiteral("\n\t%1: %2").arg(v.shower->code, RuleText(v.excludedBy));
    return text;
}
