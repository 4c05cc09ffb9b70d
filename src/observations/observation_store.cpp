#include "observations/observation_store.h"

#include "common/errors.h"
#include "observations/schema.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QUuid>

#include <sqlite3.h>

#include <limits>



QString QuotedIdentifier(const QString &name)
{
    QString quoted = name;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

namespace {

sqlite3 *sqliteHandle(const QSqlDatabase &db)
{
    if (!db.isOpen() || !db.driver())
        return nullptr;
    const QVariant v = db.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(v.constData());
}

} // namespace

ObservationStore::ObservationStore()
    : m_connectionName(QStringLiteral("con1-") + QUuid::createUuid().toString(QUuid::Id128))
{
    con1 = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    // Another program reading the file makes an insert wait a little instead of failing.
    con1.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
}

ObservationStore::~ObservationStore()
{
    qry1 = QSqlQuery();
    qry_Group = QSqlQuery();
    con1.close();
    con1 = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

void ObservationStore::raise(const QSqlError &error)
{
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    throw VellumError(text.isEmpty() ? QStringLiteral("Database error") : text);
}

QString ObservationStore::Open(const QString &path)
{
    con1.close();
    con1.setDatabaseName(path);
    if (!con1.open())
        raise(con1.lastError());
    // SQLite opens any file lazily; reading the schema proves it is a database, and the table
    // proves it is an observation database (an empty file is a database without one).
    QSqlQuery check(con1);
    if (!check.exec(QStringLiteral("select count(*) from sqlite_master where type = 'table'"
                                   " and name = 'OB_StarShow' collate nocase"))) {
        const QSqlError error = check.lastError();
        check = QSqlQuery();
        con1.close();
        raise(error);
    }
    const bool hasTable = check.next() && check.value(0).toInt() > 0;
    check = QSqlQuery();
    if (!hasTable) {
        con1.close();
        throw VellumError(QStringLiteral("\"%1\" is no observation database: it holds no table OB_StarShow")
                              .arg(QDir::toNativeSeparators(path)));
    }
    return migrate();
}

QString ObservationStore::migrate()
{
    const QString name = QDir::toNativeSeparators(con1.databaseName());
    m_schemaVersion = ObservationSchemaVersionOf(con1);
    if (m_schemaVersion > ObservationSchemaVersion) {
        return QStringLiteral("\"%1\" has schema version %2, newer than this program knows (%3): it is opened for "
                              "searching only, and nothing is saved into it")
            .arg(name)
            .arg(m_schemaVersion)
            .arg(ObservationSchemaVersion);
    }
    if (m_schemaVersion == ObservationSchemaVersion)
        return {};
    const QString error = MigrateObservationSchema(con1);
    m_schemaVersion = ObservationSchemaVersionOf(con1);
    if (error.isEmpty())
        return {};
    return QStringLiteral("\"%1\" could not be brought to schema version %2 (%3); it is left as it was and "
                          "opened as before")
        .arg(name)
        .arg(ObservationSchemaVersion)
        .arg(error);
}

void ObservationStore::reopenAfterFailure()
{
    // The handle may be stuck in an old state (read-only, or the file replaced underneath):
    // a fresh one lets the next statement see the file as it is now.
    qry1 = QSqlQuery();
    qry_Group = QSqlQuery();
    con1.close();
    if (con1.open())
        migrate(); // the file may be another one now, or newly writable
}

void ObservationStore::raiseWriteError(const QSqlError &error)
{
    QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    const QFileInfo file(con1.databaseName());
    // The journal is made beside the database: a folder that refuses it is the real cause.
    if (!QFileInfo(file.absolutePath()).isWritable())
        text += QStringLiteral(" (the folder \"%1\" does not allow new files)")
                    .arg(QDir::toNativeSeparators(file.absolutePath()));
    reopenAfterFailure();
    throw VellumError(text.isEmpty() ? QStringLiteral("Database error") : text);
}

bool ObservationStore::IsOpen() const { return con1.isOpen(); }

int ObservationStore::InsertObservation(const ObservationRow &row, const std::optional<SkyTrail> &sky)
{
    if (!con1.isOpen())
        throw VellumError(QStringLiteral("No database connection"));
    if (m_schemaVersion > ObservationSchemaVersion)
        throw VellumError(QStringLiteral("The database was made by a newer version of Vellumsky; nothing is saved "
                                         "into it"));
    // A file that was read-only when opened stays so for its handle, even once it is writable.
    if (sqlite3 *db = sqliteHandle(con1); db && sqlite3_db_readonly(db, "main") == 1
                                          && QFileInfo(con1.databaseName()).isWritable())
        reopenAfterFailure();
    qry1 = QSqlQuery(con1);
    if (!qry1.prepare(QString::fromLatin1(InsertStatement)))
        raiseWriteError(qry1.lastError());
    qry1.bindValue(QStringLiteral(":p1"), row.ob_no);
    qry1.bindValue(QStringLiteral(":p2"), row.ob_datetime.toIsoText());
    qry1.bindValue(QStringLiteral(":p3"), row.ob_color);
    qry1.bindValue(QStringLiteral(":p4"), row.ob_mag);
    qry1.bindValue(QStringLiteral(":p5"), row.ob_start_px);
    qry1.bindValue(QStringLiteral(":p6"), row.ob_start_py);
    qry1.bindValue(QStringLiteral(":p7"), row.ob_end_px);
    qry1.bindValue(QStringLiteral(":p8"), row.ob_end_py);
    qry1.bindValue(QStringLiteral(":p9"), row.ob_starshowname);
    qry1.bindValue(QStringLiteral(":p10"), row.ob_comment);
    qry1.bindValue(QStringLiteral(":p11"), row.ob_persiandate);
    qry1.bindValue(QStringLiteral(":p12"), row.ob_tail);
    // The row and its sky positions go in together, or not at all.
    if (!con1.transaction())
        raiseWriteError(con1.lastError());
    if (!qry1.exec()) {
        const QSqlError error = qry1.lastError();
        con1.rollback();
        raiseWriteError(error);
    }
    const int count = qry1.numRowsAffected();
    const QVariant key = qry1.lastInsertId();
    qry1.finish();
    if (m_schemaVersion >= 1) {
        QSqlQuery update(con1);
        update.prepare(QStringLiteral("update OB_StarShow set ob_start_ra = :sra, ob_start_dec = :sdec, ob_end_ra = :era,"
                                      " ob_end_dec = :edec, ob_projection = :projection where ob_id = :key"));
        const QVariant null;
        update.bindValue(QStringLiteral(":sra"), sky ? QVariant(sky->start.ra) : null);
        update.bindValue(QStringLiteral(":sdec"), sky ? QVariant(sky->start.dec) : null);
        update.bindValue(QStringLiteral(":era"), sky ? QVariant(sky->end.ra) : null);
        update.bindValue(QStringLiteral(":edec"), sky ? QVariant(sky->end.dec) : null);
        update.bindValue(QStringLiteral(":projection"), sky ? QVariant(sky->projection) : null);
        update.bindValue(QStringLiteral(":key"), key);
        if (!update.exec()) {
            const QSqlError error = update.lastError();
            update = QSqlQuery();
            con1.rollback();
            raiseWriteError(error);
        }
    }
    if (!con1.commit()) {
        const QSqlError error = con1.lastError();
        con1.rollback();
        raiseWriteError(error);
    }
    return count;
}

ObserverSettings ObservationStore::Settings()
{
    if (!con1.isOpen())
        return {};
    return ReadObserverSettings(con1);
}

void ObservationStore::SaveSettings(const ObserverSettings &settings)
{
    if (!con1.isOpen())
        throw VellumError(QStringLiteral("No database connection"));
    if (m_schemaVersion < 2)
        throw VellumError(QStringLiteral("The database has no settings table (it could not be brought up to date)"));
    WriteObserverSettings(con1, settings);
}

QStringList ObservationStore::ShowerNames()
{
    if (!con1.isOpen())
        throw VellumError(QStringLiteral("No database connection"));
    qry_Group = QSqlQuery(con1);
    qry_Group.setForwardOnly(true);
    if (!qry_Group.exec(QString::fromLatin1(ShowerNamesStatement)))
        raise(qry_Group.lastError());
    QStringList names;
    while (qry_Group.next()) {
        const QString name = qry_Group.value(0).toString();
        if (!Trim(name).isEmpty())
            names.append(name);
    }
    if (qry_Group.lastError().isValid())
        raise(qry_Group.lastError());
    return names;
}


bool ObservationStore::OpenNamedQuery(const QString &name)
{
    if (name.isEmpty() || name.contains(u'[') || name.contains(u']'))
        return false;
    qry_Select.clear();
    m_current = 0;
    sqlite3 *db = sqliteHandle(con1);
    if (!db)
        throw VellumError(QStringLiteral("No database connection"));
    // Read straight from the connection's handle: the whole result is kept, and a QVariant per
    // value would make large results several times slower.
    const QByteArray sql = (QStringLiteral("select * from ") + QuotedIdentifier(name)).toUtf8();
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &statement, nullptr) != SQLITE_OK)
        throw VellumError(QString::fromUtf8(sqlite3_errmsg(db)));
    const int columns = sqlite3_column_count(statement);
    qry_Select.setColumns(columns);
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(statement, c)) {
            case SQLITE_INTEGER:
                qry_Select.appendInteger(sqlite3_column_int64(statement, c));
                break;
            case SQLITE_FLOAT:
                qry_Select.appendFloat(sqlite3_column_double(statement, c));
                break;
            case SQLITE_NULL:
                qry_Select.appendNull();
                break;
            default: {
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, c));
                qry_Select.appendText(text, sqlite3_column_bytes(statement, c));
                break;
            }
            }
        }
        qry_Select.endRow();
    }
    if (rc != SQLITE_DONE) {
        const QString message = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(statement);
        qry_Select.clear();
        throw VellumError(message);
    }
    sqlite3_finalize(statement);
    return true;
}

std::optional<qint64> ObservationStore::ReadKey() const
{
    const QueryResult::Cell &c = cellAt(0);
    if (c.kind == QueryResult::Kind::Integer)
        return c.integer;
    return std::nullopt;
}

QList<StoredSkyTrail> ObservationStore::SkyTrailsOf(const QList<qint64> &keys)
{
    QList<StoredSkyTrail> trails;
    if (!con1.isOpen() || m_schemaVersion < 1 || keys.isEmpty())
        return trails;
    QSqlQuery q(con1);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("select ob_id, ob_start_ra, ob_start_dec, ob_end_ra, ob_end_dec, ob_datetime from OB_StarShow"
                               " where ob_start_ra is not null and ob_start_dec is not null and ob_end_ra is not null"
                               " and ob_end_dec is not null")))
        raise(q.lastError());
    QHash<qint64, StoredSkyTrail> byKey;
    while (q.next()) {
        StoredSkyTrail t;
        t.key = q.value(0).toLongLong();
        t.start = {q.value(1).toDouble(), q.value(2).toDouble()};
        t.end = {q.value(3).toDouble(), q.value(4).toDouble()};
        const auto when = DateTimeValue::fromIsoText(q.value(5).toString().toUtf8());
        if (!when)
            continue;
        t.dateTime = *when;
        byKey.insert(t.key, t);
    }
    for (qint64 key : keys)
        if (const auto found = byKey.constFind(key); found != byKey.constEnd())
            trails.append(*found);
    return trails;
}

VellumError ObservationStore::notAnInteger(const QString &text)
{
    return VellumError(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

const QueryResult::Cell &ObservationStore::cellAt(int position) const
{
    if (position < 0 || position >= qry_Select.columns())
        throw VellumError(QStringLiteral("List index out of bounds (%1)").arg(position));
    if (Eof())
        throw VellumError(QStringLiteral("No current record"));
    return qry_Select.cell(m_current, position);
}

qint32 ObservationStore::ReadInteger(int position) const
{
    const QueryResult::Cell &c = cellAt(position);
    switch (c.kind) {
    case QueryResult::Kind::Integer:
        if (c.integer < std::numeric_limits<qint32>::min() || c.integer > std::numeric_limits<qint32>::max())
            throw notAnInteger(QString::number(c.integer));
        return qint32(c.integer);
    case QueryResult::Kind::Float:
        // Only a value that truncates into 32 bits converts; 1e300 or an infinity would be
        // undefined behaviour.
        if (!(c.real > -2147483649.0 && c.real < 2147483648.0))
            throw notAnInteger(FloatToStr(c.real, RegionalSettings()));
        return qint32(c.real);
    case QueryResult::Kind::Text: {
        const QString text = QString::fromUtf8(qry_Select.text(c));
        if (const std::optional<qint32> value = ParseIntegerText(Trim(text)))
            return *value;
        throw notAnInteger(text);
    }
    case QueryResult::Kind::Null: break;
    }
    return 0;
}

double ObservationStore::ReadFloat(int position) const
{
    const QueryResult::Cell &c = cellAt(position);
    switch (c.kind) {
    case QueryResult::Kind::Integer: return double(c.integer);
    case QueryResult::Kind::Float: return c.real;
    case QueryResult::Kind::Text: return qry_Select.text(c).toByteArray().trimmed().toDouble();
    case QueryResult::Kind::Null: break;
    }
    return 0.0;
}

DateTimeValue ObservationStore::ReadDateTime(int position) const
{
    const QueryResult::Cell &c = cellAt(position);
    switch (c.kind) {
    case QueryResult::Kind::Null: return {};
    case QueryResult::Kind::Integer: return DateTimeValue::fromDays(double(c.integer));
    case QueryResult::Kind::Float: return DateTimeValue::fromDays(c.real);
    case QueryResult::Kind::Text: break;
    }
    const QByteArrayView raw = qry_Select.text(c);
    if (const auto parsed = DateTimeValue::fromIsoText(raw))
        return *parsed;
    const QString text = QString::fromUtf8(raw);
    bool ok = false;
    const double days = text.trimmed().toDouble(&ok);
    if (ok)
        return DateTimeValue::fromDays(days);
    throw VellumError(QStringLiteral("'%1' is not a valid date and time").arg(text));
}

QString ObservationStore::ReadText(int position, const RegionalSettings &settings) const
{
    const QueryResult::Cell &c = cellAt(position);
    switch (c.kind) {
    case QueryResult::Kind::Null: return QString();
    case QueryResult::Kind::Integer: return QString::number(c.integer);
    case QueryResult::Kind::Float: return FloatToStr(c.real, settings);
    case QueryResult::Kind::Text: break;
    }
    return QString::fromUtf8(qry_Select.text(c));
}
