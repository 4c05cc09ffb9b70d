/*
 * Seeds a database with one synthetic fireball plotted from three stations, runs the command-line
 * tool on it and checks the CSV, the KML and the error text that come back. The trajectory test is
 * one long sequence over shared rows: sightings first, then durations are added and one is
 * cleared, then bad key lists are refused, and the candidate search runs last, so a step that is
 * moved meets different data. csvRows picks one table out of an output by its header line. A
 * second test covers an output device that refuses writes and stored text with a NUL inside.
 */
#include "sky/fireball_fixture.h"
#include "support/test_database.h"
#include "tools/tool_process.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

using namespace fireball_fixture;

namespace {

// Seventeen significant digits bring a double back unchanged, so the tool works from the same
// coordinates as the expected values computed here.
QString sql(double v) { return QString::number(v, 'g', 17); }

// The CSV's rows split into fields, under the header given.
QList<QStringList> csvRows(const QByteArray &text, const QString &header)
{
    QList<QStringList> rows;
    const QStringList lines = QString::fromUtf8(text).split('\n');
    // The whole line has to match, so a renamed, added or reordered column counts as a missing
    // table. Callers then get an empty list, and their check of the row count fails.
    const qsizetype at = lines.indexOf(header);
    if (at < 0)
        return rows;
    // A blank line ends the table, which lets one output hold several. Fields are split at every
    // comma with no handling of quotes, so this suits only tables whose fields hold no commas.
    for (qsizetype i = at + 1; i < lines.size() && !lines[i].isEmpty(); ++i)
        rows.append(lines[i].split(','));
    return rows;
}

// The tests address these columns by position: 5 and 8 are the two heights, 9 the length, 10 the
// speed, 13 the station count and 14 the note. A new column in the middle means renumbering them.
const QString TrajectoryHeader = "radiant_ra_deg,radiant_dec_deg,shower,begin_lat_deg,begin_lon_deg,begin_h_km,end_lat_deg,"
                                 "end_lon_deg,end_h_km,length_km,speed_km_s,min_q_deg,max_q_deg,stations,note";

class TrajectoryTool : public ::testing::TestWithParam<SqlDialect> {};

} // namespace

// Three observers in one database, each with a time scale of their own: Ada's site is in her
// settings, Bert's in his session, the third row names no observer and takes the connecting
// account's settings.
TEST_P(TrajectoryTool, StationsFromSessionsAndSettingsTimesInUt)
{
    TestDatabase db(GetParam());
    SKIP_WITHOUT(db);
    const Fireball f = geminid();
    const QList<StationSight> plots = f.sights();
    // Sites and plots are paired by index: plots[i] is what stations[i] saw, and the loops over
    // the output rows rely on the same order.
    const Site &ada = f.stations[0].site, &bert = f.stations[1].site, &own = f.stations[2].site;
    QStringList settings;
    // Collects one value tuple per setting for a single insert below. The texts go into the SQL as
    // they are, so none may contain an apostrophe.
    auto setting = [&](const QString &account, const QString &name, const QString &value) {
        settings << QStringLiteral("('%1', '%2', '%3')").arg(account, name, value);
    };
    setting("ada", "observer_name", "Ada");
    setting("ada", "latitude", sql(ada.latitude));
    setting("ada", "longitude", sql(ada.longitude));
    setting("ada", "elevation", sql(ada.elevation));
    setting("ada", "utc_offset_minutes", "60");
    // Bert gets a name and an offset but no coordinates here, so his site can come only from
    // session 7.
    setting("bert", "observer_name", "Bert");
    setting("bert", "utc_offset_minutes", "-120");
    // Cora's settings are stored under both accounts because a database file reads the account ""
    // while the server reads the role it connects as. Either dialect then finds the same site for
    // a row without an observer.
    for (const QString account : {"", "vellumsky"}) {
        setting(account, "observer_name", "Cora");
        setting(account, "latitude", sql(own.latitude));
        setting(account, "longitude", sql(own.longitude));
        setting(account, "elevation", sql(own.elevation));
    }
    db.exec("insert into ObserverSettings(account, name, value) values " + settings.join(", "));
    db.exec(QStringLiteral("insert into ObservingSession(session_id, observer_name, start_ut, end_ut, latitude, longitude, "
                           "elevation) values (7, 'Bert', '2025-12-14 00:00:00', '2025-12-14 04:00:00', %1, %2, %3)")
                .arg(sql(bert.latitude), sql(bert.longitude), sql(bert.elevation)));
    // Stores the sighting in the observer's own time, which is UT plus the offset. For 01:23:45
    // UT, Ada's 60 minutes give 02:23:45 and Bert's -120 give 23:23:45 on the evening before.
    // Observer and session are pasted in as SQL, so the caller supplies the quotes or NULL.
    auto insert = [&](int key, const StationSight &plot, const QString &observer, const QString &session, int offset) {
        const SkyTrailEnds &t = *plot.trail;
        db.exec(QStringLiteral("insert into OB_StarShow(ob_id, ob_no, ob_datetime, ob_start_ra, ob_start_dec, ob_end_ra, "
                               "ob_end_dec, ob_observer, ob_session) values (%1, %1, '%2', %3, %4, %5, %6, %7, %8)")
                    .arg(key)
                    .arg(plot.ut.addSecs(offset * 60).toString("yyyy-MM-dd HH:mm:ss"))
                    .arg(sql(t.start.ra), sql(t.start.dec), sql(t.end.ra), sql(t.end.dec), observer, session));
    };
    insert(1, plots[0], "'Ada'", "NULL", 60);
    insert(2, plots[1], "'Bert'", "7", -120);
    insert(3, plots[2], "NULL", "NULL", 0);
    // Carl has neither settings nor a session; the fourth row has no sky ends.
    insert(4, plots[1], "'Carl'", "NULL", 0);
    // Key 5 has a time and no observer, so it takes Cora's site; what it lacks is the trail on the
    // sky.
    db.exec("insert into OB_StarShow(ob_id, ob_no, ob_datetime) values (5, 5, '2025-12-14 01:23:45')");

    QTemporaryDir dir;
    const QString kml = dir.filePath("fireball.kml");
    const Result r = tool({"trajectory", db.location(), "1", "2", "3", "--stations", "--kml", kml});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QList<QStringList> rows = csvRows(r.out, TrajectoryHeader);
    ASSERT_EQ(rows.size(), 1) << r.out.toStdString();
    const QStringList &t = rows[0];
    ASSERT_EQ(t.size(), 15);
    // The radiant is the direction the meteor came from, hence begin minus end and not the
    // direction of flight.
    const SkyPosition truth = placeOf(f.begin - f.end, T0);
    EXPECT_LT(AngularDistance({t[0].toDouble(), t[1].toDouble()}, truth), 0.01) << r.out.toStdString();
    EXPECT_EQ(t[2], "GEM");
    EXPECT_NEAR(t[5].toDouble(), heightOf(f.begin), 0.05);
    EXPECT_NEAR(t[8].toDouble(), heightOf(f.end), 0.05);
    EXPECT_NEAR(t[9].toDouble(), 45, 0.05);
    EXPECT_EQ(t[10], "") << "no durations: no speed";
    EXPECT_EQ(t[13], "3");
    EXPECT_EQ(t[14], "");
    const QList<QStringList> stations = csvRows(
        r.out, "key,station,latitude_deg,longitude_deg,elevation_m,ut,plotted_deg,begin_lat_deg,begin_lon_deg,begin_h_km,"
               "end_lat_deg,end_lon_deg,end_h_km,length_km,duration_s,speed_km_s,range_km,miss_km");
    ASSERT_EQ(stations.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(stations[i][0], QString::number(i + 1));
        EXPECT_EQ(stations[i][5], "2025-12-14 01:23:45") << "every station's time in UT";
        EXPECT_EQ(stations[i][4], QString::number(f.stations[i].site.elevation, 'f', 1));
        // The last column is miss_km, the distance by which a station's plot misses the fitted
        // path.
        EXPECT_LT(stations[i].last().toDouble(), 0.01) << "exact plots meet the line";
    }
    // Fields 1 to 3 are name, latitude and longitude. The three rows show the three sources of a
    // site: own settings, session and connecting account.
    const QStringList sites[] = {{"Ada", "49.20000", "7.30000"}, {"Bert", "50.60000", "9.10000"}, {"Cora", "49.50000", "9.60000"}};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(stations[i].mid(1, 3), sites[i]) << i;

    // The KML: the path in the air from the begin to the end, and a point per station.
    QFile file(kml);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QStringList coordinates;
    int points = 0;
    // atEnd is also true once the reader has hit a parse error, so hasError has to be asked after
    // the loop to tell a complete file from a broken one.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("Point"))
            ++points;
        if (xml.name() == QLatin1String("coordinates"))
            coordinates << xml.readElementText();
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(points, 3);
    ASSERT_FALSE(coordinates.isEmpty());
    // The first coordinates element has to be the path in the air. KML writes each position as
    // longitude, latitude and altitude in metres, so the height in km is multiplied by 1000 and
    // the 0.05 km tolerance becomes 50.
    const QStringList air = coordinates[0].split(' ');
    ASSERT_EQ(air.size(), 2);
    const QStringList begin = air[0].split(',');
    EXPECT_NEAR(begin[0].toDouble(), 8.0, 0.001);
    EXPECT_NEAR(begin[1].toDouble(), 50.0, 0.001);
    EXPECT_NEAR(begin[2].toDouble(), heightOf(f.begin) * 1000, 50);

    // Durations give speeds; a duration that is no number of seconds is refused.
    for (const char *key : {"1", "2", "3"})
        ASSERT_EQ(tool({"observation", db.location(), "edit", key, "duration=1.5"}).code, 0);
    const Result bad = tool({"observation", db.location(), "edit", "1", "duration=fast"});
    EXPECT_EQ(bad.code, 1);
    EXPECT_TRUE(bad.err.contains("Duration")) << bad.err.toStdString();
    const Result timed = tool({"trajectory", db.location(), "1", "2", "3"});
    ASSERT_EQ(timed.code, 0) << timed.err.toStdString();
    // 45 * 0.85 / 1.5 is 25.5 km/s, read from column 10. A missing row or field yields an empty
    // text, which converts to 0 and fails the check instead of crashing.
    EXPECT_NEAR(csvRows(timed.out, TrajectoryHeader).value(0).value(10).toDouble(), 45 * 0.85 / 1.5, 0.05);
    // An empty value clears the duration to NULL; it is not refused as a bad number.
    EXPECT_EQ(tool({"observation", db.location(), "edit", "1", "duration="}).code, 0);
    EXPECT_EQ(db.rows("select ob_duration from OB_StarShow where ob_id = 1"), (QList<QStringList>{{"NULL"}}));

    // Refusals name the observation and the problem.
    const struct {
        QStringList keys;
        const char *message;
    } refusals[] = {
        {{"1", "4"}, "observation 4 (Carl) has no site"},
        {{"1", "5"}, "observation 5 (Cora) has no sky ends"},
        {{"1", "99"}, "There is no observation with the key 99"},
        {{"1"}, "at least two stations"},
        {{"1", "1"}, "observation 1 is given twice"},
        {{"2", "4"}, "observation 4 (Carl) has no site"},
    };
    // The message may be on either stream, so both are searched. The pair 1 and 1 has to be
    // reported as a repeated key, not as too few stations.
    for (const auto &c : refusals) {
        const Result refused = tool(QStringList{"trajectory", db.location()} + c.keys);
        EXPECT_NE(refused.code, 0) << c.keys.join(' ').toStdString();
        EXPECT_TRUE((refused.err + refused.out).contains(c.message)) << refused.err.toStdString();
    }

    // The candidate search finds the three among the rest.
    const Result found = tool({"fireballs", db.location(), "--from", "2025-12-14 00:00", "--to", "2025-12-14 06:00"});
    ASSERT_EQ(found.code, 0) << found.err.toStdString();
    // Five rows share this moment, but key 4 has no site and key 5 no trail, which leaves one
    // group of three. Its keys are joined by spaces inside one field.
    const QList<QStringList> groups = csvRows(found.out, "keys,stations,ut_first,ut_last,min_q_deg,begin_h_km,end_h_km");
    ASSERT_EQ(groups.size(), 1) << found.out.toStdString();
    EXPECT_EQ(groups[0][0], "1 2 3");
    EXPECT_EQ(groups[0][2], "2025-12-14 01:23:45");
    // The range ends before 01:23:45, so the header alone is printed.
    const Result before = tool({"fireballs", db.location(), "--to", "2025-12-14 01:00"});
    EXPECT_EQ(before.out, "keys,stations,ut_first,ut_last,min_q_deg,begin_h_km,end_h_km\n");
}

INSTANTIATE_TEST_SUITE_P(BothDialects, TrajectoryTool, BothDialects, DialectName);

// Output that cannot be written is a failure named as such; stored text with a NUL is written whole.
TEST(ToolOutput, AFullStandardOutputFailsAndANulIsWrittenWhole)
{
    TestDatabase db(SqlDialect::SQLite);
    // SQLite's char(0) puts the NUL inside the stored text, where code that treats the text as a C
    // string would stop.
    db.exec("insert into ObserverSettings(account, name, value) values ('', 'observer_name', 'Ada' || char(0) || 'Lovelace')");
    db.exec("insert into OB_StarShow(ob_no, ob_datetime, ob_starshowname, ob_start_ra, ob_start_dec, ob_end_ra, ob_end_dec)"
            " values (1, '2025-12-14 01:00:00', 'GEM' || char(0) || 'x', 100, 30, 110, 25)");
    db.exec("insert into ObservingSession(session_id, start_ut, end_ut) values (1, '2025-12-14 00:00:00', '2025-12-14 02:00:00')");
    const QList<QStringList> commands = {{"sky", db.location()},
                                         {"associate", db.location()},
                                         {"radiants", db.location()},
                                         {"settings", db.location()},
                                         {"session", db.location(), "list"},
                                         {"session", db.location(), "show", "1"},
                                         {"zhr", db.location(), "--shower", "GEM"},
                                         {"fireballs", db.location()}};
    for (const QStringList &arguments : commands) {
        QProcess p;
        // Writes to /dev/full fail as on a full disk. With buffered output such an error may show
        // only at the final flush, so a tool that skips that check would exit with 0.
        p.setStandardOutputFile("/dev/full");
        p.start(QStringLiteral(VELLUMSKY_TOOL), arguments);
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 1) << arguments.join(' ').toStdString();
        EXPECT_TRUE(p.readAllStandardError().contains("standard output")) << arguments.join(' ').toStdString();
    }
    const Result settings = tool({"settings", db.location()});
    ASSERT_EQ(settings.code, 0);
    // The length is given because a QByteArray made from a plain literal ends at the first NUL: 14
    // characters up to the equals sign, 3 for Ada, the NUL, 8 for Lovelace and the newline make
    // 27.
    EXPECT_TRUE(settings.out.contains(QByteArray("observer_name=Ada\0Lovelace\n", 27))) << settings.out.toStdString();
    EXPECT_TRUE(settings.out.contains("utc_offset_minutes=")) << "the lines after it are there";
    const Result associate = tool({"associate", db.location()});
    ASSERT_EQ(associate.code, 0);
    EXPECT_TRUE(associate.out.contains(QByteArray("GEM\0x", 5))) << associate.out.toStdString();
    EXPECT_TRUE(associate.out.endsWith("\n"));
}
