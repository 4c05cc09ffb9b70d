#pragma once

#include "sky/chart_projection.h"
#include "skychart/star_chart.h"

#include <QImage>
#include <QList>

// The catalogue's stars drawn over a solved photograph where its solution puts them: a thin
// circle around each, larger for brighter stars, so that the observer sees the fit. Returns how
// many fell on the photograph.
int DrawCatalogueStarsOver(QImage &photo, const ChartProjection &projection, const QList<CatalogueStar> &stars,
                           double faintestMagnitude = 5.5);
