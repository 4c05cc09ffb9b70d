#include "common/errors.h"
#include "observations/columns.h"
#include "observations/observation_store.h"
#include "observations/schema.h"
#include "support/test_support.h"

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

class Store : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = dir.filePath("SkyDB.mdb");
        ASSERT_EQ(CreateObservationDatabase(path), "");
        store.Open(path);
    }
    void exec(const QString &sql)
    {
        const QString name = QUuid::createUuid().toString();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
            db.setDatabaseName(path);
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
        }
        QSqlDatabase::removeDatabase(name);
    }
    QTemporaryDir dir;
    QString path;
    ObservationStore store;
};

} // namespace

TEST_F(Store, InsertsEveryColumnAndReadsItBackByPosition)
{
    EXPECT_EQ(store.InsertObservation(sampleRow(0)), 1);
    EXPECT_EQ(queryRows(path, "select ob_no, ob_datetime, ob_color, ob_mag, ob_start_px, ob_start_py, ob_end_px, "
                              "ob_end_py, ob_starshowname, ob_comment, ob_persiandate, ob_tail, typeof(ob_mag), "
                              "typeof(ob_no) from OB_StarShow"),
              (QList<QStringList>{{"0", "2012-08-12 23:59:58", "Yellow", "-2.5", "-2147483648", "0", "2147483647", "17",
                                   "  Perseids ", "bright\r\nfragmented", "1391/05/22", "3", "real", "integer"}}));

    for (const QString name : {"ShowAll", "StarShow", "Magnitude", "OB_StarShow", "  ShowAll\t"}) {
        ASSERT_TRUE(store.OpenNamedQuery(Trim(name))) << name.toStdString();
        ASSERT_EQ(store.RecordCount(), 1);
        EXPECT_EQ(store.ReadInteger(1), 0);
        EXPECT_EQ(store.ReadDateTime(2), (DateTimeValue{QDate(2012, 8, 12), QTime(23, 59, 58)}));
        EXPECT_EQ(store.ReadText(3), "Yellow");
        EXPECT_DOUBLE_EQ(store.ReadFloat(4), -2.5);
        EXPECT_EQ(store.ReadInteger(5), std::numeric_limits<qint32>::min());
        EXPECT_EQ(store.ReadInteger(7), std::numeric_limits<qint32>::max());
        EXPECT_EQ(store.ReadInteger(9), 3);
        EXPECT_EQ(store.ReadText(10), "  Perseids ");
        EXPECT_EQ(store.ReadText(13), "bright\r\nfragmented");
        EXPECT_EQ(store.ReadText(14), "1391/05/22");
        // The saved queries keep fifteen positions; the table goes on with its sky columns.
        const int columns = Trim(name) == "OB_StarShow" ? Column::Observer + 1 : 15;
        EXPECT_THROW(store.ReadInteger(columns), VellumError) << name.toStdString();
    }
}

TEST_F(Store, NullsReadAsZeroAndDaysAreDates)
{
    exec("insert into OB_StarShow(ob_no) values (NULL)");
    exec("insert into OB_StarShow(ob_no, ob_datetime) values (5, 41133.5)");
    ASSERT_TRUE(store.OpenNamedQuery("OB_StarShow"));
    ASSERT_EQ(store.RecordCount(), 2);
    EXPECT_EQ(store.ReadInteger(1), 0);
    EXPECT_EQ(store.ReadDateTime(2), DateTimeValue{});
    EXPECT_EQ(store.ReadText(3), "");
    EXPECT_EQ(store.ReadFloat(4), 0.0);
    store.Next();
    EXPECT_EQ(store.ReadDateTime(2), (DateTimeValue{QDate(2012, 8, 12), QTime(12, 0)}));
    store.Next();
    EXPECT_TRUE(store.Eof());
}

TEST_F(Store, ShowerNamesSkipBlankAndNullKeepTheRestAsStored)
{
    EXPECT_EQ(store.ShowerNames(), QStringList());
    exec("insert into OB_StarShow(ob_starshowname) values ('Perseids'), ('  Leonids '), ('   '), (NULL), ('Perseids')");
    EXPECT_EQ(store.ShowerNames(), QStringList({"  Leonids ", "Perseids"}));
}

TEST_F(Store, RefusedNamesRunNothingAndHostileNamesOnlySelect)
{
    exec("insert into OB_StarShow(ob_no) values (1)");
    for (const QString name : {"", "[ShowAll]", "Show]All", "a[b"})
        EXPECT_FALSE(store.OpenNamedQuery(name)) << name.toStdString();

    for (const QString name : {"x\" ; drop table OB_StarShow; --", "OB_StarShow\"; delete from OB_StarShow; --",
                               "ShowAll' or '1'='1", "main.OB_StarShow", "\"OB_StarShow\""}) {
        try {
            store.OpenNamedQuery(name);
            ADD_FAILURE() << name.toStdString() << " opened";
        } catch (const VellumError &e) {
            EXPECT_TRUE(QString(e.what()).startsWith("no such table")) << e.what();
        }
    }
    EXPECT_EQ(queryRows(path, "select count(*) from OB_StarShow"), (QList<QStringList>{{"1"}}));
}

TEST_F(Store, ShortResultFailsAtTheFirstMissingPosition)
{
    exec("create view Short as select ob_id, ob_no, ob_datetime from OB_StarShow");
    exec("insert into OB_StarShow(ob_no) values (1)");
    ASSERT_TRUE(store.OpenNamedQuery("Short"));
    EXPECT_EQ(store.ReadInteger(1), 1);
    try {
        store.ReadText(3);
        FAIL();
    } catch (const VellumError &e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (3)");
    }
}

TEST_F(Store, DatabaseErrorsCarryTheDatabaseMessage)
{
    exec("drop view ShowAll");
    try {
        store.OpenNamedQuery("ShowAll");
        FAIL();
    } catch (const VellumError &e) {
        EXPECT_STREQ(e.what(), "no such table: ShowAll");
    }
    ObservationStore closed;
    for (const auto &operation : std::initializer_list<std::function<void()>>{
             [&] { closed.InsertObservation(sampleRow(1)); }, [&] { closed.ShowerNames(); },
             [&] { closed.OpenNamedQuery("ShowAll"); }}) {
        try {
            operation();
            ADD_FAILURE() << "no error without a connection";
        } catch (const VellumError &e) {
            EXPECT_STREQ(e.what(), "No database connection");
        }
    }
}

TEST_F(Store, RowSurvivesAKillRightAfterTheInsert)
{
    QProcess other;
    other.start(STORE_HELPER, {"insert-and-die", path});
    ASSERT_TRUE(other.waitForFinished(30000));
    EXPECT_EQ(other.exitStatus(), QProcess::CrashExit) << "killed right after the insert returned";
    EXPECT_EQ(queryRows(path, "select ob_no from OB_StarShow"), (QList<QStringList>{{"42"}}));
    EXPECT_EQ(queryRows(path, "pragma integrity_check"), (QList<QStringList>{{"ok"}}));
}

TEST_F(Store, InsertWaitsWhileAnotherProgramHoldsARead)
{
    exec("insert into OB_StarShow(ob_no) values (1)");
    QProcess other;
    const QString released = path + ".released";
    other.start(STORE_HELPER, {"hold-read", path, "1000", released});
    ASSERT_TRUE(other.waitForReadyRead(30000));
    ASSERT_EQ(other.readLine().trimmed(), "ready");
    EXPECT_EQ(store.InsertObservation(sampleRow(8)), 1);
    // The reader marks its release before letting go: an insert that had not waited finds no mark.
    EXPECT_TRUE(QFile::exists(released)) << "the insert should have waited for the reader";
    ASSERT_TRUE(other.waitForFinished(30000));
    EXPECT_EQ(other.exitCode(), 0);
    EXPECT_EQ(queryRows(path, "select count(*) from OB_StarShow"), (QList<QStringList>{{"2"}}));
}
