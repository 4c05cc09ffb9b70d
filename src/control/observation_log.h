#pragma once

#include "chart/colour.h"
#include "control/chart_state.h"
#include "control/sky_readout.h"
#include "control/trail_marker.h"
#include "control/trail_search.h"
#include "observations/entry_checks.h"
#include "observations/observation_store.h"
#include "sky/showers.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The main window's logging, without widgets: the trail being marked and its colour, the last
// saved sequence number, the shower the Sky panel associates with the trail, the rows of the last
// search. Each command returns what the window is to show.
class ObservationLog {
public:
    ObservationLog(ObservationStore &store, ChartState &chart, std::function<QDateTime()> clock)
        : m_store(store), m_chart(chart), m_clock(std::move(clock))
    {
    }

    // As at start-up: no trail, the number 0, a red marker.
    void reset();

    // A mark at a chart point (see TrailMarker) and the status line's message for it.
    struct Marked {
        TrailMarker::Outcome outcome;
        QString status;
    };
    Marked mark(QPoint at, bool entryPanelOpen);
    bool startsNext(bool entryPanelOpen) const { return m_marker.startsNext(entryPanelOpen); }
    void cancelMark() { m_marker.cancel(); }
    // The marked trail's ends on the sky, as the picture it was marked on showed them (another
    // chart or photograph shown since does not move them); none without a projection.
    std::optional<SkyTrailEnds> markedSkyTrail() const { return m_markedSky; }
    // The picture shown gained a projection (a photograph solved): the trail marked on it is read
    // through it.
    void projectionGained();

    // Saves the entry with the marked trail. The status line's message and whether the entry
    // panel closes; a failure of the database raises VellumError after `failed` has heard
    // "Not saved: ..." (the observer sees at once that the meteor is not stored).
    struct Saved {
        std::optional<QString> status; // none: the message stays
        bool closeEntry = false;
    };
    Saved save(const EntryFields &fields, QChar decimalSeparator, const std::function<void(const QString &)> &failed);

    // The number the entry panel proposes one more than: the last saved, or with `onFromTonight`
    // the highest stored for the observer's current night.
    qint32 proposalBase(bool onFromTonight);

    // The Sky panel's association line for the marked trail at the typed date and time (none
    // without a marked trail on the sky); its shower is kept for useAssociatedShower.
    std::optional<AssociationLine> associate(QDate date, std::optional<QTime> time, const QList<Shower> &showers);
    const QString &associatedShower() const { return m_associatedShower; }

    // A search by a query's name (see TrailSearch); its rows are kept for radiants().
    bool search(const QString &queryName, const TrailLook &look, const RegionalSettings &regional,
                TrailSearchResult &result);
    // The radiants of the last search's trails, drawn on the chart; the Sky panel's notes.
    QString radiants(const QList<Shower> &showers);

    // The observer's settings (the defaults without a database).
    ObserverSettings settings() { return m_store.IsOpen() ? m_store.Settings() : ObserverSettings(); }
    // The current moment in the observer's time scale.
    QDateTime now() { return settings().fromUt(m_clock()); }

    const TrailMarker &marker() const { return m_marker; }
    qint32 lastSeqNo() const { return m_lastSeqNo; }
    TColor markerColour() const { return m_markerColour; }
    void setMarkerColour(TColor colour) { m_markerColour = colour; }

private:
    ObservationStore &m_store;
    ChartState &m_chart;
    std::function<QDateTime()> m_clock;
    TrailMarker m_marker;
    qint32 m_lastSeqNo = 0;
    TColor m_markerColour = 0;
    std::optional<SkyTrailEnds> m_markedSky; // of the marked trail, and the description of its projection
    QString m_markedProjection;
    QString m_markedOn; // the photograph it was marked on ("" for the chart)
    QString m_associatedShower;
    QList<qint64> m_lastSearchKeys;
};
