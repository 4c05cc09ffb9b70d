/*
 * Checks how the shower table and the radiant ephemeris are read, and what the resulting showers
 * answer for a solar longitude. The input is text built here, temporary files or the shipped data;
 * the table is parsed first, and the ephemeris then adds its rows to that list in place. Dates are
 * turned into solar longitudes before a shower is asked whether it is active or where its radiant
 * stands. Radiants come from the ephemeris rows where a shower has some, and otherwise from the
 * drift since the maximum. The last test carries such a radiant on into the association of a
 * trail.
 */
#include "common/errors.h"
#include "sky/association.h"
#include "sky/showers.h"
#include "sky/solar.h"
#include "support/domain_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
const QString Header = "code,name,begin,end,peak,lambda_max,ra,dec,drift_ra,drift_dec,v_inf,r,zhr\n";
}

TEST(ShowerTable, TheShippedTableReads)
{
    const QList<Shower> showers = ReadShowerTable(QStringLiteral(VELLUMSKY_SHOWER_TABLE));
    EXPECT_GE(showers.size(), 40);
    const Shower *per = FindShower(showers, "PER");
    ASSERT_NE(per, nullptr);
    // Compares addresses, so both lookups have to reach the same element of the list.
    EXPECT_EQ(FindShower(showers, "  perseids "), per) << "by name too, ignoring case and blanks";
    EXPECT_EQ(per->name, "Perseids");
    EXPECT_DOUBLE_EQ(per->lambdaMax, 140.4);
    // Activity is asked by solar longitude, not by date: about 140 here and about 188 on October
    // 1.
    EXPECT_TRUE(per->activeAt(SolarLongitude(QDateTime(QDate(2025, 8, 12), QTime(20, 0), Qt::UTC))));
    EXPECT_FALSE(per->activeAt(SolarLongitude(QDateTime(QDate(2025, 10, 1), QTime(0, 0), Qt::UTC))));
    // The Quadrantids' period runs across the turn of the solar longitude... and of the year.
    const Shower *qua = FindShower(showers, "QUA");
    ASSERT_NE(qua, nullptr);
    // The longitude is near 279 on December 30 and near 290 on January 10, so it keeps rising
    // while the calendar year changes.
    EXPECT_TRUE(qua->activeAt(SolarLongitude(QDateTime(QDate(2024, 12, 30), QTime(0, 0), Qt::UTC))));
    EXPECT_TRUE(qua->activeAt(SolarLongitude(QDateTime(QDate(2025, 1, 10), QTime(0, 0), Qt::UTC))));
    EXPECT_FALSE(qua->activeAt(SolarLongitude(QDateTime(QDate(2025, 1, 20), QTime(0, 0), Qt::UTC))));
    const Shower *com = FindShower(showers, "COM");
    ASSERT_NE(com, nullptr);
    EXPECT_FALSE(com->activeAt(SolarLongitude(QDateTime(QDate(2025, 1, 20), QTime(0, 0), Qt::UTC))))
        << "the swapped end dates of the 2025 list are mended";
}

TEST(ShowerTable, RadiantDriftsWithTheSolarLongitude)
{
    // The trailing comma leaves zhr empty. The maximum is set at longitude 358, far from the
    // December dates, to bring the turn at 360 into the drift; radiantAt answers outside the
    // activity period too.
    const QList<Shower> showers = ParseShowerTable(Header + "XYZ,Test,12-20,01-10,12-30,358,359,10,1.5,-0.5,40,2.5,\n", "t");
    const Shower &s = showers.at(0);
    EXPECT_FALSE(s.zhr) << "empty: variable";
    // 2 - 358 has to count as +4, not -356: RA is 359 + 4 * 1.5 = 365, so 5, and dec is 10 - 4 *
    // 0.5 = 8.
    const SkyPosition at = s.radiantAt(2); // 4 degrees after the maximum, across 360
    EXPECT_NEAR(at.ra, 5, 1e-9) << "RA wraps at 360";
    EXPECT_NEAR(at.dec, 8, 1e-9);
    // Two degrees before the maximum the drift runs backwards: RA 359 - 3 = 356, dec 10 + 1 = 11.
    const SkyPosition before = s.radiantAt(356);
    EXPECT_NEAR(before.ra, 356, 1e-9);
    EXPECT_NEAR(before.dec, 11, 1e-9);
}

TEST(ShowerTable, MalformedTablesAreClearErrors)
{
    // A valid row that most cases below spoil in one place. They replace in a copy, since
    // QString::replace changes the string it is called on, and the commas in ",48," and ",58,"
    // confine the change to the whole ra or dec field.
    const QString good = "PER,Perseids,07-17,08-24,08-12,140.4,48,58,1.44,0.2,59,2.2,150\n";
    const struct {
        const char *what;
        QString text;
        const char *says;
    } bad[] = {
        {"no header", good, "header"},
        {"wrong header", "code,name\n" + good, "header"},
        {"short line", Header + "PER,Perseids,07-17\n", "fields"},
        {"bad date", Header + QString(good).replace("07-17", "07-32"), "MM-DD"},
        {"bad number", Header + QString(good).replace(",48,", ",north,"), "ra"},
        {"dec out of range", Header + QString(good).replace(",58,", ",95,"), "dec"},
        {"twice", Header + good + good, "twice"},
        {"bad code", Header + QString(good).replace("PER,", "PERSEIDS,"), "code"},
        {"empty", "", "header"},
    };
    for (const auto &b : bad) {
        try {
            // Parsing has to throw, so the failure after it is reached only when a bad table was
            // accepted. The message must name both the fault and the source passed as the second
            // argument.
            ParseShowerTable(b.text, "mine.csv");
            ADD_FAILURE() << b.what << ": accepted";
        } catch (const VellumError &e) {
            EXPECT_TRUE(e.message().contains(b.says)) << b.what << ": " << e.what();
            EXPECT_TRUE(e.message().contains("mine.csv")) << b.what;
        }
    }
    QTemporaryDir dir;
    EXPECT_THROW(ReadShowerTable(dir.filePath("none.csv")), VellumError);
}

TEST(ShowerTable, AFileInTheDataFolderReplacesTheShippedOne)
{
    QTemporaryDir data, shared;
    writeFileBytes(shared.filePath("showers.csv"), Header.toUtf8());
    // Checked before the data folder has its own file, to see the fallback to the shared folder;
    // after the next write both folders hold one and the data folder's wins.
    EXPECT_EQ(ShowerTablePath(data.path(), shared.path()), shared.filePath("showers.csv"));
    writeFileBytes(data.filePath("showers.csv"), Header.toUtf8());
    EXPECT_EQ(ShowerTablePath(data.path(), shared.path()), data.filePath("showers.csv"));
}

namespace {

// The year matters: the same date and hour differ in solar longitude by up to about three quarters
// of a degree from one year to another.
double lambdaAt(int y, int m, int d, int h = 0, int min = 0, int s = 0)
{
    return SolarLongitude(QDateTime(QDate(y, m, d), QTime(h, min, s), Qt::UTC));
}

// Unlike the shower table, fields are parted by semicolons and the day stands before the month:
// 10;8 is August 10.
const QString EphemerisHeader = "shower;ra;dec;day;month\n";

} // namespace

TEST(ShowerTable, ActivityRunsToTheEndOfItsLastDayInEveryYear)
{
    const QList<Shower> showers = ReadShowerTable(QStringLiteral(VELLUMSKY_SHOWER_TABLE));
    const Shower *gem = FindShower(showers, "GEM"); // Dec 04-20
    ASSERT_NE(gem, nullptr);
    EXPECT_TRUE(gem->activeAt(lambdaAt(2025, 12, 20, 12)));
    // This and the next check close in on midnight after December 20 from both sides, so the end
    // date counts as a whole day.
    EXPECT_TRUE(gem->activeAt(lambdaAt(2025, 12, 20, 23, 59, 30)));
    EXPECT_FALSE(gem->activeAt(lambdaAt(2025, 12, 21, 0, 1)));
    EXPECT_TRUE(gem->activeAt(lambdaAt(2025, 12, 4, 0, 1)));
    EXPECT_FALSE(gem->activeAt(lambdaAt(2025, 12, 3, 23, 59)));
    // By solar longitude, a leap year or another year moves a limit by a fraction of a day only.
    for (int year : {2023, 2024, 2026, 2027, 2028}) {
        // The limits shift against the calendar by up to about 18 hours. The end, at midnight
        // after December 20 in 2025, falls near 18h on December 20 in 2024 and soon after noon on
        // December 21 in 2023; the noon and 20h probes stay clear of both.
        EXPECT_TRUE(gem->activeAt(lambdaAt(year, 12, 20, 12))) << year;
        EXPECT_FALSE(gem->activeAt(lambdaAt(year, 12, 21, 20))) << year;
        EXPECT_TRUE(gem->activeAt(lambdaAt(year, 12, 4, 20))) << year;
        EXPECT_FALSE(gem->activeAt(lambdaAt(year, 12, 3, 4))) << year;
    }
    // February 29 is a date of a user's table (taken in a leap year).
    const QList<Shower> leap = ParseShowerTable(Header + "XYZ,Test,02-20,02-29,02-25,336,100,10,,,40,2.5,5\n", "t");
    // The longitude at the end of February 29, 2024 comes back about 365.24 days later, near 6h on
    // March 1, 2025. So February 28 is still inside and March 2 outside.
    EXPECT_TRUE(leap[0].activeAt(lambdaAt(2024, 2, 29, 12)));
    EXPECT_TRUE(leap[0].activeAt(lambdaAt(2025, 2, 28, 23)));
    EXPECT_FALSE(leap[0].activeAt(lambdaAt(2025, 3, 2, 0)));
}

TEST(RadiantEphemeris, InterpolatesBetweenItsRowsAndDriftsBeyondThem)
{
    // Active Aug 1-31; rows Aug 5, 10, 15, 20, one before the activity, one of an unknown shower.
    QList<Shower> showers = ParseShowerTable(Header + "XYZ,Test,08-01,08-31,08-12,140,48,58,1.0,-0.5,59,2.2,10\n", "t");
    // The rows are out of date order on purpose, August 10 before August 5, while interpolation
    // needs them in order of longitude. The unknown ABC is passed over without an error.
    ParseRadiantEphemeris(showers,
                          "# comment\n" + EphemerisHeader + "XYZ;20;30;10;8\nXYZ;10;20;5;8\nXYZ;355;0;15;8\nXYZ;5;2;20;8\n"
                              "XYZ;200;-80;25;7\nABC;1;1;10;8\n",
                          "e");
    const Shower &s = showers[0];
    ASSERT_EQ(s.ephemeris.size(), 4) << "the row before the activity is left out";
    // RA is compared as a plain number, so a result of 360 would not pass for 0.
    auto near = [](SkyPosition got, SkyPosition want, const char *what) {
        EXPECT_NEAR(got.ra, want.ra, 1e-9) << what;
        EXPECT_NEAR(got.dec, want.dec, 1e-9) << what;
    };
    const double aug5 = lambdaAt(2025, 8, 5), aug10 = lambdaAt(2025, 8, 10), aug15 = lambdaAt(2025, 8, 15),
                 aug20 = lambdaAt(2025, 8, 20);
    near(s.radiantAt(aug5), {10, 20}, "on a row");
    near(s.radiantAt(aug10), {20, 30}, "on a row");
    near(s.radiantAt(aug5 + 0.25 * (aug10 - aug5)), {12.5, 22.5}, "linear in solar longitude");
    // From 355 to 5 is +10 across 360, not -350: halfway gives 360, so 0, and a quarter of the way
    // 357.5.
    near(s.radiantAt((aug15 + aug20) / 2), {0, 1}, "RA the short way across 360");
    near(s.radiantAt(aug15 + 0.25 * (aug20 - aug15)), {357.5, 0.5}, "RA the short way across 360");
    // Before the first row and after the last: the nearest row moved by the drift.
    const double aug2 = lambdaAt(2025, 8, 2), aug30 = lambdaAt(2025, 8, 30);
    // The drift is per degree of longitude. August 2 lies about 2.9 degrees before the first row,
    // which gives RA near 7.1 and dec near 21.4.
    near(s.radiantAt(aug2), {10 + (aug2 - aug5), 20 - 0.5 * (aug2 - aug5)}, "before the first row");
    near(s.radiantAt(aug30), {5 + (aug30 - aug20), 2 - 0.5 * (aug30 - aug20)}, "after the last row");
    // A shower without rows keeps its drift from the maximum.
    QList<Shower> none = ParseShowerTable(Header + "XYZ,Test,08-01,08-31,08-12,140,48,58,1.0,-0.5,59,2.2,10\n", "t");
    ParseRadiantEphemeris(none, EphemerisHeader, "e");
    // Two degrees after the maximum at 140: RA 48 + 2, dec 58 - 1.
    near(none[0].radiantAt(142), {50, 57}, "the drift from the maximum");
}

TEST(RadiantEphemeris, TheShippedEphemerisGivesTheRadiants)
{
    const QString data = QStringLiteral(VELLUMSKY_DATA_DIR);
    const QList<Shower> showers = LoadShowers(data, data);
    const Shower *ant = FindShower(showers, "ANT");
    ASSERT_NE(ant, nullptr);
    EXPECT_TRUE(ant->hasArea());
    // The Antihelion Source follows the Sun through the year: mid-December and May.
    const SkyPosition december = ant->radiantAt(lambdaAt(2025, 12, 14));
    // Four fifths of the way from RA 90 on December 10 to 96 on December 15: 90 + 0.8 * 6 = 94.8.
    EXPECT_NEAR(december.ra, 94.8, 0.01);
    EXPECT_NEAR(december.dec, 23, 0.01);
    const SkyPosition may = ant->radiantAt(lambdaAt(2025, 5, 5));
    EXPECT_NEAR(may.ra, 237, 0.01);
    EXPECT_NEAR(may.dec, -20, 0.01);
    const SkyPosition september = ant->radiantAt((lambdaAt(2025, 9, 5) + lambdaAt(2025, 9, 10)) / 2);
    EXPECT_NEAR(september.ra, 357.5, 0.01) << "across 360 between Sep 5 and Sep 10";
    // The Dec 5 row lies outside ANT's activity (from Dec 10): the first row is Dec 10's.
    ASSERT_FALSE(ant->ephemeris.isEmpty());
    EXPECT_NEAR(ant->ephemeris.first().lambda, lambdaAt(2025, 12, 10), 1e-9);
    EXPECT_NEAR(ant->ephemeris.first().radiant.ra, 90, 1e-9);
    const Shower *gem = FindShower(showers, "GEM");
    ASSERT_NE(gem, nullptr);
    EXPECT_GE(gem->ephemeris.size(), 3);
    EXPECT_FALSE(FindShower(showers, "PER")->hasArea());

    // A file of the same name in the data folder replaces the shipped one.
    QTemporaryDir own;
    writeFileBytes(own.filePath("imo-radiant-ephemeris.csv"), (EphemerisHeader + "GEM;1;2;14;12\n").toUtf8());
    EXPECT_EQ(RadiantEphemerisPath(own.path(), data), own.filePath("imo-radiant-ephemeris.csv"));
    // This folder has no showers.csv, so the table is still the shipped one. The ephemeris is
    // replaced as a whole, not merged, which is why ANT ends up without rows.
    const QList<Shower> mine = LoadShowers(own.path(), data);
    EXPECT_EQ(FindShower(mine, "GEM")->ephemeris.size(), 1);
    EXPECT_TRUE(FindShower(mine, "ANT")->ephemeris.isEmpty());
}

TEST(RadiantEphemeris, MalformedFilesAreClearErrors)
{
    const struct {
        const char *what;
        QString text;
        const char *says;
    } bad[] = {
        {"no header", "GEM;112;33;14;12\n", "header"},
        {"short line", EphemerisHeader + "GEM;112;33;14\n", "fields"},
        {"bad number", EphemerisHeader + "GEM;east;33;14;12\n", "ra"},
        {"dec out of range", EphemerisHeader + "GEM;112;93;14;12\n", "dec"},
        {"no such date", EphemerisHeader + "GEM;112;33;31;2\n", "no date"},
        {"empty", "", "header"},
    };
    for (const auto &b : bad) {
        // Read afresh for each case, because parsing an ephemeris changes the list. GEM is a
        // shower of this table, so its bad rows cannot be skipped as an unknown shower's.
        QList<Shower> showers = ReadShowerTable(QStringLiteral(VELLUMSKY_SHOWER_TABLE));
        try {
            ParseRadiantEphemeris(showers, b.text, "mine.csv");
            ADD_FAILURE() << b.what << ": accepted";
        } catch (const VellumError &e) {
            EXPECT_TRUE(e.message().contains(b.says)) << b.what << ": " << e.what();
            EXPECT_TRUE(e.message().contains("mine.csv")) << b.what;
        }
    }
}

// A shower's last ephemeris row holds through its last day: its radiant is the row's (drifted
// for the hours after it), not one drifted from the maximum.
TEST(RadiantEphemeris, TheLastRowHoldsToTheEndOfTheActivity)
{
    const QString data = QStringLiteral(VELLUMSKY_DATA_DIR);
    const QList<Shower> showers = LoadShowers(data, data);
    const struct {
        const char *code;
        QDateTime ut;
        QDate lastRow;
        SkyPosition radiant; // the last row's
    } cases[] = {{"PAU", QDateTime(QDate(2025, 8, 10), QTime(21, 0), Qt::UTC), QDate(2025, 8, 10), {352, -26}},
                 {"ETA", QDateTime(QDate(2025, 5, 28), QTime(20, 0), Qt::UTC), QDate(2025, 5, 25), {0, 0}}};
    for (const auto &c : cases) {
        const Shower *s = FindShower(showers, c.code);
        ASSERT_NE(s, nullptr) << c.code;
        ASSERT_FALSE(s->ephemeris.isEmpty()) << c.code;
        const double lambda = SolarLongitude(c.ut);
        ASSERT_TRUE(s->activeAt(lambda)) << c.code;
        const EphemerisPoint &last = s->ephemeris.last();
        const SkyPosition at = s->radiantAt(lambda);
        // Within the drift of the hours since the last row: under a degree.
        EXPECT_LT(AngularDistance(at, last.radiant), 1.0) << c.code << " " << at.ra << " " << at.dec << " last row "
                                                           << last.radiant.ra << " " << last.radiant.dec;
        // Without this gap, a shower whose radiant had hardly moved since its maximum could pass
        // the check above even with its rows ignored.
        EXPECT_GT(AngularDistance(at, s->radiantAtMax), 3.0) << c.code;
        // A short trail moving away from the last row's radiant, 8 degrees from it, is the
        // shower's meteor, its path passing the ephemeris radiant, not the one drifted from the maximum.
        const SkyPosition start = OffsetBy(last.radiant, 8, 60), end = OffsetBy(last.radiant, 9.5, 60);
        // Both ends lie in one direction from the row's radiant, so the path leads back through
        // it. With D about 8 the allowance is 7 degrees, wide enough for a misplaced radiant to
        // give the right code; the distance check below rules that out.
        const Association a = ShowerAssociator(showers, std::nullopt).associate(start, end, c.ut);
        EXPECT_EQ(a.code(), c.code);
        EXPECT_LT(a.distance, 1.0) << c.code;
    }
}
