#pragma once

#include "common/errors.h"
#include "observations/database_target.h"
#include "observations/observer_settings.h"
#include "observations/query_result.h"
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


// The twelve values of one observation, in the column order of OB_StarShow.
struct ObservationRow {
    qint32 ob_no = 0;
    DateTimeValue ob_datetime;
    QString ob_color;
    double ob_mag = 0;
    qint32 ob_start_px = 0;
    qint32 ob_start_py = 0;
    qint32 ob_end_px = 0;
    qint32 ob_end_py = 0;
    QString ob_starshowname;
    QString ob_comment;
    QString ob_persiandate;
    qint32 ob_tail = 0;
};

// A trail's ends on the sky and the description of the projection they were read through.
struct SkyTrail {
    SkyPosition start, end;
    QString projection;
};

// A stored trail's ends on the sky with its stored date-time.
struct StoredSkyTrail {
    qint64 key = 0;
    SkyPosition start, end;
    DateTimeValue dateTime;
};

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
    QString Open(const DatabaseTarget &target);
    bool IsOpen() const;
    const DatabaseTarget &Target() const { return m_target; }
    // The database account whose observer settings apply ("" for a file).
    const QString &Account() const { return m_account; }
    QSqlDatabase &Connection() { return con1; }

    // Inserts the row with named parameters and, in the same transaction, the trail's sky
    // positions (NULL without them) and its observer; returns the insert's affected-row count.
    // A shared database's connection lost before the row was committed is made again once and
    // the row inserted then; when the server is still away, nothing is saved and the error says so.
    int InsertObservation(const ObservationRow &row, const std::optional<SkyTrail> &sky = std::nullopt);
    // The sky positions and date-times of the rows with those keys that have sky positions.
    QList<StoredSkyTrail> SkyTrailsOf(const QList<qint64> &keys);
    // The sky ends of the rows read through another projection than this one, by key: the
    // trails a chart of that projection draws from the sky instead of from stored pixels.
    QHash<qint64, SkyTrailEnds> SkyTrailsOfOtherProjections(const ChartProjection &loaded);
    // The observer's settings kept in the database (the defaults until some are saved); while a
    // shared database's server is away, the ones last read.
    ObserverSettings Settings();
    void SaveSettings(const ObserverSettings &settings);
    // The observing session new observations belong to; none by default.
    void SetOpenSession(std::optional<qint64> session) { m_openSession = session; }
    std::optional<qint64> OpenSession() const { return m_openSession; }
    // The schema version of the open database; sky columns exist from version 1 on.
    int SchemaVersion() const { return m_schemaVersion; }

    // The stored shower names, blank and NULL ones skipped, the rest as stored.
    QStringList ShowerNames();

    // Opens the one table or saved query of that name; false (and nothing run) for an empty
    // name or one holding a square bracket.
    bool OpenNamedQuery(const QString &name);
    // Runs the one table or saved query of that name as OpenNamedQuery does and hands its rows
    // over as they are read, in chunks of at most chunkRows rows, in order; nothing is kept.
    // Positions not marked in `read` may hold NULL (all are read when it is empty).
    bool VisitNamedQuery(const QString &name, qsizetype chunkRows, const std::function<void(QueryResult &&chunk)> &take,
                         const std::vector<bool> &read = {});
    int RecordCount() const { return int(qry_Select.rows()); }
    // Characters enough for a report of the whole result: its texts plus the fixed fields.
    qsizetype ReportSizeHint() const { return qry_Select.textLength() + qry_Select.rows() * 96; }
    bool Eof() const { return m_current >= qry_Select.rows(); }
    void Next() { ++m_current; }

    // Values of the current row by position; NULL reads as 0, 0.0, 30 December 1899 or "".
    // A position past the last column raises "List index out of bounds (%d)"; a value that is
    // no 32-bit integer read as one raises "'%s' is not a valid integer value".
    qint32 ReadInteger(int position) const;
    double ReadFloat(int position) const;
    DateTimeValue ReadDateTime(int position) const;
    // Position 0 when it holds an integer: the row's key in the observation table.
    std::optional<qint64> ReadKey() const;
    // The current row, to be read while the result stays open.
    ResultRow CurrentRow() const;
    // A number read as text takes its platform text form (floating-point text for floats).
    QString ReadText(int position, const RegionalSettings &settings = RegionalSettings()) const;


    static constexpr const char *InsertStatement =
        "Insert into OB_StarShow(ob_no,ob_datetime,ob_color,ob_mag,ob_start_px,ob_start_py,ob_end_px,ob_end_py,"
        "ob_starshowname,ob_comment,ob_persiandate,ob_tail) values(:p1,:p2,:p3,:p4,:p5,:p6,:p7,:p8,:p9,:p10,:p11,:p12)";
    // How long a shared database's server may leave a Save (or a settings read) and a search
    // without an answer before the connection counts as lost.
    static constexpr std::chrono::milliseconds SaveDeadline{5000};
    static constexpr std::chrono::milliseconds SearchDeadline{60000};

    static constexpr const char *ShowerNamesStatement =
        "select ob_starshowname from ob_starshow group by(ob_starshowname)";

private:
    ResultRow currentRow(int position) const;
    bool runNamedQuery(const QString &name, qsizetype chunkRows, const std::vector<bool> &read, QueryResult &chunk,
                       const std::function<void(QueryResult &&chunk)> &take);
    [[noreturn]] static void raise(const QSqlError &error);
    [[noreturn]] void raiseWriteError(const QSqlError &error);
    void reopenAfterFailure();
    void connect();
    // Connects again for a Save; the error says the observation was not saved.
    void reconnectForSave(const QString &what);
    bool connectionAlive();
    QString migrate();
    int insertOnce(const ObservationRow &row, const std::optional<SkyTrail> &sky, bool &connectionLost);

    QString m_connectionName;
    DatabaseTarget m_target;
    QString m_account;
    bool m_openedReadOnly = false;
    std::optional<qint64> m_openSession;
    ObserverSettings m_lastSettings;
    QSqlDatabase con1;
    QSqlQuery qry1;
    QSqlQuery qry_Group;
    QueryResult qry_Select;
    qsizetype m_current = 0;
    int m_schemaVersion = 0;
};
