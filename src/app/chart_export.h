#pragma once

#include <QString>

struct AxisTicks;
class QChartView;
class QValueAxis;

// Writes what a chart view shows as PNG or SVG (by the file's suffix), whole; throws VellumError
// when it cannot.
void ExportChartView(QChartView *view, const QString &title, const QString &path);

// The axis spans the ticks, one label each.
void SetAxisTicks(QValueAxis *axis, const AxisTicks &ticks);
