#pragma once

#include "observations/observer_settings.h"
#include "sky/showers.h"
#include "sky/sphere.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QTime>

#include <functional>
#include <optional>

class ChartState;
class ObservationStore;

// The shower table in use (the data folder's own, else the shipped one), loaded when first
// needed. A broken table is reported once; the sky features then know no showers.
class ShowerTable {
public:
    ShowerTable(QString dataFolder, QString sharedDataFolder, std::function<void(const QString &problem)> report)
        : m_dataFolder(std::move(dataFolder)), m_sharedFolder(std::move(sharedDataFolder)), m_report(std::move(report))
    {
    }
    const QList<Shower> &showers();

private:
    QString m_dataFolder, m_sharedFolder;
    std::function<void(const QString &)> m_report;
    std::optional<QList<Shower>> m_showers;
};

// The Sky panel's association line for a marked trail at a date and time in the observer's time
// scale: the text, and the shower found (by name; empty when sporadic).
struct AssociationLine {
    QString text;
    QString showerName;
    bool found = false;
};
AssociationLine AssociateMarkedTrail(const SkyTrailEnds &trail, QDate date, QTime time,
                                     const ObserverSettings &settings, const QList<Shower> &showers);
// The line while no time is typed: it asks for one.
AssociationLine TimeWantedLine();

// The radiants of the rows a search listed: their map drawn on the chart and the Sky panel's
// notes (which say why when nothing could be drawn).
QString ShowRadiants(ObservationStore &store, const QList<qint64> &listedKeys, const QList<Shower> &showers,
                     ChartState &chart);
