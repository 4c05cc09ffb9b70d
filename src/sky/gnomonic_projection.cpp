/*
 * Maps sky positions to chart coordinates and back through a tangent plane, and writes and reads
 * the projection as key = value text. The constructor derives one scale from field and width,
 * which both directions share. The pixel variants wrap the plane ones. Reading goes from text to a
 * table of values to a checked projection, and throws VellumError on a value it refuses.
 */
#include "sky/gnomonic_projection.h"

#include "common/errors.h"


#include <erfa.h>

#include <cmath>

namespace {
constexpr double Rad = 1.0 / DegreesPerRadian;
// Points further than about 78 degrees from the centre blow up; they are never on the chart.
constexpr double MinCosDistance = 0.2;
} // namespace

// Half the width spans the tangent of half the field, so the scale is per unit of tangent, not per
// degree: 1000 pixels across 90 degrees give 500 / tan 45° = 500. Both axes use it; the height
// only decides how much sky shows vertically.
GnomonicProjection::GnomonicProjection(double centreRaDeg, double centreDecDeg, double fieldDeg, int width, int height)
    : m_ra0(centreRaDeg), m_dec0(centreDecDeg), m_field(fieldDeg), m_width(width), m_height(height),
      m_scale((width / 2.0) / std::tan(fieldDeg / 2.0 * Rad))
{
}

std::optional<QPointF> GnomonicProjection::project(double raDeg, double decDeg) const
{
    const double a = raDeg * Rad, b = decDeg * Rad, a0 = m_ra0 * Rad, b0 = m_dec0 * Rad;
    // Cosine of the angular distance from the centre, negative on the far hemisphere, which has no
    // image on the tangent plane.
    const double cosC = std::sin(b0) * std::sin(b) + std::cos(b0) * std::cos(b) * std::cos(a - a0);
    if (cosC < MinCosDistance)
        return std::nullopt;
    double xi = 0, eta = 0;
    if (eraTpxes(a, b, a0, b0, &xi, &eta) != 0)
        return std::nullopt;
    // East is to the left: xi grows towards smaller x.
    return QPointF(m_width / 2.0 - xi * m_scale, m_height / 2.0 - eta * m_scale);
}

std::optional<QPoint> GnomonicProjection::skyToPixel(SkyPosition position) const
{
    const std::optional<QPointF> plane = project(position.ra, position.dec);
    if (!plane)
        return std::nullopt;
    // Floor, not a plain cast, which would pull x = -0.3 into column 0 instead of -1. The pixel
    // may lie outside the chart: nothing here checks it against width and height.
    return QPoint(int(std::floor(plane->x())), int(std::floor(plane->y())));
}

SkyPosition GnomonicProjection::unproject(QPointF planePoint) const
{
    // Undoes the shift, scale and sign flips of project: at 500 pixels per unit on a 1000-pixel
    // width, x = 0 gives xi = 1.
    const double xi = (m_width / 2.0 - planePoint.x()) / m_scale, eta = (m_height / 2.0 - planePoint.y()) / m_scale;
    double a = 0, b = 0;
    eraTpsts(xi, eta, m_ra0 * Rad, m_dec0 * Rad, &a, &b);
    return {NormalizedRa(eraAnp(a) / Rad), b / Rad};
}

void GnomonicProjection::unproject(QPointF planePoint, double &raDeg, double &decDeg) const
{
    const SkyPosition p = unproject(planePoint);
    raDeg = p.ra;
    decDeg = p.dec;
}

QString GnomonicProjection::description() const
{
    return QStringLiteral("projection = gnomonic\n"
                          "centre_ra_deg = %1\n"
                          "centre_dec_deg = %2\n"
                          "field_deg = %3\n"
                          "width_px = %4\n"
                          "height_px = %5\n"
                          "pixels_per_tangent_unit = %6\n"
                          "orientation = north up, east left\n")
        .arg(m_ra0, 0, 'g', 15)
        .arg(m_dec0, 0, 'g', 15)
        .arg(m_field, 0, 'g', 15)
        .arg(m_width)
        .arg(m_height)
        .arg(m_scale, 0, 'g', 15);
}

GnomonicProjection GnomonicProjection::fromDescription(const QString &text)
{
    return fromDescriptionValues(ProjectionDescriptionValues(text));
}

GnomonicProjection GnomonicProjection::fromDescriptionValues(const QHash<QString, QString> &values)
{
    auto bad = [](const QString &why) { return VellumError(QStringLiteral("Projection description: %1").arg(why)); };
    if (values.value(QStringLiteral("projection")) != QLatin1String("gnomonic"))
        throw bad(QStringLiteral("only \"projection = gnomonic\" is known"));
    // A description without an orientation is taken to have the supported one.
    const QString orientation = values.value(QStringLiteral("orientation"), QStringLiteral("north up, east left"));
    if (orientation != QLatin1String("north up, east left"))
        throw bad(QStringLiteral("only \"orientation = north up, east left\" is known"));
    auto number = [&](const char *key, double low, double high) {
        bool ok = false;
        const double v = values.value(QLatin1String(key)).toDouble(&ok);
        if (!ok || !std::isfinite(v) || v < low || v > high)
            throw bad(QStringLiteral("%1 is missing or out of range").arg(QLatin1String(key)));
        return v;
    };
    const double ra = number("centre_ra_deg", -360, 720), dec = number("centre_dec_deg", -90, 90);
    const double field = number("field_deg", 1e-6, 170);
    // Read as doubles so that 800.5 is refused below rather than cut to 800; the upper limit keeps
    // the casts to int in range.
    const double width = number("width_px", 1, 1 << 30), height = number("height_px", 1, 1 << 30);
    if (width != std::floor(width) || height != std::floor(height))
        throw bad(QStringLiteral("width_px and height_px must be whole numbers"));
    const GnomonicProjection projection(NormalizedRa(ra), dec, field, int(width), int(height));
    // The scale, when given, must agree with the field: they say the same thing twice.
    if (values.contains(QStringLiteral("pixels_per_tangent_unit"))) {
        const double scale = number("pixels_per_tangent_unit", 1e-9, 1e15);
        // The tolerance is relative: a scale of 500 may differ by 0.0005, enough for the rounding
        // of a value written with 15 digits.
        if (std::abs(scale - projection.pixelsPerUnit()) > 1e-6 * scale)
            throw bad(QStringLiteral("pixels_per_tangent_unit disagrees with field_deg and width_px"));
    }
    return projection;
}
