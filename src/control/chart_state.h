#pragma once

#include "chart/bitmap_file.h"
#include "chart/chart_canvas.h"
#include "sky/chart_projection.h"

#include <QRect>
#include <QString>

#include <functional>

#include <memory>
#include <optional>

// The chart the window shows: the pixels on display (drawn on), the clean copy they return to,
// and the projection that maps them to the sky when the chart has a matching projection file.
class ChartState {
public:
    // Reads the chart file and its projection. A missing or unreadable chart raises VellumError;
    // a projection file that is broken or belongs to another chart leaves the chart without a
    // projection and is returned as the problem to log (empty when there is none).
    QString load(const QString &chartPath);
    // Shows a photograph in place of the chart, with its solution's projection (none: not
    // solved); the chart comes back with load().
    void showPhotograph(const QImage &pixels, const QString &path, std::shared_ptr<const ChartProjection> projection);
    // The photograph shown was solved: its projection, and `drawOver` (the catalogue's stars) drawn
    // over both its clean and its displayed pixels, so that a trail being marked stays.
    void addPhotographSolution(std::shared_ptr<const ChartProjection> projection,
                               const std::function<void(QImage &)> &drawOver);
    // The photograph shown; empty while the chart is.
    const QString &photographPath() const { return m_photoPath; }
    // Shows the clean chart again: everything drawn since is gone.
    void showClean();

    bool loaded() const { return m_chart != nullptr; }
    // The pixels on display and their canvas; null before a chart is loaded.
    DisplayedChart *displayed() const { return m_chart.get(); }
    ChartCanvas *canvas() const { return m_chart ? &m_chart->canvas : nullptr; }
    const Bitmap &clean() const { return m_clean; }
    const std::shared_ptr<const ChartProjection> &projection() const { return m_projection; }
    // The part drawn on since it was last asked (empty without a chart).
    QRect takeDrawnRect() { return m_chart ? m_chart->canvas.takeDrawnRect() : QRect(); }

    // A trail's two chart points on the sky; none without a projection.
    std::optional<SkyTrailEnds> skyTrail(QPoint start, QPoint end) const;
    // The projection's description that is stored with a trail; empty without one.
    QString projectionDescription() const { return m_projection ? m_projection->description() : QString(); }

    // The program's stamp in the lower right corner, then the displayed pixels written as a
    // bitmap file. Raises VellumError without a chart or when the file cannot be written.
    void exportImage(const QString &path);

private:
    std::unique_ptr<DisplayedChart> m_chart;
    Bitmap m_clean;
    std::shared_ptr<const ChartProjection> m_projection;
    QString m_photoPath;
};
