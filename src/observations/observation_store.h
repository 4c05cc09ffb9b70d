#pragma once

#include "common/errors.h"
#include "observations/database_target.h"
#include "observations/observation.h"
#include "observations/observer_settings.h"
#include "observations/query_result.h"
#include "observations/running_period.h"
#include "sky/chart_projection.h"
#include "sky/sphere.h"
#include "regional/text_forms.h"

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <chrono>
#include <functional>
#include <vector>
#include <optional>


struct ObservingSession;
struct SessionObservation;
struct SessionReport;
struct SkyRow;
struct StationSight;
struct Shower;
struct ZhrSample;

// The connection con1 to the observation database ("SkyDB.mdb", or a shared PostgreSQL
// database) and its three statements; every statement goes through QSqlQuery. Every database
// failure is raised as VellumError with the database's message. It only inserts and reads.
class ObservationStore {
public:
    ObservationStore();
    ~ObservationStore();
    ObservationStore(const ObservationStore &) = delete;
    ObservationStore &operator=(const ObservationStore &) = delete;

    // Opens the file, checks that it is an observation database and brings its schema up to
    // date. A database that cannot be migrated (read-only, say) or one newer than this program
    // still opens for searching; the returned text then says why (empty when all is well).
    QString Open(const QString &path);
    // Update::None leaves the schema as it is (for reading only); Update::Required raises what
    // keeps the database from being brought up to date.
    enum class Update { WhenPossible, None, Required };
    QString Open(const DatabaseTarget &target, Update update = Update::WhenPossible);
    // Opens the database to write into it: a missing file is made, an empty server database given
    // the tables; then as Update::Required.
    void OpenMaking(const DatabaseTarget &target);
    // Makes a new, empty observation database: a file that must not exist yet, or the tables in an
    // empty server database. The error, or "" when made.
    static QString Make(const DatabaseTarget &target);
    bool IsOpen() const;
    const DatabaseTarget &Target() const { return m_target; }
    // The database account whose observer settings apply ("" for a file).
    const QString &Account() const { return m_account; }
    // The connection itself, for tests that look underneath; the program reaches the database
    // through the store's methods only.
    QSqlDatabase &Connection() { return con1; }

    // Inserts the row with named parameters and, in the same transaction, the trail's sky
    // positions (NULL without them) and its observer; returns the insert's affected-row count.
    // A shared database's connection lost before the row was committed is made again once and
    // the row inserted then; when the server is still away, nothing is saved and the error says so.
    // `projection` describes the projection the sky ends were read through.
    int InsertObservation(const ObservationRow &row, const std::optional<SkyTrailEnds> &sky = std::nullopt,
                          const QString &projection = {});
    // The rows with those keys that have sky positions, in the keys' order: key, sky ends and
    // date-time (as stored) read.
    QList<Observation> SkyTrailsOf(const QList<qint64> &keys);
    // The sky ends of the rows read through another projection than this one, by key: the
    // trails a chart of that projection draws from the sky instead of from stored pixels.
    QHash<qint64, SkyTrailEnds> SkyTrailsOfOtherProjections(const ChartProjection &loaded);
    // The observer's settings kept in the database (the defaults until some are saved); while a
    // shared database's server is away, the ones last read. Read once and kept until they are
    // saved here, the database is opened again or ForgetSettings is called (a Save and each
    // keystroke of the entry's time take the kept ones).
    ObserverSettings Settings();
    void SaveSettings(const ObserverSettings &settings);
    // The next Settings() reads them again (another program may have changed them).
    void ForgetSettings() { m_settingsKept = false; }
    // The account's observing period running on the clock, kept in the database; none when
    // none runs.
    std::optional<RunningPeriod> KeptRunningPeriod();
    void KeepRunningPeriod(const std::optional<RunningPeriod> &period);
    // The observing session new observations belong to; none by default.
    void SetOpenSession(std::optional<qint64> session) { m_openSession = session; }
    std::optional<qint64> OpenSession() const { return m_openSession; }
    // The schema version of the open database; sky columns exist from version 1 on.
    int SchemaVersion() const { return m_schemaVersion; }

    // ---- The rest of the program's and the tool's reading and writing, on the same connection; a
    // shared database's lost connection is made again once first. Each raises VellumError.
    // Raises unless observations may be changed in this database (its schema not newer).
    void RequireWritable();
    // Brings the schema up to date; the database's error, or "" when it is.
    QString Migrate();
    QList<ObservingSession> Sessions();
    // Sessions with their periods, and the observations of each session, in UT.
    QList<ObservingSession> SessionsWithPeriods();
    QHash<qint64, QList<SessionObservation>> ObservationsBySession(const ObserverSettings &settings);
    QList<SessionObservation> SessionObservations(qint64 session, const ObserverSettings &settings);
    std::optional<ObservingSession> Session(qint64 key);
    // Raises "There is no session N" when there is none.
    ObservingSession ExistingSession(qint64 key);
    qint64 SaveSession(ObservingSession &session);
    int AssignObservations(qint64 session, const QDateTime &from, const QDateTime &to, const ObserverSettings &settings);
    SessionReport ReadSessionReport(const ObservingSession &session, const ObserverSettings &settings,
                                    const QList<Shower> &showers);
    void ExportVmdbFiles(const SessionReport &report, const QString &folder);
    QList<ZhrSample> ZhrSamples(const Shower &shower, const QList<Shower> &showers, const ObserverSettings &settings,
                                const ZhrSettings &zhr, const QDateTime &from, const QDateTime &to);
    // Corrections: the rows whose UT date lies in [from, to], newest first; one row; its change.
    QList<Observation> ObservationsBetween(const QDate &from, const QDate &to, const ObserverSettings &settings);
    std::optional<Observation> ReadObservation(qint64 key);
    void UpdateObservation(qint64 key, const ObservationRow &row);
    void DeleteObservation(qint64 key);
    // How long the meteor was seen, seconds (none: not timed); a missing key raises.
    void SetDuration(qint64 key, std::optional<double> seconds);
    // Stations' plots for trajectories (see sightings.h): by keys, or those of a span of UT.
    QList<StationSight> Sightings(const QList<qint64> &keys);
    std::vector<StationSight> SightingsBetween(const QDateTime &from, const QDateTime &to);
    // Every row with its pixels and sky ends (or a saved query's rows); FillSkyColumns computes
    // the sky ends of rows stored without them, and stores them when `write`.
    QList<SkyRow> SkyRows(const QString &savedQuery = {});
    QList<SkyRow> FillSkyColumns(const ChartProjection &projection, bool write);
    // Copies every observation into the other store's database (see CopyObservations); inserts
    // rows of values for those columns (see InsertObservationRows).
    qint64 CopyTo(ObservationStore &to, bool append, const std::function<void(qint64 copied)> &progress = {});
    qint64 InsertRows(const QStringList &columns, const QList<QVariantList> &rows, bool append);

    // The stored shower names, blank and NULL ones skipped, the rest as stored.
    QStringList ShowerNames();
    // The highest sequence number stored for that observer (by name; "" for rows of none) with a
    // stored time in [from, to) of the observer's time scale; none when there is no such row.
    std::optional<qint32> HighestSeqNo(const QString &observer, const QDateTime &from, const QDateTime &to);

    // Runs the one table or saved query of that name and hands its rows over as they are read, in
    // chunks of at most chunkRows rows, in order; nothing is kept. False (and nothing run) for an
    // empty name or one holding a square bracket.
    // Positions not marked in `read` may hold NULL (all are read when it is empty).
    bool OpenNamedQuery(const QString &name, qsizetype chunkRows, const std::function<void(QueryResult &&chunk)> &take,
                         const std::vector<bool> &read = {});

    // The entry's twelve values as named parameters :p1 to :p12, in ObservationRow's order.
    static QString InsertStatement();
    // How long a shared database's server may leave a Save (or a settings read) and a search
    // without an answer before the connection counts as lost.
    static constexpr std::chrono::milliseconds SaveDeadline{5000};
    static constexpr std::chrono::milliseconds SearchDeadline{60000};

    static constexpr const char *ShowerNamesStatement =
        "select ob_starshowname from ob_starshow group by(ob_starshowname)";

private:
    bool runNamedQuery(const QString &name, qsizetype chunkRows, const std::vector<bool> &read, QueryResult &chunk,
                       const std::function<void(QueryResult &&chunk)> &take);
    [[noreturn]] void raise(const QSqlError &error);
    // Remembers a file SQLite reported damaged; writes into it are refused from then on.
    void noteDamage(const QString &error);
    void requireUndamaged() const;
    [[noreturn]] void raiseWriteError(const QSqlError &error);
    void reopenAfterFailure();
    // Takes the target and a connection of its driver, not yet open.
    void attach(const DatabaseTarget &target);
    void connect();
    // Connects again for a Save; the error says the observation was not saved.
    void reconnectForSave(const QString &what);
    bool connectionAlive();
    // The open connection, made again once when a shared database's one was lost.
    QSqlDatabase &live();
    QString migrate();
    int insertOnce(const ObservationRow &row, const std::optional<SkyTrailEnds> &sky, const QString &projection,
                   bool &connectionLost);

    QString m_connectionName;
    DatabaseTarget m_target;
    QString m_account;
    bool m_openedReadOnly = false;
    std::optional<qint64> m_openSession;
    ObserverSettings m_lastSettings;
    bool m_settingsKept = false; // m_lastSettings are the database's as last read or saved
    QSqlDatabase con1;
    QSqlQuery qry1;
    QSqlQuery qry_Group;
    int m_schemaVersion = 0;
    QString m_damage; // what SQLite said of a damaged file; empty while none was seen
};
