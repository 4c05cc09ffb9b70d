#pragma once

#include "sky/fireball_search.h"
#include "sky/trajectory.h"

#include <QList>
#include <QString>

// The trajectory's row under its header (radiant_ra_deg, ..., note); with the stations, a blank
// line and one row per station under a header of their own.
QString TrajectoryCsv(const Trajectory &trajectory, bool withStations);
// The header and rows of the candidate groups: keys (space-separated), stations, ut_first,
// ut_last, min_q_deg, begin_h_km, end_h_km.
QString FireballsCsv(const QList<FireballCandidate> &candidates);
// A KML document: the path in the air (heights above the ellipsoid, absolute), its ground track,
// each station with its lines of sight to its begin and end.
QString TrajectoryKml(const Trajectory &trajectory, const QString &name);
