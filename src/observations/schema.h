#pragma once

#include "observations/database_target.h"

#include <QString>
#include <QStringList>

class QSqlDatabase;
class QSqlQuery;

// The schema version this program reads and writes (PRAGMA user_version on SQLite, the table
// vellumsky_schema on PostgreSQL).
constexpr int ObservationSchemaVersion = 6;

// The observation table and its three saved queries (views) as first made, version 0. Every
// result has the same fifteen positions: key, ob_no, ob_datetime, ob_color, ob_mag, start x,
// start y, end x, end y, ob_tail, ob_starshowname, ob_stored, ob_extra, ob_comment,
// ob_persiandate. On PostgreSQL the table's name is folded (ob_starshow) so that unquoted
// statements find it, and the saved queries are quoted so that "ShowAll" keeps its case.
QStringList ObservationSchemaStatements(SqlDialect dialect);
// The statements that bring the schema from toVersion - 1 to toVersion.
QStringList SchemaMigrationStatements(int toVersion, SqlDialect dialect);
// The schema version of an open database; -1 when it cannot be read.
int ObservationSchemaVersionOf(QSqlDatabase &db);
// Throws VellumError ("...made by a newer version of Vellumsky; nothing is saved into it") when
// the database's schema is newer than this program knows: every writer asks first.
void RequireWritableSchema(QSqlDatabase &db);
QString NewerSchemaRefusal();
// Brings an open database to ObservationSchemaVersion in one transaction. Returns the error
// (the database then stays exactly as it was), empty when done or nothing was to do.
QString MigrateObservationSchema(QSqlDatabase &db);
// Makes the table and the saved queries in an open database and brings them to the current
// version, all in one transaction. Refuses a database that already holds OB_StarShow.
// Returns an error text, empty on success.
QString CreateObservationTables(QSqlDatabase &db);
// Whether the open database holds the observation table; throws VellumError when it cannot tell.
bool HasObservationTable(QSqlDatabase &db);

// Creates an empty observation database at the path; never touches an existing file.
// Returns an error text, empty on success.
QString CreateObservationDatabase(const QString &path);

// The name written as one quoted identifier: no text can leave the quotes.
QString QuotedIdentifier(const QString &name);
// A stored date-time as the file keeps it, "YYYY-MM-DD HH:MM:SS", whether the database gives
// it back as text or as a date-time.
QString StoredDateTimeText(const QVariant &value);
// Commits the open transaction; on failure rolls it back and throws VellumError with the reason.
void CommitOrRaise(QSqlDatabase &db);
// The error's text as the database gave it, else Qt's.
QString SqlErrorText(const class QSqlError &error);
