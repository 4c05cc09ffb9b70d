/*
 * Holds one connection, to an SQLite file or a PostgreSQL server, through which observations and
 * settings are saved and rows are read back. Opening attaches the target, connects, looks for the
 * observation table and then migrates; the schema version found on the way decides which columns a
 * later insert fills and which reads give results. An insert runs as one transaction and, on a
 * server whose connection is gone, is tried once more over a new one. Damage noticed in an SQLite
 * file is remembered and refuses further inserts until another target is attached.
 */
#include "observations/observation_store.h"

#include "observations/sqlite_rows.h"
#include "observations/statement_deadline.h"

#include "common/errors.h"
#include "observations/columns.h"
#include "observations/jet_signature.h"
#include "observations/schema.h"
#include "observations/sql_dialect.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSqlError>
#include <QSqlRecord>
#include <QUuid>

#include <limits>

namespace {

// Rows whose four sky coordinates are all stored.
QString skyEndsKnown()
{
    using namespace Column;
    return QStringLiteral("%1 is not null and %2 is not null and %3 is not null and %4 is not null")
        .arg(ColumnName(StartRa), ColumnName(StartDec), ColumnName(EndRa), ColumnName(EndDec));
}

} // namespace

// Qt keeps connections in a registry by name, so the UUID lets several stores exist side by side,
// as OpenMaking needs for its temporary one. The SQLite driver is only a start; attach changes it
// when the target needs another.
ObservationStore::ObservationStore()
    : m_connectionName(QStringLiteral("con1-") + QUuid::createUuid().toString(QUuid::Id128))
{
    con1 = QSqlDatabase::addDatabase(DriverName(SqlDialect::SQLite), m_connectionName);
    ConfigureConnection(con1, m_target);
}

ObservationStore::~ObservationStore()
{
    // The order matters: removeDatabase expects that no query or QSqlDatabase copy still uses the
    // connection, so both queries and con1 let go of it first.
    qry1 = QSqlQuery();
    qry_Group = QSqlQuery();
    con1.close();
    con1 = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

void ObservationStore::raise(const QSqlError &error)
{
    const QString text = SqlErrorText(error);
    noteDamage(text);
    throw VellumError(text);
}

// Damage is recognised by the wording of SQLite's messages, such as "database disk image is
// malformed". Other errors leave m_damage as it is, and a server's errors are not considered.
void ObservationStore::noteDamage(const QString &error)
{
    if (!m_target.isPostgreSql()
        && (error.contains(QLatin1String("malformed")) || error.contains(QLatin1String("file is not a database"))))
        m_damage = error;
}

void ObservationStore::requireUndamaged() const
{
    if (m_damage.isEmpty())
        return;
    throw VellumError(QStringLiteral("The database \"%1\" is damaged (SQLite: %2); nothing more is saved into it. "
                                     "Copy what can be read into a new file (vellumsky-tool copy \"%1\" New.mdb, or "
                                     "sqlite3's .recover) and use the copy.")
                          .arg(QDir::toNativeSeparators(m_target.path), m_damage));
}

QString ObservationStore::Open(const QString &path)
{
    DatabaseTarget target;
    target.path = path;
    return Open(target);
}

QString ObservationStore::Open(const DatabaseTarget &target, Update update)
{
    // The queries belong to the connection that attach is about to close or replace, so they are
    // released first.
    qry1 = QSqlQuery();
    qry_Group = QSqlQuery();
    // A Jet file of an earlier program is imported, not opened.
    if (!target.isPostgreSql() && IsJetDatabaseFile(target.path))
        throw VellumError(JetDatabaseAdvice(target.path));
    // The Jet check above comes before this, so a refused Jet file leaves the current connection
    // and target in place.
    attach(target);
    connect();
    // SQLite opens any file lazily; reading the schema proves it is a database, and the table
    // proves it is an observation database (an empty file is a database without one).
    bool hasTable = false;
    try {
        hasTable = HasObservationTable(con1);
    } catch (const VellumError &) {
        // Closed again so that IsOpen() does not report a store whose file turned out to be no
        // database.
        con1.close();
        throw;
    }
    if (!hasTable) {
        con1.close();
        throw VellumError(QStringLiteral("\"%1\" is no observation database: it holds no table OB_StarShow")
                              .arg(target.text()));
    }
    // Without an update the version is still read, since the inserts and the trail readers choose
    // by it.
    if (update == Update::None) {
        m_schemaVersion = ObservationSchemaVersionOf(con1);
        return {};
    }
    // Except under Update::Required, a refused migration is no failure: the store stays open at
    // the version it has, and the caller gets the sentence to show. An empty return means there is
    // nothing to tell.
    const QString refusal = migrate();
    if (update == Update::Required && !refusal.isEmpty())
        throw VellumError(refusal);
    return refusal;
}

void ObservationStore::OpenMaking(const DatabaseTarget &target)
{
    // A link where the new file would be made would carry it elsewhere: refused before any write.
    if (!target.isPostgreSql() && !QFileInfo::exists(target.path) && QFileInfo(target.path).isSymLink())
        throw VellumError(QStringLiteral("\"%1\" is a symbolic link that points to no file; nothing was written "
                                         "(give the path of the database file itself)")
                              .arg(target.path));
    if (!target.isPostgreSql() && !QFileInfo::exists(target.path)) {
        if (const QString error = CreateObservationDatabase(target.path); !error.isEmpty())
            throw VellumError(error);
    } else if (target.isPostgreSql()) {
        // A second store makes the tables, so this one keeps its own connection until Open. It
        // reaches only as far as connect, because Open would refuse a database without the table.
        // Its connection is gone at the end of this block, before Open connects.
        ObservationStore server;
        server.attach(target);
        server.connect();
        if (!HasObservationTable(server.con1))
            if (const QString error = CreateObservationTables(server.con1); !error.isEmpty())
                throw VellumError(error);
    }
    Open(target, Update::Required);
}

QString ObservationStore::Make(const DatabaseTarget &target)
{
    if (!target.isPostgreSql()) {
        // The link is tested as well because exists() follows links and gives false for one that
        // points to no file.
        if (QFileInfo::exists(target.path) || QFileInfo(target.path).isSymLink())
            return QStringLiteral("\"%1\" exists already; it is left as it is").arg(target.path);
        return CreateObservationDatabase(target.path);
    }
    // A server that cannot be reached makes connect throw; here that becomes the returned text, so
    // both kinds of target report failure in the same way.
    try {
        ObservationStore server;
        server.attach(target);
        server.connect();
        return CreateObservationTables(server.con1);
    } catch (const VellumError &e) {
        return e.message();
    }
}

// Points the store at a target without opening it. What was learned from the earlier database
// (damage, account, settings, schema version) is reset here, so none of it is applied to the new
// one; connect and migrate fill it in again.
void ObservationStore::attach(const DatabaseTarget &target)
{
    con1.close();
    // A connection cannot change its driver, so it is removed and added again under the same name.
    // con1 is emptied first because it still refers to the connection being removed.
    if (DriverName(target.dialect) != con1.driverName()) {
        con1 = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
        con1 = QSqlDatabase::addDatabase(DriverName(target.dialect), m_connectionName);
    }
    m_target = target;
    m_damage.clear();
    m_account.clear();
    m_lastSettings = ObserverSettings();
    m_settingsKept = false;
    m_schemaVersion = 0;
    ConfigureConnection(con1, target);
}

void ObservationStore::connect()
{
    // Noted before opening, because InsertObservation compares it with the file's later state to
    // find out whether the handle has to be renewed.
    m_openedReadOnly = !m_target.isPostgreSql() && !QFileInfo(m_target.path).isWritable();
    if (!con1.open()) {
        const QString error = SqlErrorText(con1.lastError());
        if (!m_target.isPostgreSql())
            throw VellumError(error);
        throw VellumError(QStringLiteral("Cannot connect to the database %1: %2").arg(m_target.text(), error));
    }
    // The account needs the open connection; settings and the running period are read and written
    // under it.
    m_account = ConnectingAccount(con1);
}

// Returns an empty string when the schema is current afterwards, else a sentence for the user. It
// sets m_schemaVersion in either case, and callers that drop the sentence still rely on that
// number.
QString ObservationStore::migrate()
{
    const QString name = m_target.text();
    m_schemaVersion = ObservationSchemaVersionOf(con1);
    // A newer schema is left untouched. Searching still works, while InsertObservation makes the
    // same comparison and refuses the row.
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
    // Read again even after a failed migration, so that later statements name only columns the
    // database really has.
    m_schemaVersion = ObservationSchemaVersionOf(con1);
    if (error.isEmpty())
        return {};
    return QStringLiteral("\"%1\" could not be brought to schema version %2 (%3); it is left as it was and "
                          "opened as before")
        .arg(name)
        .arg(ObservationSchemaVersion)
        .arg(error);
}

// Connects again to the same target without attach, so m_damage stays set and a damaged file is
// still refused afterwards. The settings are marked for a fresh read, but the old values remain as
// a fallback.
void ObservationStore::reopenAfterFailure()
{
    // The handle may be stuck in an old state (read-only, the file replaced underneath, the
    // server gone): a fresh one lets the next statement see the database as it is now.
    qry1 = QSqlQuery();
    qry_Group = QSqlQuery();
    con1.close();
    m_settingsKept = false;
    try {
        connect();
        migrate(); // the file may be another one now, or newly writable
    } catch (const VellumError &) {
        // still away: the next Save tries again
    }
}

// Asks the server itself, because isOpen() only tells the state of the handle and stays true after
// the server has gone.
bool ObservationStore::connectionAlive()
{
    QSqlQuery q(con1);
    return q.exec(QStringLiteral("SELECT 1"));
}

// Does not return: it ends in a throw. The text is completed before the reopening, which closes
// the connection the error came from.
void ObservationStore::raiseWriteError(const QSqlError &error)
{
    QString text = SqlErrorText(error);
    noteDamage(text);
    if (!m_target.isPostgreSql()) {
        const QFileInfo file(con1.databaseName());
        // The journal is made beside the database: a folder that refuses it is the real cause.
        if (!QFileInfo(file.absolutePath()).isWritable())
            text += QStringLiteral(" (the folder \"%1\" does not allow new files)")
                        .arg(QDir::toNativeSeparators(file.absolutePath()));
    }
    reopenAfterFailure();
    throw VellumError(text);
}

bool ObservationStore::IsOpen() const { return con1.isOpen(); }

// The column list and :p1 to :p12 pair up by position, and insertOnce binds by the same numbers:
// :p5 to :p8 are start x, start y, end x and end y. A change of order here has to be made there
// too.
QString ObservationStore::InsertStatement()
{
    using namespace Column;
    return QStringLiteral("Insert into OB_StarShow(%1) values(:p1,:p2,:p3,:p4,:p5,:p6,:p7,:p8,:p9,:p10,:p11,:p12)")
        .arg(ColumnList({SeqNo, DateTime, Colour, Magnitude, StartX, StartY, EndX, EndY, ShowerName, Comment,
                         PersianDate, Trail}));
}

int ObservationStore::InsertObservation(const ObservationRow &row, const std::optional<SkyTrailEnds> &sky,
                                        const QString &projection)
{
    // A closed file is an error, but a closed server connection is worth another attempt. This
    // comes before the version check because reconnecting runs migrate, which sets the version
    // anew.
    if (!con1.isOpen()) {
        if (!m_target.isPostgreSql())
            throw VellumError(QStringLiteral("No database connection"));
        reconnectForSave(QStringLiteral("could not be reached")); // away at start or at the last Save
    }
    if (m_schemaVersion > ObservationSchemaVersion)
        throw VellumError(NewerSchemaRefusal());
    requireUndamaged();
    // A file that was read-only when opened stays so for its handle, even once it is writable.
    if (m_openedReadOnly && QFileInfo(m_target.path).isWritable())
        reopenAfterFailure();
    bool connectionLost = false;
    // Whether this expired is asked again below, where it only chooses between "did not answer"
    // and "was lost" in the message.
    const StatementDeadline deadline(con1, SaveDeadline);
    try {
        return insertOnce(row, sky, projection, connectionLost);
    } catch (const VellumError &e) {
        // Only insertOnce sets the flag, and only when the connection went before the commit;
        // other errors go straight to the caller.
        if (!connectionLost)
            throw;
        // Nothing was committed: a new connection takes the row, when the server is back.
        qry1 = QSqlQuery();
        con1.close();
        reconnectForSave(deadline.expired() ? QStringLiteral("did not answer within %1 seconds")
                                                  .arg(std::chrono::duration_cast<std::chrono::seconds>(SaveDeadline).count())
                                            : QStringLiteral("was lost"));
        // An error from this second run is not caught here, so a row is tried twice at most.
        return insertOnce(row, sky, projection, connectionLost);
    }
}

// Turns a failed connection into a message about the unsaved observation. The words in what
// complete its sentence, as in "The connection to the database X was lost". A sentence returned by
// migrate is not reported here; only a thrown error is.
void ObservationStore::reconnectForSave(const QString &what)
{
    try {
        connect();
        migrate();
    } catch (const VellumError &e) {
        throw VellumError(QStringLiteral("The connection to the database %1 %2 (%3); the observation was not saved. "
                                         "Save again once the server is back.")
                              .arg(m_target.text(), what, e.message()));
    }
}

// Writes one row in one transaction and returns the number of rows inserted. When connectionLost
// comes back true with the error, the caller may repeat the whole call; otherwise the error is
// final.
int ObservationStore::insertOnce(const ObservationRow &row, const std::optional<SkyTrailEnds> &sky,
                                 const QString &projection, bool &connectionLost)
{
    // A failure before the commit on a shared database whose connection is gone is retried by
    // the caller; nothing of the row reached the database then.
    auto fail = [&](const QSqlError &error, bool committing) {
        // Rolled back before the connection is tested, because PostgreSQL refuses even SELECT 1
        // inside a failed transaction and a live connection would look dead.
        con1.rollback();
        // A failed commit is not retried: the server may have kept the row before the connection
        // broke, and a second insert would store it twice.
        if (!committing && m_target.isPostgreSql() && !connectionAlive()) {
            connectionLost = true;
            throw VellumError(SqlErrorText(error));
        }
        raiseWriteError(error);
    };
    // Read before the transaction begins, so a failing read cannot spoil it. Below schema 3 no
    // observer is written, so the defaults are enough.
    const ObserverSettings settings = m_schemaVersion >= 3 ? Settings() : ObserverSettings();
    qry1 = QSqlQuery(con1);
    // No transaction is open yet, so this repeats the test in fail without its rollback.
    if (!qry1.prepare(InsertStatement())) {
        const QSqlError error = qry1.lastError();
        if (m_target.isPostgreSql() && !connectionAlive()) {
            connectionLost = true;
            throw VellumError(SqlErrorText(error));
        }
        raiseWriteError(error);
    }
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
    // The row, its sky positions and its observer go in together, or not at all.
    if (!con1.transaction())
        fail(con1.lastError(), false);
    if (!qry1.exec())
        fail(qry1.lastError(), false);
    // The count and the key are taken while the insert is still active, before finish() below
    // releases its statement.
    const int count = qry1.numRowsAffected();
    QVariant key;
    try {
        key = InsertedKey(con1, qry1, QStringLiteral("OB_StarShow"), ColumnName(Column::Key));
    } catch (const VellumError &) {
        fail(con1.lastError(), false);
    }
    qry1.finish();
    // The insert names only the twelve basic columns and so fits each schema version; the later
    // columns are added by key in the same transaction. Versions 1 and 2 set five columns here,
    // version 3 adds the observer for six, and version 4 the session for seven.
    if (m_schemaVersion >= 1) {
        using namespace Column;
        QString statement = QStringLiteral("update OB_StarShow set %1 = :sra, %2 = :sdec, %3 = :era, %4 = :edec, "
                                           "%5 = :projection")
                                .arg(ColumnName(StartRa), ColumnName(StartDec), ColumnName(EndRa), ColumnName(EndDec),
                                     ColumnName(Projection));
        if (m_schemaVersion >= 3)
            statement += QStringLiteral(", %1 = :observer").arg(ColumnName(Observer));
        if (m_schemaVersion >= 4)
            statement += QStringLiteral(", %1 = :session").arg(ColumnName(Column::Session));
        QSqlQuery update(con1);
        update.prepare(statement + QStringLiteral(" where %1 = :key").arg(ColumnName(Key)));
        // An empty QVariant is stored as SQL null. Without a sky trail the four coordinates and
        // the projection are all null, and so the trail readers pass the row over.
        const QVariant null;
        update.bindValue(QStringLiteral(":sra"), sky ? QVariant(sky->start.ra) : null);
        update.bindValue(QStringLiteral(":sdec"), sky ? QVariant(sky->start.dec) : null);
        update.bindValue(QStringLiteral(":era"), sky ? QVariant(sky->end.ra) : null);
        update.bindValue(QStringLiteral(":edec"), sky ? QVariant(sky->end.dec) : null);
        update.bindValue(QStringLiteral(":projection"), sky ? QVariant(projection) : null);
        if (m_schemaVersion >= 3)
            update.bindValue(QStringLiteral(":observer"),
                             settings.observerName.isEmpty() ? null : QVariant(settings.observerName));
        if (m_schemaVersion >= 4)
            update.bindValue(QStringLiteral(":session"), m_openSession ? QVariant(*m_openSession) : null);
        update.bindValue(QStringLiteral(":key"), key);
        if (!update.exec()) {
            // The error is copied because it would go with the query, and the query is released so
            // that no statement is pending when fail rolls back.
            const QSqlError error = update.lastError();
            update = QSqlQuery();
            fail(error, false);
        }
    }
    if (!con1.commit())
        fail(con1.lastError(), true);
    return count;
}

// Gives the settings from memory once they have been read. When the store is closed or the server
// does not answer, it gives the last known ones without marking them as kept, so the next call
// tries the database again.
ObserverSettings ObservationStore::Settings()
{
    if (!con1.isOpen())
        return m_lastSettings;
    if (m_settingsKept)
        return m_lastSettings;
    const StatementDeadline deadline(con1, SaveDeadline);
    // While the server is away, the settings last read (the time scale of typed times above all).
    if (m_target.isPostgreSql() && !connectionAlive())
        return m_lastSettings;
    m_lastSettings = ReadObserverSettings(con1, m_account);
    m_settingsKept = true;
    return m_lastSettings;
}

void ObservationStore::SaveSettings(const ObserverSettings &settings)
{
    if (!con1.isOpen())
        throw VellumError(QStringLiteral("No database connection"));
    const StatementDeadline deadline(con1, SaveDeadline);
    if (m_schemaVersion < 2)
        throw VellumError(QStringLiteral("The database has no settings table (it could not be brought up to date)"));
    // Written first and remembered afterwards, so an error thrown by the write leaves the earlier
    // settings in memory.
    WriteObserverSettings(con1, settings, m_account);
    m_lastSettings = settings;
    m_settingsKept = true;
}

namespace {
// The reader and the writer below share this key; with another name, periods already stored would
// no longer be found.
constexpr const char *RunningPeriodName = "running_period";
}

// None stands for a closed store, a schema below 3, no stored value or a text that FromText does
// not accept. KeepRunningPeriod throws in the first two cases, since there a value would be lost.
std::optional<RunningPeriod> ObservationStore::KeptRunningPeriod()
{
    if (!con1.isOpen() || m_schemaVersion < 3)
        return std::nullopt;
    const StatementDeadline deadline(con1, SaveDeadline);
    const std::optional<QString> text = ReadObserverValue(con1, m_account, QLatin1String(RunningPeriodName));
    return text ? RunningPeriod::FromText(*text) : std::nullopt;
}

void ObservationStore::KeepRunningPeriod(const std::optional<RunningPeriod> &period)
{
    if (!con1.isOpen())
        throw VellumError(QStringLiteral("No database connection"));
    if (m_schemaVersion < 3)
        throw VellumError(QStringLiteral("The database has no settings table (it could not be brought up to date)"));
    const StatementDeadline deadline(con1, SaveDeadline);
    // The period is stored as its text() form, which FromText reads back; no period is passed on
    // as no value.
    WriteObserverValue(con1, m_account, QLatin1String(RunningPeriodName),
                       period ? std::optional(period->text()) : std::nullopt);
}

QStringList ObservationStore::ShowerNames()
{
    if (!con1.isOpen())
        throw VellumError(QStringLiteral("No database connection"));
    const StatementDeadline deadline(con1, SearchDeadline);
    qry_Group = QSqlQuery(con1);
    qry_Group.setForwardOnly(true);
    if (!qry_Group.exec(QString::fromLatin1(ShowerNamesStatement)))
        raise(qry_Group.lastError());
    QStringList names;
    while (qry_Group.next()) {
        const QString name = qry_Group.value(0).toString();
        // Trimming only decides whether a name is blank. The name itself is listed as stored,
        // spaces included.
        if (!Trim(name).isEmpty())
            names.append(name);
    }
    // next() gives false at the end and on an error alike, so only this check tells a complete
    // list from one cut short.
    if (qry_Group.lastError().isValid())
        raise(qry_Group.lastError());
    return names;
}

namespace {

void appendValue(QueryResult &result, const QVariant &value)
{
    // Tested before the type, because a null QVariant can still carry one and would be appended as
    // 0 or an empty text.
    if (value.isNull()) {
        result.appendNull();
        return;
    }
    switch (value.typeId()) {
    case QMetaType::LongLong:
        result.appendInteger(value.toLongLong());
        return;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::Bool:
        result.appendInteger(value.toLongLong());
        return;
    // Values up to 9223372036854775807 fit the signed integer; a larger one goes in as a
    // floating-point number, which keeps its size but not each digit.
    case QMetaType::ULongLong:
        if (value.toULongLong() <= quint64(std::numeric_limits<qint64>::max()))
            result.appendInteger(value.toLongLong());
        else
            result.appendFloat(value.toDouble());
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        result.appendFloat(value.toDouble());
        return;
    case QMetaType::QString:
        result.appendText(*static_cast<const QString *>(value.constData())); // shared, not copied
        return;
    case QMetaType::QDateTime:
        // A database with a date-time type gives the stored text form back.
        result.appendText(StoredDateTimeText(value));
        return;
    case QMetaType::QDate:
        result.appendText(value.toDate().toString(QStringLiteral("yyyy-MM-dd")));
        return;
    case QMetaType::QByteArray:
        result.appendText(QString::fromUtf8(value.toByteArray()));
        return;
    default:
        result.appendText(value.toString());
        return;
    }
}

} // namespace

// Hands the rows of a table or view to take in chunks, and returns false for a name it does not
// accept. The catch notes damage for errors that did not pass through raise, such as those thrown
// while reading through SQLite directly.
bool ObservationStore::OpenNamedQuery(const QString &name, qsizetype chunkRows,
                                       const std::function<void(QueryResult &&chunk)> &take, const std::vector<bool> &read)
{
    QueryResult buffer;
    try {
        return runNamedQuery(name, chunkRows, read, buffer, take);
    } catch (const VellumError &e) {
        noteDamage(e.message());
        throw;
    }
}

bool ObservationStore::runNamedQuery(const QString &name, qsizetype chunkRows, const std::vector<bool> &read,
                                     QueryResult &chunk, const std::function<void(QueryResult &&chunk)> &take)
{
    // Comes before the connection check, so an unusable name gives false even when the store is
    // closed.
    if (name.isEmpty() || name.contains(u'[') || name.contains(u']'))
        return false;
    const StatementDeadline deadline(con1, SearchDeadline);
    if (!con1.isOpen())
        throw VellumError(QStringLiteral("No database connection"));
    const QString select = QStringLiteral("select * from ") + QuotedIdentifier(StoredRelationName(con1, name));
    // A file is read through SQLite itself: the driver's values would cost the search most of its time.
    if (!m_target.isPostgreSql() && ReadSqliteRows(con1, select, chunkRows, read, chunk, take))
        return true;
    // Reached for a server, and for a file when ReadSqliteRows returns false. This path appends
    // each column of the row and does not consult read.
    QSqlQuery query(con1);
    query.setForwardOnly(true);
    if (!query.exec(select))
        raise(query.lastError());
    const int columns = query.record().count();
    ResultChunker rows(chunk, columns, chunkRows, take);
    while (query.next()) {
        for (int c = 0; c < columns; ++c)
            appendValue(rows.row(), query.value(c));
        rows.endRow();
    }
    // An error ends the loop just as the last row does. The rows still gathered are dropped, so
    // that a broken read is not finished as if it were complete.
    if (query.lastError().isValid()) {
        chunk.clear();
        raise(query.lastError());
    }
    rows.finish();
    return true;
}

// Returns trails in the order of keys, one for each time a key occurs: 7, 3, 7 gives trail 7,
// trail 3 and trail 7 again. Keys without a row, without all four coordinates or without a
// readable date-time are left out, so the result can be shorter than keys.
QList<Observation> ObservationStore::SkyTrailsOf(const QList<qint64> &keys)
{
    QList<Observation> trails;
    if (!con1.isOpen() || m_schemaVersion < 1 || keys.isEmpty())
        return trails;
    const StatementDeadline deadline(con1, SearchDeadline);
    QSqlQuery q(con1);
    q.setForwardOnly(true);
    // Reads the rows with known ends in one statement and picks by key afterwards, so the
    // statement does not grow with the number of keys.
    if (!q.exec(QStringLiteral("select %1 from OB_StarShow where %2")
                    .arg(ColumnList({Column::Key, Column::StartRa, Column::StartDec, Column::EndRa, Column::EndDec,
                                     Column::DateTime}),
                         skyEndsKnown())))
        raise(q.lastError());
    QHash<qint64, Observation> byKey;
    while (q.next()) {
        Observation t;
        t.key = q.value(0).toLongLong();
        t.sky = SkyTrailEnds{{q.value(1).toDouble(), q.value(2).toDouble()}, {q.value(3).toDouble(), q.value(4).toDouble()}};
        const auto when = DateTimeValue::instantFromIsoText(QStringView(StoredDateTimeText(q.value(5))));
        if (!when)
            continue;
        t.row.ob_datetime = *when;
        byKey.insert(t.key, t);
    }
    for (qint64 key : keys)
        if (const auto found = byKey.constFind(key); found != byKey.constEnd())
            trails.append(*found);
    return trails;
}

// Finds the trails read through a projection other than the loaded one. The statement drops rows
// whose description is the same text; the rest are compared again in parsed form. Rows with sky
// ends but no description are not included.
QHash<qint64, SkyTrailEnds> ObservationStore::SkyTrailsOfOtherProjections(const ChartProjection &loaded)
{
    QHash<qint64, SkyTrailEnds> trails;
    if (!con1.isOpen() || m_schemaVersion < 1)
        return trails;
    const StatementDeadline deadline(con1, SearchDeadline);
    QSqlQuery q(con1);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("select %1 from OB_StarShow where %2 and %3 is not null and %3 <> :loaded")
                  .arg(ColumnList({Column::Key, Column::StartRa, Column::StartDec, Column::EndRa, Column::EndDec,
                                   Column::Projection}),
                       skyEndsKnown(), ColumnName(Column::Projection)));
    q.bindValue(QStringLiteral(":loaded"), loaded.description());
    if (!q.exec())
        raise(q.lastError());
    // A description written otherwise may still name the loaded projection; each is read once.
    QHash<QString, bool> other;
    while (q.next()) {
        const QString description = q.value(5).toString();
        auto known = other.constFind(description);
        if (known == other.constEnd()) {
            // Starts as true so that a description that cannot be parsed counts as another
            // projection and its trail is returned.
            bool differs = true;
            try {
                // Both sides are compared as description() writes them, so a different spelling of
                // the loaded projection gives false and its rows are skipped.
                differs = ParseChartProjection(description)->description() != loaded.description();
            } catch (const VellumError &) {
            }
            known = other.insert(description, differs);
        }
        if (*known)
            trails.insert(q.value(0).toLongLong(), SkyTrailEnds{{q.value(1).toDouble(), q.value(2).toDouble()},
                                                                {q.value(3).toDouble(), q.value(4).toDouble()}});
    }
    return trails;
}
