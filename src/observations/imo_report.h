#pragma once

#include "observations/sessions.h"
#include "sky/association.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// Meteors per magnitude class from -6 to +7, the classes of the IMO's magnitude files. Kept in
// halves: a meteor of x.5 counts half in each neighbouring class, as the IMO does.
class MagnitudeDistribution {
public:
    static constexpr int Brightest = -6, Faintest = 7, Classes = Faintest - Brightest + 1;

    // A meteor of that magnitude: rounded to the nearest half, brighter than -6 in -6, fainter
    // than +7 in +7.
    void add(double magnitude);
    double count(int magnitudeClass) const { return m_halves[size_t(magnitudeClass - Brightest)] / 2.0; }
    int total() const;
    std::optional<double> mean() const;
    MagnitudeDistribution &operator+=(const MagnitudeDistribution &other);
    bool operator==(const MagnitudeDistribution &) const = default;

private:
    std::array<int, Classes> m_halves{};
};

// The population index r from a distribution and the limiting magnitude: the slope of the
// cumulative counts, ln Φ(m) against m, fitted over the classes at least one magnitude brighter
// than the limit (where nearly every meteor is seen). None from fewer than MeteorsForR meteors
// brighter than the limit, or with fewer than two such classes.
constexpr int MeteorsForR = 30;
double MeteorsBrighterThan(const MagnitudeDistribution &distribution, double lm);
std::optional<double> PopulationIndex(const MagnitudeDistribution &distribution, double lm);

struct ShowerCount {
    QString code; // IAU code, "SPO" for sporadics
    int number = 0;
    MagnitudeDistribution magnitudes;
    qint64 rateId = 0, magnitudeId = 0; // the VMDB rows' IDs, kept in the database (0: not given yet)
};

struct PeriodCounts {
    ObservingPeriod period;
    // SPO, every watched shower active with its radiant above the horizon at the period's middle,
    // and every shower seen; by code, SPO last.
    QList<ShowerCount> showers;
};

struct SessionReport {
    ObservingSession session;
    QList<PeriodCounts> periods;
    int outsidePeriods = 0; // observations of the session in none of its periods
    // The whole session per shower, and its limiting magnitude (Teff-weighted mean).
    QList<ShowerCount> totals;
    double lm = 0;
    int imoObserverId = 0;  // the observer's VMDB id (the setting imo_observer_id)
    QStringList watched;    // the codes of the showers watched: the session's list, or the default
    QStringList problems;   // observations the VMDB would not take, one sentence each
};

// The shower of an observation: "SPO" for a stored "SPO" or "Sporadic" (any case); the stored
// name's shower where it is a known shower's name or code; else the association of its trail by
// the IMO's rules; sporadic ("SPO") otherwise.
QString ShowerCodeOf(const SessionObservation &observation, const ShowerAssociator &associator);

// The showers active at some time of the session whose radiant is then above the horizon at
// its site (checked every ten minutes): what an observer watches unless they say otherwise.
QStringList DefaultWatchedShowers(const ObservingSession &session, const ShowerAssociator &associator);

// Counts per period and shower, with magnitude distributions.
SessionReport BuildSessionReport(const ObservingSession &session, const QList<SessionObservation> &observations,
                                 const ShowerAssociator &associator);

// The report of a session as stored: its observations with times by the observer's settings,
// associated at the session's site (else the observer's), the observer's VMDB id; a session not
// yet stored has no observations.
SessionReport ReadSessionReport(QSqlDatabase &db, const ObservingSession &session, const ObserverSettings &settings,
                                const QList<Shower> &showers);

// What keeps the session from a valid report, one plain sentence each, naming the period.
QStringList SessionProblems(const ObservingSession &session);

// The VMDB's CSV files: semicolon separated, a header row, UT "YYYY-MM-DD HH:MM:SS", decimal points.
QByteArray VmdbSessionCsv(const ObservingSession &session, int imoObserverId);
QByteArray VmdbRateCsv(const SessionReport &report);
QByteArray VmdbMagnitudeCsv(const SessionReport &report);

// The three files' names in a folder.
constexpr const char *VmdbSessionFile = "session.csv";
constexpr const char *VmdbRateFile = "rate.csv";
constexpr const char *VmdbMagnitudeFile = "magnitude.csv";
// What keeps the report from the VMDB: the session's problems, the observer's missing id and
// the observations it would not take.
QStringList ReportProblems(const SessionReport &report);

// Gives every rate and magnitude row of the report its ID: the one it had in an earlier export
// of the same session, else a new one, unique in the database. One transaction.
void AssignImoIds(QSqlDatabase &db, SessionReport &report);

// Checks the report, then writes the three files whole into the folder. Throws VellumError
// naming every problem (and writes nothing) or the file that could not be written.
void WriteVmdbFiles(const QString &folder, const SessionReport &report);

// The whole export: the report checked, its rows' IDs kept in the database, the files written.
// Throws VellumError as WriteVmdbFiles does; a refused report keeps no IDs.
void ExportVmdbFiles(QSqlDatabase &db, SessionReport report, const QString &folder);
