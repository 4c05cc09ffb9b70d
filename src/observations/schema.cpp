/*
 * Creates the SQLite observation database and brings older files up to the current schema. A new
 * file gets the base tables and views and then goes through the same numbered migration steps as
 * an old one, so both end up with the same layout. The version reached is kept in the file's own
 * user_version, which decides the steps still to run. The functions that touch the database report
 * failure as text, empty on success, apart from the version query, which returns -1.
 */
#include "observations/schema.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace {

// The fifteen positions every saved query shows, whatever columns the table grows.
constexpr const char *ResultColumns =
    "ob_id, ob_no, ob_datetime, ob_color, ob_mag, ob_start_px, ob_start_py, ob_end_px, ob_end_py, ob_tail, "
    "ob_starshowname, ob_stored, ob_extra, ob_comment, ob_persiandate";

// Columns are listed by name so that ones added to the table later do not appear in the view or
// shift its positions.
QString savedQuery(const char *name, const char *order)
{
    return QStringLiteral("CREATE VIEW %1 AS SELECT %2 FROM OB_StarShow ORDER BY %3")
        .arg(QLatin1String(name), QLatin1String(ResultColumns), QLatin1String(order));
}

} // namespace

// This is the layout before any migration, and SchemaMigrationStatements() builds on it. Later
// changes belong in a new step there: a column added here as well would make its ALTER TABLE fail
// on new files. AUTOINCREMENT keeps the ob_id of a deleted row from being given out again.
QStringList ObservationSchemaStatements()
{
    return {
        QStringLiteral("CREATE TABLE OB_StarShow ("
                       " ob_id INTEGER PRIMARY KEY AUTOINCREMENT,"
                       " ob_no INTEGER,"
                       " ob_datetime TEXT,"     // YYYY-MM-DD HH:MM:SS
                       " ob_color TEXT,"
                       " ob_mag REAL,"
                       " ob_start_px INTEGER,"
                       " ob_start_py INTEGER,"
                       " ob_end_px INTEGER,"
                       " ob_end_py INTEGER,"
                       " ob_tail INTEGER,"
                       " ob_starshowname TEXT,"
                       " ob_stored TEXT DEFAULT (datetime('now', 'localtime')),"
                       " ob_extra TEXT,"
                       " ob_comment TEXT,"
                       " ob_persiandate TEXT)"),
        QStringLiteral("CREATE VIEW ShowAll AS SELECT * FROM OB_StarShow ORDER BY ob_datetime, ob_no"),
        QStringLiteral("CREATE VIEW StarShow AS SELECT * FROM OB_StarShow ORDER BY ob_starshowname, ob_datetime"),
        QStringLiteral("CREATE VIEW Magnitude AS SELECT * FROM OB_StarShow ORDER BY ob_mag, ob_datetime"),
    };
}

// Returns the statements that lift a file from the version just below `toVersion`, in the order
// they must run. An unknown version gives an empty list, which the migration passes over without
// an error.
QStringList SchemaMigrationStatements(int toVersion)
{
    switch (toVersion) {
    // The views are dropped and rebuilt with named columns because the base ones select *, which
    // could take in the five new columns.
    case 1:
        // Sky positions of the trail's ends (J2000 degrees) and the projection they came from;
        // the saved queries keep their fifteen positions.
        return {
            QStringLiteral("ALTER TABLE OB_StarShow ADD COLUMN ob_start_ra REAL"),
            QStringLiteral("ALTER TABLE OB_StarShow ADD COLUMN ob_start_dec REAL"),
            QStringLiteral("ALTER TABLE OB_StarShow ADD COLUMN ob_end_ra REAL"),
            QStringLiteral("ALTER TABLE OB_StarShow ADD COLUMN ob_end_dec REAL"),
            QStringLiteral("ALTER TABLE OB_StarShow ADD COLUMN ob_projection TEXT"),
            QStringLiteral("DROP VIEW IF EXISTS ShowAll"),
            QStringLiteral("DROP VIEW IF EXISTS StarShow"),
            QStringLiteral("DROP VIEW IF EXISTS Magnitude"),
            savedQuery("ShowAll", "ob_datetime, ob_no"),
            savedQuery("StarShow", "ob_starshowname, ob_datetime"),
            savedQuery("Magnitude", "ob_mag, ob_datetime"),
        };
    case 2:
        // The observer's settings: name, IMO code, site, time scale.
        return {QStringLiteral("CREATE TABLE ObserverSettings (name TEXT PRIMARY KEY, value)")};
    default:
        return {};
    }
}

// SQLite reports 0 for a file whose user_version was never set, so a base-layout file counts as
// version 0 and -1 is left to mean that the query failed.
int ObservationSchemaVersionOf(QSqlDatabase &db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next())
        return -1;
    return q.value(0).toInt();
}

QString MigrateObservationSchema(QSqlDatabase &db)
{
    const int from = ObservationSchemaVersionOf(db);
    if (from < 0)
        return db.lastError().text();
    // A file already current, or newer than this program knows, is left untouched and counts as
    // success.
    if (from >= ObservationSchemaVersion)
        return {};
    // All steps in one transaction: a failure leaves the file exactly as it was.
    if (!db.transaction())
        return db.lastError().databaseText().isEmpty() ? db.lastError().text() : db.lastError().databaseText();
    QString error;
    {
        // The inner block destroys the query before the commit or rollback below, so no statement
        // of it is still open on the connection.
        QSqlQuery q(db);
        // Starts one past the file's version: a file at version 1 begins with step 2. The break
        // below leaves only the inner loop, and the test of `error` is what stops the later steps.
        for (int version = from + 1; version <= ObservationSchemaVersion && error.isEmpty(); ++version) {
            for (const QString &statement : SchemaMigrationStatements(version)) {
                if (!q.exec(statement)) {
                    error = q.lastError().databaseText().isEmpty() ? q.lastError().text() : q.lastError().databaseText();
                    break;
                }
            }
        }
        if (error.isEmpty() && !q.exec(QStringLiteral("PRAGMA user_version = %1").arg(ObservationSchemaVersion)))
            error = q.lastError().text();
    }
    if (error.isEmpty() && !db.commit())
        error = db.lastError().databaseText().isEmpty() ? db.lastError().text() : db.lastError().databaseText();
    if (!error.isEmpty())
        db.rollback();
    return error;
}

QString CreateObservationDatabase(const QString &path)
{
    // exists() follows links and is false for a dangling one, so links are tested separately.
    // Anything already at the path is left as it is, without being migrated, and counts as
    // success.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        return {};
    // Made under a temporary name and renamed into place: a failure half-way never leaves a
    // broken file that later starts would trust.
    const QString partial = path + QStringLiteral(".new-") + QUuid::createUuid().toString(QUuid::Id128);
    // A random connection name cannot collide with a connection already open, which addDatabase
    // would replace.
    const QString name = QStringLiteral("schema-") + QUuid::createUuid().toString(QUuid::Id128);
    QString error;
    {
        // This block confines the connection handle and its query, since both must be gone before
        // removeDatabase() is called.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(partial);
        if (!db.open()) {
            error = db.lastError().text();
        } else {
            QSqlQuery q(db);
            if (!db.transaction())
                error = db.lastError().text();
            // If the transaction could not begin, `error` is already set and the loop stops before
            // running a statement.
            for (const QString &statement : ObservationSchemaStatements()) {
                if (!error.isEmpty())
                    break;
                if (!q.exec(statement))
                    error = q.lastError().text();
            }
            if (error.isEmpty() && !db.commit())
                error = db.lastError().text();
            if (!error.isEmpty())
                db.rollback();
            // Releases the statement before the migration, which begins its own transaction on
            // this connection.
            q.finish();
            // A new database is the first version brought forward, as every old one is.
            if (error.isEmpty())
                error = MigrateObservationSchema(db);
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    // QFile::rename does not overwrite. If something else has created the file in the meantime,
    // the rename fails, that file is kept and the result is still success; with no file there, the
    // failure is reported.
    if (error.isEmpty() && !QFile::rename(partial, path))
        error = QFileInfo::exists(path) ? QString() : QStringLiteral("Cannot rename \"%1\"").arg(partial);
    // After a successful rename there is nothing left under this name and the call does nothing;
    // otherwise it clears away the unfinished file, and the next line its journal.
    QFile::remove(partial);
    QFile::remove(partial + QStringLiteral("-journal"));
    return error;
}
