/*
 * Hides the differences between SQLite and PostgreSQL behind functions that ask DialectOf, or are
 * told the dialect, and pick the matching statement. ConfigureConnection has to run before the
 * connection is opened, the others work on an open one. For an insert, InsertReturningKey shapes
 * the statement and InsertedKey then fetches the key from the executed query, so the two belong
 * together. On SQLite several of them have little or nothing to do, because the engine or its
 * driver already does the work.
 */
#include "observations/sql_dialect.h"

#include "common/errors.h"
#include "observations/schema.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace {

// A value of libpq's key=value form; Qt's driver turns ';' into a separator, so none may hold one.
QString connectOption(const QString &key, const QString &value)
{
    // Quoting would not help here: the driver replaces the character wherever it stands, even
    // inside a quoted value.
    if (value.contains(u';'))
        throw VellumError(QStringLiteral("The %1 \"%2\" holds a ';', which a connection cannot take").arg(key, value));
    QString quoted = value;
    // Backslashes are doubled first; done second, this would also double the ones put before the
    // quotes. The value a'b ends up as key='a\'b'.
    quoted.replace(u'\\', QLatin1String("\\\\"));
    quoted.replace(u'\'', QLatin1String("\\'"));
    return key + QLatin1String("='") + quoted + u'\'';
}

} // namespace

void ConfigureConnection(QSqlDatabase &db, const DatabaseTarget &target)
{
    if (!target.isPostgreSql()) {
        db.setDatabaseName(target.path);
        // Another program reading the file makes an insert wait a little instead of failing.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        return;
    }
    db.setHostName(target.host);
    db.setPort(target.port);
    db.setDatabaseName(target.database);
    db.setUserName(target.user);
    db.setPassword(QString());
    // A server that does not answer makes the window wait seconds, not minutes.
    QStringList options{connectOption(QStringLiteral("connect_timeout"), QStringLiteral("5")),
                        connectOption(QStringLiteral("application_name"), QStringLiteral("Vellumsky"))};
    // Service and SSL mode are passed on when set; otherwise libpq's own defaults apply.
    if (!target.service.isEmpty())
        options.append(connectOption(QStringLiteral("service"), target.service));
    if (!target.sslMode.isEmpty())
        options.append(connectOption(QStringLiteral("sslmode"), target.sslMode));
    db.setConnectOptions(options.join(u';'));
}

QString ConnectingAccount(QSqlDatabase &db)
{
    if (DialectOf(db) != SqlDialect::PostgreSQL)
        return {};
    // session_user stays the account that logged in, even after SET ROLE. A failed query gives the
    // same empty text as a file does.
    QSqlQuery q(db);
    return q.exec(QStringLiteral("SELECT session_user")) && q.next() ? q.value(0).toString() : QString();
}

bool HasTable(QSqlDatabase &db, const QString &name)
{
    QSqlQuery check(db);
    const bool postgres = DialectOf(db) == SqlDialect::PostgreSQL;
    // PostgreSQL is asked for the lower-case name, the form in which it stores unquoted names, and
    // just in the current schema. The result of prepare() is kept so that one check after the
    // binding covers both ways to fail.
    const bool prepared =
        check.prepare(postgres ? QStringLiteral("SELECT count(*) FROM information_schema.tables"
                                                " WHERE table_schema = current_schema() AND table_name = lower(?)")
                               : QStringLiteral("select count(*) from sqlite_master where type = 'table'"
                                                " and name = ? collate nocase"));
    check.addBindValue(name);
    if (!prepared || !check.exec())
        throw VellumError(SqlErrorText(check.lastError()));
    return check.next() && check.value(0).toInt() > 0;
}

QString StoredRelationName(QSqlDatabase &db, const QString &typed)
{
    if (DialectOf(db) != SqlDialect::PostgreSQL)
        return typed; // SQLite compares names without case itself
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT table_name FROM information_schema.tables"
                             " WHERE table_schema = current_schema() AND lower(table_name) = lower(?)"));
    q.addBindValue(typed);
    // A failed lookup is not raised; the caller goes on with the name as typed.
    if (!q.exec())
        return typed;
    QStringList names;
    while (q.next())
        names.append(q.value(0).toString());
    // An exact match wins over the others. With perseids stored, Perseids gives perseids; with
    // both of these stored, PERSEIDS is ambiguous and comes back unchanged.
    if (names.contains(typed) || names.size() != 1)
        return typed;
    return names.first();
}

int StoredSchemaVersion(QSqlDatabase &db)
{
    QSqlQuery q(db);
    if (DialectOf(db) == SqlDialect::PostgreSQL) {
        // to_regclass gives NULL for a missing table where a plain select would raise an error
        // and, inside a transaction, abort it.
        if (!q.exec(QStringLiteral("SELECT to_regclass('vellumsky_schema') IS NOT NULL")) || !q.next())
            return -1;
        if (!q.value(0).toBool())
            return 0;
        if (!q.exec(QStringLiteral("SELECT max(version) FROM vellumsky_schema")) || !q.next())
            return -1;
        // max() over an empty table is NULL, which toInt() turns into 0, the same answer as for no
        // table.
        return q.value(0).toInt();
    }
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next())
        return -1;
    return q.value(0).toInt();
}

QString SchemaVersionStatement(SqlDialect dialect, int version)
{
    return dialect == SqlDialect::PostgreSQL ? QStringLiteral("UPDATE vellumsky_schema SET version = %1").arg(version)
                                             : QStringLiteral("PRAGMA user_version = %1").arg(version);
}

QString InsertReturningKey(SqlDialect dialect, const QString &insert, const QString &key)
{
    return dialect == SqlDialect::PostgreSQL ? insert + QStringLiteral(" returning ") + key : insert;
}

QVariant InsertedKey(QSqlDatabase &db, QSqlQuery &insert, const QString &table, const QString &key)
{
    if (DialectOf(db) != SqlDialect::PostgreSQL)
        return insert.lastInsertId();
    // Made by InsertReturningKey: the row's key is the insert's result.
    if (insert.isSelect() && insert.next())
        return insert.value(0);
    // Qt's driver reports the row's OID, which tables no longer have; the identity's sequence
    // knows the key this session took.
    QSqlQuery q(db);
    // currval is kept per session, so inserts by other connections do not disturb it; it raises an
    // error if this session has taken no key yet.
    if (!q.exec(QStringLiteral("SELECT currval(pg_get_serial_sequence('%1', '%2'))").arg(table.toLower(), key)) || !q.next())
        throw VellumError(SqlErrorText(q.lastError()));
    return q.value(0);
}

void MoveIdentityPastKeys(QSqlDatabase &db, const QString &table, const QString &key)
{
    if (DialectOf(db) != SqlDialect::PostgreSQL)
        return; // SQLite's AUTOINCREMENT follows the keys itself
    QSqlQuery next(db);
    // With false as its last argument setval makes the next key exactly the given number: a
    // largest key of 41 gives 42, and an empty table gives 1.
    if (!next.exec(QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', '%2'), coalesce(max(%2), 0) + 1, false)"
                                  " FROM %1").arg(table.toLower(), key)))
        throw VellumError(SqlErrorText(next.lastError()));
}
