/*
 * Exercises ObservationStore from outside: what it writes is read back by plain SQL, and what it
 * reads was often put there by plain SQL. The Store tests run on SQLite and PostgreSQL alike, with
 * SqliteStore and SharedStore for behaviour tied to one of them. Reads go through ReadNamedQuery,
 * whose result ResultRow decodes by column position. Concurrency, a killed writer and a held lock
 * need real second processes, which a helper program provides; it prints "ready" when a test may
 * go on.
 */
#include "common/errors.h"
#include "observations/columns.h"
#include "observations/observation_store.h"
#include "observations/sessions.h"
#include "observations/sky_rows.h"
#include "observations/schema.h"
#include "support/test_database.h"
#include "support/domain_support.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QUuid>
#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

// The values are ones that careless storing would change: both ends of the 32-bit range, a zero, a
// negative fraction, outer spaces and a line break of two characters. The number is a parameter so
// that tests can tell their rows apart.
ObservationRow sampleRow(qint32 no)
{
    ObservationRow r;
    r.ob_no = no;
    r.ob_datetime = {QDate(2012, 8, 12), QTime(23, 59, 58)};
    r.ob_color = "Yellow";
    r.ob_mag = -2.5;
    r.ob_start_px = std::numeric_limits<qint32>::min();
    r.ob_start_py = 0;
    r.ob_end_px = std::numeric_limits<qint32>::max();
    r.ob_end_py = 17;
    r.ob_starshowname = "  Perseids ";
    r.ob_comment = "bright\r\nfragmented";
    r.ob_persiandate = "1391/05/22";
    r.ob_tail = 3;
    return r;
}

// The store on each database it works with: an SQLite file and a PostgreSQL database.
class Store : public ::testing::TestWithParam<SqlDialect> {
protected:
    // GoogleTest builds the members before it calls SetUp, so db already exists for the current
    // dialect here. Open returns an empty text when it succeeds.
    void SetUp() override
    {
        SKIP_WITHOUT(db);
        EXPECT_EQ(store.Open(db.target()), "");
    }
    // The database's words for a name that is not there.
    QString missing(const QString &name) const
    {
        return db.isPostgreSql() ? QString("relation \"%1\" does not exist").arg(name) : "no such table: " + name;
    }
    // The order of these two members matters: members are destroyed in reverse, so the store lets
    // go of its connection before the database it uses is cleaned up. GetParam may be used here
    // because the parameter is set before the fixture is built.
    TestDatabase db{GetParam()};
    ObservationStore store;
};

// Tests of one database kind only.
class SqliteStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = dir.filePath("SkyDB.mdb");
        ASSERT_EQ(CreateObservationDatabase(path), "");
        store.Open(path);
    }
    // Goes to the file by its path and not through the store, so a test can put in values that the
    // store itself would not write.
    void exec(const QString &sql) { queryRows(path, sql); }
    // Declared before the store so that it is destroyed after it; the folder is then removed when
    // the store no longer holds the file.
    QTemporaryDir dir;
    QString path;
    ObservationStore store;
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Databases, Store, BothDialects, DialectName);

TEST_P(Store, InsertsEveryColumnAndReadsItBackByPosition)
{
    EXPECT_EQ(store.InsertObservation(sampleRow(0)), 1);
    EXPECT_EQ(db.rows("select ob_no, ob_datetime, ob_color, ob_mag, ob_start_px, ob_start_py, ob_end_px, "
                      "ob_end_py, ob_starshowname, ob_comment, ob_persiandate, ob_tail from OB_StarShow"),
              (QList<QStringList>{{"0", "2012-08-12 23:59:58", "Yellow", "-2.5", "-2147483648", "0", "2147483647", "17",
                                   "  Perseids ", "bright\r\nfragmented", "1391/05/22", "3"}}));
    // An SQLite column can hold a value of another type than its declared one, so the test asks
    // for the type of each stored value. A magnitude kept as text would look the same in the query
    // above.
    if (!db.isPostgreSql()) {
        EXPECT_EQ(db.rows("select typeof(ob_mag), typeof(ob_no), typeof(ob_stored) from OB_StarShow"),
                  (QList<QStringList>{{"real", "integer", "text"}}));
    }
    EXPECT_EQ(db.rows("select count(*) from OB_StarShow where ob_stored is not null and ob_id is not null"),
              (QList<QStringList>{{"1"}}))
        << "the key and the time of storing are filled by the database";

    // Outer blanks are removed by Trim before the call. The view was made under the quoted name
    // ShowAll, so finding it as showall on PostgreSQL means that the lookup itself ignores case.
    for (const QString name : {"ShowAll", "StarShow", "Magnitude", "OB_StarShow", "  ShowAll\t", "showall"}) {
        const std::optional<QueryResult> result = ReadNamedQuery(store, Trim(name));
        ASSERT_TRUE(result) << name.toStdString();
        ASSERT_EQ(result->rows(), 1);
        // Position 0 is the key and the others follow the column order of the view. Positions 11
        // and 12, ob_stored and ob_extra, are not read here.
        const ResultRow row(*result, 0);
        EXPECT_TRUE(row.readKey().has_value());
        EXPECT_EQ(row.readInteger(1), 0);
        EXPECT_EQ(row.readDateTime(2), (DateTimeValue{QDate(2012, 8, 12), QTime(23, 59, 58)}));
        EXPECT_EQ(row.readText(3, {}), "Yellow");
        EXPECT_DOUBLE_EQ(row.readFloat(4), -2.5);
        // The same column can be read as a number or as text; the text has no padding or added
        // digits.
        EXPECT_EQ(row.readText(4, {}), "-2.5");
        EXPECT_EQ(row.readInteger(5), std::numeric_limits<qint32>::min());
        EXPECT_EQ(row.readInteger(7), std::numeric_limits<qint32>::max());
        EXPECT_EQ(row.readInteger(9), 3);
        EXPECT_EQ(row.readText(10, {}), "  Perseids ");
        EXPECT_EQ(row.readText(13, {}), "bright\r\nfragmented");
        EXPECT_EQ(row.readText(14, {}), "1391/05/22");
        // The saved queries keep fifteen positions; the table goes on with its sky columns.
        const int columns = Trim(name) == "OB_StarShow" ? Column::Duration + 1 : 15;
        // This is the first position past the end: 15 for a view, whose last one is 14, and one
        // past Duration for the table. Reading there must throw and not give a default, as a NULL
        // would.
        EXPECT_THROW(row.readInteger(columns), VellumError) << name.toStdString();
    }
}

TEST_P(Store, EachRowNamesItsObserverAndEachAccountKeepsItsSettings)
{
    ObserverSettings settings;
    settings.observerName = "Ada Lovelace";
    settings.imoCode = "LOVAD";
    settings.cameraClockOffsetSeconds = -3.25;
    settings.cameraSensorWidthMm = 23.6;
    store.SaveSettings(settings);
    // sampleRow sets no observer, so the name found in the row comes from the saved settings.
    EXPECT_EQ(store.InsertObservation(sampleRow(1)), 1);
    EXPECT_EQ(db.rows("select ob_observer from OB_StarShow"), (QList<QStringList>{{"Ada Lovelace"}}));
    // Four settings were given but fourteen are stored, 7 + 5 + 2, so settings left at their
    // defaults get a row as well.
    EXPECT_EQ(db.rows("select count(*) from ObserverSettings where account = '" + store.Account() + "'"),
              (QList<QStringList>{{"14"}}))
        << "seven of the observer, five of the ZHR analysis and two of the camera";
    EXPECT_EQ(store.Account(), db.isPostgreSql() ? "vellumsky" : "") << "the database role, or none for a file";
    // Another account's settings are not this one's.
    db.exec("insert into ObserverSettings(account, name, value) values ('someone else', 'observer_name', 'Bob')");
    // Both accounts now have a row named observer_name, so a lookup by name alone could return
    // Bob.
    EXPECT_EQ(store.Settings().observerName, "Ada Lovelace");
    store.ForgetSettings(); // read back from the database
    // A negative and a fractional number come back unchanged after the trip through the value
    // column.
    EXPECT_EQ(store.Settings().cameraClockOffsetSeconds, -3.25);
    EXPECT_EQ(store.Settings().cameraSensorWidthMm, 23.6);
}

TEST_P(Store, NullsReadAsZero)
{
    // The insert fills no other column by hand. The readers turn NULL into 0, an empty
    // DateTimeValue, an empty text or 0.0, so a caller of these methods cannot tell NULL from a
    // stored zero.
    db.exec("insert into OB_StarShow(ob_no) values (NULL)");
    const std::optional<QueryResult> result = ReadNamedQuery(store, "OB_StarShow");
    ASSERT_TRUE(result);
    ASSERT_EQ(result->rows(), 1);
    const ResultRow row(*result, 0);
    EXPECT_EQ(row.readInteger(1), 0);
    EXPECT_EQ(row.readDateTime(2), DateTimeValue{});
    EXPECT_EQ(row.readText(3, {}), "");
    EXPECT_EQ(row.readFloat(4), 0.0);
}

TEST_F(SqliteStore, DaysAreDates)
{
    // A plain number in the date column is a count of days from 30 December 1899. Day 41133 is 12
    // August 2012, and the .5 is half a day, so the time is 12:00.
    exec("insert into OB_StarShow(ob_no, ob_datetime) values (5, 41133.5)");
    const std::optional<QueryResult> result = ReadNamedQuery(store, "OB_StarShow");
    ASSERT_TRUE(result && result->rows() == 1);
    EXPECT_EQ(ResultRow(*result, 0).readDateTime(2), (DateTimeValue{QDate(2012, 8, 12), QTime(12, 0)}));
}

TEST_P(Store, ShowerNamesSkipBlankAndNullKeepTheRestAsStored)
{
    EXPECT_EQ(store.ShowerNames(), QStringList());
    // Five rows give two names: the repeated one is merged, the blank one and the NULL are
    // dropped, and the spaces around Leonids stay, since the name must still match the stored
    // rows.
    db.exec("insert into OB_StarShow(ob_starshowname) values ('Perseids'), ('  Leonids '), ('   '), (NULL), ('Perseids')");
    QStringList names = store.ShowerNames();
    names.sort(); // the order of a grouping is the database's
    EXPECT_EQ(names, QStringList({"  Leonids ", "Perseids"}));
}

TEST_P(Store, RefusedNamesRunNothingAndHostileNamesOnlySelect)
{
    db.exec("insert into OB_StarShow(ob_no) values (1)");
    // An empty name or one with a square bracket gives no result and no exception, which callers
    // must tell apart from an error.
    for (const QString name : {"", "[ShowAll]", "Show]All", "a[b"})
        EXPECT_FALSE(ReadNamedQuery(store, name)) << name.toStdString();

    // Each of these reaches the database as one quoted identifier, inner quotes included. Even
    // main.OB_StarShow is then looked up as a single name with a dot in it and not as a table in a
    // schema, so the error names the whole text.
    for (const QString name : {"x\" ; drop table OB_StarShow; --", "OB_StarShow\"; delete from OB_StarShow; --",
                               "ShowAll' or '1'='1", "main.OB_StarShow", "\"OB_StarShow\""}) {
        try {
            ReadNamedQuery(store, name);
            ADD_FAILURE() << name.toStdString() << " opened";
        } catch (const VellumError &e) {
            EXPECT_EQ(e.message(), missing(name)) << name.toStdString();
        }
    }
    // The row put in first is still there, so no part of a name ran as a statement.
    EXPECT_EQ(db.rows("select count(*) from OB_StarShow"), (QList<QStringList>{{"1"}}));
}

// The view has positions 0 to 2. Opening it succeeds; the error comes when position 3 is read, and
// it names that position.
TEST_P(Store, ShortResultFailsAtTheFirstMissingPosition)
{
    db.exec("create view Short as select ob_id, ob_no, ob_datetime from OB_StarShow");
    db.exec("insert into OB_StarShow(ob_no) values (1)");
    const std::optional<QueryResult> result = ReadNamedQuery(store, "Short");
    ASSERT_TRUE(result && result->rows() == 1);
    EXPECT_EQ(ResultRow(*result, 0).readInteger(1), 1);
    try {
        ResultRow(*result, 0).readText(3, {});
        FAIL();
    } catch (const VellumError &e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (3)");
    }
}

TEST_P(Store, DatabaseErrorsCarryTheDatabaseMessage)
{
    db.exec("drop view \"ShowAll\"");
    try {
        ReadNamedQuery(store, "ShowAll");
        FAIL();
    } catch (const VellumError &e) {
        EXPECT_EQ(e.message(), missing("ShowAll"));
    }
    // This store was never opened. Its operations must throw the same message and not return an
    // empty result, which would look like an empty database.
    ObservationStore closed;
    for (const auto &operation : std::initializer_list<std::function<void()>>{
             [&] { closed.InsertObservation(sampleRow(1)); }, [&] { closed.ShowerNames(); },
             [&] { ReadNamedQuery(closed, "ShowAll"); }}) {
        try {
            operation();
            ADD_FAILURE() << "no error without a connection";
        } catch (const VellumError &e) {
            EXPECT_STREQ(e.what(), "No database connection");
        }
    }
}

TEST_P(Store, TwoProgramsSavingAtOnceLoseNothing)
{
    constexpr int perProgram = 150;
    QProcess first, second;
    // The helpers number their rows from 1 and from 1001, so the ranges 1 to 150 and 1001 to 1150
    // cannot overlap and a lost or doubled row shows in the counts.
    first.start(STORE_HELPER, {"insert-many", db.location(), QString::number(perProgram), "1"});
    second.start(STORE_HELPER, {"insert-many", db.location(), QString::number(perProgram), "1001"});
    // Both must be ready before either gets its "go". Without this the first could finish while
    // the second is still starting, and nothing would run at the same time.
    for (QProcess *p : {&first, &second}) {
        ASSERT_TRUE(p->waitForReadyRead(30000)) << p->readAllStandardError().toStdString();
        ASSERT_EQ(p->readLine().trimmed(), "ready");
    }
    first.write("go\n");
    second.write("go\n");
    for (QProcess *p : {&first, &second}) {
        ASSERT_TRUE(p->waitForFinished(120000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
    }
    // Twice 150 rows make 300 keys and 300 numbers, all different, from 1 to 1001 + 149 = 1150.
    EXPECT_EQ(db.rows("select count(*), count(distinct ob_id), count(distinct ob_no), min(ob_no), max(ob_no) "
                      "from OB_StarShow"),
              (QList<QStringList>{{"300", "300", "300", "1", "1150"}}));
}

TEST(SharedStore, SavingAfterTheConnectionDroppedReconnects)
{
    TestDatabase db(SqlDialect::PostgreSQL);
    SKIP_WITHOUT(db);
    ObservationStore store;
    EXPECT_EQ(store.Open(db.target()), "");
    ObserverSettings settings;
    settings.observerName = "Ada";
    settings.utcOffsetMinutes = 120;
    store.SaveSettings(settings);
    EXPECT_EQ(store.InsertObservation(sampleRow(1)), 1);
    // The server ends the connection (as a restart does): the next Save connects again.
    db.dropConnections(true);
    EXPECT_EQ(store.InsertObservation(sampleRow(2)), 1);
    // The server refuses connections for a while: Save says so and saves nothing.
    db.dropConnections(false);
    // The settings are answered from what the store already holds, without the server.
    EXPECT_EQ(store.Settings().utcOffsetMinutes, 120) << "the time scale stays while the server is away";
    try {
        store.InsertObservation(sampleRow(3));
        ADD_FAILURE() << "saved without a server";
    } catch (const VellumError &e) {
        EXPECT_TRUE(e.message().contains("not saved")) << e.what();
    }
    db.dropConnections(true);
    EXPECT_EQ(store.InsertObservation(sampleRow(4)), 1) << "the next Save after the server returns works";
    // Row 3 is absent: a failed Save is not kept back and stored later. The observer is still
    // filled in after both reconnections.
    EXPECT_EQ(db.rows("select ob_no, ob_observer from OB_StarShow order by ob_id"),
              (QList<QStringList>{{"1", "Ada"}, {"2", "Ada"}, {"4", "Ada"}}));
}

TEST(SharedStore, EveryReaderAndWriterReconnectsAfterTheConnectionDropped)
{
    TestDatabase db(SqlDialect::PostgreSQL);
    SKIP_WITHOUT(db);
    ObservationStore store;
    EXPECT_EQ(store.Open(db.target()), "");
    ASSERT_EQ(store.InsertObservation(sampleRow(1)), 1);
    ObservingSession session = NewSession(ObserverSettings(), QDateTime(QDate(2025, 8, 12), QTime(22, 0), Qt::UTC),
                                          QDateTime(QDate(2025, 8, 13), QTime(3, 0), Qt::UTC));
    // The same session is saved once more below and must give the same key. The single session
    // counted at the end shows that it was updated and not added again.
    const qint64 key = store.SaveSession(session);
    // Each call meets a connection the server has just ended, as after a restart in the night.
    const std::vector<std::pair<const char *, std::function<void()>>> calls{
        {"sessions", [&] { EXPECT_EQ(store.Sessions().size(), 1); }},
        {"session", [&] { EXPECT_TRUE(store.Session(key)); }},
        {"save session", [&] { EXPECT_EQ(store.SaveSession(session), key); }},
        {"corrections list",
         [&] { EXPECT_EQ(store.ObservationsBetween(QDate(2000, 1, 1), QDate(2100, 1, 1), ObserverSettings()).size(), 1); }},
        {"sky rows", [&] { EXPECT_EQ(store.SkyRows().size(), 1); }},
        {"delete", [&] {
             // Asking for a key that does not exist gives an error made after the database was
             // reached, so its text proves that the call reconnected. A connection error would
             // read differently.
             try {
                 store.DeleteObservation(999);
                 ADD_FAILURE() << "deleted a row that is not there";
             } catch (const VellumError &e) {
                 EXPECT_TRUE(e.message().contains("no observation with the key 999")) << e.what();
             }
         }},
        {"writable", [&] { store.RequireWritable(); }},
    };
    // The connection is dropped before each call, because one call that reconnects would hide the
    // failure of those after it. Exceptions are caught inside the loop so that the remaining calls
    // still run, and the trace names the one that failed.
    for (const auto &[what, call] : calls) {
        SCOPED_TRACE(what);
        db.dropConnections(true);
        try {
            call();
        } catch (const VellumError &e) {
            ADD_FAILURE() << e.what();
        }
    }
    // While the server refuses connections the error says so, and the store works again after.
    db.dropConnections(false);
    try {
        store.Sessions();
        ADD_FAILURE() << "read without a server";
    } catch (const VellumError &e) {
        EXPECT_TRUE(e.message().contains("could not be reached")) << e.what();
    }
    db.dropConnections(true);
    EXPECT_EQ(store.Sessions().size(), 1);
}

TEST_F(SqliteStore, RowSurvivesAKillRightAfterTheInsert)
{
    QProcess other;
    other.start(STORE_HELPER, {"insert-and-die", path});
    ASSERT_TRUE(other.waitForFinished(30000));
    // A crash exit means the helper had no chance to close the database in an orderly way, so row
    // 42 must have been committed by the time the insert returned.
    EXPECT_EQ(other.exitStatus(), QProcess::CrashExit) << "killed right after the insert returned";
    EXPECT_EQ(queryRows(path, "select ob_no from OB_StarShow"), (QList<QStringList>{{"42"}}));
    EXPECT_EQ(queryRows(path, "pragma integrity_check"), (QList<QStringList>{{"ok"}}));
}

TEST_F(SqliteStore, InsertWaitsWhileAnotherProgramHoldsARead)
{
    exec("insert into OB_StarShow(ob_no) values (1)");
    QProcess other;
    // The mark lies beside the database in the temporary folder and goes away with it.
    const QString released = path + ".released";
    other.start(STORE_HELPER, {"hold-read", path, "1000", released});
    ASSERT_TRUE(other.waitForReadyRead(30000));
    ASSERT_EQ(other.readLine().trimmed(), "ready");
    // The reader has its lock by now, as "ready" was read first. The insert must wait for the lock
    // to be released and then succeed, not fail because the database is busy.
    EXPECT_EQ(store.InsertObservation(sampleRow(8)), 1);
    // The reader marks its release before letting go: an insert that had not waited finds no mark.
    EXPECT_TRUE(QFile::exists(released)) << "the insert should have waited for the reader";
    ASSERT_TRUE(other.waitForFinished(30000));
    EXPECT_EQ(other.exitCode(), 0);
    EXPECT_EQ(queryRows(path, "select count(*) from OB_StarShow"), (QList<QStringList>{{"2"}}));
}

namespace {

// Texts read through SQLite's own interface are the strings Qt's driver gives, whatever the bytes.
TEST_F(SqliteStore, TextsReadAsTheDriverReadsThem)
{
    // One comment holds bytes that are not valid UTF-8, one date is a blob and one is NULL; the
    // rest are an empty text and letters outside ASCII. Both ways of reading must replace the
    // invalid bytes alike.
    exec("insert into OB_StarShow(ob_no, ob_color, ob_comment, ob_persiandate) values"
         " (1, 'Grün', cast(x'41ff42c3' as text), x'e298844f'), (2, '', 'Nº ☄', null)");
    const QList<QStringList> driver = queryRows(path, "select ob_color, ob_comment, ob_persiandate from ShowAll");
    ASSERT_EQ(driver.size(), 2);
    const std::optional<QueryResult> result = ReadNamedQuery(store, "ShowAll");
    ASSERT_TRUE(result);
    // The loop indexes both lists with one counter, so a difference in length has to stop the test
    // here.
    ASSERT_EQ(result->rows(), driver.size());
    for (qsizetype i = 0; i < driver.size(); ++i) {
        const QStringList &expected = driver[i];
        const ResultRow row(*result, i);
        EXPECT_EQ(row.readText(Column::Colour, {}), expected[0]);
        EXPECT_EQ(row.readText(Column::Comment, {}), expected[1]);
        // queryRows writes a NULL as the word NULL, while readText gives an empty text, so the
        // expected value is translated first.
        EXPECT_EQ(row.readText(Column::PersianDate, {}), expected[2] == "NULL" ? "" : expected[2]);
    }
}

} // namespace
