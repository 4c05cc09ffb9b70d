#pragma once

#include "sky/sphere.h"

#include <QList>
#include <QString>
#include <optional>

// A radiant position of the ephemeris at a solar longitude.
struct EphemerisPoint {
    double lambda = 0;
    SkyPosition radiant;
};

// One meteor shower of the shower table.
struct Shower {
    QString code, name;
    double beginLambda = 0, endLambda = 0; // activity, solar longitudes (J2000, degrees)
    double lambdaMax = 0;                   // solar longitude of maximum
    SkyPosition radiantAtMax;
    double driftRa = 0, driftDec = 0;       // degrees per degree of solar longitude
    double vInfinity = 0;                   // km/s
    double populationIndex = 0;
    std::optional<double> zhr;              // none: variable
    QList<EphemerisPoint> ephemeris;        // in the order of the activity; empty: drift only
    // A source with a radiant area instead of a point: half its extent in RA and in Dec (degrees).
    double areaHalfRa = 0, areaHalfDec = 0;

    // Active at that solar longitude: from 0h UT of the first day to 24h UT of the last (the
    // period may run across 0/360).
    bool activeAt(double lambda) const;
    // The radiant at that solar longitude: interpolated in the ephemeris between neighbouring
    // rows, or the nearest row (the maximum without rows) moved by the drift.
    SkyPosition radiantAt(double lambda) const;
    bool hasArea() const { return areaHalfRa > 0 && areaHalfDec > 0; }
};

// The solar longitude of a table date "MM-DD" at 0h UT in the tables' year (2025; "02-29" in
// 2024); none when it is no such date.
std::optional<double> TableDateLongitude(const QString &monthDay);

// The showers of a table file (CSV with a header row; '#' lines are comments). Dates of the
// activity period are turned into solar longitudes. Throws VellumError naming the file, the line
// and what is wrong.
QList<Shower> ReadShowerTable(const QString &path);
QList<Shower> ParseShowerTable(const QString &text, const QString &source);

// The table in use: "showers.csv" in the data folder when there is one, else the shipped one.
QString ShowerTablePath(const QString &dataFolder, const QString &sharedDataFolder);

// Adds the radiant ephemeris ("shower;ra;dec;day;month", '#' lines are comments) to the showers
// it names; rows outside their shower's activity and of showers not in the table are left out.
// Throws VellumError naming the file, the line and what is wrong.
void ParseRadiantEphemeris(QList<Shower> &showers, const QString &text, const QString &source);
// The ephemeris in use: "imo-radiant-ephemeris.csv" in the data folder when there is one, else
// the shipped one.
QString RadiantEphemerisPath(const QString &dataFolder, const QString &sharedDataFolder);
// The shower table with its ephemeris (none when neither folder holds one).
QList<Shower> LoadShowers(const QString &dataFolder, const QString &sharedDataFolder);

// The shower a stored name means: its code or its name, ignoring case and surrounding blanks.
const Shower *FindShower(const QList<Shower> &showers, const QString &storedName);
