#include "observations/schema.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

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

QString CreateObservationDatabase(const QString &path)
{
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        return {};
    // Made under a temporary name and renamed into place: a failure half-way never leaves a
    // broken file that later starts would trust.
    const QString partial = path + QStringLiteral(".new-") + QUuid::createUuid().toString(QUuid::Id128);
    const QString name = QStringLiteral("schema-") + QUuid::createUuid().toString(QUuid::Id128);
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(partial);
        if (!db.open()) {
            error = db.lastError().text();
        } else {
            QSqlQuery q(db);
            if (!db.transaction())
                error = db.lastError().text();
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
            q.finish();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    if (error.isEmpty() && !QFile::rename(partial, path))
        error = QFileInfo::exists(path) ? QString() : QStringLiteral("Cannot rename \"%1\"").arg(partial);
    QFile::remove(partial);
    QFile::remove(partial + QStringLiteral("-journal"));
    return error;
}
