/*
 * Draws a circle 2 * radius + 1 pixels across, then a zero-length line, which leaves a dot only
 * because the pen is wider than 1.
 */
#include "chart/end_marker.h"

void DrawMarker(ChartCanvas &canvas, QPoint centre, int radius, TColor markerColor)
{
    canvas.penColor = markerColor;
    canvas.penWidth = 2;
    const qint64 x = centre.x(), y = centre.y();
    canvas.ellipse(x - radius, y - radius, x + radius, y + radius);
    canvas.moveTo(centre.x(), centre.y());
    canvas.lineTo(centre.x(), centre.y());
}
