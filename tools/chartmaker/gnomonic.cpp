/*
 * Maps sky positions in degrees to chart pixels and back through a plane that touches the sky
 * sphere at the chart's centre. Both directions use the one scale set at construction.
 */
#include "gnomonic.h"

#include <cmath>
#include <numbers>

namespace {
constexpr double Rad = std::numbers::pi / 180.0;
// Points further than about 78 degrees from the centre blow up; they are never on the chart.
constexpr double MinCosDistance = 0.2;
} // namespace

// The field must lie between 0 and 180 degrees. Half the width covers the tangent of half the
// field: 2400 pixels and 60 degrees give 1200 / tan 30, about 2078 pixels per unit.
GnomonicProjection::GnomonicProjection(double centreRaDeg, double centreDecDeg, double fieldDeg, int width, int height)
    : m_ra0(centreRaDeg), m_dec0(centreDecDeg), m_field(fieldDeg), m_width(width), m_height(height),
      m_scale((width / 2.0) / std::tan(fieldDeg / 2.0 * Rad))
{
}

std::optional<QPointF> GnomonicProjection::project(double raDeg, double decDeg) const
{
    const double dRa = (raDeg - m_ra0) * Rad, dec = decDeg * Rad, dec0 = m_dec0 * Rad;
    const double cosC = std::sin(dec0) * std::sin(dec) + std::cos(dec0) * std::cos(dec) * std::cos(dRa);
    // Testing before the divisions also rejects the far hemisphere, where a negative cosine would
    // mirror points onto the chart.
    if (cosC < MinCosDistance)
        return std::nullopt;
    const double x = std::cos(dec) * std::sin(dRa) / cosC;
    const double y = (std::cos(dec0) * std::sin(dec) - std::sin(dec0) * std::cos(dec) * std::cos(dRa)) / cosC;
    return QPointF(m_width / 2.0 - x * m_scale, m_height / 2.0 - y * m_scale);
}

void GnomonicProjection::unproject(QPointF pixel, double &raDeg, double &decDeg) const
{
    const double x = (m_width / 2.0 - pixel.x()) / m_scale, y = (m_height / 2.0 - pixel.y()) / m_scale;
    const double dec0 = m_dec0 * Rad;
    const double rho = std::hypot(x, y);
    // The centre pixel has no direction, and dividing by rho below would give NaN.
    if (rho == 0) {
        raDeg = m_ra0;
        decDeg = m_dec0;
        return;
    }
    const double c = std::atan(rho);
    const double dec = std::asin(std::cos(c) * std::sin(dec0) + y * std::sin(c) * std::cos(dec0) / rho);
    const double ra = m_ra0 * Rad + std::atan2(x * std::sin(c), rho * std::cos(dec0) * std::cos(c) - y * std::sin(dec0) * std::sin(c));
    // Adding 360 first wraps small negative angles: -10 becomes 350.
    raDeg = std::fmod(ra / Rad + 360.0, 360.0);
    decDeg = dec / Rad;
}
