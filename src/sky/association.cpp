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
                active.append({&shower, r, UnitVector(r)});
            }
        }
        found = m_active.insert(bucket, active);
    }
    return *found;
}

namespace {

double dot(const Vector3 &a, const Vector3 &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double angle(double cosine) { return std::acos(std::clamp(cosine, -1.0, 1.0)) * DegreesPerRadian; }

} // namespace

Association ShowerAssociator::associate(SkyPosition start, SkyPosition end, const QDateTime &ut) const
{
    Association result;
    const std::optional<GreatCircle> circle = GreatCircleThrough(start, end);
    const Vector3 s = UnitVector(start), e = UnitVector(end);
    const double lambda = solarLongitude(ut);
    const double length = angle(dot(s, e));
    double best = 0;
    const QList<ActiveRadiant> &radiants = activeAt(lambda);
    result.verdicts.reserve(radiants.size());
    for (const ActiveRadiant &active : radiants) {
        ShowerVerdict v;
        v.shower = active.shower;
        v.radiant = active.position;
        const double towardsStart = dot(active.direction, s);
        v.d = angle(towardsStart);
        v.distance = circle ? std::abs(std::asin(std::clamp(dot(circle->pole, active.direction), -1.0, 1.0))) * DegreesPerRadian
                            : v.d;
        const std::optional<double> allowed = AllowedRadiantDistance(v.d);
        v.allowed = allowed.value_or(0);
        // Rule 1: behind the start, which lies nearer the radiant than the end does.
        if (!circle || !(towardsStart > dot(active.direction, e)))
            v.excludedBy = AssociationRule::Direction;
        else if (!allowed)
            v.excludedBy = AssociationRule::BeyondReach;
        else if (v.distance > *allowed)
            v.excludedBy = AssociationRule::OffTheCircle;
        else if (m_site && length > v.d / 2
                 && Altitude(v.radiant.ra, v.radiant.dec, m_site->latitude, m_site->longitude, ut) > 30)
            v.excludedBy = AssociationRule::TooLong;
        if (v.excludedBy == AssociationRule::None) {
            const double ratio = v.distance / v.allowed;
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
