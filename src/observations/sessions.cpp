/*
 * Stores observing sessions with their periods and ties observations to them. Session and period
 * times are kept as UT text, while an observation's stored time is the observer's own and becomes
 * UT through ObserverSettings. The row readers take values by position, so each select list and
 * its reader must change together. Writers run in a transaction, and database errors leave as
 * VellumError. A new session is saved first, which gives it a key, and then AssignObservations can
 * attach observations to that key.
 */
#include "observations/sessions.h"

#include "observations/columns.h"
#include "observations/period_rules.h"

#include "common/errors.h"
#include "observations/schema.h"
#include "regional/text_forms.h"
#include "observations/sql_dialect.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <cmath>

namespace {

[[noreturn]] void raise(const QSqlError &error) { throw VellumError(SqlErrorText(error)); }

// An absent value becomes a default QVariant, which Qt binds as NULL; optionalDouble turns it back
// into an absent value on reading, so a real 0 stays distinct from "not given".
QVariant optionalValue(const std::optional<double> &value) { return value ? QVariant(*value) : QVariant(); }

std::optional<double> optionalDouble(const QVariant &value)
{
    if (value.isNull())
        return std::nullopt;
    return value.toDouble();
}

// The positions 0 to 12 follow SessionColumns. Periods are left empty, for the caller to fill from
// their own table.
ObservingSession sessionFrom(const QSqlQuery &q)
{
    ObservingSession s;
    s.key = q.value(0).toLongLong();
    s.observerName = q.value(1).toString();
    s.imoCode = q.value(2).toString();
    s.start = ParseUtText(q.value(3).toString());
    s.end = ParseUtText(q.value(4).toString());
    if (!q.value(5).isNull() && !q.value(6).isNull())
        s.site = Site{q.value(5).toDouble(), q.value(6).toDouble(), q.value(7).toDouble()};
    s.city = q.value(8).toString();
    s.country = q.value(9).toString();
    s.fieldRa = optionalDouble(q.value(10));
    s.fieldDec = optionalDouble(q.value(11));
    // NULL leaves the list unset, while an empty text gives a list that is set but empty.
    // SkipEmptyParts matters for the latter, since splitting an empty text would otherwise give
    // one empty code.
    if (!q.value(12).isNull())
        s.watched = q.value(12).toString().split(u',', Qt::SkipEmptyParts);
    return s;
}

// A period from the columns start_ut, end_ut, teff, lm, cloud_factor, field_ra, field_dec from `first` on.
ObservingPeriod periodFrom(const QSqlQuery &q, int first)
{
    ObservingPeriod p;
    p.start = ParseUtText(q.value(first).toString());
    p.end = ParseUtText(q.value(first + 1).toString());
    p.teff = q.value(first + 2).toDouble();
    p.lm = q.value(first + 3).toDouble();
    p.f = q.value(first + 4).isNull() ? 1.0 : q.value(first + 4).toDouble();
    p.fieldRa = optionalDouble(q.value(first + 5));
    p.fieldDec = optionalDouble(q.value(first + 6));
    return p;
}

// Shared by both session queries. A column inserted in the middle shifts every later index in
// sessionFrom.
constexpr const char *SessionColumns = "session_id, observer_name, imo_code, start_ut, end_ut, latitude, longitude, "
                                       "elevation, city, country, field_ra, field_dec, watched";

} // namespace

// The fixed-width form, largest unit first, makes text order equal time order, which the "order by
// start_ut" clauses rely on.
QString UtText(const QDateTime &ut) { return ut.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

QDateTime ParseUtText(const QString &text)
{
    // Surrounding blanks are dropped first, so that the length test below counts only the date and
    // time.
    const QString t = text.trimmed();
    if (const auto parsed = DateTimeValue::fromIsoText(QStringView(t)))
        return QDateTime(parsed->date, parsed->time, Qt::UTC);
    // Without seconds: "YYYY-MM-DD HH:MM".
    if (t.size() == 16) {
        // A text such as "2024-08-12 21:30" has 16 characters and is read as 21:30:00.
        if (const auto parsed = DateTimeValue::fromIsoText(QStringView(t + QStringLiteral(":00"))))
            return QDateTime(parsed->date, parsed->time, Qt::UTC);
    }
    return {};
}

ObservingSession NewSession(const ObserverSettings &settings, const QDateTime &start, const QDateTime &end)
{
    ObservingSession s;
    s.observerName = settings.observerName;
    s.imoCode = settings.imoCode;
    s.site = settings.site;
    // Both times are converted to UT, so the caller may pass local ones. The key stays 0, which
    // makes SaveSession insert a new row.
    s.start = start.toUTC();
    s.end = end.toUTC();
    return s;
}

QList<ObservingSession> ReadSessions(QSqlDatabase &db)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("select %1 from ObservingSession order by start_ut desc, session_id desc")
                    .arg(QLatin1String(SessionColumns))))
        raise(q.lastError());
    QList<ObservingSession> sessions;
    while (q.next())
        sessions.append(sessionFrom(q));
    return sessions;
}

std::optional<ObservingSession> ReadSession(QSqlDatabase &db, qint64 key)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("select %1 from ObservingSession where session_id = ?").arg(QLatin1String(SessionColumns)));
    q.addBindValue(key);
    if (!q.exec())
        raise(q.lastError());
    if (!q.next())
        return std::nullopt;
    ObservingSession s = sessionFrom(q);
    // The same query object is prepared again, which drops the session's row; its values were
    // copied into s beforehand.
    q.prepare(QStringLiteral("select start_ut, end_ut, teff, lm, cloud_factor, field_ra, field_dec from ObservingPeriod"
                             " where session_id = ? order by start_ut, period_id"));
    q.addBindValue(key);
    if (!q.exec())
        raise(q.lastError());
    while (q.next()) {
        s.periods.append(periodFrom(q, 0));
    }
    return s;
}

qint64 SaveSession(QSqlDatabase &db, ObservingSession &s)
{
    // What goes into the VMDB's files must be a place on the sky.
    if (s.fieldRa && !(*s.fieldRa >= 0 && *s.fieldRa <= 360))
        throw VellumError(QStringLiteral("The field centre's right ascension must be from 0 to 360 degrees"));
    if (s.fieldDec && !(*s.fieldDec >= -90 && *s.fieldDec <= 90))
        throw VellumError(QStringLiteral("The field centre's declination must be from -90 to 90 degrees"));
    // The checks come before the transaction opens, so a refused session leaves the database
    // untouched and needs no rollback.
    for (const ObservingPeriod &p : s.periods)
        if (const QString problem = PeriodValuesProblem(p); !problem.isEmpty())
            throw VellumError(QStringLiteral("The period from %1 UT: %2; nothing was saved").arg(UtText(p.start), problem));
    // Sorts the caller's own list, which keeps the header's promise that periods are in time
    // order.
    std::sort(s.periods.begin(), s.periods.end(),
              [](const ObservingPeriod &a, const ObservingPeriod &b) { return a.start < b.start; });
    if (!db.transaction())
        raise(db.lastError());
    try {
        QSqlQuery q(db);
        const QVariant none;
        // Binds the twelve values in the column order that the insert and the update share. The
        // update has one more placeholder, the key, which is bound after this call.
        const auto bindSession = [&] {
            q.addBindValue(s.observerName);
            q.addBindValue(s.imoCode);
            q.addBindValue(UtText(s.start));
            q.addBindValue(UtText(s.end));
            // The three site columns are filled or NULL together, since a site is stored whole or
            // not at all.
            q.addBindValue(s.site ? QVariant(s.site->latitude) : none);
            q.addBindValue(s.site ? QVariant(s.site->longitude) : none);
            q.addBindValue(s.site ? QVariant(s.site->elevation) : none);
            q.addBindValue(s.city);
            q.addBindValue(s.country);
            q.addBindValue(optionalValue(s.fieldRa));
            q.addBindValue(optionalValue(s.fieldDec));
            // An empty list (SPO alone watched) is kept as an empty text, not as NULL (the default).
            q.addBindValue(s.watched ? QVariant(QStringLiteral("") + s.watched->join(u',')) : none);
        };
        // Key 0 marks a session not stored yet; any other key must name an existing row.
        if (s.key == 0) {
            q.prepare(InsertReturningKey(DialectOf(db),
                                         QStringLiteral("insert into ObservingSession (observer_name, imo_code, start_ut,"
                                                        " end_ut, latitude, longitude, elevation, city, country, field_ra,"
                                                        " field_dec, watched) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                                         QStringLiteral("session_id")));
            bindSession();
            if (!q.exec())
                raise(q.lastError());
            // The new key is written back into the caller's session, because the period rows below
            // refer to it and a second save must update instead of inserting again.
            s.key = InsertedKey(db, q, QStringLiteral("ObservingSession"), QStringLiteral("session_id")).toLongLong();
        } else {
            q.prepare(QStringLiteral("update ObservingSession set observer_name = ?, imo_code = ?, start_ut = ?,"
                                     " end_ut = ?, latitude = ?, longitude = ?, elevation = ?, city = ?, country = ?,"
                                     " field_ra = ?, field_dec = ?, watched = ? where session_id = ?"));
            bindSession();
            q.addBindValue(s.key);
            if (!q.exec())
                raise(q.lastError());
            // An update that matches no row is no SQL error, so the count is what reveals an
            // unknown key. Throwing here also keeps periods from being stored for a session that
            // does not exist.
            if (q.numRowsAffected() != 1)
                throw VellumError(QStringLiteral("There is no session %1").arg(s.key));
        }
        // Periods are replaced as a whole: the old rows go and the list is inserted afresh, so a
        // period removed in memory disappears here too. Their period_id values therefore do not
        // last from one save to the next.
        q.prepare(QStringLiteral("delete from ObservingPeriod where session_id = ?"));
        q.addBindValue(s.key);
        if (!q.exec())
            raise(q.lastError());
        for (const ObservingPeriod &p : s.periods) {
            q.prepare(QStringLiteral("insert into ObservingPeriod (session_id, start_ut, end_ut, teff, lm, cloud_factor,"
                                     " field_ra, field_dec) values (?, ?, ?, ?, ?, ?, ?, ?)"));
            q.addBindValue(s.key);
            q.addBindValue(UtText(p.start));
            q.addBindValue(UtText(p.end));
            q.addBindValue(p.teff);
            q.addBindValue(p.lm);
            q.addBindValue(p.f);
            q.addBindValue(optionalValue(p.fieldRa));
            q.addBindValue(optionalValue(p.fieldDec));
            if (!q.exec())
                raise(q.lastError());
        }
    } catch (const VellumError &) {
        // Undoes the session row together with the deleted and inserted periods, then passes the
        // same error on.
        db.rollback();
        throw;
    }
    // Stands outside the try block because CommitOrRaise does its own rollback when the commit
    // fails.
    CommitOrRaise(db);
    return s.key;
}

namespace {

// Every observation with its stored date-time read as the observer's time turned into UT.
template <typename Visit>
void eachObservation(QSqlDatabase &db, const QString &where, const QVariantList &binds, const ObserverSettings &settings,
                     Visit visit)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    using namespace Column;
    // The list fixes the positions read below: key 0, date-time 1, magnitude 2, shower name 3, the
    // four trail coordinates 4 to 7, session 8 and sequence number 9.
    q.prepare(QStringLiteral("select %1 from OB_StarShow %2 order by %3, %4")
                  .arg(ColumnList({Key, DateTime, Magnitude, ShowerName, StartRa, StartDec, EndRa, EndDec, Session, SeqNo}),
                       where, ColumnName(DateTime), ColumnName(Key)));
    for (const QVariant &v : binds)
        q.addBindValue(v);
    if (!q.exec())
        raise(q.lastError());
    while (q.next()) {
        // A row whose time cannot be turned into UT is passed over, so it is neither listed in a
        // session nor assigned to one.
        const std::optional<QDateTime> ut = settings.utOfStored(StoredDateTimeText(q.value(1)));
        if (!ut)
            continue;
        SessionObservation o;
        o.key = q.value(0).toLongLong();
        o.ut = *ut;
        o.magnitude = q.value(2).toDouble();
        o.storedName = q.value(3).toString();
        o.seqNo = q.value(9).toInt();
        // The trail is set only when all four coordinates are there; one NULL leaves it absent
        // rather than placing an end at 0.
        if (!q.value(4).isNull() && !q.value(5).isNull() && !q.value(6).isNull() && !q.value(7).isNull())
            o.trail = SkyTrailEnds{SkyPosition{q.value(4).toDouble(), q.value(5).toDouble()},
                                SkyPosition{q.value(6).toDouble(), q.value(7).toDouble()}};
        // The session key goes beside the observation, which has no field for it.
        visit(o, q.value(8));
    }
    // next() returns false both at the end and on a failure; this tells them apart, so a broken
    // read is not taken for a short result.
    if (q.lastError().isValid())
        raise(q.lastError());
}

} // namespace

QList<SessionObservation> ReadSessionObservations(QSqlDatabase &db, qint64 session, const ObserverSettings &settings)
{
    QList<SessionObservation> rows;
    eachObservation(db, QStringLiteral("where %1 = ?").arg(ColumnName(Column::Session)), {session}, settings,
                    [&](const SessionObservation &o, const QVariant &) { rows.append(o); });
    // The query orders by the stored time, which need not be the order in UT. The stable sort
    // keeps the query's order among equal times.
    std::stable_sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.ut < b.ut; });
    return rows;
}

int AssignObservations(QSqlDatabase &db, qint64 session, const QDateTime &from, const QDateTime &to,
                       const ObserverSettings &settings)
{
    // The keys are gathered first, so the read is over before the updates change the column it
    // selects by.
    QList<qint64> keys;
    eachObservation(db, QStringLiteral("where %1 is null").arg(ColumnName(Column::Session)), {}, settings, [&](const SessionObservation &o, const QVariant &) {
        // The end is excluded: with sessions 20:00 to 22:00 and 22:00 to 24:00, an observation at
        // 22:00:00 belongs to the second alone.
        if (o.ut >= from && o.ut < to)
            keys.append(o.key);
    });
    if (!db.transaction())
        raise(db.lastError());
    QSqlQuery q(db);
    for (qint64 key : keys) {
        // The null test is repeated in the update, so a row that gained a session after the read
        // keeps it.
        q.prepare(QStringLiteral("update OB_StarShow set %1 = ? where %2 = ? and %1 is null")
                      .arg(ColumnName(Column::Session), ColumnName(Column::Key)));
        q.addBindValue(session);
        q.addBindValue(key);
        if (!q.exec()) {
            // The error is copied before the rollback, so that the failed update is what gets
            // reported.
            const QSqlError error = q.lastError();
            db.rollback();
            raise(error);
        }
    }
    CommitOrRaise(db);
    return int(keys.size());
}

QHash<qint64, QList<SessionObservation>> ReadObservationsBySession(QSqlDatabase &db, const ObserverSettings &settings)
{
    QHash<qint64, QList<SessionObservation>> bySession;
    // The condition excludes rows without a session; otherwise their NULL would convert to 0 and
    // collect under that key.
    eachObservation(db, QStringLiteral("where %1 is not null").arg(ColumnName(Column::Session)), {}, settings,
                    [&](const SessionObservation &o, const QVariant &session) { bySession[session.toLongLong()].append(o); });
    for (QList<SessionObservation> &rows : bySession)
        std::stable_sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.ut < b.ut; });
    return bySession;
}

QList<ObservingSession> ReadSessionsWithPeriods(QSqlDatabase &db)
{
    QList<ObservingSession> sessions = ReadSessions(db);
    // Maps each key to its place in the list, so one pass over the periods serves all sessions.
    // The list must not be reordered or resized while these places are in use.
    QHash<qint64, qsizetype> index;
    for (qsizetype i = 0; i < sessions.size(); ++i)
        index.insert(sessions[i].key, i);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("select session_id, start_ut, end_ut, teff, lm, cloud_factor, field_ra, field_dec"
                               " from ObservingPeriod order by session_id, start_ut, period_id")))
        raise(q.lastError());
    while (q.next()) {
        const auto found = index.constFind(q.value(0).toLongLong());
        if (found == index.constEnd())
            continue;
        // Position 0 holds the session key here, so the period's columns start at 1. The query's
        // order by start time leaves each list in time order.
        sessions[*found].periods.append(periodFrom(q, 1));
    }
    return sessions;
}
