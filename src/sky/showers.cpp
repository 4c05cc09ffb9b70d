/*
 * Turns the shower table and the optional radiant ephemeris into Shower records, and answers from
 * them whether a shower is active and where its radiant stands. Calendar dates become solar
 * longitudes while parsing, so later questions need only a longitude. The ephemeris has to be
 * parsed after the table, because its rows are filtered and sorted by each shower's activity
 * period. Longitudes within a period are compared as phases counted from its beginning, which lets
 * a period run through 0/360. Malformed input is reported by throwing a VellumError.
 */
#include "sky/showers.h"

#include "common/errors.h"
#include "sky/solar.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// Signed difference a - b of two longitudes, in -180 to 180.
double longitudeDifference(double a, double b)
{
    // fmod leaves a value between -360 and 360, so a single correction is enough: 10 - 350 = -340
    // becomes 20, and 350 - 10 = 340 becomes -20.
    double d = std::fmod(a - b, 360.0);
    if (d > 180)
        d -= 360;
    if (d < -180)
        d += 360;
    return d;
}

// Splits one CSV line with a two-state scan. Inside quotes a comma is plain text and a doubled
// quote stands for one quote, so "a, b",c gives the fields a, b and c with the first comma kept.
// Blanks around a field are trimmed even if they were quoted, and a quote left open takes in the
// rest of the line.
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
    // The last field has no comma after it. A line ending in a comma therefore yields an empty
    // last field, which is how a missing zhr arrives.
    fields.append(field.trimmed());
    return fields;
}

// The date of a table's "MM-DD": in 2025, the tables' year; February 29 in the leap year before.
std::optional<QDate> tableDate(const QString &monthDay)
{
    QDate d = QDate::fromString(QStringLiteral("2025-") + monthDay, QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid() && monthDay == QLatin1String("02-29"))
        d = QDate(2024, 2, 29);
    if (!d.isValid())
        return std::nullopt;
    return d;
}

double longitudeAtMidnight(const QDate &date) { return SolarLongitude(QDateTime(date, QTime(0, 0), Qt::UTC)); }

SkyPosition drifted(const Shower &s, SkyPosition from, double fromLambda, double lambda)
{
    // The signed difference lets the drift run backward before the reference longitude and across
    // 0: from 350 to 5 is 15 degrees, not -345. RA wraps around, while Dec is stopped at the
    // poles.
    const double d = longitudeDifference(lambda, fromLambda);
    return {NormalizedRa(from.ra + s.driftRa * d), std::clamp(from.dec + s.driftDec * d, -90.0, 90.0)};
}

// Calls `row` with each line of a table file that is neither blank nor a comment, and a maker of
// errors naming the table, the file and the line.
template <typename Row>
void eachTableLine(const QString &text, const QString &what, const QString &source, Row row)
{
    const QStringList lines = text.split(u'\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        // Trimming also drops the carriage return of files with Windows line ends.
        const QString line = lines[n].trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        // The maker only builds the error; the row handler throws it. Skipped lines are counted
        // too, so the number matches the line in the file.
        row(line, [&](const QString &why) {
            return VellumError(QStringLiteral("%1 \"%2\", line %3: %4").arg(what, source).arg(n + 1).arg(why));
        });
    }
}

} // namespace

std::optional<double> TableDateLongitude(const QString &monthDay)
{
    const std::optional<QDate> d = tableDate(monthDay);
    if (!d)
        return std::nullopt;
    return longitudeAtMidnight(*d);
}

bool Shower::activeAt(double lambda) const
{
    // Measuring both from the beginning handles a period across 0. For 350 to 10 the span is 20:
    // longitude 5 has phase 15 and is active, 340 has phase 350 and is not. Both ends are
    // included.
    const double span = NormalizedRa(endLambda - beginLambda);
    return NormalizedRa(lambda - beginLambda) <= span;
}

SkyPosition Shower::radiantAt(double lambda) const
{
    if (ephemeris.isEmpty())
        return drifted(*this, radiantAtMax, lambdaMax, lambda);
    // The rows are in the order of the activity: compare phases from its start.
    auto phase = [this](double l) { return NormalizedRa(l - beginLambda); };
    const double p = phase(lambda);
    if (p <= phase(ephemeris.first().lambda))
        return drifted(*this, ephemeris.first().radiant, ephemeris.first().lambda, lambda);
    if (p >= phase(ephemeris.last().lambda))
        return drifted(*this, ephemeris.last().radiant, ephemeris.last().lambda, lambda);
    // The two returns above leave p strictly between the first and last phases, so next is neither
    // the first row nor the end, and next - 1 is valid.
    const auto next = std::upper_bound(ephemeris.begin(), ephemeris.end(), p,
                                       [&](double value, const EphemerisPoint &e) { return value < phase(e.lambda); });
    const EphemerisPoint &b = *next, &a = *(next - 1);
    const double width = phase(b.lambda) - phase(a.lambda);
    const double t = width > 0 ? (p - phase(a.lambda)) / width : 0;
    // RA is interpolated along the short way round: halfway between 358 and 2 is 0, where a plain
    // average would give 180.
    return {NormalizedRa(a.radiant.ra + t * longitudeDifference(b.radiant.ra, a.radiant.ra)),
            a.radiant.dec + t * (b.radiant.dec - a.radiant.dec)};
}

QList<Shower> ParseShowerTable(const QString &text, const QString &source)
{
    const QStringList expected = {"code", "name", "begin", "end", "peak", "lambda_max", "ra", "dec",
                                  "drift_ra", "drift_dec", "v_inf", "r", "zhr"};
    QList<Shower> showers;
    bool header = false;
    eachTableLine(text, QStringLiteral("Shower table"), source, [&](const QString &line, auto bad) {
        const QStringList f = csvFields(line);
        if (!header) {
            // Fields are read by position below, so the header must match in names and order.
            if (f != expected)
                throw bad(QStringLiteral("the header must be \"%1\"").arg(expected.join(u',')));
            header = true;
            return;
        }
        if (f.size() != expected.size())
            throw bad(QStringLiteral("%1 fields, not %2").arg(f.size()).arg(expected.size()));
        // Returns nothing only for an empty optional field and throws for anything else unusable,
        // so the required fields can be dereferenced directly.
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
            const std::optional<QDate> d = tableDate(f[i]);
            if (!d)
                throw bad(QStringLiteral("%1 \"%2\" is no MM-DD date").arg(expected[i], f[i]));
            return *d;
        };
        Shower s;
        s.code = f[0].toUpper();
        s.name = f[1];
        if (s.code.size() != 3 || !s.code[0].isLetter())
            throw bad(QStringLiteral("the code \"%1\" is no three-letter code").arg(f[0]));
        if (s.name.isEmpty())
            throw bad(QStringLiteral("the name is empty"));
        // From 0h UT of the first day to 24h UT of the last.
        s.beginLambda = longitudeAtMidnight(date(2));
        // The day after the last one at 0h is the last day's 24h. Both dates are taken in the same
        // year, so a period over New Year has its end before its beginning on the calendar;
        // activeAt copes because it compares phases.
        s.endLambda = longitudeAtMidnight(date(3).addDays(1));
        // Only checks that the peak date is valid; the maximum itself comes from lambda_max.
        date(4);
        s.lambdaMax = *number(5, 0, 360);
        s.radiantAtMax = {NormalizedRa(*number(6, 0, 360)), *number(7, -90, 90)};
        // An empty drift means a radiant that stays put, whereas an empty zhr below stays unset.
        s.driftRa = number(8, -10, 10, true).value_or(0);
        s.driftDec = number(9, -10, 10, true).value_or(0);
        s.vInfinity = *number(10, 11, 73);
        s.populationIndex = *number(11, 0, 10);
        s.zhr = number(12, 0, 100000, true);
        // The Antihelion Source: an oval about 30 degrees in RA by 15 in Dec, not a point.
        if (s.code == QLatin1String("ANT")) {
            s.areaHalfRa = 15;
            s.areaHalfDec = 7.5;
        }
        // Codes are already in upper case here, so two that differ only in case count as
        // duplicates.
        for (const Shower &other : showers)
            if (other.code == s.code)
                throw bad(QStringLiteral("the code %1 comes twice").arg(s.code));
        showers.append(s);
    });
    // A file with only comments or blank lines ends up here, while a header without rows gives an
    // empty list.
    if (!header)
        throw VellumError(QStringLiteral("Shower table \"%1\" has no header row").arg(source));
    return showers;
}

namespace {

QString readTableFile(const QString &path, const QString &what)
{
    QFile file(path);
    const QFileInfo info(path);
    // The size limit of 4 MiB is checked before reading, so a wrong, huge file is not loaded into
    // memory.
    if (!info.isFile() || info.size() > (1 << 22) || !file.open(QIODevice::ReadOnly))
        throw VellumError(QStringLiteral("Cannot read the %1 \"%2\"").arg(what, path));
    return QString::fromUtf8(file.readAll());
}

QString tablePath(const QString &dataFolder, const QString &sharedDataFolder, const QString &name)
{
    const QString own = QFileInfo(dataFolder + u'/' + name).absoluteFilePath();
    // Existence alone decides: a file in the data folder that cannot be read leads to an error
    // later, not to the shared one. The shared path is returned without checking that it exists.
    return QFileInfo::exists(own) ? own : QFileInfo(sharedDataFolder + u'/' + name).absoluteFilePath();
}

} // namespace

QList<Shower> ReadShowerTable(const QString &path)
{
    return ParseShowerTable(readTableFile(path, QStringLiteral("shower table")), path);
}

QString ShowerTablePath(const QString &dataFolder, const QString &sharedDataFolder)
{
    return tablePath(dataFolder, sharedDataFolder, QStringLiteral("showers.csv"));
}

// Collects the rows by shower code first and touches the showers only once the whole text has been
// read, so an error leaves them unchanged. On success each shower's ephemeris is replaced, with an
// empty list if no row fits.
void ParseRadiantEphemeris(QList<Shower> &showers, const QString &text, const QString &source)
{
    const QString expected = QStringLiteral("shower;ra;dec;day;month");
    QHash<QString, QList<EphemerisPoint>> rows;
    bool header = false;
    eachTableLine(text, QStringLiteral("Radiant ephemeris"), source, [&](const QString &line, auto bad) {
        if (!header) {
            // Letter case and spaces in the header do not matter here, unlike in the shower table.
            if (QString(line).toLower().remove(u' ') != expected)
                throw bad(QStringLiteral("the header must be \"%1\"").arg(expected));
            header = true;
            return;
        }
        const QStringList f = line.split(u';');
        if (f.size() != 5)
            throw bad(QStringLiteral("%1 fields, not 5").arg(f.size()));
        auto number = [&](int i, double low, double high) {
            bool ok = false;
            const double v = f[i].trimmed().toDouble(&ok);
            if (!ok || !std::isfinite(v) || v < low || v > high)
                throw bad(QStringLiteral("%1 \"%2\" is no number from %3 to %4")
                              .arg(expected.split(u';')[i], f[i]).arg(low).arg(high));
            return v;
        };
        const QString code = f[0].trimmed().toUpper();
        const SkyPosition radiant{NormalizedRa(number(1, 0, 360)), number(2, -90, 90)};
        const int day = int(number(3, 1, 31)), month = int(number(4, 1, 12));
        // Padded to two digits because the date format demands them: month 8 and day 3 become
        // "08-03".
        const std::optional<double> lambda =
            TableDateLongitude(QStringLiteral("%1-%2").arg(month, 2, 10, QLatin1Char('0')).arg(day, 2, 10, QLatin1Char('0')));
        // Day and month can each be in range and still form no date, such as 31 April.
        if (!lambda)
            throw bad(QStringLiteral("%1.%2. is no date").arg(f[3].trimmed(), f[4].trimmed()));
        rows[code].append({*lambda, radiant});
    });
    if (!header)
        throw VellumError(QStringLiteral("Radiant ephemeris \"%1\" has no header row").arg(source));
    for (Shower &s : showers) {
        QList<EphemerisPoint> points;
        for (const EphemerisPoint &p : rows.value(s.code))
            if (s.activeAt(p.lambda))
                points.append(p);
        // Sorting by phase gives the order radiantAt searches in. For a period beginning at 350,
        // rows at 355 and 5 have phases 5 and 15; sorted by longitude they would be reversed.
        auto phase = [&s](const EphemerisPoint &p) { return NormalizedRa(p.lambda - s.beginLambda); };
        std::stable_sort(points.begin(), points.end(),
                         [&](const EphemerisPoint &a, const EphemerisPoint &b) { return phase(a) < phase(b); });
        s.ephemeris = points;
    }
}

QString RadiantEphemerisPath(const QString &dataFolder, const QString &sharedDataFolder)
{
    return tablePath(dataFolder, sharedDataFolder, QStringLiteral("imo-radiant-ephemeris.csv"));
}

QList<Shower> LoadShowers(const QString &dataFolder, const QString &sharedDataFolder)
{
    // The shower table is required and its absence throws, while a missing ephemeris is skipped
    // and radiants then follow the drift alone.
    QList<Shower> showers = ReadShowerTable(ShowerTablePath(dataFolder, sharedDataFolder));
    const QString ephemeris = RadiantEphemerisPath(dataFolder, sharedDataFolder);
    if (QFileInfo::exists(ephemeris))
        ParseRadiantEphemeris(showers, readTableFile(ephemeris, QStringLiteral("radiant ephemeris")), ephemeris);
    return showers;
}

// The pointer refers into the caller's list and holds only while that list lives unchanged. The
// first row whose code or name matches wins; a blank or unknown name gives null.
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
