/*
 * Converts between the observer's clock and UT by a fixed offset in minutes, and keeps the
 * observer's settings as name and value rows of the table ObserverSettings, one set per account.
 * Reading starts from the defaults and overlays the rows it recognises, passing over the others.
 * Changes go the other way: SetObserverSettings checks given pairs strictly and alters only the
 * object in memory, and WriteObserverSettings then stores the whole object in one transaction.
 * Single values under other names can share the table through ReadObserverValue and
 * WriteObserverValue. A null account is bound as empty text throughout, so that reads and writes
 * meet the same rows.
 */
#include "observations/observer_settings.h"

#include "common/errors.h"

#include "observations/schema.h"
#include "regional/text_forms.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <cmath>
#include <limits>

QDateTime ObserverSettings::toUt(const QDate &date, const QTime &time) const
{
    // The clock reading is labelled UTC only so that the computer's own time zone and summer time
    // rules can't alter it. With an offset of 120, 01:30 on 13 August becomes 23:30 on 12 August;
    // addSecs carries the date.
    return QDateTime(date, time, Qt::UTC).addSecs(-qint64(utcOffsetMinutes) * 60);
}

QDateTime ObserverSettings::fromUt(const QDateTime &ut) const
{
    // The result holds the observer's clock reading but is still labelled UTC, so calling toUTC()
    // on it would not undo the shift; toUt does.
    return ut.toUTC().addSecs(qint64(utcOffsetMinutes) * 60);
}

// A night runs from noon to noon, so that midnight doesn't split it. 01:30 on 13 August gives noon
// of the 12th to noon of the 13th, while 12:00 exactly already starts the next night. The bounds
// keep the time spec of the argument.
std::pair<QDateTime, QDateTime> ObserverSettings::NightOf(const QDateTime &local)
{
    const QDate evening = local.time() < QTime(12, 0) ? local.date().addDays(-1) : local.date();
    return {QDateTime(evening, QTime(12, 0), local.timeSpec()), QDateTime(evening.addDays(1), QTime(12, 0), local.timeSpec())};
}

std::optional<QDateTime> ObserverSettings::utOfStored(QStringView stored) const
{
    const auto when = DateTimeValue::instantFromIsoText(stored);
    if (!when)
        return std::nullopt;
    return toUt(when->date, when->time);
}

ObserverSettings ReadObserverSettings(QSqlDatabase &db, const QString &account)
{
    ObserverSettings s;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("select name, value from ObserverSettings where account = ?"));
    q.addBindValue(account.isNull() ? QStringLiteral("") : account); // NULL would match nothing
    // The second statement serves a table without an account column. When it fails too, the
    // defaults are returned and nothing is raised.
    if (!q.exec() && !q.exec(QStringLiteral("select name, value from ObserverSettings")))
        return s; // an older database: the defaults
    // Rows come in no fixed order, so the coordinates are collected here and joined to a site only
    // after the loop.
    std::optional<double> lat, lon;
    double elevation = 0;
    while (q.next()) {
        const QString key = q.value(0).toString(), value = q.value(1).toString();
        // In the conditions below the comma operator converts first and then tests ok. A NULL
        // value reads as empty text and fails that test, which leaves the default in place.
        // Settings read without the test, such as the UTC offset, become 0 instead.
        bool ok = false;
        if (key == QLatin1String("observer_name"))
            s.observerName = value;
        else if (key == QLatin1String("imo_code"))
            s.imoCode = value;
        else if (key == QLatin1String("imo_observer_id"))
            s.imoObserverId = std::max(0, value.toInt());
        else if (key == QLatin1String("latitude") && (value.toDouble(&ok), ok))
            lat = value.toDouble();
        else if (key == QLatin1String("longitude") && (value.toDouble(&ok), ok))
            lon = value.toDouble();
        else if (key == QLatin1String("elevation"))
            elevation = value.toDouble();
        else if (key == QLatin1String("utc_offset_minutes"))
            s.utcOffsetMinutes = value.toInt();
        else if (key == QLatin1String("camera_clock_offset_s") && (value.toDouble(&ok), ok))
            s.cameraClockOffsetSeconds = value.toDouble();
        else if (key == QLatin1String("camera_sensor_width_mm") && (value.toDouble(&ok), ok))
            s.cameraSensorWidthMm = std::max(0.0, value.toDouble());
        else if (key.startsWith(QLatin1String("zhr_")) && (value.toDouble(&ok), ok)) {
            // A stored gamma or bin width of zero or less is passed over and the default stays.
            const double v = value.toDouble();
            if (key == QLatin1String("zhr_min_radiant_altitude"))
                s.zhr.minRadiantAltitude = v;
            else if (key == QLatin1String("zhr_min_lm"))
                s.zhr.minLm = v;
            else if (key == QLatin1String("zhr_max_f"))
                s.zhr.maxF = v;
            else if (key == QLatin1String("zhr_gamma") && v > 0)
                s.zhr.gamma = v;
            else if (key == QLatin1String("zhr_bin_deg") && v > 0)
                s.zhr.binDeg = v;
        }
    }
    // One coordinate alone makes no site, and an elevation without both is dropped.
    if (lat && lon)
        s.site = Site{*lat, *lon, elevation};
    return s;
}

// A missing row and a NULL value both give none. Unlike ReadObserverSettings, a failed statement
// raises.
std::optional<QString> ReadObserverValue(QSqlDatabase &db, const QString &account, const QString &name)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("select value from ObserverSettings where account = ? and name = ?"));
    q.addBindValue(account.isNull() ? QStringLiteral("") : account);
    q.addBindValue(name);
    if (!q.exec())
        throw VellumError(SqlErrorText(q.lastError()));
    if (!q.next() || q.value(0).isNull())
        return std::nullopt;
    return q.value(0).toString();
}

void WriteObserverValue(QSqlDatabase &db, const QString &account, const QString &name, const std::optional<QString> &value)
{
    QSqlQuery q(db);
    // Both statements take account and name first, so those two bindings are shared and only the
    // insert has a third. "on conflict" needs a unique key on (account, name); with it, writing a
    // name twice replaces the value.
    q.prepare(value ? QStringLiteral("insert into ObserverSettings(account, name, value) values (?, ?, ?)"
                                     " on conflict (account, name) do update set value = excluded.value")
                    : QStringLiteral("delete from ObserverSettings where account = ? and name = ?"));
    q.addBindValue(account.isNull() ? QStringLiteral("") : account);
    q.addBindValue(name);
    if (value)
        q.addBindValue(*value);
    if (!q.exec())
        throw VellumError(SqlErrorText(q.lastError()));
}

void SetObserverSettings(ObserverSettings &settings, const QList<std::pair<QString, QString>> &keyValues)
{
    // All changes go into a copy that is assigned at the very end, so one bad pair leaves the
    // caller's settings untouched. When a key is given twice, the later value wins.
    ObserverSettings s = settings;
    std::optional<double> latitude, longitude, elevation;
    for (const auto &[key, value] : keyValues) {
        auto number = [&](double low, double high) {
            bool ok = false;
            const double v = value.trimmed().toDouble(&ok);
            if (!ok || !std::isfinite(v) || v < low || v > high)
                throw VellumError(QStringLiteral("%1 must be a number from %2 to %3").arg(key).arg(low).arg(high));
            return v;
        };
        if (key == QLatin1String("observer_name")) {
            s.observerName = value.trimmed();
        } else if (key == QLatin1String("imo_code")) {
            s.imoCode = value.trimmed().toUpper();
        } else if (key == QLatin1String("imo_observer_id")) {
            bool ok = false;
            const qlonglong id = value.trimmed().toLongLong(&ok);
            // The upper limit makes the narrowing to int below lossless.
            if (!ok || id < 1 || id > std::numeric_limits<int>::max())
                throw VellumError(QStringLiteral("imo_observer_id must be a positive whole number (the observer's VMDB id)"));
            s.imoObserverId = int(id);
        } else if (key == QLatin1String("latitude")) {
            latitude = number(-90, 90);
        } else if (key == QLatin1String("longitude")) {
            // Both ways of counting are accepted, -10 as well as 350, and the number is kept as
            // given.
            longitude = number(-180, 360);
        } else if (key == QLatin1String("elevation")) {
            elevation = number(-500, 9000);
        } else if (key == QLatin1String("zhr_min_radiant_altitude")) {
            s.zhr.minRadiantAltitude = number(0, 90);
        } else if (key == QLatin1String("zhr_min_lm")) {
            s.zhr.minLm = number(0, 8);
        } else if (key == QLatin1String("zhr_max_f")) {
            s.zhr.maxF = number(1, 100);
        } else if (key == QLatin1String("zhr_gamma")) {
            s.zhr.gamma = number(0.5, 3);
        } else if (key == QLatin1String("zhr_bin_deg")) {
            s.zhr.binDeg = number(0.01, 30);
        } else if (key == QLatin1String("camera_clock_offset_s")) {
            s.cameraClockOffsetSeconds = number(-86400, 86400);
        } else if (key == QLatin1String("camera_sensor_width_mm")) {
            s.cameraSensorWidthMm = number(0, 200);
        } else if (key == QLatin1String("utc_offset_minutes")) {
            const double minutes = number(-14 * 60, 14 * 60);
            // Half-hour zones are fine, as 5.5 hours are 330 minutes, but 330.5 is refused rather
            // than cut off by the cast below.
            if (minutes != std::floor(minutes))
                throw VellumError(QStringLiteral("utc_offset_minutes must be a whole number of minutes"));
            s.utcOffsetMinutes = int(minutes);
        } else {
            // A mistyped name is an error here, whereas reading passes over names it doesn't know.
            throw VellumError(QStringLiteral("unknown setting \"%1\"").arg(key));
        }
    }
    // With a site already set, any one of the three may be changed alone: elevation=300 keeps the
    // coordinates. Without one, the same input raises, since the site would have no position.
    if ((latitude || longitude || elevation) && !s.site && !(latitude && longitude))
        throw VellumError(QStringLiteral("a site needs its latitude and longitude: give both"));
    if (latitude || longitude || elevation) {
        Site site = s.site.value_or(Site{});
        site.latitude = latitude.value_or(site.latitude);
        site.longitude = longitude.value_or(site.longitude);
        site.elevation = elevation.value_or(site.elevation);
        s.site = site;
    }
    settings = s;
}

// Writes one name=value line per setting, under the names SetObserverSettings takes. A site, VMDB
// id or sensor width that isn't set leaves nothing after the equals sign.
QString ObserverSettingsText(const ObserverSettings &s)
{
    // Ten significant digits are for reading: 48.123456789 shows as 48.12345679. The database gets
    // 17.
    auto n = [](double v) { return QString::number(v, 'g', 10); };
    return QStringLiteral("observer_name=%1\nimo_code=%2\nlatitude=%3\nlongitude=%4\nelevation=%5\nutc_offset_minutes=%6\n")
               .arg(s.observerName, s.imoCode, s.site ? n(s.site->latitude) : QString(),
                    s.site ? n(s.site->longitude) : QString(), s.site ? n(s.site->elevation) : QString())
               .arg(s.utcOffsetMinutes)
           + QStringLiteral("imo_observer_id=%1\n").arg(s.imoObserverId > 0 ? QString::number(s.imoObserverId) : QString())
           + QStringLiteral("zhr_min_radiant_altitude=%1\nzhr_min_lm=%2\nzhr_max_f=%3\nzhr_gamma=%4\nzhr_bin_deg=%5\n")
                 .arg(n(s.zhr.minRadiantAltitude), n(s.zhr.minLm), n(s.zhr.maxF), n(s.zhr.gamma), n(s.zhr.binDeg))
           + QStringLiteral("camera_clock_offset_s=%1\ncamera_sensor_width_mm=%2\n")
                 .arg(n(s.cameraClockOffsetSeconds), s.cameraSensorWidthMm > 0 ? n(s.cameraSensorWidthMm) : QString());
}

void WriteObserverSettings(QSqlDatabase &db, const ObserverSettings &s, const QString &account)
{
    auto raise = [](const QSqlError &e) { throw VellumError(SqlErrorText(e)); };
    // The rows are stored together or not at all. The caller must not have a transaction open on
    // this connection, as SQLite refuses to begin a second one.
    if (!db.transaction())
        raise(db.lastError());
    QSqlQuery q(db);
    auto put = [&](const char *key, const QVariant &value) {
        q.prepare(QStringLiteral("insert into ObserverSettings(account, name, value) values (?, ?, ?)"
                                 " on conflict (account, name) do update set value = excluded.value"));
        q.addBindValue(account.isNull() ? QStringLiteral("") : account);
        q.addBindValue(QLatin1String(key));
        q.addBindValue(value);
        if (!q.exec()) {
            // The error is copied before the rollback, which is a further operation on the
            // connection; raise then leaves the function by its exception.
            const QSqlError e = q.lastError();
            db.rollback();
            raise(e);
        }
    };
    // Values are kept as text, which every database's value column takes.
    const QVariant none;
    // 17 significant digits bring every double back exactly.
    auto number = [&](double v) { return QVariant(QString::number(v, 'g', 17)); };
    put("observer_name", s.observerName);
    put("imo_code", s.imoCode);
    put("imo_observer_id", s.imoObserverId > 0 ? QVariant(QString::number(s.imoObserverId)) : none);
    put("latitude", s.site ? number(s.site->latitude) : none);
    put("longitude", s.site ? number(s.site->longitude) : none);
    put("elevation", s.site ? number(s.site->elevation) : none);
    put("utc_offset_minutes", QString::number(s.utcOffsetMinutes));
    put("zhr_min_radiant_altitude", number(s.zhr.minRadiantAltitude));
    put("zhr_min_lm", number(s.zhr.minLm));
    put("zhr_max_f", number(s.zhr.maxF));
    put("zhr_gamma", number(s.zhr.gamma));
    put("zhr_bin_deg", number(s.zhr.binDeg));
    put("camera_clock_offset_s", number(s.cameraClockOffsetSeconds));
    put("camera_sensor_width_mm", s.cameraSensorWidthMm > 0 ? number(s.cameraSensorWidthMm) : none);
    if (!db.commit()) {
        // A failed commit is rolled back too, so the connection isn't left inside a transaction.
        const QSqlError e = db.lastError();
        db.rollback();
        raise(e);
    }
}
