/*
 * Carries a trail from its two marks on the chart to a stored observation, and a search's rows to
 * their radiants. mark() fixes the pixel ends, projectionGained() turns them into sky positions,
 * and associate() and save() use those positions. The sky ends may be absent through all of this:
 * the trail is then saved without them, and no shower is associated. The chart and the store are
 * held by reference and must outlive this object.
 */
#include "control/observation_log.h"

#include "control/sky_readout.h"
#include "regional/text_forms.h"

#include <QScopeGuard>

void ObservationLog::reset()
{
    m_marker = TrailMarker();
    m_markedSky.reset();
    m_lastSeqNo = 0;
    m_markerColour = clRed;
}

ObservationLog::Marked ObservationLog::mark(QPoint at, bool entryPanelOpen)
{
    const TrailMarker::Outcome outcome = m_marker.mark(at, entryPanelOpen, m_chart.canvas(), m_markerColour);
    switch (outcome) {
    case TrailMarker::Outcome::Refused:
        return {outcome, QStringLiteral("Please Set Data ...")};
    // The old sky ends go with the first point of a new trail, so a half-marked trail never shows
    // the previous trail's positions.
    case TrailMarker::Outcome::Started:
        m_markedSky.reset();
        return {outcome, QStringLiteral("Please Set End Position ...")};
    case TrailMarker::Outcome::Ended:
        break;
    }
    // Set before projectionGained(), which compares it with the picture shown and would otherwise
    // turn the new trail away.
    m_markedOn = m_chart.photographPath();
    m_markedSky.reset();
    projectionGained();
    return {outcome, QStringLiteral("Position Set Successfully.")};
}

void ObservationLog::projectionGained()
{
    // The sky ends are read once and then stay: a later solution of the same picture does not
    // change them, and a projection of another picture is not applied to these pixels.
    if (!m_marker.marked() || m_markedSky || m_chart.photographPath() != m_markedOn)
        return;
    m_markedSky = m_chart.skyTrail(m_marker.start(), m_marker.end());
    m_markedProjection = m_markedSky ? m_chart.projectionDescription() : QString();
}

ObservationLog::Saved ObservationLog::save(const EntryFields &fields, QChar decimalSeparator,
                                           const std::function<void(const QString &)> &failed)
{
    // The check yields either a message for the observer, which leaves the entry panel open, or
    // the row to insert.
    const EntryCheck check = CheckEntry(fields, decimalSeparator, m_lastSeqNo, m_marker.start(), m_marker.end());
    if (const QString *message = std::get_if<QString>(&check))
        return {*message, false};
    int count = 0;
    try {
        count = m_store.InsertObservation(std::get<ObservationRow>(check), m_markedSky, m_markedProjection);
    } catch (const VellumError &e) {
        failed(QStringLiteral("Not saved: ") + e.message());
        throw;
    }
    if (count == 1) {
        // The typed number becomes the last one, even when it is lower than before. If it does not
        // parse, the count goes up by one; the unsigned sum lets 2147483647 wrap round instead of
        // overflowing a signed integer.
        m_lastSeqNo = ParseIntegerText(fields.seqNo).value_or(qint32(quint32(m_lastSeqNo) + 1u));
        return {QStringLiteral("Saved Successfully."), true};
    }
    if (count < 1)
        return {QStringLiteral("Error !"), true};
    return {std::nullopt, true};
}

qint32 ObservationLog::proposalBase(bool onFromTonight)
{
    if (!onFromTonight || !m_store.IsOpen())
        return m_lastSeqNo;
    const ObserverSettings s = settings();
    const auto [from, to] = ObserverSettings::NightOf(s.fromUt(m_clock()));
    // A night with nothing stored gives 0, so the first number proposed for it is 1.
    return m_store.HighestSeqNo(s.observerName, from, to).value_or(0);
}

std::optional<AssociationLine> ObservationLog::associate(QDate date, std::optional<QTime> time, const QList<Shower> &showers)
{
    const std::optional<SkyTrailEnds> sky = markedSkyTrail();
    if (!m_marker.marked() || !sky)
        return std::nullopt;
    // Without a time the line carries no shower name, so the assignment below also clears the
    // shower associated before.
    const AssociationLine line = time ? AssociateMarkedTrail(*sky, date, *time, settings(), showers) : TimeWantedLine();
    m_associatedShower = line.showerName;
    return line;
}

bool ObservationLog::search(const QString &queryName, const TrailLook &look, const RegionalSettings &regional,
                            TrailSearchResult &result)
{
    m_lastSearchKeys.clear();
    // Kept on an error too: the rows listed before a row failed.
    const auto keep = qScopeGuard([&] { m_lastSearchKeys = result.keys; });
    TrailSearch search(m_store, regional);
    return search.run(queryName, look, m_chart.canvas(), m_chart.projection().get(), result);
}

QString ObservationLog::radiants(const QList<Shower> &showers)
{
    return ShowRadiants(m_store, m_lastSearchKeys, showers, m_chart);
}
