/*
 * Gives each test a database of its own and the means to look into it without going through the
 * store. Every query or statement opens a fresh named connection, runs, and closes it again, so
 * nothing here holds a lock or a session between calls. For PostgreSQL, creating, dropping and
 * cutting off the database go through the server's own database, since a database cannot be
 * dropped from a connection to itself.
 */
#include "support/test_database.h"

#include "common/errors.h"
#include "observations/schema.h"
#include "observations/sql_dialect.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

namespace {

// A connection of its own for the length of one call.
template <typename Work>
void withConnection(const DatabaseTarget &target, Work work)
{
    // Qt keeps connections by name for the whole process, so a fresh name cannot replace one in
    // use.
    const QString name = QUuid::createUuid().toString();
    {
        // The handle must be destroyed before removeDatabase, which otherwise warns that the
        // connection is still in use; hence the inner block. Queries made by the work end with its
        // own scope, earlier still.
        QSqlDatabase db = QSqlDatabase::addDatabase(DriverName(target.dialect), name);
        ConfigureConnection(db, target);
        if (!db.open()) {
            ADD_FAILURE() << "cannot connect to " << target.text().toStdString() << ": "
                          << db.lastError().text().toStdString();
        } else {
            work(db);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace

QString PostgresServerUri() { return qEnvironmentVariable("VELLUMSKY_TEST_POSTGRES"); }

// m_available turns true only once the last step asked for has succeeded. The SQLite branch leaves
// m_name empty, which is how the destructor knows there is nothing to drop.
TestDatabase::TestDatabase(SqlDialect dialect, bool withTables)
{
    if (dialect == SqlDialect::SQLite) {
        m_target.path = m_dir.filePath(QStringLiteral("SkyDB.mdb"));
        m_available = withTables ? CreateObservationDatabase(m_target.path).isEmpty()
                                 : QFile(m_target.path).open(QIODevice::WriteOnly);
        return;
    }
    if (PostgresServerUri().isEmpty())
        return;
    const DatabaseTarget server = ParseDatabaseTarget(PostgresServerUri());
    // Id128 is 32 hexadecimal digits without braces or hyphens, so the name needs no quoting in
    // SQL and stays under PostgreSQL's limit of 63 bytes.
    m_name = QStringLiteral("test_") + QUuid::createUuid().toString(QUuid::Id128);
    withConnection(server, [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        m_available = q.exec(QStringLiteral("CREATE DATABASE ") + m_name);
        if (!m_available)
            ADD_FAILURE() << q.lastError().text().toStdString();
    });
    if (!m_available)
        return;
    // Same server and login; only the database differs.
    m_target = server;
    m_target.database = m_name;
    if (!withTables)
        return;
    withConnection(m_target, [&](QSqlDatabase &db) {
        const QString error = CreateObservationTables(db);
        m_available = error.isEmpty();
        if (!m_available)
            ADD_FAILURE() << error.toStdString();
    });
}

TestDatabase::~TestDatabase()
{
    if (m_name.isEmpty())
        return;
    DatabaseTarget server = ParseDatabaseTarget(PostgresServerUri());
    withConnection(server, [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        // FORCE ends sessions still open, such as a store that outlives this object; without it
        // the drop would fail.
        q.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_name));
    });
}

void TestDatabase::exec(const QString &sql)
{
    withConnection(m_target, [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    });
}

QList<QStringList> TestDatabase::rows(const QString &sql)
{
    QList<QStringList> rows;
    withConnection(m_target, [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        // A failed query is reported and yields an empty list, so the caller still runs on.
        if (!q.exec(sql)) {
            ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
            return;
        }
        while (q.next()) {
            QStringList row;
            for (int c = 0; c < q.record().count(); ++c)
                row.append(q.value(c).isNull() ? QStringLiteral("NULL") : StoredDateTimeText(q.value(c)));
            rows.append(row);
        }
    });
    return rows;
}

QStringList TestDatabase::columns(const QString &relation)
{
    QStringList names;
    withConnection(m_target, [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        // The condition holds for no row, but the result still carries its column names.
        EXPECT_TRUE(q.exec(QStringLiteral("select * from %1 where 1 = 0").arg(relation))) << q.lastError().text().toStdString();
        for (int c = 0; c < q.record().count(); ++c)
            names.append(q.record().fieldName(c).toLower());
    });
    return names;
}

int TestDatabase::schemaVersion()
{
    // Stays -1 when the connection fails.
    int version = -1;
    withConnection(m_target, [&](QSqlDatabase &db) { version = ObservationSchemaVersionOf(db); });
    return version;
}

void TestDatabase::dropConnections(bool allowNew)
{
    // Returns from the function on SQLite, before any server is contacted.
    ASSERT_TRUE(isPostgreSql());
    withConnection(ParseDatabaseTarget(PostgresServerUri()), [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        // New connections are barred before the old ones are ended; the other way round, a client
        // could reconnect in between. With allowNew true, current sessions are still ended but may
        // come back at once.
        EXPECT_TRUE(q.exec(QStringLiteral("ALTER DATABASE %1 ALLOW_CONNECTIONS %2").arg(m_name, allowNew ? "true" : "false")))
            << q.lastError().text().toStdString();
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity"
                                          " WHERE datname = '%1' AND pid <> pg_backend_pid()").arg(m_name)))
            << q.lastError().text().toStdString();
    });
}

// GoogleTest appends this to the test's name, where only letters, digits and underscores are
// allowed.
std::string DialectName(const ::testing::TestParamInfo<SqlDialect> &info)
{
    return info.param == SqlDialect::PostgreSQL ? "PostgreSQL" : "SQLite";
}
