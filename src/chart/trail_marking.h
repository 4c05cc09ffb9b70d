#pragma once

#include "chart/chart_canvas.h"
#include "chart/colour.h"

#include <QPoint>
#include <QString>

// What a double-click on the chart does.
enum class MarkStep { RefusedPanelOpen, StartPoint, EndPoint };
MarkStep NextMarkStep(bool entryPanelVisible, quint8 markState);

// The sequence number proposed after the last saved one, without overflow.
QString ProposedSeqNo(qint32 lastSeqNo);

// A circle of the radius outlined in the marker colour with a 2-pixel pen, white inside, with a
// dot of the marker colour at its centre. Leaves the pen in that colour, 2 wide, at the centre.
void DrawMarker(ChartCanvas &canvas, QPoint centre, int radius, TColor markerColor);
