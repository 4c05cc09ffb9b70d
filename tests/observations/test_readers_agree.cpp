/*
 * Guards the agreement between the code that writes an observation and the separate queries that
 * read it. makeAtVersion builds an old schema, Open brings it to the present one, and the values
 * saved then are compared in each reader's own form: by column position, as a sky row or in UT.
 * The key found by the search links the readers, since later ones are checked against it or asked
 * for it.
 */
#include "observations/database_copy.h"
#include "observations/observation_store.h"
#include "observations/schema.h"
#include "observations/sessions.h"
#include "observations/sky_rows.h"
#include "support/domain_support.h"
#include "support/test_database.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

// A database made at an older schema version, as the program of that version left it.
void makeAtVersion(TestDatabase &db, SqlDialect dialect, int version)
{
    // These statements alone make version 0; each migration below adds one version.
    for (const QString &statement : ObservationSchemaStatements(dialect))
        db.exec(statement);
    for (int v = 1; v <= version; ++v) {
        for (const QString &statement : SchemaMigrationStatements(v, dialect))
            db.exec(statement);
        // PostgreSQL keeps the version in a table, SQLite in the user_version field of the
        // database file. It is recorded after each step, so that Open finds where to go on from.
        db.exec(dialect == SqlDialect::PostgreSQL ? QString("UPDATE vellumsky_schema SET version = %1").arg(v)
                                                  : QString("PRAGMA user_version = %1").arg(v));
    }
    ASSERT_EQ(db.schemaVersion(), version);
}

class ReadersAgree : public ::testing::TestWithParam<std::tuple<SqlDialect, int>> {};

// Migrated from any older version, one observation saved with its sky ends, observer and session
// reads back the same through every reader: the search, the sky rows, the session's
// observations, the radiant trails, and a copy into the other kind of database.
TEST_P(ReadersAgree, OneSavedObservationReadsTheSameEverywhere)
{
    const auto [dialect, version] = GetParam();
    TestDatabase db(dialect, false);
    SKIP_WITHOUT(db);
    makeAtVersion(db, dialect, version);
    ObservationStore store;
    ASSERT_EQ(store.Open(db.target()), "");
    // Each case starts below this version, so Open has had at least one migration to run.
    ASSERT_EQ(store.SchemaVersion(), ObservationSchemaVersion);

    ObserverSettings settings = store.Settings();
    settings.observerName = "Ana Reyes";
    settings.utcOffsetMinutes = 60;
    store.SaveSettings(settings);
    ObservingSession session = NewSession(settings, QDateTime(QDate(2025, 8, 12), QTime(20, 0), Qt::UTC),
                                          QDateTime(QDate(2025, 8, 13), QTime(2, 0), Qt::UTC));
    const qint64 sessionKey = SaveSession(store.Connection(), session);
    // The row set up below names neither observer nor session. InsertObservation has to add the
    // name from the settings and the key of this open session.
    store.SetOpenSession(sessionKey);

    ObservationRow row;
    row.ob_no = 17;
    row.ob_datetime = {QDate(2025, 8, 12), QTime(23, 15, 30)}; // local, UT + 1 h
    row.ob_color = "Yellow";
    // This magnitude and the sky positions below are whole numbers plus halves or quarters, which
    // binary floating point holds exactly. That lets EXPECT_EQ compare them without a tolerance.
    row.ob_mag = -2.5;
    row.ob_start_px = 120;
    row.ob_start_py = 80;
    row.ob_end_px = 160;
    row.ob_end_py = 95;
    row.ob_starshowname = "Perseids";
    row.ob_comment = "Nº ☄ train";
    row.ob_persiandate = "1404/05/21";
    row.ob_tail = 2;
    const SkyTrailEnds sky{{48.5, 58.25}, {52.75, 55.5}};
    ASSERT_EQ(store.InsertObservation(row, sky, "projection = gnomonic"), 1);

    // The row names its observer and its session.
    EXPECT_EQ(db.rows("select ob_observer, ob_session from OB_StarShow"),
              (QList<QStringList>{{"Ana Reyes", QString::number(sessionKey)}}));

    // The search.
    const std::optional<QueryResult> result = ReadNamedQuery(store, "ShowAll");
    ASSERT_TRUE(result);
    ASSERT_EQ(result->rows(), 1);
    // The search is read by position: columns 5 to 8 are the start and end pixels, 10 the shower
    // name, 13 the comment. A column put in between would shift those after it.
    const ResultRow found(*result, 0);
    // A missing key becomes -1, so that the comparisons with the other readers' keys fail instead
    // of the test breaking off here.
    const qint64 key = found.readKey().value_or(-1);
    EXPECT_EQ(found.readInteger(1), 17);
    EXPECT_EQ(found.readDateTime(2).date, row.ob_datetime.date);
    EXPECT_EQ(found.readDateTime(2).time, row.ob_datetime.time);
    EXPECT_EQ(found.readText(3, {}), "Yellow");
    EXPECT_EQ(found.readFloat(4), -2.5);
    EXPECT_EQ(QPoint(found.readInteger(5), found.readInteger(6)), QPoint(120, 80));
    EXPECT_EQ(QPoint(found.readInteger(7), found.readInteger(8)), QPoint(160, 95));
    EXPECT_EQ(found.readInteger(9), 2);
    EXPECT_EQ(found.readText(10, {}), "Perseids");
    EXPECT_EQ(found.readText(13, {}), "Nº ☄ train");
    EXPECT_EQ(found.readText(14, {}), "1404/05/21");

    // The sky rows.
    auto expectSkyRow = [&](const QList<SkyRow> &rows, const char *reader) {
        // An ASSERT in this lambda leaves only the lambda, not the test. The source and the copy
        // both come through here, and reader tells which one failed.
        ASSERT_EQ(rows.size(), 1) << reader;
        const SkyRow &r = rows[0];
        EXPECT_EQ(r.seqNo, 17) << reader;
        EXPECT_EQ(r.dateTime, "2025-08-12 23:15:30") << reader;
        EXPECT_EQ(r.storedName, "Perseids") << reader;
        EXPECT_EQ(r.startPixel, QPoint(120, 80)) << reader;
        EXPECT_EQ(r.endPixel, QPoint(160, 95)) << reader;
        ASSERT_TRUE(r.start && r.end) << reader;
        EXPECT_EQ(r.start->ra, 48.5) << reader;
        EXPECT_EQ(r.start->dec, 58.25) << reader;
        EXPECT_EQ(r.end->ra, 52.75) << reader;
        EXPECT_EQ(r.end->dec, 55.5) << reader;
    };
    const QList<SkyRow> skyRows = ReadSkyRows(store.Connection());
    expectSkyRow(skyRows, "sky rows");
    // After a failure above the list may be empty; value(0) then gives a default SkyRow, where an
    // index would be out of range.
    EXPECT_EQ(skyRows.value(0).key, key);

    // The session's observations: in UT.
    const QList<SessionObservation> observed = ReadSessionObservations(store.Connection(), sessionKey, settings);
    ASSERT_EQ(observed.size(), 1);
    EXPECT_EQ(observed[0].key, key);
    EXPECT_EQ(observed[0].seqNo, 17);
    EXPECT_EQ(observed[0].ut, QDateTime(QDate(2025, 8, 12), QTime(22, 15, 30), Qt::UTC));
    EXPECT_EQ(observed[0].magnitude, -2.5);
    EXPECT_EQ(observed[0].storedName, "Perseids");
    ASSERT_TRUE(observed[0].trail);
    EXPECT_EQ(observed[0].trail->start.ra, 48.5);
    EXPECT_EQ(observed[0].trail->end.dec, 55.5);

    // The radiant trails.
    const QList<Observation> trails = store.SkyTrailsOf({key});
    ASSERT_EQ(trails.size(), 1);
    EXPECT_EQ(trails[0].sky->start.dec, 58.25);
    EXPECT_EQ(trails[0].sky->end.ra, 52.75);
    // The time stays the observer's local one here, unlike that of the session's observations.
    EXPECT_EQ(trails[0].row.ob_datetime.time, QTime(23, 15, 30));

    // A copy into the other kind of database.
    TestDatabase other(dialect == SqlDialect::SQLite ? SqlDialect::PostgreSQL : SqlDialect::SQLite);
    if (!other.available())
        return; // no server: the copy is checked by the PostgreSQL cases
    ObservationStore target;
    ASSERT_EQ(target.Open(other.target()), "");
    EXPECT_EQ(CopyObservations(store.Connection(), target.Connection(), false), 1);
    expectSkyRow(ReadSkyRows(target.Connection()), "copy");
    // expectSkyRow does not look at the observer or the projection, so both are read straight from
    // the copy's table.
    EXPECT_EQ(other.rows("select ob_observer from OB_StarShow"), (QList<QStringList>{{"Ana Reyes"}}));
    EXPECT_EQ(other.rows("select ob_projection from OB_StarShow"), (QList<QStringList>{{"projection = gnomonic"}}));
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<SqlDialect, int>> &info)
{
    // GoogleTest takes only letters, digits and underscores in these names, and each must differ,
    // as in SQLiteFromVersion0.
    return (std::get<0>(info.param) == SqlDialect::PostgreSQL ? "PostgreSQL" : "SQLite") + std::string("FromVersion") +
           std::to_string(std::get<1>(info.param));
}

// Range leaves out its upper end, so the current version is not a starting point.
INSTANTIATE_TEST_SUITE_P(DialectsAndVersions, ReadersAgree,
                         ::testing::Combine(BothDialects, ::testing::Range(0, ObservationSchemaVersion)), CaseName);

} // namespace
