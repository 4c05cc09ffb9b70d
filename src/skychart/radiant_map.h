#pragma once

#include "chart/chart_canvas.h"
#include "sky/chart_projection.h"
#include "sky/radiant_search.h"
#include "sky/showers.h"

// Draws on the chart: the density of the trails' backward prolongations (grey dots, darker where
// denser), each active shower's radiant with its allowed circle at D = 30 degrees and its code,
// and the peaks found, numbered.
void DrawRadiantMap(ChartCanvas &canvas, const ChartProjection &projection, const QList<SkyTrailEnds> &trails,
                    const QList<RadiantPeak> &peaks, const QList<Shower> &showers, double lambda);
