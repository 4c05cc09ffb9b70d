#pragma once

#include <QPoint>
#include <QSize>

// Where the chart image goes so that image point (x, y) lies at the middle of the view: halves
// of the view's outer size, border included, with no limit.
QPoint CenteredImagePosition(QSize viewOuterSize, int x, int y);

// One drag step: the grabbed chart point follows the pointer; each axis moves only while it
// stays strictly between its lower limit and 0, so dragging never reaches an edge.
QPoint PanStep(QPoint imagePos, QPoint mouse, QPoint anchor, int minImageLeft, int minImageTop);
