/*
 * Picks what a double-click does, proposes the next sequence number and draws the marker.
 */
#include "chart/trail_marking.h"

MarkStep NextMarkStep(bool entryPanelVisible, quint8 markState)
{
    if (entryPanelVisible)
        return MarkStep::RefusedPanelOpen;
    return markState == 0 ? MarkStep::StartPoint : MarkStep::EndPoint;
}

// The sum is made in 64 bits, so 2147483647 gives 2147483648 instead of wrapping.
QString ProposedSeqNo(qint32 lastSeqNo) { return QString::number(qint64(lastSeqNo) + 1); }

void DrawMarker(ChartCanvas &canvas, QPoint centre, int radius, TColor markerColor)
{
    canvas.penColor = markerColor;
    canvas.penWidth = 2;
    const qint64 x = centre.x(), y = centre.y();
    canvas.ellipse(x - radius, y - radius, x + radius, y + radius);
    // A line of no length leaves the dot.
    canvas.moveTo(centre.x(), centre.y());
    canvas.lineTo(centre.x(), centre.y());
}
