#pragma once

#include <QPointF>
#include <optional>

// Gnomonic (central) projection of the sky onto a chart: every great circle, and so every
// meteor trail, is a straight line. North is up and east to the left, as the sky is seen.
class GnomonicProjection {
public:
    // Centre in degrees, field of view across the chart's width in degrees, size in pixels.
    GnomonicProjection(double centreRaDeg, double centreDecDeg, double fieldDeg, int width, int height);

    // Chart pixel of a sky position, or nothing when it lies too far from the centre to draw.
    std::optional<QPointF> project(double raDeg, double decDeg) const;
    // Sky position (degrees) of a chart pixel.
    void unproject(QPointF pixel, double &raDeg, double &decDeg) const;

    double centreRa() const { return m_ra0; }
    double centreDec() const { return m_dec0; }
    double field() const { return m_field; }
    double pixelsPerUnit() const { return m_scale; }
    int width() const { return m_width; }
    int height() const { return m_height; }

private:
    double m_ra0, m_dec0, m_field;
    int m_width, m_height;
    double m_scale; // pixels per unit of the tangent plane
};
