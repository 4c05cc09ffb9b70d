/*
 * Turns meteor counts per observing period into zenithal hourly rates and combines them into a
 * profile over solar longitude. PeriodZhrs corrects one period's counts for sky, radiant altitude
 * and effective time. ReadZhrSamples runs it over the stored sessions and keeps the reliable
 * results as samples, which ZhrProfile pools into bins and ZhrProfileCsv prints. CountsWithZhr
 * takes the other way, pairing one period's counts with their rates.
 */
#include "observations/zhr.h"

#include "common/errors.h"
#include "sky/horizon.h"
#include "sky/solar.h"

#include <QHash>
#include <QSqlDatabase>

#include <cmath>
#include <map>
#include <tuple>

namespace {

// Whole seconds are halved, so a period of 3601 s has its middle 1800 s after the start.
QDateTime middleOf(const ObservingPeriod &p) { return p.start.addSecs(p.start.secsTo(p.end) / 2); }

// The UT at which the Sun reaches a solar longitude, near a guess (a few Newton steps).
QDateTime sunAt(double lambda, QDateTime guess)
{
    for (int i = 0; i < 4; ++i) {
        // remainder() gives the shorter way round the circle, between -180 and 180 degrees. For a
        // target of 0.5 and a Sun at 359.5 it gives 1, not -359, and the guess moves on by
        // 1/0.98565, about 1.015 days.
        const double behind = std::remainder(lambda - SolarLongitude(guess), 360.0);
        guess = guess.addMSecs(qint64(behind / 0.98565 * 86400000.0));
    }
    return guess;
}

} // namespace

// Follows the condition in PeriodZhrs: perMeteor stays empty when the radiant is not above the
// horizon or Teff is not positive. If both hold, the radiant is named.
QString PeriodZhr::noZhrBecause() const
{
    if (perMeteor)
        return {};
    if (radiantAltitude <= 0)
        return QStringLiteral("radiant below the horizon");
    return QStringLiteral("no Teff yet");
}

QList<PeriodZhr> PeriodZhrs(const PeriodCounts &period, const ObservingSession &session, const QList<Shower> &showers,
                            const ZhrSettings &settings, const QString &onlyCode)
{
    QList<PeriodZhr> result;
    if (!session.site)
        return result;
    const QDateTime middle = middleOf(period.period);
    static thread_local QHash<qint64, double> longitudes; // the same hours again and again
    // Emptied before the lookup, since clearing afterwards would leave `known` pointing at
    // nothing. Being per thread, the cache needs no lock.
    if (longitudes.size() > 100000)
        longitudes.clear();
    auto known = longitudes.constFind(middle.toMSecsSinceEpoch());
    if (known == longitudes.constEnd())
        known = longitudes.insert(middle.toMSecsSinceEpoch(), SolarLongitude(middle));
    const double lambda = *known;
    const ObservingPeriod &p = period.period;
    for (const ShowerCount &count : period.showers) {
        const Shower *shower = FindShower(showers, count.code);
        // Sporadics have no radiant to correct for, and a code absent from the shower list has no
        // known one; neither gets an entry.
        if (count.code == QLatin1String("SPO") || !shower || (!onlyCode.isEmpty() && count.code != onlyCode))
            continue;
        PeriodZhr z;
        z.code = count.code;
        z.meteors = count.number;
        z.radiantAltitude = KnownHorizonFrame(*session.site, middle).altitude(shower->radiantAt(lambda));
        QStringList why;
        // The limits decide whether the result is reliable, not whether it is worked out: a period
        // beyond them still gets its numbers, together with the reasons.
        if (z.radiantAltitude < settings.minRadiantAltitude)
            why << QStringLiteral("radiant %1\u00B0 high").arg(z.radiantAltitude, 0, 'f', 1);
        if (p.lm < settings.minLm)
            why << QStringLiteral("Lm %1").arg(p.lm, 0, 'f', 2);
        if (p.f > settings.maxF)
            why << QStringLiteral("F %1").arg(p.f, 0, 'f', 2);
        if (p.teff <= 0)
            why << QStringLiteral("no Teff");
        z.reliable = why.isEmpty();
        z.unreliableBecause = why.join(QStringLiteral(", "));
        // Both conditions guard divisions, by the sine of the altitude and by Teff.
        if (z.radiantAltitude > 0 && p.teff > 0) {
            const double sine = std::sin(z.radiantAltitude / DegreesPerRadian);
            // With F 1, population index 2, Lm 5.5, a radiant 30° high and gamma 1 the correction
            // is 2 / 0.5 = 4. A Teff of 2 then makes one meteor worth 2, and 10 meteors give a ZHR
            // of 20 with an error of 20 / √10, about 6.3.
            z.correction = p.f * std::pow(shower->populationIndex, 6.5 - p.lm) / std::pow(sine, settings.gamma);
            z.perMeteor = z.correction / p.teff;
            // Without meteors the rate and its error stay empty, but perMeteor is set.
            if (z.meteors > 0) {
                z.zhr = z.meteors * *z.perMeteor;
                z.error = *z.zhr / std::sqrt(double(z.meteors));
            }
        }
        result.append(z);
    }
    return result;
}

QList<ZhrBin> ZhrProfile(const QList<ZhrSample> &samples, double from, double to, double binDeg)
{
    const double span = NormalizedRa(to - from);
    // The small subtraction stops a quotient that rounding left just above 3 from opening a fourth
    // bin. binDeg must be greater than 0.
    const int bins = std::max(1, int(std::ceil(span / binDeg - 1e-9)));
    QList<ZhrBin> all(bins);
    QList<QSet<QString>> observers(bins);
    QList<QDateTime> first(bins);
    for (const ZhrSample &s : samples) {
        // Measured from the start of the range, so a range across 0 works: from 359 to 1, a sample
        // at 0.5 has phase 1.5.
        const double phase = NormalizedRa(s.lambda - from);
        if (phase > span)
            continue;
        // A sample exactly at the end belongs to the last bin. From 139 to 141 in steps of 0.5
        // there are 4 bins, and 141 gives index 4, which is drawn back to 3.
        const int i = std::min(bins - 1, int(phase / binDeg));
        ZhrBin &b = all[i];
        b.meteors += s.meteors;
        b.teffOverC += s.teffOverC;
        ++b.periods;
        observers[i].insert(s.observer);
        // The Sun passes the same longitude once a year, so the earliest sample serves as the
        // guess that tells sunAt which year is meant.
        if (!first[i].isValid() || s.middle < first[i])
            first[i] = s.middle;
    }
    QList<ZhrBin> result;
    for (int i = 0; i < bins; ++i) {
        ZhrBin b = all[i];
        // Bins without periods are dropped, so neighbours in the result need not touch.
        if (!b.periods)
            continue;
        b.lambdaStart = NormalizedRa(from + i * binDeg);
        // The last bin ends with the range: a span of 1.2 in steps of 0.5 gives a third bin from
        // 1.0 to 1.2.
        b.lambdaEnd = NormalizedRa(from + std::min(span, (i + 1) * binDeg));
        b.observers = int(observers[i].size());
        b.utMiddle = sunAt(NormalizedRa(from + (i + 0.5) * binDeg), first[i]);
        if (b.teffOverC > 0) {
            if (b.meteors > 0) {
                // Dividing the sums weights periods by their Teff over correction, unlike a mean
                // of the single rates: 30 meteors over 1.5 give 20.
                b.zhr = b.meteors / b.teffOverC;
                b.error = *b.zhr / std::sqrt(double(b.meteors));
            } else {
                // The rate at which one meteor would have been expected: a sum of 0.5 without
                // meteors gives a limit of 2.
                b.upperLimit = 1.0 / b.teffOverC;
            }
        }
        result.append(b);
    }
    return result;
}

QList<ZhrSample> ReadZhrSamples(QSqlDatabase &db, const Shower &shower, const QList<Shower> &showers,
                                const ObserverSettings &settings, const ZhrSettings &zhr, const QDateTime &from,
                                const QDateTime &to)
{
    QList<ZhrSample> samples;
    // Every table read once: the sessions with their periods, the observations by session.
    const QHash<qint64, QList<SessionObservation>> observations = ReadObservationsBySession(db, settings);
    // One associator per site, so that its solar longitudes and radiants are worked out once.
    std::map<std::tuple<double, double, double>, ShowerAssociator> associators;
    for (const ObservingSession &session : ReadSessionsWithPeriods(db)) {
        if (!session.site)
            continue;
        bool inRange = false;
        // Leaves out sessions with no period in the range before the costly report is built. The
        // range includes `from` and excludes `to`, so adjoining ranges do not share a period; the
        // test on the report's periods below must stay the same.
        for (const ObservingPeriod &p : session.periods)
            inRange = inRange || ((!from.isValid() || middleOf(p) >= from) && (!to.isValid() || middleOf(p) < to));
        if (!inRange)
            continue;
        const auto site = std::tuple{session.site->latitude, session.site->longitude, session.site->elevation};
        auto associator = associators.find(site);
        if (associator == associators.end())
            associator = associators.emplace(site, ShowerAssociator(showers, session.site)).first;
        const SessionReport report = BuildSessionReport(session, observations.value(session.key), associator->second);
        // This text is what ZhrProfile counts observers by.
        const QString observer = session.imoCode.isEmpty() ? session.observerName : session.imoCode;
        for (const PeriodCounts &counts : report.periods) {
            const QDateTime middle = middleOf(counts.period);
            if ((from.isValid() && middle < from) || (to.isValid() && middle >= to))
                continue;
            for (const PeriodZhr &z : PeriodZhrs(counts, session, showers, zhr, shower.code)) {
                // Periods with no meteors pass, as their observing time must still lower the
                // pooled rate. A set perMeteor also means that the correction used as a divisor
                // below was worked out.
                if (z.code != shower.code || !z.reliable || !z.perMeteor)
                    continue;
                // Teff over correction is the inverse of perMeteor: 2 / 4 = 0.5, and 10 meteors /
                // 0.5 is again the ZHR of 20.
                samples.append({SolarLongitude(middle), middle, z.meteors, counts.period.teff / z.correction,
                                observer});
            }
        }
    }
    return samples;
}

QString ZhrProfileCsv(const QList<ZhrBin> &bins)
{
    QString out = QStringLiteral("lambda_start,lambda_end,ut_middle,zhr,zhr_error,meteors,periods,observers\n");
    auto n = [](double v, int decimals) { return QString::number(v, 'f', decimals); };
    for (const ZhrBin &b : bins) {
        // An upper limit shares the column with the rates, marked by a leading <; a bin with
        // neither leaves it empty.
        const QString zhr = b.zhr ? n(*b.zhr, 1) : b.upperLimit ? QStringLiteral("<") + n(*b.upperLimit, 1) : QString();
        out += QStringLiteral("%1,%2,%3,%4,%5,%6,%7,%8\n")
                   .arg(n(b.lambdaStart, 3), n(b.lambdaEnd, 3), UtText(b.utMiddle), zhr, b.error ? n(*b.error, 1) : QString())
                   .arg(b.meteors)
                   .arg(b.periods)
                   .arg(b.observers);
    }
    return out;
}

QList<CountWithZhr> CountsWithZhr(const PeriodCounts &period, const ObservingSession &session, const QList<Shower> &showers,
                                  const ZhrSettings &settings)
{
    const QList<PeriodZhr> zhrs = PeriodZhrs(period, session, showers, settings);
    QList<CountWithZhr> counts;
    // Goes through the counts rather than the rates, so sporadics and unlisted showers stay in the
    // result, in their order and without a ZHR.
    for (const ShowerCount &c : period.showers) {
        CountWithZhr entry{c, std::nullopt};
        for (const PeriodZhr &z : zhrs)
            if (z.code == c.code)
                entry.zhr = z;
        counts.append(entry);
    }
    return counts;
}
