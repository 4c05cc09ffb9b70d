#pragma once

#include "chart/chart_canvas.h"
#include "chart/colour.h"

#include <QPoint>
#include <QString>

// A circle of the radius outlined in the marker colour with a 2-pixel pen, white inside, with a
// dot of the marker colour at its centre. Leaves the pen in that colour, 2 wide, at the centre.
void DrawMarker(ChartCanvas &canvas, QPoint centre, int radius, TColor markerColor);
