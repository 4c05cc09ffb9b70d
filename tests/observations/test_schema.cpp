#include "common/errors.h"
#include "observations/observation_store.h"
#include "observations/schema.h"
#include "observations/sky_rows.h"
#include "support/test_support.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

// A database as the first version of the program made it (schema version 0), with two rows.
void makeVersionZero(const QString &path)
{
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        for (const QString &statement : ObservationSchemaStatements(SqlDialect::SQLite))
            ASSERT_TRUE(q.exec(statement));
        ASSERT_TRUE(q.exec("insert into OB_StarShow(ob_no, ob_datetime, ob_color, ob_mag, ob_start_px, ob_start_py, "
                           "ob_end_px, ob_end_py, ob_tail, ob_starshowname, ob_comment, ob_persiandate) values "
                           "(1, '2012-08-12 01:02:03', 'Red', 1.5, 10, 20, 30, 40, 2, 'Perseids', 'c', '1391/05/22'),"
                           "(2, '2012-08-12 01:05:00', 'White', -1, 100, 200, 300, 400, 0, '', '', '')"));
    }
    QSqlDatabase::removeDatabase(name);
}

QList<QStringList> everyRow(const QString &path, const char *from)
{
    return queryRows(path, QString("select * from %1").arg(from));
}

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

TEST(Schema, NewDatabasesAreAtTheCurrentVersionWithFifteenPositionViews)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("SkyDB.mdb");
    ASSERT_EQ(CreateObservationDatabase(path), "");
    EXPECT_EQ(queryRows(path, "pragma user_version"), (QList<QStringList>{{QString::number(ObservationSchemaVersion)}}));
    for (const char *view : {"ShowAll", "StarShow", "Magnitude"})
        EXPECT_EQ(queryRows(path, QString("select count(*) from pragma_table_info('%1')").arg(view)),
                  (QList<QStringList>{{"15"}}))
            << view;
    EXPECT_EQ(queryRows(path, "select name from pragma_table_info('OB_StarShow') where cid >= 15"),
              (QList<QStringList>{{"ob_start_ra"}, {"ob_start_dec"}, {"ob_end_ra"}, {"ob_end_dec"}, {"ob_projection"},
                                  {"ob_observer"}}));
}

TEST(Schema, AnOldDatabaseIsMigratedWithNothingLost)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("SkyDB.mdb");
    makeVersionZero(path);
    const QList<QStringList> before = everyRow(path, "ShowAll");
    const QList<QStringList> table = everyRow(path, "OB_StarShow");
    ObservationStore store;
    EXPECT_EQ(store.Open(path), "");
    EXPECT_EQ(store.SchemaVersion(), ObservationSchemaVersion);
    EXPECT_EQ(everyRow(path, "ShowAll"), before) << "the saved queries show exactly what they showed";
    EXPECT_EQ(everyRow(path, "StarShow").size(), 2);
    QList<QStringList> widened = table;
    for (QStringList &row : widened)
        row << "NULL" << "NULL" << "NULL" << "NULL" << "NULL" << "NULL";
    EXPECT_EQ(everyRow(path, "OB_StarShow"), widened) << "rows intact, sky and observer columns NULL";
    EXPECT_EQ(queryRows(path, "pragma integrity_check"), (QList<QStringList>{{"ok"}}));

    // Saving into it now stores the sky positions of the same row.
    SkyTrail sky{{48.5, 58.25}, {50, 57}, "projection = gnomonic"};
    EXPECT_EQ(store.InsertObservation(sampleRow(), sky), 1);
    EXPECT_EQ(queryRows(path, "select ob_no, ob_start_ra, ob_start_dec, ob_end_ra, ob_end_dec, ob_projection "
                              "from OB_StarShow where ob_no = 3"),
              (QList<QStringList>{{"3", "48.5", "58.25", "50", "57", "projection = gnomonic"}}));
    EXPECT_EQ(store.InsertObservation(sampleRow()), 1);
    EXPECT_EQ(queryRows(path, "select count(*) from OB_StarShow where ob_no = 3 and ob_start_ra is null"),
              (QList<QStringList>{{"1"}}))
        << "without a projection the sky columns stay NULL";
}

TEST(Schema, AReadOnlyOldDatabaseIsLeftAsItWasAndStillSearchable)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("SkyDB.mdb");
    makeVersionZero(path);
    const QByteArray bytes = readFileBytes(path);
    ReadOnlyFolder readOnly(path);
    if (!readOnly.done())
        GTEST_SKIP() << "cannot make the file read-only here";
    ObservationStore store;
    const QString problem = store.Open(path);
    EXPECT_TRUE(problem.contains("could not be brought to schema version")) << problem.toStdString();
    EXPECT_EQ(store.SchemaVersion(), 0);
    EXPECT_EQ(readFileBytes(path), bytes) << "the file is untouched";
    ASSERT_TRUE(store.OpenNamedQuery("ShowAll"));
    EXPECT_EQ(store.RecordCount(), 2);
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
    EXPECT_EQ(queryRows(path, "select sql from sqlite_master order by name"), before);
    EXPECT_EQ(queryRows(path, "pragma user_version"), (QList<QStringList>{{"0"}}));
    ASSERT_TRUE(store.OpenNamedQuery("ShowAll"));
    EXPECT_EQ(store.RecordCount(), 2);
}

TEST(Schema, ANewerDatabaseIsRefusedForWriting)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("SkyDB.mdb");
    ASSERT_EQ(CreateObservationDatabase(path), "");
    queryRows(path, QString("pragma user_version = %1").arg(ObservationSchemaVersion + 1));
    ObservationStore store;
    const QString problem = store.Open(path);
    EXPECT_TRUE(problem.contains("newer than this program knows")) << problem.toStdString();
    try {
        store.InsertObservation(sampleRow());
        ADD_FAILURE() << "written";
    } catch (const VellumError &e) {
        EXPECT_TRUE(e.message().contains("newer version")) << e.what();
    }
    EXPECT_EQ(queryRows(path, "select count(*) from OB_StarShow"), (QList<QStringList>{{"0"}}));
    EXPECT_TRUE(store.OpenNamedQuery("ShowAll"));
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
        EXPECT_EQ(SkyRowsCsv(ReadSkyRows(db)), "key,seq_no,datetime,start_ra,start_dec,end_ra,end_dec\n"
                                               "1,1,2012-08-12 01:02:03,,,,\n2,2,2012-08-12 01:05:00,,,,\n");
        const QList<SkyRow> dry = FillSkyColumns(db, projection, false);
        ASSERT_EQ(dry.size(), 2);
        EXPECT_EQ(queryRows(path, "pragma user_version"), (QList<QStringList>{{"0"}})) << "a dry run changes nothing";
        const SkyPosition expected = projection.pixelToSky(QPoint(10, 20));
        EXPECT_NEAR(dry[0].start->ra, expected.ra, 1e-12);
        EXPECT_NEAR(dry[0].start->dec, expected.dec, 1e-12);

        EXPECT_EQ(FillSkyColumns(db, projection, true).size(), 2);
        const QList<SkyRow> stored = ReadSkyRows(db);
        ASSERT_TRUE(stored[1].end);
        const SkyPosition end = projection.pixelToSky(QPoint(300, 400));
        EXPECT_NEAR(stored[1].end->ra, end.ra, 1e-9);
        EXPECT_NEAR(stored[1].end->dec, end.dec, 1e-9);
        EXPECT_TRUE(FillSkyColumns(db, GnomonicProjection(0, 0, 10, 100, 100), true).isEmpty())
            << "rows that have positions keep them";
    }
    QSqlDatabase::removeDatabase(name);
    EXPECT_EQ(queryRows(path, "select count(*) from OB_StarShow where ob_projection like 'projection = gnomonic%'"),
              (QList<QStringList>{{"2"}}));
}
