#pragma once

#include "gnomonic.h"

#include <QImage>
#include <QList>
#include <QString>

struct CatalogueStar {
    double raDeg, decDeg, magnitude;
};

struct SkyArc {
    double ra1Deg, dec1Deg, ra2Deg, dec2Deg;
};

// Bright Star Catalogue lines "Dec RA(hours) Mag ..."; comments start with '#'.
QList<CatalogueStar> readStarCatalogue(const QString &path);
// Constellation outline lines "Dec1 RA1(hours) Dec2 RA2(hours) # names".
QList<SkyArc> readConstellationArcs(const QString &path);

// Black stars sized by magnitude on white, grey outlines and a light coordinate grid.
QImage renderStarChart(const GnomonicProjection &projection, const QList<CatalogueStar> &stars,
                       const QList<SkyArc> &arcs, double faintestMagnitude = 6.5);

// "key = value" lines describing the projection, to turn chart pixels into sky positions.
QString projectionDescription(const GnomonicProjection &projection);
