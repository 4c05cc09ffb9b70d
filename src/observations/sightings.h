#pragma once

#include "sky/trajectory.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <optional>
#include <vector>

// Stored observations as stations' plots for trajectories. A plot's site is its session's, else
// its observer's settings' (the database account whose observer name it carries; a row without
// one belongs to `account`); its UT is the stored time less that observer's UTC offset.

// The plots with those keys, in the keys' order; a missing key raises VellumError.
QList<StationSight> ReadSightings(QSqlDatabase &db, const QList<qint64> &keys, const QString &account);
// Every plot with both sky ends whose UT lies within [from, to] (an invalid bound: open).
std::vector<StationSight> ReadSightingsBetween(QSqlDatabase &db, const QDateTime &from, const QDateTime &to,
                                               const QString &account);
