/*
 * Turns "key = value" text into a chart's projection object and traces great-circle segments
 * across a chart's pixels. Reading a file hands its text to the parser, which splits it into a
 * hash and lets the matching row of a table of kinds build the projection from those values.
 * Faulty text ends in a VellumError, while a segment that cannot be drawn is told by an empty
 * optional. Nothing is kept between calls.
 */
#include "sky/chart_projection.h"

#include "common/errors.h"
#include "photo/photo_projection.h"
#include "sky/gnomonic_projection.h"

#include <algorithm>
#include <cmath>

#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace {

VellumError BadDescription(const QString &why)
{
    return VellumError(QStringLiteral("Projection description: %1").arg(why));
}

// The kinds of projection a chart can have, by the name its description gives.
struct ProjectionKind {
    const char *name;
    // A plain function pointer, so a lambda put here must capture nothing.
    std::shared_ptr<const ChartProjection> (*fromValues)(const QHash<QString, QString> &values);
};

// A new kind needs just a row here: the lookup and the list in the error message both walk this
// table. The gnomonic row wraps its factory because that one returns an object, not a shared
// pointer.
const ProjectionKind Kinds[] = {
    {"gnomonic",
     [](const QHash<QString, QString> &values) -> std::shared_ptr<const ChartProjection> {
         return std::make_shared<const GnomonicProjection>(GnomonicProjection::fromDescriptionValues(values));
     }},
    {"photo", PhotoProjection::fromDescriptionValues},
};

} // namespace

QHash<QString, QString> ProjectionDescriptionValues(const QString &text)
{
    QHash<QString, QString> values;
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Trimming also drops the carriage return left by Windows line ends.
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype eq = line.indexOf(u'=');
        // Catches both a missing '=' (-1) and an empty key (0). An empty value passes.
        if (eq <= 0)
            throw BadDescription(QStringLiteral("line %1 is no \"key = value\"").arg(i + 1));
        // Splits at the first '=' alone, so "a = b = c" gives "a" the value "b = c". A repeated
        // key keeps its last value.
        values.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return values;
}

std::shared_ptr<const ChartProjection> ParseChartProjection(const QString &text)
{
    const QHash<QString, QString> values = ProjectionDescriptionValues(text);
    // A missing key gives an empty string, which matches no kind and ends in the same error as an
    // unknown one.
    const QString kind = values.value(QStringLiteral("projection"));
    QStringList known;
    for (const ProjectionKind &k : Kinds) {
        if (kind == QLatin1String(k.name))
            return k.fromValues(values);
        known << QStringLiteral("\"projection = %1\"").arg(QLatin1String(k.name));
    }
    throw BadDescription(QStringLiteral("only %1 is known").arg(known.join(QStringLiteral(", "))));
}

std::shared_ptr<const ChartProjection> ReadChartProjectionFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return nullptr;
    QFile file(path);
    // A directory or anything over 65536 bytes is refused before it is opened.
    if (!info.isFile() || info.size() > (1 << 16) || !file.open(QIODevice::ReadOnly))
        throw VellumError(QStringLiteral("Cannot read the projection file \"%1\"").arg(path));
    return ParseChartProjection(QString::fromUtf8(file.readAll()));
}

std::shared_ptr<const ChartProjection> MakeChartProjection(const ChartFrame &frame)
{
    return std::make_shared<const GnomonicProjection>(frame.centreRaDeg, frame.centreDecDeg, frame.fieldDeg, frame.width,
                                                      frame.height);
}

std::optional<QList<QPoint>> SkySegmentPixels(const ChartProjection &projection, SkyPosition from, SkyPosition to,
                                              double stepPixels)
{
    const std::optional<QPoint> a = projection.skyToPixel(from), b = projection.skyToPixel(to);
    if (!a || !b)
        return std::nullopt;
    QList<QPoint> pixels{*a};
    const double angle = AngularDistance(from, to) / DegreesPerRadian;
    // The weights below divide by the angle's sine, which vanishes for coincident or opposite
    // ends; those get the two end pixels only.
    if (!projection.keepsGreatCirclesStraight() && angle > 1e-9 && angle < M_PI - 1e-6) {
        // Points along the great circle (spherical interpolation of the ends' unit vectors).
        const double length = std::hypot(b->x() - a->x(), b->y() - a->y());
        // Ends 10 pixels apart at a step of 4 give ceil(2.5) = 3 steps, hence two points between
        // them. The floor of 0.5 keeps a zero or negative step from breaking the division.
        const int steps = std::clamp(int(std::ceil(length / std::max(stepPixels, 0.5))), 1, 4096);
        const Vector3 u = UnitVector(from), v = UnitVector(to);
        const double sine = std::sin(angle);
        for (int i = 1; i < steps; ++i) {
            const double t = double(i) / steps, wu = std::sin((1 - t) * angle) / sine, wv = std::sin(t * angle) / sine;
            const Vector3 w{wu * u.x + wv * v.x, wu * u.y + wv * v.y, wu * u.z + wv * v.z};
            // Points the chart cannot show are left out, so their neighbours are joined directly.
            if (const std::optional<QPoint> p = projection.skyToPixel(FromVector(w)); p && *p != pixels.last())
                pixels.append(*p);
        }
    }
    // Added even when equal to the last pixel, so a result holds at least two entries.
    pixels.append(*b);
    return pixels;
}
