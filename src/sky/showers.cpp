#include "sky/showers.h"

#include "common/errors.h"
#include "sky/solar.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// Signed difference a - b of two longitudes, in -180 to 180.
double longitudeDifference(double a, double b)
{
    double d = std::fmod(a - b, 360.0);
    if (d > 180)
        d -= 360;
    if (d < -180)
        d += 360;
    return d;
}

QStringList csvFields(const QString &line)
{
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            if (c == u'"' && i + 1 < line.size() && line[i + 1] == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            fields.append(field.trimmed());
            field.clear();
        } else {
            field += c;
        }
    }
    fields.append(field.trimmed());
    return fields;
}

} // namespace

bool Shower::activeAt(double lambda) const
{
    const double span = NormalizedRa(endLambda - beginLambda);
    return NormalizedRa(lambda - beginLambda) <= span;
}

SkyPosition Shower::radiantAt(double lambda) const
{
    const double d = longitudeDifference(lambda, lambdaMax);
    return {NormalizedRa(radiantAtMax.ra + driftRa * d), std::clamp(radiantAtMax.dec + driftDec * d, -90.0, 90.0)};
}

QList<Shower> ParseShowerTable(const QString &text, const QString &source)
{
    const QStringList expected = {"code", "name", "begin", "end", "peak", "lambda_max", "ra", "dec",
                                  "drift_ra", "drift_dec", "v_inf", "r", "zhr"};
    QList<Shower> showers;
    bool header = false;
    const QStringList lines = text.split(u'\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QString line = lines[n].trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        auto bad = [&](const QString &why) {
            return VellumError(QStringLiteral("Shower table \"%1\", line %2: %3").arg(source).arg(n + 1).arg(why));
        };
        const QStringList f = csvFields(line);
        if (!header) {
            if (f != expected)
                throw bad(QStringLiteral("the header must be \"%1\"").arg(expected.join(u',')));
            header = true;
            continue;
        }
        if (f.size() != expected.size())
            throw bad(QStringLiteral("%1 fields, not %2").arg(f.size()).arg(expected.size()));
        auto number = [&](int i, double low, double high, bool optional = false) -> std::optional<double> {
            if (f[i].isEmpty() && optional)
                return std::nullopt;
            bool ok = false;
            const double v = f[i].toDouble(&ok);
            if (!ok || !std::isfinite(v) || v < low || v > high)
                throw bad(QStringLiteral("%1 \"%2\" is no number from %3 to %4").arg(expected[i], f[i]).arg(low).arg(high));
            return v;
        };
        auto date = [&](int i) {
            const QDate d = QDate::fromString(QStringLiteral("2025-") + f[i], QStringLiteral("yyyy-MM-dd"));
            if (!d.isValid())
                throw bad(QStringLiteral("%1 \"%2\" is no MM-DD date").arg(expected[i], f[i]));
            return SolarLongitude(QDateTime(d, QTime(0, 0), Qt::UTC));
        };
        Shower s;
        s.code = f[0].toUpper();
        s.name = f[1];
        if (s.code.size() != 3 || !s.code[0].isLetter())
            throw bad(QStringLiteral("the code \"%1\" is no three-letter code").arg(f[0]));
        if (s.name.isEmpty())
            throw bad(QStringLiteral("the name is empty"));
        s.beginLambda = date(2);
        s.endLambda = date(3);
        date(4);
        s.lambdaMax = *number(5, 0, 360);
        s.radiantAtMax = {NormalizedRa(*number(6, 0, 360)), *number(7, -90, 90)};
        s.driftRa = number(8, -10, 10, true).value_or(0);
        s.driftDec = number(9, -10, 10, true).value_or(0);
        s.vInfinity = *number(10, 11, 73);
        s.populationIndex = *number(11, 0, 10);
        s.zhr = number(12, 0, 100000, true);
        for (const Shower &other : showers)
            if (other.code == s.code)
                throw bad(QStringLiteral("the code %1 comes twice").arg(s.code));
        showers.append(s);
    }
    if (!header)
        throw VellumError(QStringLiteral("Shower table \"%1\" has no header row").arg(source));
    return showers;
}

QList<Shower> ReadShowerTable(const QString &path)
{
    QFile file(path);
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > (1 << 22) || !file.open(QIODevice::ReadOnly))
        throw VellumError(QStringLiteral("Cannot read the shower table \"%1\"").arg(path));
    return ParseShowerTable(QString::fromUtf8(file.readAll()), path);
}

QString ShowerTablePath(const QString &dataFolder, const QString &sharedDataFolder)
{
    const QString own = QFileInfo(dataFolder + QStringLiteral("/showers.csv")).absoluteFilePath();
    return QFileInfo::exists(own) ? own : QFileInfo(sharedDataFolder + QStringLiteral("/showers.csv")).absoluteFilePath();
}

const Shower *FindShower(const QList<Shower> &showers, const QString &storedName)
{
    const QString key = storedName.trimmed();
    if (key.isEmpty())
        return nullptr;
    for (const Shower &s : showers)
        if (s.code.compare(key, Qt::CaseInsensitive) == 0 || s.name.compare(key, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}
