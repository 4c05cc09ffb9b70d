#pragma once

#include "photo/photo_wcs.h"
#include "sky/chart_projection.h"

#include <QByteArray>
#include <QHash>

#include <memory>

// A solved photograph as a chart's projection: its pixels through the solver's WCS. Its
// description names the photograph by its content (SHA-256 of the file's bytes, not its path) and
// carries the WCS, so that a stored trail names the photograph it was marked on and the
// description reads back to the same projection.
class PhotoProjection : public ChartProjection {
public:
    // The photograph's bytes' SHA-256 (hex), the solver's header, the photograph's size.
    PhotoProjection(QString photoSha256, QByteArray wcsHeader, int width, int height);
    // The projection of a photograph solved before (its NAME.wcs beside it); throws VellumError.
    static std::shared_ptr<const PhotoProjection> OfPhotograph(const QString &photoPath, int width, int height);
    static std::shared_ptr<const ChartProjection> fromDescriptionValues(const QHash<QString, QString> &values);

    SkyPosition pixelToSky(QPoint pixel) const override;
    std::optional<QPoint> skyToPixel(SkyPosition position) const override;
    std::optional<QPointF> project(double raDeg, double decDeg) const override;
    QString description() const override;
    SkyPosition centre() const override;
    double field() const override;
    double pixelsPerDegreeAtCentre() const override;
    int width() const override { return m_width; }
    int height() const override { return m_height; }
    const QString &photoSha256() const { return m_sha256; }

private:
    QString m_sha256;
    QByteArray m_header;
    std::shared_ptr<const PhotoWcs> m_wcs;
    int m_width, m_height;
};
