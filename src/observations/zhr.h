#pragma once

#include "observations/imo_report.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// One shower's ZHR in one period: ZHR = N C / Teff with C = F r^(6.5 - Lm) / sin(hR)^gamma.
struct PeriodZhr {
    QString code;
    int meteors = 0;
    double radiantAltitude = 0; // at the period's middle, degrees
    double correction = 0;      // C; 0 when the radiant is below the horizon
    std::optional<double> zhr, error; // none for no meteors (or no radiant above the horizon)
    std::optional<double> perMeteor;  // the ZHR one meteor would give: the upper limit for none
    bool reliable = false;
    QString unreliableBecause;  // empty when reliable
    // Why no ZHR can be computed at all ("" when one can): no Teff yet, or the radiant below the horizon.
    QString noZhrBecause() const;
};

// The ZHR of every shower (not SPO) counted in the period, at the session's site; none without a
// site. The radiant for the date is the association's (the ephemeris, else the drift).
QList<PeriodZhr> PeriodZhrs(const PeriodCounts &period, const ObservingSession &session, const QList<Shower> &showers,
                            const ZhrSettings &settings, const QString &onlyCode = QString());

// Each shower's count in the period beside its ZHR (none for SPO), in the counts' order: what the
// sessions window and `session show` list.
struct CountWithZhr {
    ShowerCount count;
    std::optional<PeriodZhr> zhr;
};
QList<CountWithZhr> CountsWithZhr(const PeriodCounts &period, const ObservingSession &session, const QList<Shower> &showers,
                                  const ZhrSettings &settings);

// A reliable period's share of a profile.
struct ZhrSample {
    double lambda = 0; // solar longitude at the period's middle
    QDateTime middle;  // UT
    int meteors = 0;
    double teffOverC = 0;
    QString observer;
};

// One bin of solar longitude: the IMO's weighted ZHR = sum N / sum (Teff / C), error ZHR / sqrt(sum N).
struct ZhrBin {
    double lambdaStart = 0, lambdaEnd = 0;
    QDateTime utMiddle; // the Sun at the bin's middle, in the year of its first period
    int meteors = 0, periods = 0, observers = 0;
    double teffOverC = 0;
    std::optional<double> zhr, error;
    std::optional<double> upperLimit; // without meteors: the ZHR one meteor would give
};

// The bins from `from` to `to` (solar longitudes, across 0/360 when to < from) that hold samples.
QList<ZhrBin> ZhrProfile(const QList<ZhrSample> &samples, double from, double to, double binDeg);

// The reliable periods of every session of the database for one shower, whose middles lie in
// [from, to) UT (any time when invalid); each counted by its session's observer.
QList<ZhrSample> ReadZhrSamples(QSqlDatabase &db, const Shower &shower, const QList<Shower> &showers,
                                const ObserverSettings &settings, const ZhrSettings &zhr, const QDateTime &from,
                                const QDateTime &to);

// The profile as CSV: lambda_start,lambda_end,ut_middle,zhr,zhr_error,meteors,periods,observers;
// a bin without meteors gives "<" and its upper limit as the ZHR.
QString ZhrProfileCsv(const QList<ZhrBin> &bins);
