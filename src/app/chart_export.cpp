/*
 * Draws a chart view into memory as SVG or PNG and writes the file only once the drawing is
 * complete, so a failed PNG never reaches the file. It also fits an axis to computed ticks.
 */
#include "app/chart_export.h"

#include "chart/axis_ticks.h"
#include <QValueAxis>

#include "common/errors.h"
#include "common/whole_file.h"

#include <QBuffer>
#include <QChartView>
#include <QFileInfo>
#include <QPainter>
#include <QSvgGenerator>

void ExportChartView(QChartView *view, const QString &title, const QString &path)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Any suffix other than svg, or none, gives a PNG.
    if (QFileInfo(path).suffix().compare(QLatin1String("svg"), Qt::CaseInsensitive) == 0) {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(view->size());
        svg.setViewBox(QRect(QPoint(0, 0), view->size()));
        svg.setTitle(title);
        // Declared after the generator, the painter is destroyed first and finishes the SVG before
        // the buffer is closed.
        QPainter painter(&svg);
        view->render(&painter);
    } else if (!view->grab().toImage().save(&buffer, "PNG")) {
        throw VellumError(QStringLiteral("The plot could not be drawn as PNG"));
    }
    buffer.close();
    WriteFileWhole(path, bytes);
}

void SetAxisTicks(QValueAxis *axis, const AxisTicks &ticks)
{
    axis->setRange(ticks.low, ticks.high);
    axis->setTickCount(ticks.count());
    axis->setMinorTickCount(0);
    axis->setLabelFormat(ticks.labelFormat());
}
