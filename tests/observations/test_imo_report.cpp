/*
 * Checks the way from stored observations to session.csv, rate.csv and magnitude.csv. FixtureNight
 * saves one night through ObservationStore, report() reads it back over a connection of its own
 * and builds the report, and WriteVmdbFiles turns that into files compared with literal texts. The
 * shower table, the fixture's rows and the expected texts depend on one another, so a change to
 * one has to be followed through the rest. Other tests cover magnitude classes, the population
 * index, refusals, the assignment of observations to sessions and the row IDs.
 */
#include "common/errors.h"
#include "observations/imo_report.h"
#include "observations/observation_store.h"
#include "observations/schema.h"
#include "observations/sessions.h"
#include "support/test_database.h"
#include "support/domain_support.h"
#include "observations/sql_dialect.h"

#include <QDir>
#include <QLocale>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

#include <clocale>

namespace {

// A small shower table of its own: three December showers and one of August.
QList<Shower> fixtureShowers()
{
    // 13 and 14 December lie within the dates of MON, HYD and GEM and outside those of PER. PER is
    // therefore absent from the expected rows, and an observation named Perseids serves below as
    // the shower out of season.
    return ParseShowerTable("code,name,begin,end,peak,lambda_max,ra,dec,drift_ra,drift_dec,v_inf,r,zhr\n"
                            "PER,Perseids,07-17,08-24,08-12,140.4,48,58,1.441,0.203,59,2.200,150\n"
                            "MON,Monocerotids,12-05,12-20,12-08,261,100,8,0.852,0.000,41,3.000,2\n"
                            "HYD,σ-Hydrids,12-03,12-15,12-11,256,127,2,0.832,-0.244,58,3.000,3\n"
                            "GEM,Geminids,12-04,12-20,12-14,262,112,33,0.974,-0.051,35,2.600,120\n",
                            "fixture");
}

QDateTime ut(const char *text) { return ParseUtText(QString::fromLatin1(text)); }

// The key is not set here; SaveSession fills it in when the session is first stored.
ObservingSession fixtureSession()
{
    ObservingSession s;
    s.observerName = "Ada Lovelace";
    s.imoCode = "LOVAD";
    s.site = Site{52.1, 5.2, 10};
    s.city = "Utrecht";
    s.country = "Netherlands";
    s.fieldRa = 112;
    s.fieldDec = 33;
    s.start = ut("2025-12-13 23:00:00");
    s.end = ut("2025-12-14 02:00:00");
    // Each period gives start, end, Teff, Lm and F in that order, while the rate file has F before
    // Lm. The two meet at 00:00, which counts for the second. The second ends half an hour before
    // the session, so a meteor can fall in the session and yet in no period.
    s.periods = {{ut("2025-12-13 23:00:00"), ut("2025-12-14 00:00:00"), 0.95, 6.3, 1, {}, {}},
                 {ut("2025-12-14 00:00:00"), ut("2025-12-14 01:30:00"), 1.4, 6.5, 1.05, {}, {}}};
    return s;
}

// The fixture night in a database: the observer keeps UT + 1 hour, so every stored time is an
// hour ahead of UT. Three showers by name or code, sporadics, half magnitudes, one trail that
// only its direction makes a Geminid, one meteor after the last period and one of no session.
struct FixtureNight {
    explicit FixtureNight(SqlDialect dialect) : db(dialect)
    {
        if (!db.available())
            return;
        ObservationStore store;
        store.Open(db.target());
        ObserverSettings settings;
        settings.observerName = "Ada Lovelace";
        settings.imoCode = "LOVAD";
        settings.imoObserverId = 4821;
        settings.site = Site{52.1, 5.2, 10};
        settings.utcOffsetMinutes = 60;
        store.SaveSettings(settings);
        session = fixtureSession();
        // SaveSession writes the new key into session. The next line and report() use that key, so
        // the save has to come first.
        SaveSession(store.Connection(), session);
        // Rows saved from here until the session is closed again belong to it: eleven of them, the
        // number the export test counts afterwards.
        store.SetOpenSession(session.key);
        save(store, "2025-12-14 00:05:00", 2, "Geminids");
        save(store, "2025-12-14 00:10:00", 2.5, "GEM");
        save(store, "2025-12-14 00:20:00", 4, "Monocerotids");
        save(store, "2025-12-14 00:30:00", 3.5, "");
        save(store, "2025-12-14 00:40:00", 1, "HYD");
        save(store, "2025-12-14 01:00:00", -1, "Geminids"); // 00:00 UT: the second period's first second
        // Neither the spaces nor the small letters keep this name from matching; it counts for
        // GEM, half in class 0 and half in class 1.
        save(store, "2025-12-14 01:15:00", 0.5, " geminids ");
        save(store, "2025-12-14 01:45:00", 5, "Sporadic");
        save(store, "2025-12-14 02:00:00", 4.5, "MON");
        const SkyPosition radiant{112.2, 33};
        const SkyPosition start = OffsetBy(radiant, 20, 90);
        // The trail begins 20 degrees from the radiant and runs 3 degrees straight away from it.
        // The bearing is measured anew at the start, because it changes along a great circle; with
        // 180 added, the trail's line leads back through the radiant.
        const SkyPosition end = OffsetBy(start, 3, PositionAngle(start, radiant) + 180);
        save(store, "2025-12-14 02:20:00", 3, "", SkyTrailEnds{start, end});
        save(store, "2025-12-14 02:40:00", 2, "GEM"); // 01:40 UT: after the last period
        // Closed so that the next row gets no session. Its time, 23:15 UT, lies inside the first
        // period, yet GEM stays at 2 there: a row belongs by its stored session, not by its time.
        store.SetOpenSession(std::nullopt);
        save(store, "2025-12-14 00:15:00", 1, "GEM"); // no session
    }
    // The time is the observer's own, not UT, and must be ISO text that parses, since the result
    // is dereferenced at once.
    void save(ObservationStore &store, const char *when, double mag, const QString &name,
              const std::optional<SkyTrailEnds> &trail = std::nullopt)
    {
        ObservationRow row;
        const auto value = DateTimeValue::fromIsoText(QByteArrayView(when));
        row.ob_datetime = *value;
        row.ob_mag = mag;
        row.ob_starshowname = name;
        row.ob_color = "White";
        store.InsertObservation(row, trail, "fixture");
    }
    // Only the key comes from the session in memory. The session, its observations and the
    // settings are read back, so a value lost in storing them shows in the report. AssignImoIds is
    // not called, and the files then number their rows from 1.
    SessionReport report()
    {
        SessionReport r;
        const QString name = QUuid::createUuid().toString();
        {
            // The random name keeps this connection apart from others, since addDatabase replaces
            // one of the same name. The braces end the life of c before removeDatabase, which must
            // not run while a QSqlDatabase still refers to the connection.
            QSqlDatabase c = QSqlDatabase::addDatabase(DriverName(db.target().dialect), name);
            ConfigureConnection(c, db.target());
            EXPECT_TRUE(c.open());
            ObserverSettings settings = ReadObserverSettings(c, db.isPostgreSql() ? "vellumsky" : "");
            const std::optional<ObservingSession> stored = ReadSession(c, session.key);
            EXPECT_TRUE(stored.has_value());
            r = BuildSessionReport(*stored, ReadSessionObservations(c, session.key, settings),
                                   ShowerAssociator(fixtureShowers(), settings.site));
            // BuildSessionReport is not given this number, so it is added here; it fills the
            // Observer ID and User ID columns.
            r.imoObserverId = settings.imoObserverId;
        }
        QSqlDatabase::removeDatabase(name);
        return r;
    }
    TestDatabase db;
    ObservingSession session;
};

const char *ExpectedSession = "Session ID;Observer ID;Actual Observer Name;Latitude;Longitude;Elevation;City;Country\n"
                              "1;4821;Ada Lovelace;52.1;5.2;10;Utrecht;Netherlands\n";
// Each period has a row for each watched shower, in order of code with SPO last, even when the
// count is 0, as for HYD in the second period. The 3 for GEM there are the meteors stored at
// 01:00, 01:15 and 02:20, the last counted by its trail's direction.
const char *ExpectedRate =
    "Rate ID;User ID;Obs Session ID;Start Date;End Date;Ra;Decl;Teff;F;Lm;Shower;Method;Number\n"
    "1;4821;1;2025-12-13 23:00:00;2025-12-14 00:00:00;112;33;0.95;1;6.3;GEM;Visual;2\n"
    "2;4821;1;2025-12-13 23:00:00;2025-12-14 00:00:00;112;33;0.95;1;6.3;HYD;Visual;1\n"
    "3;4821;1;2025-12-13 23:00:00;2025-12-14 00:00:00;112;33;0.95;1;6.3;MON;Visual;1\n"
    "4;4821;1;2025-12-13 23:00:00;2025-12-14 00:00:00;112;33;0.95;1;6.3;SPO;Visual;1\n"
    "5;4821;1;2025-12-14 00:00:00;2025-12-14 01:30:00;112;33;1.4;1.05;6.5;GEM;Visual;3\n"
    "6;4821;1;2025-12-14 00:00:00;2025-12-14 01:30:00;112;33;1.4;1.05;6.5;HYD;Visual;0\n"
    "7;4821;1;2025-12-14 00:00:00;2025-12-14 01:30:00;112;33;1.4;1.05;6.5;MON;Visual;1\n"
    "8;4821;1;2025-12-14 00:00:00;2025-12-14 01:30:00;112;33;1.4;1.05;6.5;SPO;Visual;1\n";
// Seven rows against eight rates, because a shower without meteors in a period gets none here. For
// GEM in the first period, magnitudes 2 and 2.5 give 1 + 0.5 in class 2 and 0.5 in class 3.
const char *ExpectedMagnitude =
    "Magnitude ID;User ID;Obs Session ID;Shower;Start Date;End Date;Mag N6;Mag N5;Mag N4;Mag N3;Mag N2;Mag N1;"
    "Mag 0;Mag 1;Mag 2;Mag 3;Mag 4;Mag 5;Mag 6;Mag 7\n"
    "1;4821;1;GEM;2025-12-13 23:00:00;2025-12-14 00:00:00;0;0;0;0;0;0;0;0;1.5;0.5;0;0;0;0\n"
    "2;4821;1;HYD;2025-12-13 23:00:00;2025-12-14 00:00:00;0;0;0;0;0;0;0;1;0;0;0;0;0;0\n"
    "3;4821;1;MON;2025-12-13 23:00:00;2025-12-14 00:00:00;0;0;0;0;0;0;0;0;0;0;1;0;0;0\n"
    "4;4821;1;SPO;2025-12-13 23:00:00;2025-12-14 00:00:00;0;0;0;0;0;0;0;0;0;0.5;0.5;0;0;0\n"
    "5;4821;1;GEM;2025-12-14 00:00:00;2025-12-14 01:30:00;0;0;0;0;0;1;0.5;0.5;0;1;0;0;0;0\n"
    "6;4821;1;MON;2025-12-14 00:00:00;2025-12-14 01:30:00;0;0;0;0;0;0;0;0;0;0;0.5;0.5;0;0\n"
    "7;4821;1;SPO;2025-12-14 00:00:00;2025-12-14 01:30:00;0;0;0;0;0;0;0;0;0;0;0;1;0;0\n";

} // namespace

TEST(MagnitudeDistribution, HalvesAreSplitAndTotalsAreTheCounts)
{
    struct Case {
        double magnitude;
        std::vector<std::pair<int, double>> classes;
    };
    // A half is shared by its two neighbours: 2.3 becomes 2.5 and is split, while 2.2 becomes 2
    // and is not. Values beyond the classes go to the end ones, -7 to -6 and 9 to 7, so that no
    // meteor is lost from the total.
    const Case cases[] = {
        {2, {{2, 1}}},          {2.5, {{2, 0.5}, {3, 0.5}}}, {-0.5, {{-1, 0.5}, {0, 0.5}}},
        {2.3, {{2, 0.5}, {3, 0.5}}}, // to the nearest half first
        {2.2, {{2, 1}}},         {-7, {{-6, 1}}},            {9, {{7, 1}}},
    };
    for (const Case &c : cases) {
        MagnitudeDistribution d;
        d.add(c.magnitude);
        EXPECT_EQ(d.total(), 1) << c.magnitude;
        for (const auto &[magnitudeClass, count] : c.classes)
            EXPECT_EQ(d.count(magnitudeClass), count) << c.magnitude << " in " << magnitudeClass;
    }
    MagnitudeDistribution d;
    for (double m : {2.5, 3.5, 1.0, 4.0})
        d.add(m);
    EXPECT_EQ(d.total(), 4);
    // Splitting leaves the mean as it was: 11 / 4 = 2.75. Without meteors there is no mean, rather
    // than a mean of 0.
    EXPECT_DOUBLE_EQ(*d.mean(), 2.75);
    EXPECT_FALSE(MagnitudeDistribution().mean().has_value());
}

TEST(MagnitudeDistribution, PopulationIndexFromTheCumulativeCounts)
{
    // Φ(m) doubles from one class to the next: r = 2.
    MagnitudeDistribution d;
    // The running totals for magnitudes 0 to 5 are 1, 2, 4, 8, 16 and 32. The 40 of magnitude 6
    // would make the next one 72 instead of 64 and spoil the ratio. At Lm 1.5 the same rule leaves
    // magnitude 0 alone.
    const int counts[] = {1, 1, 2, 4, 8, 16, 40}; // magnitudes 0 to 6; 6 is within a magnitude of the limit
    for (int m = 0; m <= 6; ++m)
        for (int i = 0; i < counts[m]; ++i)
            d.add(m);
    EXPECT_NEAR(*PopulationIndex(d, 6.5), 2.0, 1e-12);
    EXPECT_FALSE(PopulationIndex(d, 1.5).has_value()) << "one class is no slope";
    EXPECT_FALSE(PopulationIndex(MagnitudeDistribution(), 6.5).has_value());

    // From 30 meteors brighter than the limit on, not from 29.
    for (const int n : {29, 30}) {
        MagnitudeDistribution few;
        // Magnitudes 3 and 4 in turn fill two classes for either n, so the number of meteors alone
        // decides.
        for (int i = 0; i < n; ++i)
            few.add(i % 2 ? 3 : 4);
        // With n = 29 this is the thirtieth meteor, which would reach the minimum if it counted.
        few.add(6); // not brighter than Lm 5.5
        EXPECT_EQ(MeteorsBrighterThan(few, 5.5), n);
        EXPECT_EQ(PopulationIndex(few, 5.5).has_value(), n >= MeteorsForR) << n;
    }
}

// GoogleTest lists the TEST_P cases under Databases/ImoReport. That keeps them apart from the
// plain TEST cases named ImoReport, which do not use this class.
class ImoReport : public ::testing::TestWithParam<SqlDialect> {};
INSTANTIATE_TEST_SUITE_P(Databases, ImoReport, BothDialects, DialectName);

TEST_P(ImoReport, AFixtureNightIsExportedByteForByte)
{
    FixtureNight night(GetParam());
    SKIP_WITHOUT(night.db);
    const SessionReport report = night.report();
    // The GEM stored at 02:40 is counted here and appears in no row of the files.
    EXPECT_EQ(report.outsidePeriods, 1);
    QTemporaryDir out;
    WriteVmdbFiles(out.path(), report);
    EXPECT_EQ(readFileBytes(out.filePath("session.csv")), QByteArray(ExpectedSession));
    EXPECT_EQ(readFileBytes(out.filePath("rate.csv")), QByteArray(ExpectedRate));
    EXPECT_EQ(readFileBytes(out.filePath("magnitude.csv")), QByteArray(ExpectedMagnitude));
    // The magnitudes of each period and shower add up to its count.
    for (const PeriodCounts &p : report.periods)
        for (const ShowerCount &c : p.showers)
            EXPECT_EQ(c.magnitudes.total(), c.number) << c.code.toStdString();
    EXPECT_EQ(night.db.rows("select count(*) from OB_StarShow where ob_session = 1"), (QList<QStringList>{{"11"}}))
        << "the export changes no stored row";
}

TEST(ImoReport, ARegionalSettingWithADecimalCommaWritesTheSameFiles)
{
    FixtureNight night(SqlDialect::SQLite);
    const QLocale before;
    // Qt's default locale and the C library's are separate, and either could turn 6.3 into 6,3, so
    // both are switched. The report is read as well as written under them.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Copied into a string, because a later setlocale call may overwrite the text the pointer
    // refers to.
    const std::string cLocale = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    QTemporaryDir out;
    WriteVmdbFiles(out.path(), night.report());
    std::setlocale(LC_ALL, cLocale.c_str());
    QLocale::setDefault(before);
    EXPECT_EQ(readFileBytes(out.filePath("rate.csv")), QByteArray(ExpectedRate));
    EXPECT_EQ(readFileBytes(out.filePath("magnitude.csv")), QByteArray(ExpectedMagnitude));
    EXPECT_EQ(readFileBytes(out.filePath("session.csv")), QByteArray(ExpectedSession));
}

TEST(ImoReport, EachRefusalNamesItsPeriodAndNothingIsWritten)
{
    struct Case {
        std::function<void(ObservingSession &)> change;
        QString message;
    };
    // Each change breaks one rule only, since SessionProblems must return exactly one message.
    const Case cases[] = {
        {[](ObservingSession &s) { s.periods[1].teff = 0; },
         "Period 2 (2025-12-14 00:00:00 to 2025-12-14 01:30:00 UT) has no effective observing time (Teff)."},
        {[](ObservingSession &s) { s.periods[0].teff = 1.25; },
         "Period 1 (2025-12-13 23:00:00 to 2025-12-14 00:00:00 UT): Teff 1.25 h is longer than the period (1 h)."},
        {[](ObservingSession &s) { s.periods[1].lm = 8.5; },
         "Period 2 (2025-12-14 00:00:00 to 2025-12-14 01:30:00 UT): Lm 8.5 is outside its range: from 0 to 8."},
        {[](ObservingSession &s) { s.periods[0].lm = -0.5; },
         "Period 1 (2025-12-13 23:00:00 to 2025-12-14 00:00:00 UT): Lm -0.5 is outside its range: from 0 to 8."},
        {[](ObservingSession &s) {
             // The session is lengthened too; otherwise the period would also end after the
             // session's 02:00. From 00:00 to 12:00 is exactly half a day, which is already too
             // long.
             s.end = ut("2025-12-15 00:00:00");
             s.periods[1].end = ut("2025-12-14 12:00:00");
         },
         "Period 2 (2025-12-14 00:00:00 to 2025-12-14 12:00:00 UT) lasts half a day or more; split it into periods of "
         "an hour or so."},
        {[](ObservingSession &s) { s.periods[0].start = ut("2025-12-13 22:30:00"); },
         "Period 1 (2025-12-13 22:30:00 to 2025-12-14 00:00:00 UT) starts before the session (2025-12-13 23:00:00 UT)."},
        {[](ObservingSession &s) { s.imoCode.clear(); }, "The session has no IMO observer code (Sky, Observer Settings)."},
    };
    for (const Case &c : cases) {
        ObservingSession s = fixtureSession();
        s.key = 1;
        c.change(s);
        EXPECT_EQ(SessionProblems(s), QStringList{c.message});
        QTemporaryDir out;
        SessionReport report;
        report.session = s;
        try {
            WriteVmdbFiles(out.path(), report);
            ADD_FAILURE() << "written: " << c.message.toStdString();
        } catch (const VellumError &e) {
            EXPECT_TRUE(e.message().contains(c.message)) << e.what();
        }
        // A refused export must not leave some of the three files behind.
        EXPECT_TRUE(QDir(out.path()).isEmpty());
    }
    // The unchanged fixture has no problems, so each message above comes from its own change.
    EXPECT_EQ(SessionProblems(fixtureSession()), QStringList());
}

TEST(Sessions, StoredWithTheirPeriodsAndObservationsAssignedByUt)
{
    TestDatabase db(SqlDialect::SQLite);
    ObservationStore store;
    store.Open(db.target());
    ObserverSettings settings;
    settings.utcOffsetMinutes = -300; // UT - 5 h
    ObservingSession s = fixtureSession();
    SaveSession(store.Connection(), s);
    EXPECT_EQ(s.key, 1);
    // The session has its key by now, so the second save updates the stored one and replaces its
    // periods: one of two is left, and there is still a single session.
    s.periods.removeLast();
    s.city = "Zeist";
    SaveSession(store.Connection(), s);
    const std::optional<ObservingSession> read = ReadSession(store.Connection(), 1);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->city, "Zeist");
    ASSERT_EQ(read->periods.size(), 1);
    EXPECT_EQ(read->periods[0].end, ut("2025-12-14 00:00:00"));
    EXPECT_DOUBLE_EQ(read->periods[0].teff, 0.95);
    EXPECT_EQ(ReadSessions(store.Connection()).size(), 1);

    // Stored 18:30 at UT - 5 h is 23:30 UT: within the session; 21:00 (02:00 UT) is its end, outside.
    for (const char *when : {"2025-12-13 18:30:00", "2025-12-13 21:00:00", "2025-12-13 17:59:59"}) {
        ObservationRow row;
        row.ob_datetime = *DateTimeValue::fromIsoText(QByteArrayView(when));
        store.InsertObservation(row);
    }
    // The range includes its start and excludes its end. The third time, 17:59:59, is 22:59:59 UT,
    // one second before the session.
    EXPECT_EQ(AssignObservations(store.Connection(), 1, s.start, s.end, settings), 1);
    EXPECT_EQ(db.rows("select ob_datetime from OB_StarShow where ob_session = 1"),
              (QList<QStringList>{{"2025-12-13 18:30:00"}}));
    // With a fifth of the field obscured, 0.8 of it is left: F = 1 / 0.8 = 1.25.
    EXPECT_DOUBLE_EQ(ObservingPeriod::factorForObscured(20), 1.25);
}

TEST(ImoReport, RowsForShowersWatchedAndAboveTheHorizonAndTheObserversCall)
{
    // A shower active that night whose radiant never rises at 52 degrees north.
    QList<Shower> showers = fixtureShowers();
    // At latitude 52.1 a declination of -70 culminates at 90 - 122.1 = -32.1 degrees.
    showers += ParseShowerTable("code,name,begin,end,peak,lambda_max,ra,dec,drift_ra,drift_dec,v_inf,r,zhr\n"
                                "DPA,delta-Pavonids,12-01,12-31,12-14,262,300,-70,0,0,60,3.000,5\n",
                                "fixture");
    const ShowerAssociator associator(showers, Site{52.1, 5.2, 10});
    ObservingSession s = fixtureSession();
    s.key = 1;
    s.periods[1].fieldRa = 100;
    s.periods[1].fieldDec = 20;
    auto observation = [](qint32 no, const char *when, double magnitude, const QString &name) {
        SessionObservation o;
        o.key = no;
        o.seqNo = no;
        o.ut = ut(when);
        o.magnitude = magnitude;
        o.storedName = name;
        return o;
    };
    // A trail pointing back to the Geminids' radiant, stored as sporadic: the observer's call stands.
    SessionObservation typedSpo = observation(1, "2025-12-13 23:10:00", 2, " sporadic ");
    const SkyPosition radiant{112.2, 33}, start = OffsetBy(radiant, 20, 90);
    typedSpo.trail = SkyTrailEnds{start, OffsetBy(start, 3, PositionAngle(start, radiant) + 180)};
    // The same trail without a stored name is a Geminid, so it is the name, not the direction,
    // that makes the first observation sporadic below.
    ASSERT_EQ(ShowerCodeOf(SessionObservation{typedSpo.key, 0, typedSpo.ut, 2, "", typedSpo.trail}, associator), "GEM");
    const QList<SessionObservation> night{typedSpo, observation(2, "2025-12-13 23:20:00", 3, "spo"),
                                          observation(3, "2025-12-14 00:10:00", 2, "GEM")};

    // The session's own watched list is still empty, so the showers are chosen by their dates and
    // by whether the radiant rises.
    const SessionReport report = BuildSessionReport(s, night, associator);
    EXPECT_EQ(report.watched, (QStringList{"GEM", "HYD", "MON"})) << "DPA never rises, PER is not active";
    ASSERT_EQ(report.periods.size(), 2);
    QStringList first;
    for (const ShowerCount &c : report.periods[0].showers)
        first << QString("%1 %2").arg(c.code).arg(c.number);
    EXPECT_EQ(first, (QStringList{"GEM 0", "HYD 0", "MON 0", "SPO 2"}));
    EXPECT_TRUE(report.problems.isEmpty()) << report.problems.join('\n').toStdString();

    // Only what the observer watched, and every shower seen.
    s.watched = QStringList{"MON"};
    // HYD is neither watched nor seen and drops out. GEM is not on the list, but one was seen, so
    // it keeps its row.
    const SessionReport watchedOne = BuildSessionReport(s, night, associator);
    QStringList second;
    for (const ShowerCount &c : watchedOne.periods[1].showers)
        second << QString("%1 %2").arg(c.code).arg(c.number);
    EXPECT_EQ(second, (QStringList{"GEM 1", "MON 0", "SPO 0"}));

    // The second period's own field centre; the first keeps the session's.
    SessionReport exported = report;
    exported.imoObserverId = 4821;
    // The text ends with a line break, so split leaves an empty last part and the last row stands
    // before it; rate[0] is the heading.
    const QList<QByteArray> rate = VmdbRateCsv(exported).split('\n');
    EXPECT_TRUE(rate[1].contains(";2025-12-14 00:00:00;112;33;0.95;")) << rate[1].toStdString();
    EXPECT_TRUE(rate.last().isEmpty() && rate[rate.size() - 2].contains(";2025-12-14 01:30:00;100;20;1.4;"))
        << rate[rate.size() - 2].toStdString();

    // A named shower outside its activity, and a typed magnitude of 33: refused, named.
    const SessionReport refused = BuildSessionReport(
        s, {observation(7, "2025-12-13 23:30:00", 2, "Perseids"), observation(8, "2025-12-14 00:20:00", 33, "")}, associator);
    // BuildSessionReport collects these problems instead of throwing at the first, so one bad row
    // does not hide the next. The limit for the second is 6.5 + 1 = 7.5.
    EXPECT_EQ(refused.problems,
              (QStringList{"Observation NO 7 (2025-12-13 23:30:00 UT) is stored as Perseids (PER), which is not active on that date.",
                           "Observation NO 8 (2025-12-14 00:20:00 UT): magnitude 33 is fainter than the period's limiting "
                           "magnitude 6.5 + 1."}));
    QTemporaryDir out;
    SessionReport withId = refused;
    // An observer ID is given so that the lack of one cannot be the reason for the refusal.
    withId.imoObserverId = 4821;
    EXPECT_THROW(WriteVmdbFiles(out.path(), withId), VellumError);
    EXPECT_TRUE(QDir(out.path()).isEmpty());
}

TEST_P(ImoReport, RowIdsAreUniqueAcrossSessionsAndStableOnReExport)
{
    FixtureNight night(GetParam());
    SKIP_WITHOUT(night.db);
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase c = QSqlDatabase::addDatabase(DriverName(night.db.target().dialect), name);
        ConfigureConnection(c, night.db.target());
        ASSERT_TRUE(c.open());
        // A second session, the next night, with one period.
        ObservingSession next = fixtureSession();
        // This session has no key yet, so SaveSession stores it as a second one. Both of its
        // periods move by a day together with its hours.
        next.start = next.start.addDays(1);
        next.end = next.end.addDays(1);
        for (ObservingPeriod &p : next.periods) {
            p.start = p.start.addDays(1);
            p.end = p.end.addDays(1);
        }
        SaveSession(c, next);
        // The fixture night's counts serve for either session and only the session is swapped, so
        // both ask AssignImoIds for the same rows. A magnitude ID is collected only where there
        // are meteors, as the magnitude file has no other rows.
        auto ids = [&](qint64 key) {
            SessionReport r = night.report();
            r.session = *ReadSession(c, key);
            AssignImoIds(c, r);
            QList<qint64> all;
            for (const PeriodCounts &p : r.periods)
                for (const ShowerCount &s : p.showers) {
                    all << s.rateId;
                    if (s.number > 0)
                        all << s.magnitudeId;
                    EXPECT_GT(s.rateId, 0);
                }
            return all;
        };
        const QList<qint64> first = ids(night.session.key), second = ids(next.key);
        ASSERT_EQ(first.size(), 15); // 8 rate rows, 7 magnitude rows
        QList<qint64> together = first + second;
        // adjacent_find compares neighbours only, so the list must be sorted. It holds rate and
        // magnitude IDs together, which means that the two kinds may not share a number either.
        std::sort(together.begin(), together.end());
        EXPECT_EQ(std::adjacent_find(together.begin(), together.end()), together.end()) << "no ID twice in the database";
        // The second session has its IDs by now, so numbering the first one afresh after them
        // would show here.
        EXPECT_EQ(ids(night.session.key), first) << "a re-export keeps the IDs";
        EXPECT_EQ(ids(next.key), second);
    }
    QSqlDatabase::removeDatabase(name);
}
