#pragma once

#include "observations/database_target.h"
#include "observations/observation_store.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ostream>

// The libpq URI of the test server's "postgres" database (scripts/with-postgres.sh); empty when
// no server was started for the tests.
QString PostgresServerUri();

// An empty observation database for one test: an SQLite file in a temporary folder, or a new
// database on the test server, dropped again at the end.
class TestDatabase {
public:
    // Without tables, the database is empty (a file of no bytes, a database of no tables).
    explicit TestDatabase(SqlDialect dialect, bool withTables = true);
    ~TestDatabase();
    TestDatabase(const TestDatabase &) = delete;
    TestDatabase &operator=(const TestDatabase &) = delete;

    // False when this dialect cannot be tested here (no server); see SKIP_WITHOUT.
    bool available() const { return m_available; }
    const DatabaseTarget &target() const { return m_target; }
    // The file path or the URI, as the command line takes it.
    QString location() const { return m_target.isPostgreSql() ? m_target.text() : m_target.path; }
    bool isPostgreSql() const { return m_target.isPostgreSql(); }

    // Runs a statement on a connection of its own; fails the test when it fails.
    void exec(const QString &sql);
    // The column names of a table or saved query, in order.
    QStringList columns(const QString &relation);
    // The schema version the database has.
    int schemaVersion();
    // Every row of a query, values as text, NULL as "NULL".
    QList<QStringList> rows(const QString &sql);
    // PostgreSQL: ends every other connection to the database, as a server restart does, and
    // lets no new one in until allowed again.
    void dropConnections(bool allowNew);

private:
    QTemporaryDir m_dir;
    DatabaseTarget m_target;
    QString m_name;
    bool m_available = false;
};

// Skips a test whose database cannot be had here; fails it where a server was promised.
#define SKIP_WITHOUT(database)                                                                            \
    do {                                                                                                  \
        if (!(database).available()) {                                                                    \
            if (qEnvironmentVariableIsSet("VELLUMSKY_REQUIRE_POSTGRES"))                                   \
                FAIL() << "the PostgreSQL test server could not be used";                                 \
            GTEST_SKIP() << "no PostgreSQL test server (run the tests through scripts/with-postgres.sh)"; \
        }                                                                                                 \
    } while (false)

inline void PrintTo(SqlDialect dialect, std::ostream *os)
{
    *os << (dialect == SqlDialect::PostgreSQL ? "PostgreSQL" : "SQLite");
}

// Test names "SQLite" and "PostgreSQL" for tests run on both.
std::string DialectName(const ::testing::TestParamInfo<SqlDialect> &info);
inline const auto BothDialects = ::testing::Values(SqlDialect::SQLite, SqlDialect::PostgreSQL);

// A store opened on an empty test database of each kind (skipped where there is no server).
class StoreOnEachDatabase : public ::testing::TestWithParam<SqlDialect> {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT(db);
        ASSERT_EQ(store.Open(db.target()), "");
    }
    TestDatabase db{GetParam()};
    ObservationStore store;
};
