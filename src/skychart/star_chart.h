#pragma once

#include "sky/chart_projection.h"
#include "skychart/chart_labels.h"

#include <QImage>
#include <QList>
#include <QString>

struct CatalogueStar {
    double raDeg, decDeg, magnitude;
};

struct SkyArc {
    double ra1Deg, dec1Deg, ra2Deg, dec2Deg;
    QString name1, name2; // the stars' names as the outlines file gives them ("And Gamma1-57", "Mirach")
    QString constellation;  // its code, read from the names (an arc of two proper names unknown: the one before's)
    QString letter1, letter2; // the stars' Bayer letters ("γ¹"), or ""
};

// Bright Star Catalogue lines "Dec RA(hours) Mag ..."; comments start with '#'.
QList<CatalogueStar> readStarCatalogue(const QString &path);
// Constellation outline lines "Dec1 RA1(hours) Dec2 RA2(hours) # name1,name2".
QList<SkyArc> readConstellationArcs(const QString &path);

// Black stars sized by magnitude on white, grey outlines and a light coordinate grid; with a
// decoration, its ecliptic, radiants and labels too (the labels drawn into `labels`).
QImage renderStarChart(const ChartProjection &projection, const QList<CatalogueStar> &stars,
                       const QList<SkyArc> &arcs, double faintestMagnitude = 6.5,
                       const ChartDecoration &decoration = {}, QList<ChartLabel> *labels = nullptr);

// The decoration of the charts the program draws: labels, the bright stars' names from
// `namedStars` (none when the file is missing).
ChartDecoration LabelledChart(const QString &namedStars = QLatin1String(DefaultNamedStars));

// Where Debian's xplanet keeps the catalogues the charts are drawn from.
constexpr const char *DefaultStarCatalogue = "/usr/share/xplanet/stars/BSC";
constexpr const char *DefaultConstellationArcs = "/usr/share/xplanet/arcs/constellations";

// The projection file that belongs to a chart bitmap: the same name with ".projection".
QString ProjectionFilePath(const QString &chartPath);

// The lines of a projection file that record the chart file it was written with.
QString ChartFileRecord(const QByteArray &chartFileBytes);
// Throws VellumError when the chart's projection file records another chart file than the one
// beside it (a pair replaced halfway); a projection file without a record is taken as it is.
void CheckProjectionBelongsToChart(const QString &chartPath);

// Draws the chart of the projection from the catalogues and writes the 24-bit bitmap and its
// projection file as a pair: both or neither. The projection file records the bitmap's size and
// SHA-256. Throws VellumError (no stars read, a file not written).
// Returns the labels drawn.
QList<ChartLabel> WriteStarChart(const QString &chartPath, const ChartProjection &projection,
                                 const QString &starCatalogue = QLatin1String(DefaultStarCatalogue),
                                 const QString &constellationArcs = QLatin1String(DefaultConstellationArcs),
                                 const ChartDecoration &decoration = LabelledChart());

// Replaces the chart "SkyChart.BMP" of a folder and its projection file by a new chart of the
// projection. The previous pair is first copied to the first free numbered name
// ("SkyChart.1.BMP" and "SkyChart.1.projection", then 2, ...), never over an existing file.
// Returns the backup chart's file name, empty when there was no previous chart.
QString ReplaceChartKeepingBackup(const QString &folder, const ChartProjection &projection,
                                  const QString &starCatalogue = QLatin1String(DefaultStarCatalogue),
                                  const QString &constellationArcs = QLatin1String(DefaultConstellationArcs),
                                  const ChartDecoration &decoration = LabelledChart());
