/*
 * Turns a session and its observations into counts of meteors per period and shower, and writes
 * them as three semicolon-separated VMDB files. BuildSessionReport does the counting: it asks
 * ShowerCodeOf for each meteor's shower and collects doubtful observations as problems beside the
 * counts. Export runs in a fixed order: ReportProblems must come back empty, AssignImoIds puts
 * lasting row IDs into the report, and only then are the files' bytes built and written together.
 * The magnitude classes are kept in half meteors, on which the mean, the population index and the
 * magnitude file rest.
 */
#include "observations/imo_report.h"

#include "observations/period_rules.h"

#include "common/errors.h"
#include "common/whole_file.h"
#include "observations/schema.h"
#include "sky/horizon.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <QDir>
#include <QMap>

#include <algorithm>
#include <cmath>

// Each meteor adds two halves, so one that falls between two classes is split evenly. 2.3 doubles
// to 4.6 and rounds to 5, that is 2.5: one half goes to class 2, one to class 3. For 3.0 low and
// high are both 3, which gets both halves. Magnitudes beyond the end classes are counted in them.
void MagnitudeDistribution::add(double magnitude)
{
    const double halves = std::round(std::clamp(magnitude, double(Brightest), double(Faintest)) * 2.0);
    const int low = int(std::floor(halves / 2.0)), high = int(std::ceil(halves / 2.0));
    m_halves[size_t(low - Brightest)] += 1;
    m_halves[size_t(high - Brightest)] += 1;
}

int MagnitudeDistribution::total() const
{
    int halves = 0;
    for (int h : m_halves)
        halves += h;
    return halves / 2;
}

// The mean of the classes, weighted by halves: meteors of 2.5 and 3 leave one half in class 2 and
// three in class 3, so (2 + 9) / 4 = 2.75. An empty distribution has no mean.
std::optional<double> MagnitudeDistribution::mean() const
{
    double sum = 0;
    int halves = 0;
    for (int i = 0; i < Classes; ++i) {
        sum += double(i + Brightest) * m_halves[size_t(i)];
        halves += m_halves[size_t(i)];
    }
    if (halves == 0)
        return std::nullopt;
    return sum / halves;
}

MagnitudeDistribution &MagnitudeDistribution::operator+=(const MagnitudeDistribution &other)
{
    for (int i = 0; i < Classes; ++i)
        m_halves[size_t(i)] += other.m_halves[size_t(i)];
    return *this;
}

// The bound is strict: with lm 6.0 the last class counted is 5, with 6.3 it is 6.
double MeteorsBrighterThan(const MagnitudeDistribution &distribution, double lm)
{
    double n = 0;
    for (int m = MagnitudeDistribution::Brightest; m <= MagnitudeDistribution::Faintest && m < lm; ++m)
        n += distribution.count(m);
    return n;
}

// The index r is the factor by which the cumulative count Φ grows per class, so the slope of ln Φ
// over m is ln r. Cumulative counts of 10, 20 and 40 at m = 3, 4 and 5 give the slope ln 2 and r =
// 2. There is no value with fewer than MeteorsForR meteors brighter than lm, or with fewer than
// two points for the line.
std::optional<double> PopulationIndex(const MagnitudeDistribution &distribution, double lm)
{
    if (MeteorsBrighterThan(distribution, lm) < MeteorsForR)
        return std::nullopt;
    // Least squares of ln Φ(m) = a + m ln r over the classes m <= Lm - 1 with meteors up to them.
    double cumulative = 0, n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int m = MagnitudeDistribution::Brightest; m <= MagnitudeDistribution::Faintest && m <= lm - 1; ++m) {
        cumulative += distribution.count(m);
        // The logarithm needs a count above zero; once the first meteor is in, an empty class
        // still adds a point with the unchanged sum.
        if (cumulative <= 0)
            continue;
        const double y = std::log(cumulative);
        n += 1;
        sx += m;
        sy += y;
        sxx += double(m) * m;
        sxy += m * y;
    }
    const double denominator = n * sxx - sx * sx;
    if (n < 2 || denominator <= 0)
        return std::nullopt;
    return std::exp((n * sxy - sx * sy) / denominator);
}

namespace {

bool namesSporadic(const QString &storedName)
{
    const QString name = storedName.trimmed();
    return name.compare(QLatin1String("SPO"), Qt::CaseInsensitive) == 0
           || name.compare(QLatin1String("Sporadic"), Qt::CaseInsensitive) == 0;
}

bool radiantUp(const Shower &shower, double lambda, const Site &site, const QDateTime &ut)
{
    return KnownHorizonFrame(site, ut).altitude(shower.radiantAt(lambda)) > 0;
}

} // namespace

// The stored name wins over geometry: a sporadic name first, then one that FindShower knows. Only
// without either is the trail associated with a shower at the meteor's time, and a meteor with
// neither a usable name nor a trail ends as SPO.
QString ShowerCodeOf(const SessionObservation &o, const ShowerAssociator &associator)
{
    if (namesSporadic(o.storedName))
        return QStringLiteral("SPO");
    if (const Shower *known = FindShower(associator.showers(), o.storedName))
        return known->code;
    if (o.trail)
        return associator.associate(o.trail->start, o.trail->end, o.ut).code();
    return QStringLiteral("SPO");
}

namespace {

// Codes sorted, "SPO" last.
bool codeOrder(const QString &a, const QString &b)
{
    const bool aSpo = a == QLatin1String("SPO"), bSpo = b == QLatin1String("SPO");
    return aSpo != bSpo ? bSpo : a < b;
}

QString observationName(const SessionObservation &o)
{
    return QStringLiteral("Observation NO %1 (%2 UT)").arg(o.seqNo).arg(UtText(o.ut));
}

QList<ShowerCount> sortedCounts(const QMap<QString, ShowerCount> &byCode)
{
    QList<ShowerCount> counts = byCode.values();
    std::sort(counts.begin(), counts.end(), [](const ShowerCount &a, const ShowerCount &b) { return codeOrder(a.code, b.code); });
    return counts;
}

// Trailing zeros go only behind a decimal point, so 5.50 becomes 5.5 and 6.00 becomes 6, while
// 1200 with no decimals keeps its zeros. A small negative such as -0.001 with two decimals shrinks
// to "-0" and is written as 0.
QString number(double value, int decimals)
{
    QString text = QString::number(value, 'f', decimals);
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

// Quotes a cell only if it holds the separator, a quote or a line break, and doubles the quotes
// inside: a "b" becomes "a ""b""".
QString field(const QString &text)
{
    if (!text.contains(u';') && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r'))
        return text;
    QString quoted = text;
    quoted.replace(u'"', QLatin1String("\"\""));
    return u'"' + quoted + u'"';
}

QByteArray lines(const QList<QStringList> &rows)
{
    QString out;
    for (const QStringList &row : rows)
        out += row.join(u';') + u'\n';
    return out.toUtf8();
}

QString periodName(int index, const ObservingPeriod &p)
{
    return QStringLiteral("Period %1 (%2 to %3 UT)").arg(index + 1).arg(UtText(p.start), UtText(p.end));
}

} // namespace

QStringList DefaultWatchedShowers(const ObservingSession &session, const ShowerAssociator &associator)
{
    QStringList codes;
    if (!session.site || !session.start.isValid() || !(session.end > session.start))
        return codes;
    // Looks at the sky every ten minutes and once more at the very end: 22:00 to 22:25 is sampled
    // at 22:00, 22:10, 22:20 and 22:25. One sample with the shower active and its radiant up is
    // enough.
    for (QDateTime t = session.start;; t = std::min(t.addSecs(600), session.end)) {
        const double lambda = associator.solarLongitude(t);
        for (const Shower &s : associator.showers())
            if (!codes.contains(s.code) && s.activeAt(lambda) && radiantUp(s, lambda, *session.site, t))
                codes.append(s.code);
        if (t >= session.end)
            break;
    }
    std::sort(codes.begin(), codes.end());
    return codes;
}

SessionReport BuildSessionReport(const ObservingSession &session, const QList<SessionObservation> &observations,
                                 const ShowerAssociator &associator)
{
    SessionReport report;
    report.session = session;
    // A list stored with the session wins even when it is empty; the default is worked out only
    // when there is none.
    report.watched = session.watched ? *session.watched : DefaultWatchedShowers(session, associator);
    QMap<QString, ShowerCount> totals;
    QList<bool> counted(observations.size(), false);
    double lmWeighted = 0, teff = 0;
    for (const ObservingPeriod &period : session.periods) {
        QMap<QString, ShowerCount> byCode;
        // The middle of the period stands for all of it when deciding which watched showers get a
        // zero row.
        const QDateTime middle = period.start.addSecs(period.start.secsTo(period.end) / 2);
        const double lambda = associator.solarLongitude(middle);
        // A zero means "watched, none seen": only for the showers watched that could be seen.
        for (const Shower &s : associator.showers())
            if (report.watched.contains(s.code) && !byCode.contains(s.code) && s.activeAt(lambda) && session.site
                && radiantUp(s, lambda, *session.site, middle))
                byCode.insert(s.code, ShowerCount{s.code, 0, {}});
        // SPO gets its row in every period, seen or not, without regard to the watched list.
        byCode.insert(QStringLiteral("SPO"), ShowerCount{QStringLiteral("SPO"), 0, {}});
        for (qsizetype i = 0; i < observations.size(); ++i) {
            const SessionObservation &o = observations[i];
            // A period takes its start but not its end, so a meteor at the moment where two
            // periods meet counts in the later one.
            if (o.ut < period.start || o.ut >= period.end)
                continue;
            counted[i] = true;
            // The observer's call stands, but a shower named outside its activity is no meteor of it.
            if (!namesSporadic(o.storedName))
                if (const Shower *named = FindShower(associator.showers(), o.storedName);
                    named && !named->activeAt(associator.solarLongitude(o.ut)))
                    report.problems << QStringLiteral("%1 is stored as %2 (%3), which is not active on that date.")
                                           .arg(observationName(o), o.storedName.trimmed(), named->code);
            // With lm 5.5 a magnitude of 6.5 passes and 6.6 is reported. The meteor is counted all
            // the same, but the problem later stops the export.
            if (o.magnitude > period.lm + 1)
                report.problems << QStringLiteral("%1: magnitude %2 is fainter than the period's limiting magnitude %3 + 1.")
                                       .arg(observationName(o), number(o.magnitude, 2), number(period.lm, 2));
            const QString code = ShowerCodeOf(o, associator);
            // Makes the row if the shower has none yet, so a meteor of an unwatched shower is
            // still counted.
            ShowerCount &c = byCode[code];
            c.code = code;
            c.number += 1;
            c.magnitudes.add(o.magnitude);
        }
        for (const ShowerCount &c : byCode) {
            ShowerCount &t = totals[c.code];
            t.code = c.code;
            t.number += c.number;
            t.magnitudes += c.magnitudes;
        }
        report.periods.append(PeriodCounts{period, sortedCounts(byCode)});
        // Weighted by effective time: lm 6.0 over 1 h and 5.5 over 0.5 h give 8.75 / 1.5, about
        // 5.83.
        lmWeighted += period.lm * period.teff;
        teff += period.teff;
    }
    report.outsidePeriods = int(std::count(counted.begin(), counted.end(), false));
    report.totals = sortedCounts(totals);
    report.lm = teff > 0 ? lmWeighted / teff : 0;
    return report;
}

SessionReport ReadSessionReport(QSqlDatabase &db, const ObservingSession &session, const ObserverSettings &settings,
                                const QList<Shower> &showers)
{
    const ShowerAssociator associator(showers, session.site ? session.site : settings.site);
    SessionReport report = BuildSessionReport(
        session, session.key ? ReadSessionObservations(db, session.key, settings) : QList<SessionObservation>(), associator);
    report.imoObserverId = settings.imoObserverId;
    return report;
}

QStringList SessionProblems(const ObservingSession &s)
{
    QStringList problems;
    if (s.imoCode.trimmed().isEmpty())
        problems << QStringLiteral("The session has no IMO observer code (Sky, Observer Settings).");
    if (!s.site)
        problems << QStringLiteral("The session has no site (latitude and longitude).");
    const QString session = QStringLiteral("The session %1 (%2 UT)").arg(s.key).arg(UtText(s.start));
    if (s.city.trimmed().isEmpty())
        problems << QStringLiteral("%1 has no city.").arg(session);
    if (s.country.trimmed().isEmpty())
        problems << QStringLiteral("%1 has no country.").arg(session);
    if (!s.start.isValid() || !s.end.isValid() || s.end <= s.start)
        problems << QStringLiteral("The session ends before it starts.");
    if (s.periods.isEmpty())
        problems << QStringLiteral("The session has no periods.");
    for (int i = 0; i < s.periods.size(); ++i) {
        const ObservingPeriod &p = s.periods[i];
        const QString name = periodName(i, p);
        const double hours = p.start.secsTo(p.end) / 3600.0;
        if (hours <= 0)
            problems << QStringLiteral("%1 ends before it starts.").arg(name);
        if (hours >= 12)
            problems << QStringLiteral("%1 lasts half a day or more; split it into periods of an hour or so.").arg(name);
        if (s.start.isValid() && p.start < s.start)
            problems << QStringLiteral("%1 starts before the session (%2 UT).").arg(name, UtText(s.start));
        if (s.end.isValid() && p.end > s.end)
            problems << QStringLiteral("%1 ends after the session (%2 UT).").arg(name, UtText(s.end));
        // The margin of 1e-9 h lets a Teff equal to the period's length pass despite rounding, and
        // a period of no positive length is not compared, as it was reported above.
        if (!(p.teff > 0))
            problems << QStringLiteral("%1 has no effective observing time (Teff).").arg(name);
        else if (hours > 0 && p.teff > hours + 1e-9)
            problems << QStringLiteral("%1: Teff %2 h is longer than the period (%3 h).")
                            .arg(name, number(p.teff, 3), number(hours, 3));
        if (const QString problem = PeriodValuesProblem(p); !problem.isEmpty())
            problems << QStringLiteral("%1: %2.").arg(name, problem);
    }
    return problems;
}

// Longitudes above 180 become negative, so 350 is written as -10. A missing site falls back to a
// default one; WriteVmdbFiles refuses such a session before it comes here.
QByteArray VmdbSessionCsv(const ObservingSession &s, int imoObserverId)
{
    const Site site = s.site.value_or(Site{});
    const double longitude = site.longitude > 180 ? site.longitude - 360 : site.longitude;
    return lines({{"Session ID", "Observer ID", "Actual Observer Name", "Latitude", "Longitude", "Elevation", "City", "Country"},
                  {QString::number(s.key), QString::number(imoObserverId), field(s.observerName), number(site.latitude, 5),
                   number(longitude, 5), number(site.elevation, 0), field(s.city), field(s.country)}});
}

// Rows with a count of zero are written too. The field's right ascension and declination are taken
// as a pair: a period with its own right ascension also supplies the declination, even an empty
// one, so the two are never mixed with the session's. Rows without a stored ID are numbered 1, 2,
// 3 within the file.
QByteArray VmdbRateCsv(const SessionReport &report)
{
    const ObservingSession &s = report.session;
    QList<QStringList> rows{{"Rate ID", "User ID", "Obs Session ID", "Start Date", "End Date", "Ra", "Decl", "Teff", "F",
                             "Lm", "Shower", "Method", "Number"}};
    qint64 id = 0;
    for (const PeriodCounts &p : report.periods) {
        // The field where the observer had it in this period.
        const std::optional<double> ra = p.period.fieldRa ? p.period.fieldRa : s.fieldRa,
                                    dec = p.period.fieldRa ? p.period.fieldDec : s.fieldDec;
        for (const ShowerCount &c : p.showers)
            rows.append({QString::number(c.rateId ? c.rateId : ++id), QString::number(report.imoObserverId),
                         QString::number(s.key), UtText(p.period.start), UtText(p.period.end),
                         ra ? number(*ra, 2) : QString(), dec ? number(*dec, 2) : QString(), number(p.period.teff, 3),
                         number(p.period.f, 3), number(p.period.lm, 2), c.code, QStringLiteral("Visual"),
                         QString::number(c.number)});
    }
    return lines(rows);
}

// Showers with no meteor in a period are left out, unlike in the rate file. The counts carry one
// decimal because of the half meteors: a class can hold 2.5.
QByteArray VmdbMagnitudeCsv(const SessionReport &report)
{
    const ObservingSession &s = report.session;
    QStringList header{"Magnitude ID", "User ID", "Obs Session ID", "Shower", "Start Date", "End Date"};
    for (int m = MagnitudeDistribution::Brightest; m <= MagnitudeDistribution::Faintest; ++m)
        header << (m < 0 ? QStringLiteral("Mag N%1").arg(-m) : QStringLiteral("Mag %1").arg(m));
    QList<QStringList> rows{header};
    qint64 id = 0;
    for (const PeriodCounts &p : report.periods) {
        for (const ShowerCount &c : p.showers) {
            if (c.number == 0)
                continue;
            QStringList row{QString::number(c.magnitudeId ? c.magnitudeId : ++id), QString::number(report.imoObserverId),
                            QString::number(s.key), c.code, UtText(p.period.start), UtText(p.period.end)};
            for (int m = MagnitudeDistribution::Brightest; m <= MagnitudeDistribution::Faintest; ++m)
                row << number(c.magnitudes.count(m), 1);
            rows.append(row);
        }
    }
    return lines(rows);
}

// Lists the session's problems, then a missing observer ID, then those of single observations.
// WriteVmdbFiles and ExportVmdbFiles go on only when the list is empty.
QStringList ReportProblems(const SessionReport &report)
{
    QStringList problems = SessionProblems(report.session);
    if (report.imoObserverId <= 0)
        problems << QStringLiteral("The observer has no VMDB observer id: set imo_observer_id (Sky, Observer Settings ..., "
                                   "or vellumsky-tool settings DB imo_observer_id=NUMBER).");
    return problems + report.problems;
}

// Gives the report's rows the IDs that an earlier export stored, and stores new ones for the rest,
// in one transaction. A row is known by kind, session, period start and shower, so exporting again
// yields the same IDs, while a moved period start makes new ones.
void AssignImoIds(QSqlDatabase &db, SessionReport &report)
{
    if (!db.transaction())
        throw VellumError(SqlErrorText(db.lastError()));
    try {
        QSqlQuery find(db), add(db);
        auto idOf = [&](const char *kind, const PeriodCounts &p, const QString &code) {
            // The first pass looks and, finding nothing, inserts; the second reads back the
            // export_id the database gave, so no driver's way of returning the last key is needed.
            for (int attempt = 0; attempt < 2; ++attempt) {
                find.prepare(QStringLiteral("select export_id from ImoExportId where kind = ? and session_id = ?"
                                            " and period_start = ? and shower = ?"));
                for (const QVariant &v : {QVariant(QLatin1String(kind)), QVariant(report.session.key),
                                          QVariant(UtText(p.period.start)), QVariant(code)})
                    find.addBindValue(v);
                if (!find.exec())
                    throw VellumError(SqlErrorText(find.lastError()));
                if (find.next())
                    return find.value(0).toLongLong();
                add.prepare(QStringLiteral("insert into ImoExportId (kind, session_id, period_start, shower) values (?, ?, ?, ?)"));
                for (const QVariant &v : {QVariant(QLatin1String(kind)), QVariant(report.session.key),
                                          QVariant(UtText(p.period.start)), QVariant(code)})
                    add.addBindValue(v);
                if (!add.exec())
                    throw VellumError(SqlErrorText(add.lastError()));
            }
            throw VellumError(QStringLiteral("No IMO row ID could be kept"));
        };
        for (PeriodCounts &p : report.periods)
            for (ShowerCount &c : p.showers)
                c.rateId = idOf("rate", p, c.code);
        // Only showers with meteors get a magnitude ID, as only they have a row in the magnitude
        // file.
        for (PeriodCounts &p : report.periods)
            for (ShowerCount &c : p.showers)
                if (c.number > 0)
                    c.magnitudeId = idOf("magnitude", p, c.code);
    } catch (const VellumError &) {
        db.rollback();
        throw;
    }
    CommitOrRaise(db);
}

void WriteVmdbFiles(const QString &folder, const SessionReport &report)
{
    const QStringList problems = ReportProblems(report);
    if (!problems.isEmpty())
        throw VellumError(QStringLiteral("The session is not ready for the IMO:\n") + problems.join(u'\n'));
    const QDir dir(folder);
    if (!dir.exists())
        throw VellumError(QStringLiteral("There is no folder \"%1\"").arg(QDir::toNativeSeparators(folder)));
    const std::pair<const char *, QByteArray> files[] = {{VmdbSessionFile, VmdbSessionCsv(report.session, report.imoObserverId)},
                                                         {VmdbRateFile, VmdbRateCsv(report)},
                                                         {VmdbMagnitudeFile, VmdbMagnitudeCsv(report)}};
    // All three or none: a failure never leaves a mix of two reports.
    QList<std::pair<QString, QByteArray>> together;
    for (const auto &[name, bytes] : files)
        together.append({dir.filePath(QLatin1String(name)), bytes});
    WriteFilesTogether(together);
}

// The check comes first so that a refused report leaves no IDs in the database. The IDs are stored
// before the files are written: if writing fails, the next export finds them again. The report is
// a copy, so the caller's own does not receive the IDs.
void ExportVmdbFiles(QSqlDatabase &db, SessionReport report, const QString &folder)
{
    if (const QStringList problems = ReportProblems(report); !problems.isEmpty())
        throw VellumError(QStringLiteral("The session is not ready for the IMO:\n") + problems.join(u'\n'));
    AssignImoIds(db, report);
    WriteVmdbFiles(folder, report);
}
