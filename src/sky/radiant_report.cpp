#include "sky/radiant_report.h"

#include "sky/sphere.h"

#include <cmath>

NearestRadiant NearestKnownRadiant(const QList<Shower> &showers, SkyPosition position, double lambda)
{
    NearestRadiant nearest;
    for (const Shower &s : showers) {
        if (!s.activeAt(lambda))
            continue;
        const double d = AngularDistance(position, s.radiantAt(lambda));
        if (!nearest.shower || d < nearest.distance)
            nearest = {&s, d};
    }
    return nearest;
}

RadiantReport MakeRadiantReport(const QList<DatedSkyTrail> &trails, const QList<Shower> &showers, int maxPeaks)
{
    RadiantReport report;
    const ShowerAssociator associator(showers, std::nullopt);
    double sx = 0, sy = 0;
    report.trails.reserve(trails.size());
    for (const DatedSkyTrail &t : trails) {
        report.trails.append(t.ends);
        const double lambda = associator.solarLongitude(t.ut) / DegreesPerRadian;
        sx += std::cos(lambda);
        sy += std::sin(lambda);
    }
    report.meanSolarLongitude = NormalizedRa(std::atan2(sy, sx) * DegreesPerRadian);
    report.peaks = FindRadiants(report.trails, maxPeaks);
    for (const RadiantPeak &p : report.peaks)
        report.nearest.append(NearestKnownRadiant(showers, p.position, report.meanSolarLongitude));
    return report;
}
