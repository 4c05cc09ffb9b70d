#pragma once

#include <QString>
#include <QStringList>

class QSqlDatabase;

// The schema version this program reads and writes (PRAGMA user_version).
constexpr int ObservationSchemaVersion = 2;

// The observation table and its three saved queries (views) as first made, version 0. Every
// result has the same fifteen positions: key, ob_no, ob_datetime, ob_color, ob_mag, start x,
// start y, end x, end y, ob_tail, ob_starshowname, ob_stored, ob_extra, ob_comment,
// ob_persiandate.
QStringList ObservationSchemaStatements();
// The statements that bring the schema from toVersion - 1 to toVersion.
QStringList SchemaMigrationStatements(int toVersion);
// The schema version of an open database; -1 when it cannot be read.
int ObservationSchemaVersionOf(QSqlDatabase &db);
// Brings an open database to ObservationSchemaVersion in one transaction. Returns the error
// (the database then stays exactly as it was), empty when done or nothing was to do.
QString MigrateObservationSchema(QSqlDatabase &db);

// Creates an empty observation database at the path; never touches an existing file.
// Returns an error text, empty on success.
QString CreateObservationDatabase(const QString &path);
