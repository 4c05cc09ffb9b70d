// The store's reading and writing beyond the entry and the search: sessions, reports, ZHR,
// corrections, sky rows, settings and copies, each on the store's own connection.
#include "observations/observation_store.h"

#include "observations/columns.h"
#include "observations/corrections.h"
#include "observations/database_copy.h"
#include "observations/imo_report.h"
#include "observations/schema.h"
#include "observations/sessions.h"
#include "observations/sightings.h"
#include "observations/sky_rows.h"
#include "observations/statement_deadline.h"
#include "observations/zhr.h"

#include <QSqlError>
#include <QSqlQuery>

// Gives the connection that the methods below run their statements on. A file's connection only
// has to be open. A PostgreSQL one is also probed and, when the probe fails, made again once
// before this raises. The reference returned is con1 itself, so a method that has called live()
// may go on using con1.
QSqlDatabase &ObservationStore::live()
{
    if (!con1.isOpen() && m_target.path.isEmpty() && !m_target.isPostgreSql())
        throw VellumError(QStringLiteral("No database connection"));
    if (m_target.isPostgreSql()) {
        bool alive = false;
        {
            // The probe may wait at most SaveDeadline, 5 seconds. The block ends the deadline
            // before reopenAfterFailure works on the same connection.
            const StatementDeadline deadline(con1, SaveDeadline);
            alive = con1.isOpen() && connectionAlive();
        }
        if (!alive) {
            reopenAfterFailure();
            // An open handle says nothing about the server at the other end, so the new connection
            // is probed as well. There is no second attempt.
            if (!con1.isOpen() || !connectionAlive())
                throw VellumError(QStringLiteral("The database %1 could not be reached; try again once the server is back")
                                      .arg(m_target.text()));
        }
    } else if (!con1.isOpen()) {
        throw VellumError(QStringLiteral("No database connection"));
    }
    return con1;
}

void ObservationStore::RequireWritable()
{
    // The damage mark is checked first because it needs no connection: a file already known to be
    // damaged is refused before live() or the schema check runs.
    requireUndamaged();
    RequireWritableSchema(live());
}

QString ObservationStore::Migrate()
{
    const QString error = MigrateObservationSchema(live());
    // The version is read again even when the migration returned an error, so that m_schemaVersion
    // describes what the database holds now. HighestSeqNo chooses its SQL by it.
    m_schemaVersion = ObservationSchemaVersionOf(con1);
    return error;
}

QList<ObservingSession> ObservationStore::Sessions() { return ::ReadSessions(live()); }

QList<ObservingSession> ObservationStore::SessionsWithPeriods() { return ::ReadSessionsWithPeriods(live()); }

QHash<qint64, QList<SessionObservation>> ObservationStore::ObservationsBySession(const ObserverSettings &settings)
{
    // The settings are the caller's, not the kept m_lastSettings, so unsaved settings can be
    // passed too.
    return ::ReadObservationsBySession(live(), settings);
}

QList<SessionObservation> ObservationStore::SessionObservations(qint64 session, const ObserverSettings &settings)
{
    return ::ReadSessionObservations(live(), session, settings);
}

std::optional<ObservingSession> ObservationStore::Session(qint64 key) { return ::ReadSession(live(), key); }

ObservingSession ObservationStore::ExistingSession(qint64 key)
{
    std::optional<ObservingSession> s = Session(key);
    // Session reports a missing key as an empty optional. Here that becomes an error, for callers
    // that can't go on without the session.
    if (!s)
        throw VellumError(QStringLiteral("There is no session %1").arg(key));
    // Without the move the session would be copied out of the optional, which is about to be
    // destroyed.
    return std::move(*s);
}

// The leading :: is needed: inside the class a bare SaveSession finds this one-argument member and
// hides the free function. The session is passed by non-const reference, so the free function can
// change the caller's object.
qint64 ObservationStore::SaveSession(ObservingSession &session) { return ::SaveSession(live(), session); }

int ObservationStore::AssignObservations(qint64 session, const QDateTime &from, const QDateTime &to,
                                         const ObserverSettings &settings)
{
    return ::AssignObservations(live(), session, from, to, settings);
}

SessionReport ObservationStore::ReadSessionReport(const ObservingSession &session, const ObserverSettings &settings,
                                                  const QList<Shower> &showers)
{
    return ::ReadSessionReport(live(), session, settings, showers);
}

void ObservationStore::ExportVmdbFiles(const SessionReport &report, const QString &folder)
{
    ::ExportVmdbFiles(live(), report, folder);
}

QList<ZhrSample> ObservationStore::ZhrSamples(const Shower &shower, const QList<Shower> &showers,
                                              const ObserverSettings &settings, const ZhrSettings &zhr,
                                              const QDateTime &from, const QDateTime &to)
{
    return ::ReadZhrSamples(live(), shower, showers, settings, zhr, from, to);
}

QList<Observation> ObservationStore::ObservationsBetween(const QDate &from, const QDate &to,
                                                         const ObserverSettings &settings)
{
    return ::ReadObservationsBetween(live(), from, to, settings);
}

std::optional<Observation> ObservationStore::ReadObservation(qint64 key) { return ::ReadObservation(live(), key); }

void ObservationStore::UpdateObservation(qint64 key, const ObservationRow &row) { ::UpdateObservation(live(), key, row); }

void ObservationStore::DeleteObservation(qint64 key) { ::DeleteObservation(live(), key); }

void ObservationStore::SetDuration(qint64 key, std::optional<double> seconds)
{
    ::UpdateDuration(live(), key, seconds);
}

QList<StationSight> ObservationStore::Sightings(const QList<qint64> &keys)
{
    // live() runs while the argument is evaluated, so any reconnecting is over before the
    // 60-second deadline starts. The deadline then covers the whole read below, which uses the
    // same connection through con1.
    const StatementDeadline deadline(live(), SearchDeadline);
    return ::ReadSightings(con1, keys, m_account);
}

std::vector<StationSight> ObservationStore::SightingsBetween(const QDateTime &from, const QDateTime &to)
{
    const StatementDeadline deadline(live(), SearchDeadline);
    return ::ReadSightingsBetween(con1, from, to, m_account);
}

// Asks the database for the maximum over the half-open span: a row stored exactly at `from`
// counts, one exactly at `to` belongs to the next span. No time is converted, so both bounds must
// already be in the observer's time scale.
std::optional<qint32> ObservationStore::HighestSeqNo(const QString &observer, const QDateTime &from, const QDateTime &to)
{
    QSqlDatabase &db = live();
    const StatementDeadline deadline(db, SaveDeadline);
    using namespace Column;
    // Stored times are text in the observer's time scale: the night's bounds compare as text.
    QString sql = QStringLiteral("select max(%1) from OB_StarShow where %2 >= ? and %2 < ?")
                      .arg(ColumnName(SeqNo), ColumnName(DateTime));
    // Below version 3 the observer is left out of the condition, and the result is the highest
    // number of all observers in the span. From version 3 on, an empty name matches both NULL and
    // empty text, since a row of no observer may hold either.
    if (m_schemaVersion >= 3)
        sql += observer.isEmpty() ? QStringLiteral(" and (%1 is null or %1 = '')").arg(ColumnName(Observer))
                                  : QStringLiteral(" and %1 = ?").arg(ColumnName(Observer));
    QSqlQuery q(db);
    // The placeholders are positional: `from`, `to`, then the observer. The last value is bound
    // under the same condition that added its placeholder above; the two must change together.
    q.prepare(sql);
    q.addBindValue(DateTimeValue{from.date(), from.time()}.toIsoText());
    q.addBindValue(DateTimeValue{to.date(), to.time()}.toIsoText());
    if (m_schemaVersion >= 3 && !observer.isEmpty())
        q.addBindValue(observer);
    // An aggregate without "group by" yields one row even when nothing matches, so a missing row
    // is a failure here. "No such row" arrives as a NULL maximum instead.
    if (!q.exec() || !q.next())
        raise(q.lastError());
    if (q.value(0).isNull())
        return std::nullopt;
    return qint32(q.value(0).toLongLong());
}

QList<SkyRow> ObservationStore::SkyRows(const QString &savedQuery) { return ::ReadSkyRows(live(), savedQuery); }

QList<SkyRow> ObservationStore::FillSkyColumns(const ChartProjection &projection, bool write)
{
    return ::FillSkyColumns(live(), projection, write);
}

qint64 ObservationStore::CopyTo(ObservationStore &to, bool append, const std::function<void(qint64 copied)> &progress)
{
    // Both connections are checked, and remade if need be, before the first row is copied.
    return CopyObservations(live(), to.live(), append, progress);
}

qint64 ObservationStore::InsertRows(const QStringList &columns, const QList<QVariantList> &rows, bool append)
{
    return InsertObservationRows(live(), columns, rows, append);
}
