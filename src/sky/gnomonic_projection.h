#pragma once

#include "sky/chart_projection.h"

#include <QPoint>
#include <QPointF>
#include <QString>
#include <optional>

// Gnomonic (central) projection of the sky onto a chart: every great circle, and so every
// meteor trail, is a straight line. North is up and east to the left, as the sky is seen.
//
// Plane coordinates are the chart's drawing coordinates: the tangent point lies at
// (width / 2, height / 2), and a stored pixel (x, y) stands for its centre, (x + 0.5, y + 0.5).
class GnomonicProjection final : public ChartProjection {
public:
    // Centre in degrees, field of view across the chart's width in degrees, size in pixels.
    GnomonicProjection(double centreRaDeg, double centreDecDeg, double fieldDeg, int width, int height);

    // The projection of a description's values ("projection = gnomonic" and its keys); throws
    // VellumError naming what is wrong.
    static GnomonicProjection fromDescriptionValues(const QHash<QString, QString> &values);
    static GnomonicProjection fromDescription(const QString &text);

    std::optional<QPointF> project(double raDeg, double decDeg) const override;
    // Sky position of a plane point.
    SkyPosition unproject(QPointF planePoint) const;
    void unproject(QPointF planePoint, double &raDeg, double &decDeg) const;
    SkyPosition pixelToSky(QPoint pixel) const override { return unproject(QPointF(pixel.x() + 0.5, pixel.y() + 0.5)); }
    std::optional<QPoint> skyToPixel(SkyPosition position) const override;
    QString description() const override;
    SkyPosition centre() const override { return {m_ra0, m_dec0}; }
    double pixelsPerDegreeAtCentre() const override { return m_scale / DegreesPerRadian; }

    double centreRa() const { return m_ra0; }
    double centreDec() const { return m_dec0; }
    double field() const override { return m_field; }
    double pixelsPerUnit() const { return m_scale; }
    bool keepsGreatCirclesStraight() const override { return true; }
    int width() const override { return m_width; }
    int height() const override { return m_height; }

    bool operator==(const GnomonicProjection &other) const
    {
        return m_ra0 == other.m_ra0 && m_dec0 == other.m_dec0 && m_field == other.m_field && m_width == other.m_width
               && m_height == other.m_height;
    }

private:
    double m_ra0, m_dec0, m_field;
    int m_width, m_height;
    double m_scale; // pixels per unit of the tangent plane
};
