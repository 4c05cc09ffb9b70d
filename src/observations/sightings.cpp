/*
 * Reads observations as sightings, each with its UT time, trail, site, duration and station name.
 * SiteBook first loads the observers' settings and session sites; sightOf then combines them with
 * one row. Older schemas are read as they are: selectColumns puts NULL where a column does not
 * exist yet, so positions never move. One reader takes given keys, the other a span of time.
 */
#include "observations/sightings.h"

#include "common/errors.h"
#include "observations/columns.h"
#include "observations/observer_settings.h"
#include "observations/schema.h"
#include "observations/sessions.h"
#include "observations/sql_dialect.h"
#include "regional/text_forms.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

[[noreturn]] void raise(const QSqlError &error) { throw VellumError(SqlErrorText(error)); }

// The observers' settings by observer name, the sessions' sites, and the settings of rows that
// name no observer.
class SiteBook {
public:
    // Each table is queried only from the schema version that has it: 3 for the observers'
    // settings, 4 for the sessions.
    SiteBook(QSqlDatabase &db, const QString &account)
    {
        const int version = ObservationSchemaVersionOf(db);
        m_own = ReadObserverSettings(db, account);
        if (version >= 3) {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            if (!q.exec(QStringLiteral("select distinct account from ObserverSettings")))
                raise(q.lastError());
            // The account names are collected before the loop, which runs further queries on the
            // same connection for each of them.
            QStringList accounts;
            while (q.next())
                accounts.append(q.value(0).toString());
            for (const QString &a : accounts) {
                const ObserverSettings s = ReadObserverSettings(db, a);
                // Accounts without an observer name cannot be found by name and are left out. If
                // two share a name, the first one read stays.
                if (!s.observerName.isEmpty() && !m_byName.contains(s.observerName))
                    m_byName.insert(s.observerName, s);
            }
        }
        if (version >= 4)
            for (const ObservingSession &s : ReadSessions(db))
                if (s.site)
                    m_sessionSites.insert(s.key, *s.site);
    }

    // The settings of an observer: theirs by name, the account's for a row without a name, else
    // the defaults (UT, no site).
    const ObserverSettings &settingsOf(const QString &observer) const
    {
        if (observer.isEmpty())
            return m_own;
        const auto found = m_byName.constFind(observer);
        return found != m_byName.constEnd() ? *found : m_none;
    }
    // The site of the row's session comes first, because a watch may be held away from the
    // observer's usual place. A session without a site, or one not found, falls back to the
    // settings' site.
    std::optional<Site> siteOf(const QVariant &session, const ObserverSettings &settings) const
    {
        if (!session.isNull())
            if (const auto found = m_sessionSites.constFind(session.toLongLong()); found != m_sessionSites.constEnd())
                return *found;
        return settings.site;
    }

private:
    ObserverSettings m_own, m_none;
    QHash<QString, ObserverSettings> m_byName;
    QHash<qint64, Site> m_sessionSites;
};

// Gives nine columns at every version: key, date-time, four coordinates, observer, session,
// duration. At version 3, for example, session and duration are NULL, and sightOf reads them as
// absent.
QString selectColumns(int version)
{
    using namespace Column;
    QString columns = ColumnList({Key, DateTime});
    columns += version >= 1 ? QStringLiteral(", ") + ColumnList({StartRa, StartDec, EndRa, EndDec})
                            : QStringLiteral(", NULL, NULL, NULL, NULL");
    columns += version >= 3 ? QStringLiteral(", ") + ColumnList({Observer}) : QStringLiteral(", NULL");
    columns += version >= 4 ? QStringLiteral(", ") + ColumnList({Session}) : QStringLiteral(", NULL");
    columns += version >= 6 ? QStringLiteral(", ") + ColumnList({Duration}) : QStringLiteral(", NULL");
    return columns;
}

StationSight sightOf(const QSqlQuery &q, const SiteBook &book)
{
    StationSight s;
    s.key = q.value(0).toLongLong();
    const QString observer = q.value(6).toString();
    const ObserverSettings &settings = book.settingsOf(observer);
    // If the time cannot be converted, ut keeps its initial value; ReadSightingsBetween drops such
    // rows, while ReadSightings returns them.
    if (const std::optional<QDateTime> ut = settings.utOfStored(StoredDateTimeText(q.value(1))))
        s.ut = *ut;
    bool known = true;
    for (int i = 2; i <= 5; ++i)
        known = known && !q.value(i).isNull();
    if (known)
        s.trail = SkyTrailEnds{{q.value(2).toDouble(), q.value(3).toDouble()}, {q.value(4).toDouble(), q.value(5).toDouble()}};
    s.site = book.siteOf(q.value(7), settings);
    if (!q.value(8).isNull())
        s.durationS = q.value(8).toDouble();
    // The row's own observer names the station, then the settings' observer, then the site:
    // latitude 51.5 and longitude -0.12 give "51.5000 -0.1200". With none of these the name stays
    // empty.
    s.station = observer.isEmpty() ? settings.observerName : observer;
    if (s.station.isEmpty() && s.site)
        s.station = QStringLiteral("%1 %2").arg(s.site->latitude, 0, 'f', 4).arg(s.site->longitude, 0, 'f', 4);
    return s;
}

} // namespace

QList<StationSight> ReadSightings(QSqlDatabase &db, const QList<qint64> &keys, const QString &account)
{
    const SiteBook book(db, account);
    const int version = ObservationSchemaVersionOf(db);
    QSqlQuery q(db);
    q.prepare(QStringLiteral("select %1 from OB_StarShow where %2 = ?").arg(selectColumns(version),
                                                                            QLatin1String(ColumnNames[Column::Key])));
    QList<StationSight> sights;
    // The statement is prepared once and run for each key, so results keep the order of the keys
    // and a repeated key gives a repeated sighting.
    for (qint64 key : keys) {
        q.addBindValue(key);
        if (!q.exec())
            raise(q.lastError());
        // One unknown key ends the whole call; no partial list is returned.
        if (!q.next())
            throw VellumError(QStringLiteral("There is no observation with the key %1").arg(key));
        sights.append(sightOf(q, book));
        q.finish();
    }
    return sights;
}

std::vector<StationSight> ReadSightingsBetween(QSqlDatabase &db, const QDateTime &from, const QDateTime &to,
                                               const QString &account)
{
    const SiteBook book(db, account);
    const int version = ObservationSchemaVersionOf(db);
    std::vector<StationSight> sights;
    // Before version 1 there are no coordinate columns, so no row could have the full trail that
    // the query asks for.
    if (version < 1)
        return sights;
    QString statement = QStringLiteral("select %1 from OB_StarShow where %2 is not null and %3 is not null and %4 is not "
                                       "null and %5 is not null")
                            .arg(selectColumns(version), QLatin1String(ColumnNames[Column::StartRa]),
                                 QLatin1String(ColumnNames[Column::StartDec]), QLatin1String(ColumnNames[Column::EndRa]),
                                 QLatin1String(ColumnNames[Column::EndDec]));
    // Stored times are each observer's own: the text is compared a day wide of the bounds (a
    // number, which sorts before any text, is read and judged as well).
    const QString dateTime = QLatin1String(ColumnNames[Column::DateTime]);
    if (from.isValid())
        statement += QStringLiteral(" and (%1 >= :from or %1 < '0')").arg(dateTime);
    if (to.isValid())
        statement += QStringLiteral(" and (%1 <= :to or %1 < '0')").arg(dateTime);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(statement);
    // A bound of 2024-08-12 00:00 UT becomes "2024-08-11 00:00:00", room enough for any time
    // zone's offset. The placeholder exists only for a valid bound, so this test must match the
    // one above.
    if (from.isValid())
        q.bindValue(QStringLiteral(":from"), UtText(from.addDays(-1)));
    if (to.isValid())
        q.bindValue(QStringLiteral(":to"), UtText(to.addDays(1)));
    if (!q.exec())
        raise(q.lastError());
    while (q.next()) {
        StationSight s = sightOf(q, book);
        // The exact test, in UT, after the wide one in SQL. Both bounds are included, and an
        // invalid bound leaves that side open.
        if (!s.ut.isValid() || (from.isValid() && s.ut < from) || (to.isValid() && s.ut > to))
            continue;
        sights.push_back(std::move(s));
    }
    if (q.lastError().isValid())
        raise(q.lastError());
    return sights;
}
