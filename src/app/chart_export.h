#pragma once

#include <QString>

class QChartView;

// Writes what a chart view shows as PNG or SVG (by the file's suffix), whole; throws VellumError
// when it cannot.
void ExportChartView(QChartView *view, const QString &title, const QString &path);
