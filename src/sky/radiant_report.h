#pragma once

#include "sky/association.h"
#include "sky/radiant_search.h"
#include "sky/showers.h"

#include <QDateTime>
#include <QList>

// The known radiant nearest a position at a solar longitude, among the showers active then.
// Within reach: inside the shower's radiant area, or for a point radiant within the distance the
// association allows (8.5 degrees, the circle the radiant map draws): only then does the
// position take the shower's name.
struct NearestRadiant {
    const Shower *shower = nullptr;
    double distance = 0;
    bool withinReach = false;
};
NearestRadiant NearestKnownRadiant(const QList<Shower> &showers, SkyPosition position, double lambda);

// A stored trail on the sky with the UT of its meteor.
struct DatedSkyTrail {
    SkyTrailEnds ends;
    QDateTime ut;
};

// The radiants found from a set of trails: their peaks, strongest first, each with the known
// radiant nearest it at the trails' mean solar longitude. What the Sky panel lists and draws and
// what vellumsky-tool radiants writes.
struct RadiantReport {
    QList<SkyTrailEnds> trails;
    double meanSolarLongitude = 0; // degrees; the mean of the trails' longitudes taken as directions
    QList<RadiantPeak> peaks;
    QList<NearestRadiant> nearest; // one per peak
};
RadiantReport MakeRadiantReport(const QList<DatedSkyTrail> &trails, const QList<Shower> &showers, int maxPeaks);

// The Sky panel's notes on a radiant report: one line per peak with its nearest known radiant.
QString RadiantNotesText(const RadiantReport &report);
