#pragma once

#include "sky/trajectory.h"

#include <QList>

#include <vector>

// A group of plots that may show one meteor: different stations, within the time allowed of each
// other, their planes meeting in a line 20 to 200 km high in front of every station.
struct FireballCandidate {
    QList<qint64> keys;       // in time order
    int stations = 0;
    QDateTime first, last;    // UT
    double minQ = 0;
    double beginKm = 0, endKm = 0;
};

constexpr double CandidateLowestKm = 20, CandidateHighestKm = 200;

// The candidate groups among the plots (each with site, sky ends and UT; others are skipped), in
// time order. Pairs are found with an approximate Earth orientation (good to about a minute of
// arc), then every group is solved exactly; a group that does not solve as a whole is given as
// its pairs that do.
QList<FireballCandidate> FindFireballs(const std::vector<StationSight> &sights, double withinSeconds);
