#include "sky/chart_projection.h"

#include "common/errors.h"
#include "photo/photo_projection.h"
#include "sky/gnomonic_projection.h"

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
    std::shared_ptr<const ChartProjection> (*fromValues)(const QHash<QString, QString> &values);
};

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
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            throw BadDescription(QStringLiteral("line %1 is no \"key = value\"").arg(i + 1));
        values.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return values;
}

std::shared_ptr<const ChartProjection> ParseChartProjection(const QString &text)
{
    const QHash<QString, QString> values = ProjectionDescriptionValues(text);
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
    if (!info.isFile() || info.size() > (1 << 16) || !file.open(QIODevice::ReadOnly))
        throw VellumError(QStringLiteral("Cannot read the projection file \"%1\"").arg(path));
    return ParseChartProjection(QString::fromUtf8(file.readAll()));
}

std::shared_ptr<const ChartProjection> MakeChartProjection(const ChartFrame &frame)
{
    return std::make_shared<const GnomonicProjection>(frame.centreRaDeg, frame.centreDecDeg, frame.fieldDeg, frame.width,
                                                      frame.height);
}
