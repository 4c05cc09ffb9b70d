/*
 * Maps between a photograph's pixels and the sky for charts, by putting a PhotoWcs behind the
 * ChartProjection interface. A projection comes either from a photograph on disk with its saved
 * solution or from the values that description() wrote; both ways end in the constructor, which
 * parses the header. After that nothing changes: the methods are const and read the WCS and the
 * size.
 */
#include "photo/photo_projection.h"

#include "common/errors.h"
#include "photo/plate_solver.h"

#include <QCryptographicHash>
#include <QFile>

#include <cmath>

// m_wcs is parsed from the member m_header because the parameter has already been moved from, so
// m_header must stay declared before m_wcs.
PhotoProjection::PhotoProjection(QString photoSha256, QByteArray wcsHeader, int width, int height)
    : m_sha256(std::move(photoSha256)), m_header(std::move(wcsHeader)),
      m_wcs(std::make_shared<const PhotoWcs>(PhotoWcs::FromHeader(m_header))), m_width(width), m_height(height)
{
    if (width <= 0 || height <= 0)
        throw VellumError(QStringLiteral("A photograph's projection needs its size"));
}

std::shared_ptr<const PhotoProjection> PhotoProjection::OfPhotograph(const QString &photoPath, int width, int height)
{
    QFile photo(photoPath);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!photo.open(QIODevice::ReadOnly) || !hash.addData(&photo))
        throw VellumError(QStringLiteral("Cannot read the photograph \"%1\"").arg(photoPath));
    // Checked apart from reading, so that an unsolved photograph gets its own message and not a
    // file error.
    if (!QFile::exists(SolutionPath(photoPath)))
        throw VellumError(QStringLiteral("\"%1\" is not solved yet").arg(photoPath));
    const QByteArray header = ReadWcsHeader(SolutionPath(photoPath));
    return std::make_shared<const PhotoProjection>(QString::fromLatin1(hash.result().toHex()), header, width, height);
}

std::shared_ptr<const ChartProjection> PhotoProjection::fromDescriptionValues(const QHash<QString, QString> &values)
{
    bool okW = false, okH = false;
    const int w = values.value(QStringLiteral("width")).toInt(&okW), h = values.value(QStringLiteral("height")).toInt(&okH);
    const QString sha = values.value(QStringLiteral("photo_sha256"));
    const QByteArray header = QByteArray::fromBase64(values.value(QStringLiteral("wcs")).toLatin1());
    // A SHA-256 is 32 bytes, hence 64 hex digits; only the length is checked. A missing key reads
    // as an empty string and fails here, while a malformed header is left to the constructor to
    // refuse.
    if (!okW || !okH || sha.size() != 64 || header.isEmpty())
        throw VellumError(QStringLiteral("Projection description: a photograph's needs width, height, photo_sha256 and wcs"));
    return std::make_shared<const PhotoProjection>(sha, header, w, h);
}

// A stored pixel stands for its centre: the WCS's 0-based pixel (x, y); plane points are half a
// pixel further, as on a drawn chart.
SkyPosition PhotoProjection::pixelToSky(QPoint pixel) const
{
    return m_wcs->pixelToSky(QPointF(pixel)).value_or(SkyPosition{});
}

std::optional<QPointF> PhotoProjection::project(double raDeg, double decDeg) const
{
    const std::optional<QPointF> at = m_wcs->skyToPixel({NormalizedRa(raDeg), decDeg});
    if (!at)
        return std::nullopt;
    // Far outside the photograph the distortion polynomial means nothing.
    const double margin = std::max(m_width, m_height);
    // For 3000 x 2000 pixels the margin is 3000: x may run from -3000 to 6000 and y from -3000 to
    // 5000.
    if (at->x() < -margin || at->y() < -margin || at->x() > m_width + margin || at->y() > m_height + margin)
        return std::nullopt;
    return *at + QPointF(0.5, 0.5);
}

std::optional<QPoint> PhotoProjection::skyToPixel(SkyPosition position) const
{
    const std::optional<QPointF> plane = project(position.ra, position.dec);
    if (!plane)
        return std::nullopt;
    // Undoes the half pixel: the centre of pixel 7 is plane 7.5, which floors to 7. A plain cast
    // would turn -0.3 into 0 instead of -1. The result can lie outside the photograph, within
    // project()'s margin.
    return QPoint(int(std::floor(plane->x())), int(std::floor(plane->y())));
}

QString PhotoProjection::description() const
{
    return QStringLiteral("projection = photo\nphoto_sha256 = %1\nwidth = %2\nheight = %3\nwcs = %4\n")
        .arg(m_sha256)
        .arg(m_width)
        .arg(m_height)
        .arg(QString::fromLatin1(m_header.toBase64()));
}

SkyPosition PhotoProjection::centre() const { return m_wcs->pixelToSky(QPointF((m_width - 1) / 2.0, (m_height - 1) / 2.0)).value_or(SkyPosition{}); }

double PhotoProjection::field() const
{
    const double y = (m_height - 1) / 2.0;
    // From the outer edge of the first pixel to that of the last, so the full width and not width
    // - 1 steps.
    const auto left = m_wcs->pixelToSky(QPointF(-0.5, y)), right = m_wcs->pixelToSky(QPointF(m_width - 0.5, y));
    return left && right ? AngularDistance(*left, *right) : 0;
}

double PhotoProjection::pixelsPerDegreeAtCentre() const
{
    const double x = (m_width - 1) / 2.0, y = (m_height - 1) / 2.0;
    const auto a = m_wcs->pixelToSky(QPointF(x, y)), b = m_wcs->pixelToSky(QPointF(x + 1, y));
    return a && b && AngularDistance(*a, *b) > 0 ? 1 / AngularDistance(*a, *b) : 0;
}
