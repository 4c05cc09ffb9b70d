/*
 * Finds the radiants of a set of dated trails, pairs each with the closest shower active at the
 * trails' mean solar longitude, and words the result as notes. MakeRadiantReport fills peaks and
 * nearest in step, and RadiantNotesText relies on that shared index.
 */
#include "sky/radiant_report.h"

#include "sky/sky_text.h"
#include "sky/sphere.h"

#include <cmath>

// The result points into showers, so that list must outlive it unchanged. The closest radiant is
// chosen first and only that one is tested for reach; with no active shower there is nothing to
// test.
NearestRadiant NearestKnownRadiant(const QList<Shower> &showers, SkyPosition position, double lambda)
{
    NearestRadiant nearest;
    SkyPosition radiant;
    for (const Shower &s : showers) {
        if (!s.activeAt(lambda))
            continue;
        const SkyPosition r = s.radiantAt(lambda);
        const double d = AngularDistance(position, r);
        if (!nearest.shower || d < nearest.distance) {
            nearest = {&s, d, false};
            radiant = r;
        }
    }
    if (nearest.shower && nearest.shower->hasArea()) {
        // Inside an ellipse around the radiant: offsets of 5 of 10 degrees in RA and 3 of 5 in Dec
        // give 0.25 + 0.36 = 0.61, within reach. The remainder makes 359 against 1 a difference of
        // -2, not 358.
        const double dRa = std::remainder(position.ra - radiant.ra, 360.0) / nearest.shower->areaHalfRa,
                     dDec = (position.dec - radiant.dec) / nearest.shower->areaHalfDec;
        nearest.withinReach = dRa * dRa + dDec * dDec <= 1;
    } else if (nearest.shower) {
        nearest.withinReach = nearest.distance <= AllowedRadiantDistance(30).value_or(0);
    }
    return nearest;
}

RadiantReport MakeRadiantReport(const QList<DatedSkyTrail> &trails, const QList<Shower> &showers, int maxPeaks)
{
    RadiantReport report;
    const ShowerAssociator associator(showers, std::nullopt);
    // Longitudes are averaged as unit vectors, so 350 and 10 degrees average to 0, not 180.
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

QString RadiantNotesText(const RadiantReport &report)
{
    QString notes = QStringLiteral("Radiants of %1 trails (\u03BB\u2609 %2\u00B0):")
                        .arg(report.trails.size())
                        .arg(report.meanSolarLongitude, 0, 'f', 1);
    for (qsizetype n = 0; n < report.peaks.size(); ++n) {
        const RadiantPeak &p = report.peaks[n];
        const NearestRadiant &nearest = report.nearest[n];
        // A peak whose nearest shower is out of reach is still listed, but without a shower name.
        notes += QStringLiteral("\n%1\tRA %2  Dec %3, %4 trails%5")
                     .arg(n + 1)
                     .arg(RaText(p.position.ra), DecText(p.position.dec))
                     .arg(p.trails)
                     .arg(nearest.shower && nearest.withinReach
                              ? QStringLiteral(", %1 at %2\u00B0").arg(nearest.shower->code).arg(nearest.distance, 0, 'f', 1)
                              : QString());
    }
    if (report.peaks.isEmpty())
        notes += QStringLiteral("\nno radiant stands above chance");
    return notes;
}
