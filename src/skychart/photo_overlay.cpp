/*
 * Circles catalogue stars on a photograph in place, sizing pen and circles from the picture's
 * longer side, and counts the stars whose centres fall inside it.
 */
#include "skychart/photo_overlay.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

int DrawCatalogueStarsOver(QImage &photo, const ChartProjection &projection, const QList<CatalogueStar> &stars,
                           double faintestMagnitude)
{
    QPainter painter(&photo);
    painter.setRenderHint(QPainter::Antialiasing);
    // Scaled with the photograph, so that the circles stay visible on a large one shown small.
    const double scale = std::max(1.0, std::max(photo.width(), photo.height()) / 1500.0);
    painter.setPen(QPen(QColor(60, 220, 90), 1.2 * scale));
    painter.setBrush(Qt::NoBrush);
    const QRectF inside(0, 0, photo.width(), photo.height());
    // Only stars within the photograph's reach are projected.
    const SkyPosition centre = projection.centre();
    // Stretches the field from the width to the diagonal, then takes 0.6 of it rather than half,
    // plus one degree, as a margin: a field of 60 on a 3:2 photograph gives about 44 degrees.
    const double reach = projection.field() * std::hypot(photo.width(), photo.height()) / photo.width() * 0.6 + 1;
    int drawn = 0;
    for (const CatalogueStar &star : stars) {
        if (star.magnitude > faintestMagnitude || AngularDistance(centre, {star.raDeg, star.decDeg}) > reach)
            continue;
        const std::optional<QPointF> at = projection.project(star.raDeg, star.decDeg);
        if (!at || !inside.contains(*at))
            continue;
        // Before scaling, magnitude 0 gives 12 pixels, and magnitude 5.5 gives 4.85, raised to 5.
        const double radius = scale * std::clamp(12.0 - 1.3 * star.magnitude, 5.0, 14.0);
        painter.drawEllipse(*at, radius, radius);
        ++drawn;
    }
    return drawn;
}
