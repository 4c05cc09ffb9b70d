#pragma once

#include "sky/sphere.h"

#include <QList>
#include <QString>
#include <optional>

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

    // Active at that solar longitude (the period may run across 0/360).
    bool activeAt(double lambda) const;
    // The radiant at maximum moved by its drift to that solar longitude.
    SkyPosition radiantAt(double lambda) const;
};

// The showers of a table file (CSV with a header row; '#' lines are comments). Dates of the
// activity period are turned into solar longitudes. Throws VellumError naming the file, the line
// and what is wrong.
QList<Shower> ReadShowerTable(const QString &path);
QList<Shower> ParseShowerTable(const QString &text, const QString &source);

// The table in use: "showers.csv" in the data folder when there is one, else the shipped one.
QString ShowerTablePath(const QString &dataFolder, const QString &sharedDataFolder);

// The shower a stored name means: its code or its name, ignoring case and surrounding blanks.
const Shower *FindShower(const QList<Shower> &showers, const QString &storedName);
