#pragma once

#include "sky/sphere.h"

#include <QHash>
#include <QList>
#include <QPoint>
#include <QPointF>
#include <QString>

#include <memory>
#include <optional>

// How a chart maps the sky onto its pixels. A stored pixel (x, y) stands for its centre,
// (x + 0.5, y + 0.5); plane points are the chart's drawing coordinates.
class ChartProjection {
public:
    virtual ~ChartProjection() = default;

    // Sky position of a stored pixel: its centre.
    virtual SkyPosition pixelToSky(QPoint pixel) const = 0;
    // The pixel a sky position falls in, or nothing when the chart cannot show it.
    virtual std::optional<QPoint> skyToPixel(SkyPosition position) const = 0;
    // Plane point of a sky position for drawing, or nothing when it lies too far to draw.
    virtual std::optional<QPointF> project(double raDeg, double decDeg) const = 0;
    // The projection file's text ("key = value" lines, the first "projection = <kind>"), which
    // ParseChartProjection reads back to an equal projection. Two charts with the same
    // description place every sky position on the same pixel.
    virtual QString description() const = 0;

    virtual SkyPosition centre() const = 0;
    // Field of view across the chart's width, degrees.
    virtual double field() const = 0;
    // Scale at the centre.
    virtual double pixelsPerDegreeAtCentre() const = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;

    // True when every great circle is a straight line on the chart (a gnomonic projection): a
    // segment between two sky positions is then drawn as one line.
    virtual bool keepsGreatCirclesStraight() const { return false; }

    bool contains(QPoint pixel) const
    {
        return pixel.x() >= 0 && pixel.y() >= 0 && pixel.x() < width() && pixel.y() < height();
    }
};

// A new chart's frame: the sky at its centre, the field across its width (degrees), its size in pixels.
struct ChartFrame {
    double centreRaDeg, centreDecDeg, fieldDeg;
    int width, height;
};
// The frame of the chart the program ships, and of the first New Chart without one.
inline constexpr ChartFrame DefaultChartFrame{48, 58, 60, 2400, 1700};
// The projection new charts are drawn in for that frame (gnomonic: every trail a straight line).
std::shared_ptr<const ChartProjection> MakeChartProjection(const ChartFrame &frame);

// The pixels to join, in order, for the segment of the great circle between two sky positions: its
// two ends where the projection keeps great circles straight, else points along it at most about
// `stepPixels` apart. None when an end cannot be shown.
std::optional<QList<QPoint>> SkySegmentPixels(const ChartProjection &projection, SkyPosition from, SkyPosition to,
                                              double stepPixels = 4);

// The "key = value" lines of a projection description (blank lines and '#' comments skipped);
// throws VellumError naming a line that is neither.
QHash<QString, QString> ProjectionDescriptionValues(const QString &text);

// The projection a description gives, of the kind its "projection =" key names; throws VellumError
// naming what is wrong (an unknown kind among them).
std::shared_ptr<const ChartProjection> ParseChartProjection(const QString &text);
// The projection file beside a chart; null when there is no such file. A file that cannot be read
// or parsed throws VellumError.
std::shared_ptr<const ChartProjection> ReadChartProjectionFile(const QString &path);
