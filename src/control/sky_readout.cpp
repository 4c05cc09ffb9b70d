/*
 * Turns trails into what the Sky panel says: a shower for the marked trail, or radiants for the
 * trails a search listed. Both convert the observer's date and time to UT before any sky
 * calculation. Showers come from a table loaded once, and with an empty table the same paths still
 * run.
 */
#include "control/sky_readout.h"

#include "common/errors.h"
#include "control/chart_state.h"
#include "observations/observation_store.h"
#include "sky/association.h"
#include "sky/radiant_report.h"
#include "skychart/radiant_map.h"

const QList<Shower> &ShowerTable::showers()
{
    if (!m_showers) {
        // Filled with an empty list before loading, so a failed load counts as done: later calls
        // neither try again nor repeat the report.
        m_showers = QList<Shower>();
        try {
            m_showers = LoadShowers(m_dataFolder, m_sharedFolder);
        } catch (const VellumError &e) {
            if (m_report)
                m_report(e.message());
        }
    }
    return *m_showers;
}

AssociationLine AssociateMarkedTrail(const SkyTrailEnds &trail, QDate date, QTime time,
                                     const ObserverSettings &settings, const QList<Shower> &showers)
{
    const ShowerAssociator associator(showers, settings.site);
    const Association a = associator.associate(trail.start, trail.end, settings.toUt(date, time));
    // No shower found is a null pointer, so the name is read only behind that test.
    return {AssociationText(a), a.shower ? a.shower->name : QString(), a.shower != nullptr};
}

AssociationLine TimeWantedLine()
{
    return {QStringLiteral("Shower\ttype the time (HH MM SS) to associate the trail"), {}, false};
}

QString ShowRadiants(ObservationStore &store, const QList<qint64> &listedKeys, const QList<Shower> &showers,
                     ChartState &chart)
{
    // Checked first, because both are dereferenced for the drawing below.
    if (!chart.projection() || !chart.canvas())
        return QStringLiteral("Radiants: this chart has no projection.");
    const ObserverSettings settings = store.Settings();
    const QList<Observation> rows = store.SkyTrailsOf(listedKeys);
    if (rows.isEmpty())
        return QStringLiteral("Radiants: search first; none of the rows listed has sky positions.");
    QList<DatedSkyTrail> dated;
    // Each row's sky positions are dereferenced unchecked, so SkyTrailsOf must return only rows
    // that have them.
    for (const Observation &row : rows)
        dated.append({*row.sky, settings.toUt(row.row.ob_datetime.date, row.row.ob_datetime.time)});
    const RadiantReport report = MakeRadiantReport(dated, showers, 5);
    // The map and the notes come from the same report, so the peaks drawn match the text.
    DrawRadiantMap(*chart.canvas(), *chart.projection(), report.trails, report.peaks, showers,
                   report.meanSolarLongitude);
    return RadiantNotesText(report);
}
