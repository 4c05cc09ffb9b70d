/*
 * Checks how an observation database reaches the current schema version: made new, migrated from
 * an older version when ObservationStore opens it, or left as it was when that fails. The tests on
 * old databases build one by hand, open it through the store, then read it back past the store, so
 * that what the store reports is compared with what the database holds. Values to compare with are
 * read before Open, since Open is the step that migrates. The last test fills sky positions from
 * pixels on a plain connection, with no store.
 */
#include "common/errors.h"
#include "observations/observation_store.h"
#include "observations/schema.h"
#include "observations/sky_rows.h"
#include "support/test_database.h"
#include "support/domain_support.h"
#include "observations/sql_dialect.h"
#include "sky/gnomonic_projection.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

// A database as the first version of the program made it (schema version 0), with two rows.
void makeVersionZero(const QString &path)
{
    // Qt keeps its connections in one table by name, so a fresh UUID keeps this one apart from
    // others in the process. The inner block destroys the handle and the query before
    // removeDatabase, which must not run while an object still uses the connection.
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        for (const QString &statement : ObservationSchemaStatements(SqlDialect::SQLite))
            ASSERT_TRUE(q.exec(statement));
        // The second row has a negative magnitude and empty texts. The start (10, 20) of row 1 and
        // the end (300, 400) of row 2 are the pixels that the sky test projects.
        ASSERT_TRUE(q.exec("insert into OB_StarShow(ob_no, ob_datetime, ob_color, ob_mag, ob_start_px, ob_start_py, "
                           "ob_end_px, ob_end_py, ob_tail, ob_starshowname, ob_comment, ob_persiandate) values "
                           "(1, '2012-08-12 01:02:03', 'Red', 1.5, 10, 20, 30, 40, 2, 'Perseids', 'c', '1391/05/22'),"
                           "(2, '2012-08-12 01:05:00', 'White', -1, 100, 200, 300, 400, 0, '', '', '')"));
    }
    QSqlDatabase::removeDatabase(name);
}

// The number 3 differs from the 1 and 2 of the old rows, so a query for ob_no = 3 finds what the
// store inserted and nothing else.
ObservationRow sampleRow()
{
    ObservationRow r;
    r.ob_no = 3;
    r.ob_datetime = {QDate(2025, 8, 12), QTime(22, 0, 0)};
    r.ob_color = "Red";
    r.ob_start_px = 5;
    r.ob_end_px = 9;
    return r;
}

} // namespace

class SchemaOn : public ::testing::TestWithParam<SqlDialect> {};
INSTANTIATE_TEST_SUITE_P(Databases, SchemaOn, BothDialects, DialectName);

TEST_P(SchemaOn, NewDatabasesAreAtTheCurrentVersionWithFifteenPositionViews)
{
    TestDatabase db(GetParam());
    SKIP_WITHOUT(db);
    EXPECT_EQ(db.schemaVersion(), ObservationSchemaVersion);
    const QStringList fifteen{"ob_id", "ob_no", "ob_datetime", "ob_color", "ob_mag", "ob_start_px", "ob_start_py",
                              "ob_end_px", "ob_end_py", "ob_tail", "ob_starshowname", "ob_stored", "ob_extra",
                              "ob_comment", "ob_persiandate"};
    // PostgreSQL folds an unquoted name to lower case, so the quotes have to be part of the name
    // passed on.
    for (const char *view : {"\"ShowAll\"", "\"StarShow\"", "\"Magnitude\""})
        EXPECT_EQ(db.columns(view), fifteen) << view << ": quoted, the name keeps its case";
    // Positions 0 to 14 are the columns the views show too; mid(15) leaves the eight that belong
    // to the table alone, 23 in all.
    EXPECT_EQ(db.columns("OB_StarShow").mid(15),
              (QStringList{"ob_start_ra", "ob_start_dec", "ob_end_ra", "ob_end_dec", "ob_projection", "ob_observer",
                           "ob_session", "ob_duration"}));
    // Made again, it is refused and left as it is.
    db.exec("insert into OB_StarShow(ob_no) values (7)");
    QString error;
    {
        const QString name = QUuid::createUuid().toString();
        {
            QSqlDatabase c = QSqlDatabase::addDatabase(DriverName(GetParam()), name);
            ConfigureConnection(c, db.target());
            ASSERT_TRUE(c.open());
            // The refusal comes back as the returned text, not as an exception. Row 7, put in
            // before, would be gone if the tables had been dropped and made anew.
            error = CreateObservationTables(c);
        }
        QSqlDatabase::removeDatabase(name);
    }
    EXPECT_EQ(error, "The database already holds a table OB_StarShow");
    EXPECT_EQ(db.rows("select ob_no from OB_StarShow"), (QList<QStringList>{{"7"}}));
}

TEST_P(SchemaOn, AnOldDatabaseIsMigratedWithNothingLost)
{
    // With false the test makes the tables itself, from the version 0 statements; the check for
    // version 0 below confirms the starting point.
    TestDatabase db(GetParam(), false);
    SKIP_WITHOUT(db);
    for (const QString &statement : ObservationSchemaStatements(GetParam()))
        db.exec(statement);
    db.exec("insert into OB_StarShow(ob_no, ob_datetime, ob_color, ob_mag, ob_start_px, ob_start_py, "
            "ob_end_px, ob_end_py, ob_tail, ob_starshowname, ob_comment, ob_persiandate) values "
            "(1, '2012-08-12 01:02:03', 'Red', 1.5, 10, 20, 30, 40, 2, 'Perseids', 'c', '1391/05/22'),"
            "(2, '2012-08-12 01:05:00', 'White', -1, 100, 200, 300, 400, 0, '', '', '')");
    ASSERT_EQ(db.schemaVersion(), 0);
    // Both lists must be taken before Open. The view is compared as it stands, while the table is
    // expected to grow.
    const QList<QStringList> before = db.rows("select * from \"ShowAll\"");
    const QList<QStringList> table = db.rows("select * from OB_StarShow order by ob_id");
    ObservationStore store;
    EXPECT_EQ(store.Open(db.target()), "");
    EXPECT_EQ(store.SchemaVersion(), ObservationSchemaVersion);
    EXPECT_EQ(db.schemaVersion(), ObservationSchemaVersion);
    EXPECT_EQ(db.rows("select * from \"ShowAll\""), before) << "the saved queries show exactly what they showed";
    EXPECT_EQ(db.rows("select * from \"StarShow\"").size(), 2);
    QList<QStringList> widened = table;
    // One NULL for each of the eight added columns. They are appended on the right because a
    // migration that put them elsewhere would shift the positions by which rows are read.
    for (QStringList &row : widened)
        row << "NULL" << "NULL" << "NULL" << "NULL" << "NULL" << "NULL" << "NULL" << "NULL";
    EXPECT_EQ(db.rows("select * from OB_StarShow order by ob_id"), widened)
        << "rows intact, sky, observer, session and duration columns NULL";

    // Saving into it now stores the sky positions of the same row.
    const SkyTrailEnds sky{{48.5, 58.25}, {50, 57}};
    // The 1 returned is the number of rows stored, not a key: this is the third row. The
    // coordinates are exact binary fractions, so their text form compares without rounding.
    EXPECT_EQ(store.InsertObservation(sampleRow(), sky, "projection = gnomonic"), 1);
    EXPECT_EQ(db.rows("select ob_no, ob_start_ra, ob_start_dec, ob_end_ra, ob_end_dec, ob_projection "
                      "from OB_StarShow where ob_no = 3"),
              (QList<QStringList>{{"3", "48.5", "58.25", "50", "57", "projection = gnomonic"}}));
    // Two rows now have ob_no 3; the condition on ob_start_ra leaves out the one with positions,
    // so the count is 1.
    EXPECT_EQ(store.InsertObservation(sampleRow()), 1);
    EXPECT_EQ(db.rows("select count(*) from OB_StarShow where ob_no = 3 and ob_start_ra is null"),
              (QList<QStringList>{{"1"}}))
        << "without a projection the sky columns stay NULL";
}

TEST(Schema, AVersionTwoFileKeepsItsObserverSettings)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("SkyDB.mdb");
    makeVersionZero(path);
    // Runs the first two migration steps by hand on the version 0 file. The version number is set
    // separately below, and Open carries on from that number.
    for (int version : {1, 2})
        for (const QString &statement : SchemaMigrationStatements(version, SqlDialect::SQLite))
            queryRows(path, statement);
    queryRows(path, "insert into ObserverSettings(name, value) values ('observer_name', 'Ada'), ('latitude', 51.5)");
    queryRows(path, "pragma user_version = 2");
    ObservationStore store;
    EXPECT_EQ(store.Open(path), "");
    EXPECT_EQ(store.Settings().observerName, "Ada");
    // A site needs both coordinates. The stored latitude is kept all the same, and after the
    // migration both settings belong to the empty account, which is the account of a file.
    ASSERT_TRUE(store.Settings().site.has_value() == false) << "a latitude alone is no site";
    EXPECT_EQ(queryRows(path, "select account, name, value from ObserverSettings order by name"),
              (QList<QStringList>{{"", "latitude", "51.5"}, {"", "observer_name", "Ada"}}));
}

TEST(Schema, AReadOnlyOldDatabaseIsLeftAsItWasAndStillSearchable)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("SkyDB.mdb");
    makeVersionZero(path);
    const QByteArray bytes = readFileBytes(path);
    ReadOnlyFolder readOnly(path);
    // If the file could still be written, Open would migrate it and the checks below would fail
    // for the wrong reason.
    if (!readOnly.done())
        GTEST_SKIP() << "cannot make the file read-only here";
    ObservationStore store;
    // Open reports the failure as text but keeps the connection, so the store stays at version 0
    // and can still be searched. Writing throws instead.
    const QString problem = store.Open(path);
    EXPECT_TRUE(problem.contains("could not be brought to schema version")) << problem.toStdString();
    EXPECT_EQ(store.SchemaVersion(), 0);
    EXPECT_EQ(readFileBytes(path), bytes) << "the file is untouched";
    const std::optional<QueryResult> result = ReadNamedQuery(store, "ShowAll");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->rows(), 2);
    EXPECT_THROW(store.InsertObservation(sampleRow()), VellumError) << "Save reports the database's own error";
    EXPECT_EQ(readFileBytes(path), bytes);
}

TEST(Schema, AFailedMigrationStepRollsEverythingBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("SkyDB.mdb");
    makeVersionZero(path);
    // A column of that name already there makes the third step fail after two have run.
    queryRows(path, "alter table OB_StarShow add column ob_end_ra TEXT");
    const QList<QStringList> before = queryRows(path, "select sql from sqlite_master order by name");
    ObservationStore store;
    const QString problem = store.Open(path);
    EXPECT_TRUE(problem.contains("duplicate column")) << problem.toStdString();
    // The stored create statement of a table includes its added columns, so a column left behind
    // would show here. The version number must also still be 0, or the next Open would skip steps.
    EXPECT_EQ(queryRows(path, "select sql from sqlite_master order by name"), before);
    EXPECT_EQ(queryRows(path, "pragma user_version"), (QList<QStringList>{{"0"}}));
    const std::optional<QueryResult> result = ReadNamedQuery(store, "ShowAll");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->rows(), 2);
}

TEST(Schema, ANewerDatabaseIsRefusedForWriting)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("SkyDB.mdb");
    ASSERT_EQ(CreateObservationDatabase(path), "");
    // One above the current version is the smallest number that counts as newer.
    queryRows(path, QString("pragma user_version = %1").arg(ObservationSchemaVersion + 1));
    ObservationStore store;
    const QString problem = store.Open(path);
    EXPECT_TRUE(problem.contains("newer than this program knows")) << problem.toStdString();
    // The message matters as well as the exception, hence the try block in place of EXPECT_THROW.
    // Reading the same database stays allowed, as the last check shows.
    try {
        store.InsertObservation(sampleRow());
        ADD_FAILURE() << "written";
    } catch (const VellumError &e) {
        EXPECT_TRUE(e.message().contains("newer version")) << e.what();
    }
    EXPECT_EQ(queryRows(path, "select count(*) from OB_StarShow"), (QList<QStringList>{{"0"}}));
    EXPECT_TRUE(ReadNamedQuery(store, "ShowAll"));
}

TEST(SkyRows, FilledFromPixelsOnlyWhereUnknown)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("SkyDB.mdb");
    makeVersionZero(path);
    const GnomonicProjection projection(48, 58, 60, 2400, 1700);
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        // The four empty fields are the start and end positions. Reading works although a version
        // 0 table has no sky columns yet.
        EXPECT_EQ(SkyRowsCsv(ReadSkyRows(db)), "key,seq_no,datetime,start_ra,start_dec,end_ra,end_dec\n"
                                               "1,1,2012-08-12 01:02:03,,,,\n2,2,2012-08-12 01:05:00,,,,\n");
        // With false the positions are computed and returned but not written, and the columns are
        // not added either.
        const QList<SkyRow> dry = FillSkyColumns(db, projection, false);
        ASSERT_EQ(dry.size(), 2);
        EXPECT_EQ(queryRows(path, "pragma user_version"), (QList<QStringList>{{"0"}})) << "a dry run changes nothing";
        const SkyPosition expected = projection.pixelToSky(QPoint(10, 20));
        EXPECT_NEAR(dry[0].start->ra, expected.ra, 1e-12);
        EXPECT_NEAR(dry[0].start->dec, expected.dec, 1e-12);

        // With true the call also has to add the missing columns, as the file was still at version
        // 0. The positions are then read back from the database, with a wider tolerance than for
        // the computed ones.
        EXPECT_EQ(FillSkyColumns(db, projection, true).size(), 2);
        const QList<SkyRow> stored = ReadSkyRows(db);
        ASSERT_TRUE(stored[1].end);
        const SkyPosition end = projection.pixelToSky(QPoint(300, 400));
        EXPECT_NEAR(stored[1].end->ra, end.ra, 1e-9);
        EXPECT_NEAR(stored[1].end->dec, end.dec, 1e-9);
        // A different projection would give other positions, but both rows are filled by now, so
        // none is left to change.
        EXPECT_TRUE(FillSkyColumns(db, GnomonicProjection(0, 0, 10, 100, 100), true).isEmpty())
            << "rows that have positions keep them";
    }
    QSqlDatabase::removeDatabase(name);
    EXPECT_EQ(queryRows(path, "select count(*) from OB_StarShow where ob_projection like 'projection = gnomonic%'"),
              (QList<QStringList>{{"2"}}));
}
