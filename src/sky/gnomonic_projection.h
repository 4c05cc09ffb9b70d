#pragma once

#include "sky/sphere.h"

#include <QPoint>
#include <QPointF>
#include <QString>
#include <optional>

// Gnomonic (central) projection of the sky onto a chart: every great circle, and so every
// meteor trail, is a straight line. North is up and east to the left, as the sky is seen.
//
// Plane coordinates are the chart's drawing coordinates: the tangent point lies at
// (width / 2, height / 2), and a stored pixel (x, y) stands for its centre, (x + 0.5, y + 0.5).
class GnomonicProjection {
public:
    // Centre in degrees, field of view across the chart's width in degrees, size in pixels.
    GnomonicProjection(double centreRaDeg, double centreDecDeg, double fieldDeg, int width, int height);

    // Plane point of a sky position, or nothing when it lies too far from the centre to draw.
    std::optional<QPointF> project(double raDeg, double decDeg) const;
    // Sky position of a plane point.
    SkyPosition unproject(QPointF planePoint) const;
    void unproject(QPointF planePoint, double &raDeg, double &decDeg) const;
    // Sky position of a stored pixel: its centre.
    SkyPosition pixelToSky(QPoint pixel) const { return unproject(QPointF(pixel.x() + 0.5, pixel.y() + 0.5)); }
    // The pixel a sky position falls in, or nothing when the chart cannot show it.
    std::optional<QPoint> skyToPixel(SkyPosition position) const;

    double centreRa() const { return m_ra0; }
    double centreDec() const { return m_dec0; }
    double field() const { return m_field; }
    double pixelsPerUnit() const { return m_scale; }
    int width() const { return m_width; }
    int height() const { return m_height; }

    bool operator==(const GnomonicProjection &other) const = default;

private:
    double m_ra0, m_dec0, m_field;
    int m_width, m_height;
    double m_scale; // pixels per unit of the tangent plane
};

// The description file's text: "key = value" lines, read back by ParseProjectionDescription.
QString ProjectionDescription(const GnomonicProjection &projection);
// The projection a description gives; throws VellumError naming what is wrong.
GnomonicProjection ParseProjectionDescription(const QString &text);
// The projection file beside a chart; nothing when there is no such file. A file that cannot be
// read or parsed throws VellumError.
std::optional<GnomonicProjection> ReadProjectionFile(const QString &path);
