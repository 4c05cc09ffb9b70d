/*
 * Runs the command-line tool, and in a few tests the window program, as separate processes and
 * judges them by exit code, the two output streams and what they leave in files and databases.
 * Most tests make their own temporary folder or test database, fill it by SQL, through
 * ObservationStore or through the tool itself, run commands in order and read the result back with
 * queryRows or rows. Later steps in a test often depend on what earlier ones stored. Refusals are
 * checked twice over: the command has to fail with a telling message, and the data has to be as it
 * was. Tests that need a PostgreSQL server skip that part when there is none.
 */
#include "chart/bitmap_file.h"
#include "sky/gnomonic_projection.h"
#include "sky/sky_fixtures.h"
#include "observations/observation_store.h"
#include "observations/schema.h"
#include "observations/sessions.h"
#include "support/test_database.h"
#include "support/test_support.h"
#include "tools/tool_process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <unistd.h>

namespace {

// An environment outside any desktop session: no display, no runtime folder.
QProcessEnvironment bare()
{
    // Starts from the real environment so that PATH and library paths still work. QT_QPA_PLATFORM
    // goes too, since a test run that sets it to offscreen would hide a program that needs a
    // display.
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"})
        e.remove(QString::fromLatin1(name));
    return e;
}

} // namespace

// The tool is built on the domain and chart layers only: it needs no widget library to run.
TEST(VellumskyTool, LinksNoWidgetLibrary)
{
    // The dynamic section lists the libraries a binary itself asks for, not those its libraries
    // pull in, so this checks the tool's own link line. The wide format keeps long entries on one
    // line.
    const Result dynamic = run("readelf", {"-d", "-W", QStringLiteral(VELLUMSKY_TOOL)}, QProcessEnvironment::systemEnvironment());
    ASSERT_EQ(dynamic.code, 0) << dynamic.err.toStdString();
    EXPECT_TRUE(dynamic.out.contains("libQt6Core.so")) << dynamic.out.toStdString();
    EXPECT_TRUE(dynamic.out.contains("libQt6Sql.so"));
    for (const char *library : {"libQt6Widgets", "libQt6Charts", "libQt6Svg", "libQt6OpenGLWidgets"})
        EXPECT_FALSE(dynamic.out.contains(library)) << library;
    // And the program needs them.
    const Result program = run("readelf", {"-d", "-W", QStringLiteral(VELLUMSKY_PROGRAM)}, QProcessEnvironment::systemEnvironment());
    EXPECT_TRUE(program.out.contains("libQt6Widgets.so"));
}

TEST(VellumskyTool, HelpVersionAndUnknownCommands)
{
    const Result help = tool({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.contains("new-database") && help.out.contains("chart"));
    const Result version = tool({"--version"});
    EXPECT_EQ(version.code, 0);
    // The literals are joined at compile time, so VELLUMSKY_VERSION has to be defined as a quoted
    // string.
    EXPECT_EQ(version.out.trimmed(), QByteArray("vellumsky-tool " VELLUMSKY_VERSION));
    const Result unknown = tool({"frobnicate"});
    EXPECT_NE(unknown.code, 0);
    EXPECT_TRUE(unknown.err.contains("unknown command")) << unknown.err.toStdString();
    // An error leaves standard output empty, so a script reading the tool through a pipe does not
    // take the message for data.
    EXPECT_TRUE(unknown.out.isEmpty());
    EXPECT_NE(tool({}).code, 0);
    const Result chartHelp = tool({"chart", "--help"});
    EXPECT_EQ(chartHelp.code, 0);
    EXPECT_TRUE(chartHelp.out.contains("--field")) << chartHelp.out.toStdString();
}

TEST(VellumskyTool, BothProgramsAnswerHelpAndVersionWithoutADisplayAndSayNothingElse)
{
    const QString program = QStringLiteral(VELLUMSKY_PROGRAM);
    // There is no display in this environment, so the window program has to answer both options
    // before it tries to open one.
    const Result help = run(program, {"--help"}, bare());
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.contains("--version") && help.out.contains("vellumsky(1)")) << help.out.toStdString();
    const Result version = run(program, {"--version"}, bare());
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out.trimmed(), QByteArray("vellumsky " VELLUMSKY_VERSION));
    EXPECT_TRUE(help.err.isEmpty() && version.err.isEmpty());

    // The tool's plain calls outside a desktop session: its output, and nothing on standard error.
    QTemporaryDir dir;
    const QString db = dir.filePath("SkyDB.mdb");
    // The order counts: new-database makes the file that settings and sky then read.
    for (const QStringList &arguments : {QStringList{"new-database", db}, QStringList{"settings", db},
                                         QStringList{"sky", db}, QStringList{"icon", "16", dir.filePath("i.png")}}) {
        const Result r = run(QStringLiteral(VELLUMSKY_TOOL), arguments, bare());
        EXPECT_EQ(r.code, 0) << arguments.join(' ').toStdString() << ": " << r.err.toStdString();
        EXPECT_EQ(r.err, QByteArray()) << arguments.join(' ').toStdString();
    }
    EXPECT_TRUE(run(QStringLiteral(VELLUMSKY_TOOL), {"settings", db}, bare()).out.contains("utc_offset_minutes=0"));

    // The program started outside a session (offscreen) makes its data folder without a word.
    QProcessEnvironment e = bare();
    // A home inside the temporary folder keeps the test away from the user's own database.
    // XDG_DATA_HOME has to go as well, because it would take precedence over the folder under
    // HOME.
    e.insert("HOME", dir.filePath("home"));
    e.insert("QT_QPA_PLATFORM", "offscreen");
    e.remove("XDG_DATA_HOME");
    QProcess window;
    window.setProcessEnvironment(e);
    window.start(program, {});
    ASSERT_TRUE(window.waitForStarted());
    const QString made = dir.filePath("home/.local/share/Vellumsky/SkyDB.mdb");
    // waitForFinished serves as a pause of 100 ms that ends early if the process exits. 600 rounds
    // give a slow machine up to about a minute.
    for (int i = 0; i < 600 && !QFileInfo::exists(made); ++i)
        window.waitForFinished(100);
    ASSERT_TRUE(QFileInfo::exists(made));
    window.waitForFinished(500); // the window up
    // The process has to be ended and waited for before its standard error is read, so that the
    // comparison sees everything it wrote.
    window.kill();
    window.waitForFinished();
    EXPECT_EQ(window.readAllStandardError(), QByteArray());
}

TEST(VellumskyTool, TheProgramWaitsForASlowDisplayAndNamesAMissingOne)
{
    QTemporaryDir dir;
    QProcessEnvironment e = bare();
    e.insert("HOME", dir.filePath("home"));
    // The runtime folder is the empty temporary one, so no Wayland socket of a running desktop can
    // be found there and the missing display is the only case tested.
    e.insert("XDG_RUNTIME_DIR", dir.path());
    e.remove("XDG_DATA_HOME");
    // No display at all: a clear message and exit status 1, not an abort.
    const Result none = run(QStringLiteral(VELLUMSKY_PROGRAM), {}, e);
    EXPECT_EQ(none.code, 1);
    EXPECT_TRUE(none.err.contains("DISPLAY is not set")) << none.err.toStdString();

    // An X server that comes up a moment after the program starts (a loaded machine): the window
    // opens all the same.
    const QString display = QStringLiteral(":%1").arg(300 + ::getpid() % 200);
    e.insert("DISPLAY", display);
    QProcess program;
    program.setProcessEnvironment(e);
    program.start(QStringLiteral(VELLUMSKY_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted());
    // For 1.5 seconds there is no server at this display. The program has to be still running
    // afterwards, that is, waiting and not giving up at the first failed connection.
    program.waitForFinished(1500);
    ASSERT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();
    QProcess server;
    server.start("Xvfb", {display, "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
    ASSERT_TRUE(server.waitForStarted());
    const QString made = dir.filePath("home/.local/share/Vellumsky/SkyDB.mdb");
    // Waits up to about 30 seconds for the database file, which the test takes as the sign that
    // startup went on. The loop stops as soon as the program exits, so a crash is reported without
    // the full wait.
    for (int i = 0; i < 300 && !QFileInfo::exists(made) && program.state() == QProcess::Running; ++i)
        program.waitForFinished(100);
    EXPECT_TRUE(QFileInfo::exists(made)) << program.readAllStandardError().toStdString();
    EXPECT_EQ(program.state(), QProcess::Running) << "exit " << program.exitCode();
    // The program is ended before its server, and the server is waited for, because the next step
    // needs this display name to be dead.
    program.kill();
    program.waitForFinished();
    server.terminate();
    server.waitForFinished();

    // The server gone for good: the same message after a while, with its name.
    const Result gone = run(QStringLiteral(VELLUMSKY_PROGRAM), {}, e);
    EXPECT_EQ(gone.code, 1);
    EXPECT_TRUE(gone.err.contains("cannot connect to the display \"" + display.toUtf8() + "\"")) << gone.err.toStdString();
}

TEST(VellumskyTool, ManualPagesAndCompletionCoverEveryCommandAndOption)
{
    const QString share = QStringLiteral(VELLUMSKY_BUILD_SHARE);
    QProcess gunzip;
    // The page is installed compressed. gzip writes the text to standard output and leaves the
    // file as it is.
    gunzip.start("gzip", {"-dc", share + "/man/man1/vellumsky-tool.1.gz"});
    ASSERT_TRUE(gunzip.waitForFinished());
    const QByteArray page = gunzip.readAllStandardOutput();
    ASSERT_FALSE(page.isEmpty());
    const QString completion = share + "/bash-completion/completions/vellumsky-tool";
    ASSERT_TRUE(QFileInfo::exists(completion));
    // What bash completes after the words typed so far.
    auto complete = [&](const QStringList &words) {
        QProcess bash;
        bash.start("bash", {"-c", QStringLiteral("source '%1'; COMP_WORDS=(%2); COMP_CWORD=%3; _vellumsky_tool; "
                                                 "printf '%s\\n' \"${COMPREPLY[@]}\"")
                                      .arg(completion, words.join(' '))
                                      .arg(words.size() - 1)});
        bash.waitForFinished();
        // With no replies printf still prints one newline; skipping empty parts turns that into an
        // empty list.
        return QString::fromUtf8(bash.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    };
    // The tool's own command list drives the loop, so a command added there without a manual
    // section, a completion or a help text fails here.
    const QList<QByteArray> commands = tool({"--commands"}).out.trimmed().split('\n');
    // A lower bound, since an empty or broken list would let the loop pass with nothing checked.
    ASSERT_GE(commands.size(), 10);
    const QStringList all = complete({"vellumsky-tool", "''"});
    for (const QByteArray &command : commands) {
        EXPECT_TRUE(page.contains(".SS \"" + command + "\"")) << command.toStdString();
        EXPECT_TRUE(all.contains(QString::fromUtf8(command))) << command.toStdString();
        const Result help = tool({QString::fromUtf8(command), "--help"});
        ASSERT_EQ(help.code, 0) << command.toStdString();
        EXPECT_TRUE(help.out.startsWith("Usage: vellumsky-tool " + command + " ")) << help.out.toStdString();
        // Matches an option line of the help text: a newline, two spaces, perhaps a short form
        // with a comma, then the long name, which is captured. Options mentioned inside a
        // description are not matched unless they start a line this way.
        const QRegularExpression option(QStringLiteral("\n  (?:-\\w, )?(--[a-z][a-z-]*)"));
        for (auto m = option.globalMatch(QString::fromUtf8(help.out)); m.hasNext();) {
            const QString name = m.next().captured(1);
            // The manual source writes each hyphen with a backslash, so --field is looked up as
            // \-\-field.
            EXPECT_TRUE(page.contains(QString(name).replace("-", "\\-").toUtf8())) << command.toStdString() << " " << name.toStdString();
            // Completion gets the two hyphens and the first letter. Other options may share that
            // letter, so the reply need only contain the name.
            EXPECT_TRUE(complete({"vellumsky-tool", QString::fromUtf8(command), name.left(3)}).contains(name))
                << command.toStdString() << " " << name.toStdString();
        }
    }
    EXPECT_EQ(complete({"vellumsky-tool", "ra"}), QStringList{"radiants"});
    // DB stands in the place of the database argument. The exact comparison also shows that
    // options of other commands, such as --field, are not offered for radiants.
    EXPECT_EQ(complete({"vellumsky-tool", "radiants", "DB", "--f"}), QStringList{"--from"});
    // The window's manual page lists its keys.
    gunzip.start("gzip", {"-dc", share + "/man/man1/vellumsky.1.gz"});
    ASSERT_TRUE(gunzip.waitForFinished());
    const QByteArray window = gunzip.readAllStandardOutput();
    for (const char *key : {"Ctrl+Shift+N", "F5", "Ctrl+Return", "Space", "KEYS", "FILES"})
        EXPECT_TRUE(window.contains(key)) << key;
}

TEST(VellumskyTool, NewDatabaseNeverReplacesAFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Club.mdb");
    ASSERT_EQ(tool({"new-database", path}).code, 0);
    EXPECT_EQ(queryRows(path, "select count(*) from OB_StarShow"), (QList<QStringList>{{"0"}}));
    // The views are compared as a full sorted list, so an extra or missing one shows up.
    EXPECT_EQ(queryRows(path, "select name from sqlite_master where type = 'view' order by name"),
              (QList<QStringList>{{"Magnitude"}, {"ShowAll"}, {"StarShow"}}));
    // The folder has to hold just the new file, which would reveal a journal or a half-built file
    // left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"Club.mdb"})) << "no temporary left";

    // The existing file is not a database at all. Its bytes have to survive, so the refusal must
    // come before anything opens it for writing.
    writeFileBytes(dir.filePath("Old.mdb"), "years of observations");
    const Result refused = tool({"new-database", dir.filePath("Old.mdb")});
    EXPECT_NE(refused.code, 0);
    EXPECT_TRUE(refused.err.contains("exists")) << refused.err.toStdString();
    EXPECT_EQ(readFileBytes(dir.filePath("Old.mdb")), "years of observations");

    // A target whose folder does not exist is an error too, and so is a call without a path.
    EXPECT_NE(tool({"new-database", dir.filePath("missing/folder/x.mdb")}).code, 0);
    EXPECT_NE(tool({"new-database"}).code, 0);
}

TEST(VellumskyTool, ChartDrawsABitmapAndItsProjection)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("Orion.BMP");
    const Result r = tool({"chart", "--ra", "84", "--dec", "-1", "--field", "40", "--width", "600", "--height", "400",
                           "--out", out});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const Bitmap chart = ReadBitmapFile(out);
    EXPECT_EQ(chart.pixels.size(), QSize(600, 400));
    EXPECT_EQ(chart.format.bitsPerPixel, 24);
    // The projection goes next to the picture under the same base name, so Orion.BMP gives
    // Orion.projection. The sky command can read such a file later to turn pixels into sky
    // positions.
    const QByteArray projection = readFileBytes(dir.filePath("Orion.projection"));
    EXPECT_TRUE(projection.contains("gnomonic")) << projection.toStdString();
    // Each case spoils one value: an empty width, a field too wide, a declination that is no
    // number. The check after the loop shows that the refusal comes before a picture is written.
    for (const QStringList &bad : {QStringList{"--width", "0"}, QStringList{"--field", "200"}, QStringList{"--dec", "x"}}) {
        const Result refused = tool(QStringList{"chart", "--out", dir.filePath("bad.BMP")} + bad);
        EXPECT_NE(refused.code, 0) << bad.join(' ').toStdString();
        EXPECT_FALSE(refused.err.isEmpty());
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("bad.BMP")));
}

TEST(VellumskyTool, IconIsDrawnAtTheAskedSize)
{
    QTemporaryDir dir;
    ASSERT_EQ(tool({"icon", "48", dir.filePath("i.png")}).code, 0);
    // Reading the file back proves that it is a valid image, which the exit code alone does not.
    const QImage icon(dir.filePath("i.png"));
    EXPECT_EQ(icon.size(), QSize(48, 48));
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0) << "transparent corner";
    EXPECT_GT(qAlpha(icon.pixel(24, 24)), 200);
}

TEST(VellumskyTool, SkyListsAndFillsTheSkyColumns)
{
    QTemporaryDir dir;
    const QString db = dir.filePath("SkyDB.mdb");
    ASSERT_EQ(tool({"new-database", db}).code, 0);
    // Row 1 has pixels and sky positions, row 2 pixels only. That makes row 2 the one to fill and
    // row 1 the one that has to stay as it is.
    queryRows(db, "insert into OB_StarShow(ob_no, ob_datetime, ob_start_px, ob_start_py, ob_end_px, ob_end_py, "
                  "ob_start_ra, ob_start_dec, ob_end_ra, ob_end_dec) values "
                  "(1, '2025-08-12 22:00:00', 1, 2, 3, 4, 10.5, -20.25, 11, -21), "
                  "(2, '2025-08-12 22:05:00', 300, 200, 350, 100, NULL, NULL, NULL, NULL)");
    const Result listed = tool({"sky", db});
    ASSERT_EQ(listed.code, 0) << listed.err.toStdString();
    // Positions are printed with six decimals, and NULL becomes an empty field, so row 2 ends in
    // four bare commas.
    EXPECT_EQ(listed.out, "key,seq_no,datetime,start_ra,start_dec,end_ra,end_dec\n"
                          "1,1,2025-08-12 22:00:00,10.500000,-20.250000,11.000000,-21.000000\n"
                          "2,2,2025-08-12 22:05:00,,,,\n");

    // The odd size of 601 by 401 gives the chart a true middle pixel at (300, 200), which is where
    // the trail of row 2 begins.
    const GnomonicProjection projection(48, 58, 40, 601, 401);
    writeFileBytes(dir.filePath("chart.projection"), projection.description().toUtf8());
    // Without --write the command only lists what it would fill: the header and row 2, hence two
    // newlines.
    const Result dry = tool({"sky", "--fill", db, "--projection", dir.filePath("chart.projection")});
    ASSERT_EQ(dry.code, 0) << dry.err.toStdString();
    EXPECT_TRUE(dry.out.startsWith("key,seq_no,datetime,start_ra,start_dec,end_ra,end_dec\n2,2,"));
    EXPECT_EQ(dry.out.count('\n'), 2);
    EXPECT_EQ(tool({"sky", db}).out, listed.out) << "a dry run stores nothing";

    ASSERT_EQ(tool({"sky", "--fill", db, "--projection", dir.filePath("chart.projection"), "--write"}).code, 0);
    const SkyPosition centre = projection.pixelToSky(QPoint(300, 200));
    const QList<QStringList> stored = queryRows(db, "select ob_start_ra, ob_start_dec from OB_StarShow where ob_no = 2");
    // The tolerance of 1e-9 is far finer than the six decimals in the listing, so the full value
    // has to be stored and not the printed one.
    EXPECT_NEAR(stored.at(0).at(0).toDouble(), centre.ra, 1e-9);
    EXPECT_NEAR(stored.at(0).at(1).toDouble(), centre.dec, 1e-9);
    // Row 1 also has pixels, yet its stored position is not recomputed from the projection.
    EXPECT_EQ(queryRows(db, "select ob_start_ra from OB_StarShow where ob_no = 1"), (QList<QStringList>{{"10.5"}}));

    EXPECT_NE(tool({"sky", dir.filePath("none.mdb")}).code, 0);
    // SQLite by default creates a file that is missing when it is opened, so reading has to guard
    // against leaving an empty database behind.
    EXPECT_FALSE(QFile::exists(dir.filePath("none.mdb"))) << "no database is made by reading";
    EXPECT_NE(tool({"sky", "--fill", db}).code, 0) << "--fill needs a projection";
}

namespace {

// A database with a night of Perseids and sporadics stored with their sky positions.
QString perseidNight(const QTemporaryDir &dir)
{
    const QString db = dir.filePath("Night.mdb");
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and so cannot be
    // used in a function that returns one.
    EXPECT_EQ(tool({"new-database", db}).code, 0);
    TrailMaker make(3);
    QStringList values;
    for (int i = 0; i < 60; ++i) {
        // The first 40 trails belong to the radiant at 48.9, 58.3 and the other 20 are sporadics.
        // All 60 are stored under the name PER, so a code found by geometry can be told from the
        // stored name.
        const SkyTrailEnds t = i < 40 ? make.member({48.9, 58.3}, 10, 50, 2) : make.sporadic({60, 40}, 40);
        // Times run in steps of two minutes from 21:00 to 22:58: i = 29 gives 21:58, i = 30 gives
        // 22:00 and i = 37 gives 22:14.
        values << QString("(%1, '2025-08-12 %2:%3:00', 'PER', %4, %5, %6, %7)")
                      .arg(i + 1)
                      .arg(21 + i / 30)
                      .arg(i % 30 * 2, 2, 10, QChar('0'))
                      .arg(t.start.ra, 0, 'f', 6)
                      .arg(t.start.dec, 0, 'f', 6)
                      .arg(t.end.ra, 0, 'f', 6)
                      .arg(t.end.dec, 0, 'f', 6);
    }
    queryRows(db, "insert into OB_StarShow(ob_no, ob_datetime, ob_starshowname, ob_start_ra, ob_start_dec, ob_end_ra, "
                  "ob_end_dec) values " + values.join(','));
    // Row 61 has a time and no sky position, for the commands that have to list or skip such a
    // row.
    queryRows(db, "insert into OB_StarShow(ob_no, ob_datetime) values (61, '2025-08-12 23:00:00')");
    return db;
}

} // namespace

TEST(VellumskyTool, SettingsArePrintedAndSet)
{
    QTemporaryDir dir;
    const QString db = dir.filePath("SkyDB.mdb");
    ASSERT_EQ(tool({"new-database", db}).code, 0);
    // Comparing the whole text fixes the order of the lines and the defaults. A setting without a
    // default is still printed, with nothing after the equals sign.
    EXPECT_EQ(tool({"settings", db}).out, "observer_name=\nimo_code=\nlatitude=\nlongitude=\nelevation=\nutc_offset_minutes=0\nimo_observer_id=\n"
                                          "zhr_min_radiant_altitude=20\nzhr_min_lm=5.5\nzhr_max_f=2\nzhr_gamma=1\nzhr_bin_deg=0.25\ncamera_clock_offset_s=0\ncamera_sensor_width_mm=\n");
    // The settings are given in another order than they are printed. zhr_max_f and
    // zhr_min_radiant_altitude are left out and have to keep their defaults, and the observer code
    // is given in lower case but comes back in capitals.
    const Result set = tool({"settings", db, "observer_name=Ada Lovelace", "imo_code=lovad", "latitude=51.5",
                             "longitude=-0.12", "elevation=35", "utc_offset_minutes=60", "zhr_min_lm=6", "zhr_gamma=1.4", "imo_observer_id=4821",
                             "zhr_bin_deg=0.5", "camera_clock_offset_s=-12.5", "camera_sensor_width_mm=23.5"});
    ASSERT_EQ(set.code, 0) << set.err.toStdString();
    EXPECT_EQ(tool({"settings", db}).out, "observer_name=Ada Lovelace\nimo_code=LOVAD\nlatitude=51.5\nlongitude=-0.12\n"
                                          "elevation=35\nutc_offset_minutes=60\nimo_observer_id=4821\n"
                                          "zhr_min_radiant_altitude=20\nzhr_min_lm=6\nzhr_max_f=2\nzhr_gamma=1.4\nzhr_bin_deg=0.5\ncamera_clock_offset_s=-12.5\ncamera_sensor_width_mm=23.5\n");
    // The cases cover a value out of range, an unknown name, a missing equals sign, text for a
    // number, a zero or negative size, a fraction or zero for an id, and the words nan and inf,
    // which number parsers often accept.
    for (const char *bad : {"latitude=95", "colour=red", "noequals", "utc_offset_minutes=x", "zhr_bin_deg=0", "zhr_max_f=nan",
                            "imo_observer_id=0", "imo_observer_id=LOVAD", "imo_observer_id=1.5", "camera_sensor_width_mm=-3",
                            "camera_clock_offset_s=inf"}) {
        const Result refused = tool({"settings", db, bad});
        EXPECT_NE(refused.code, 0) << bad;
        EXPECT_FALSE(refused.err.isEmpty()) << bad;
    }
    EXPECT_TRUE(tool({"settings", db}).out.contains("latitude=51.5")) << "a refused change changes nothing";
}

TEST(VellumskyTool, SettingsInAnyOrderAndWholeMinutes)
{
    QTemporaryDir dir;
    const QString db = dir.filePath("SkyDB.mdb");
    ASSERT_EQ(tool({"new-database", db}).code, 0);
    // Elevation comes first although it needs a site. The call is accepted because the latitude
    // and longitude follow in it, so the settings have to be judged together and not one by one.
    const Result first = tool({"settings", db, "elevation=1234", "latitude=50", "longitude=5"});
    ASSERT_EQ(first.code, 0) << first.err.toStdString();
    EXPECT_TRUE(tool({"settings", db}).out.contains("latitude=50\nlongitude=5\nelevation=1234\n"));
    // Elevation alone is accepted here, while the fresh database below refuses it, because a
    // latitude and longitude are already stored.
    ASSERT_EQ(tool({"settings", db, "elevation=800"}).code, 0) << "a site is known now";
    EXPECT_TRUE(tool({"settings", db}).out.contains("elevation=800\n"));

    const QString fresh = dir.filePath("Fresh.mdb");
    ASSERT_EQ(tool({"new-database", fresh}).code, 0);
    // Half a site, an elevation without a site and a fraction of a minute are refused. The last
    // case pairs a good name with a bad longitude, and the good half must not be stored either.
    for (const QStringList &bad : {QStringList{"elevation=1234"}, QStringList{"latitude=50"},
                                   QStringList{"utc_offset_minutes=1.5"}, QStringList{"observer_name=Ada", "longitude=nan"}}) {
        QStringList arguments{"settings", fresh};
        const Result r = tool(arguments + bad);
        EXPECT_NE(r.code, 0) << bad.join(' ').toStdString();
        EXPECT_FALSE(r.err.isEmpty()) << bad.join(' ').toStdString();
    }
    EXPECT_EQ(tool({"settings", fresh}).out, "observer_name=\nimo_code=\nlatitude=\nlongitude=\nelevation=\nutc_offset_minutes=0\nimo_observer_id=\n"
                                             "zhr_min_radiant_altitude=20\nzhr_min_lm=5.5\nzhr_max_f=2\nzhr_gamma=1\nzhr_bin_deg=0.25\ncamera_clock_offset_s=0\ncamera_sensor_width_mm=\n")
        << "nothing stored by a refused call";
}

TEST(VellumskyTool, RefusesWhatIsNoPlaceOnTheSkyNewerDatabasesAndCopiesIntoItself)
{
    QTemporaryDir dir;
    const QString db = perseidNight(dir);
    // Numbers that are no place on the sky or no chart to draw.
    for (const QStringList &bad : {QStringList{"--field", "nan"}, QStringList{"--ra", "inf"}, QStringList{"--dec", "nan"},
                                   QStringList{"--field", "1e-300"}, QStringList{"--ra", "-1"}, QStringList{"--dec", "91"}}) {
        // A finite, positive field such as 1e-300 is refused as well, so a test for numbers above
        // zero would not be enough.
        const Result r = tool(QStringList{"chart", "--width", "200", "--height", "100", "--out", dir.filePath("c.bmp")} + bad);
        EXPECT_NE(r.code, 0) << bad.join(' ').toStdString();
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("c.projection"))) << bad.join(' ').toStdString();
    }
    // Both coordinates are present in each case, so the refusal is about their values: finite but
    // huge, not a number, and a right ascension beyond the full circle.
    for (const QStringList &bad : {QStringList{"--ra", "1e308", "--dec", "1e308"}, QStringList{"--ra", "nan", "--dec", "10"},
                                   QStringList{"--ra", "400", "--dec", "10"}}) {
        const Result r = tool(QStringList{"session", db, "new", "--start", "2025-08-12 21:00", "--end", "2025-08-12 23:00"} + bad);
        EXPECT_NE(r.code, 0) << bad.join(' ').toStdString();
    }
    EXPECT_EQ(tool({"session", db, "list"}).out, "key,observer,start_ut,end_ut\n") << "no session stored";

    // A connection URI's password never reaches the output, whatever else is wrong with it.
    for (const char *uri : {"postgresql://ada:S3cr3tPw@/pw?host=x%zz", "postgresql://ada:S3cr3tPw@[::1/pw",
                            "postgresql://ada:S3cr3tPw@/pw?host=/tmp"}) {
        const Result r = tool({"sky", uri});
        EXPECT_NE(r.code, 0) << uri;
        EXPECT_FALSE(r.err.contains("S3cr3tPw") || r.out.contains("S3cr3tPw")) << r.err.toStdString();
    }

    // A copy into its own source: the same path, another spelling of it, a link to it.
    ASSERT_TRUE(QFile::link(db, dir.filePath("link.mdb")));
    // Comparing the paths as text would catch only the first target. The append option is given
    // because a target that already holds rows is refused without it, and that would hide the
    // check meant here.
    for (const QString &target : {db, dir.path() + "/./" + QFileInfo(db).fileName(), dir.filePath("link.mdb")}) {
        const Result r = tool({"copy", db, target, "--append"});
        EXPECT_NE(r.code, 0) << target.toStdString();
        EXPECT_TRUE(r.err.contains("source itself")) << r.err.toStdString();
    }
    // 60 trails and the row without a position: none was doubled by the refused copies.
    EXPECT_EQ(queryRows(db, "select count(*) from OB_StarShow"), (QList<QStringList>{{"61"}}));

    // A newer program's database: searched, never written.
    queryRows(db, "pragma user_version = 99");
    ASSERT_EQ(tool({"sky", db}).code, 0);
    const QString projection = dir.filePath("p.projection");
    writeFileBytes(projection, GnomonicProjection(48, 58, 60, 960, 620).description().toUtf8());
    for (const QStringList &writer : {QStringList{"settings", db, "observer_name=Ada"},
                                      QStringList{"session", db, "new", "--start", "2025-08-12 21:00", "--end", "2025-08-12 23:00"},
                                      QStringList{"session", db, "assign", "1"},
                                      QStringList{"sky", "--fill", db, "--projection", projection, "--write"}}) {
        // Comparing the whole file catches any write, even one that leaves the rows alone, such as
        // an upgrade that sets the schema number back.
        const QByteArray before = readFileBytes(db);
        const Result r = tool(writer);
        EXPECT_NE(r.code, 0) << writer.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains("newer version of Vellumsky")) << writer.join(' ').toStdString() << ": " << r.err.toStdString();
        EXPECT_EQ(readFileBytes(db), before) << writer.join(' ').toStdString();
    }
}

TEST(VellumskyTool, CopyRefusesTheServerDatabaseItReadsFrom)
{
    TestDatabase shared(SqlDialect::PostgreSQL);
    SKIP_WITHOUT(shared);
    const Result r = tool({"copy", shared.location(), shared.location(), "--append"});
    EXPECT_NE(r.code, 0);
    EXPECT_TRUE(r.err.contains("source itself")) << r.err.toStdString();
    // A second database on the server is accepted, so the refusal above was for being the same
    // database and not for being on a server.
    TestDatabase other(SqlDialect::PostgreSQL);
    const Result ok = tool({"copy", shared.location(), other.location()});
    EXPECT_EQ(ok.code, 0) << ok.err.toStdString();
}

TEST(VellumskyTool, AssociateAndRadiantsFromStoredSkyPositions)
{
    QTemporaryDir dir;
    const QString db = perseidNight(dir);
    const Result a = tool({"associate", db});
    ASSERT_EQ(a.code, 0) << a.err.toStdString();
    const QList<QByteArray> lines = a.out.trimmed().split('\n');
    // One header line and 61 rows; the row without a position is listed too.
    ASSERT_EQ(lines.size(), 62);
    EXPECT_EQ(lines[0], "key,seq_no,ut,stored_name,code,distance_deg,d_deg");
    int per = 0, spo = 0;
    for (int i = 1; i <= 60; ++i) {
        const QList<QByteArray> f = lines[i].split(',');
        ASSERT_EQ(f.size(), 7) << lines[i].toStdString();
        // Each comparison adds 0 or 1, so per and spo count the rows by code. The bounds leave
        // room for chance: up to 8 of the 20 sporadics may happen to line up with the Perseid
        // radiant, and up to 5 rows may go to another shower.
        per += f[4] == "PER";
        spo += f[4] == "SPO";
        // Holds in both directions: a shower code needs a distance, and a sporadic must not have
        // one.
        EXPECT_EQ(f[4] != "SPO", !f[5].isEmpty()) << "a shower comes with its distances";
        EXPECT_EQ(f[4].size(), 3);
    }
    EXPECT_GE(per, 40) << "every member";
    EXPECT_LE(per, 48) << "and few sporadics";
    EXPECT_GE(per + spo, 55) << "another active shower may take a sporadic now and then";
    EXPECT_EQ(lines[61], "61,61,2025-08-12 23:00:00,,,,") << "no sky positions: no code";
    EXPECT_TRUE(lines[1].startsWith("1,1,2025-08-12 21:00:00,PER,"));

    // With an offset from UT the stored times are moved back to UT.
    ASSERT_EQ(tool({"settings", db, "utc_offset_minutes=120"}).code, 0);
    // Row 1 is stored as 21:00; with 120 minutes ahead of UT it becomes 19:00. The offset is set
    // back to 0 afterwards because the checks that follow read the stored times as UT.
    EXPECT_TRUE(tool({"associate", db}).out.contains("\n1,1,2025-08-12 19:00:00,PER,"));
    ASSERT_EQ(tool({"settings", db, "utc_offset_minutes=0"}).code, 0);
    // A stored leap second is the next second in UT, not a row without a time.
    queryRows(db, "update OB_StarShow set ob_datetime = '2025-08-12 20:59:60' where ob_no = 1");
    EXPECT_TRUE(tool({"associate", db}).out.contains("\n1,1,2025-08-12 21:00:00,PER,"));

    const Result r = tool({"radiants", db});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QList<QByteArray> peaks = r.out.trimmed().split('\n');
    ASSERT_GE(peaks.size(), 2);
    EXPECT_EQ(peaks[0], "ra,dec,trails,nearest_code,nearest_distance_deg");
    const QList<QByteArray> strongest = peaks[1].split(',');
    // The strongest peak is the first row after the header. It has to lie within one degree of the
    // radiant the trails were made from, with at least 38 trails, so nearly all of the 40 members
    // meet there.
    EXPECT_LT(AngularDistance({strongest[0].toDouble(), strongest[1].toDouble()}, {48.9, 58.3}), 1.0) << peaks[1].toStdString();
    EXPECT_GE(strongest[2].toInt(), 38);
    EXPECT_EQ(strongest[3], "PER");

    // The night ends on 12 August, so this start leaves no trails. That is a success with the
    // header alone, while a start that is no date is an error.
    const Result none = tool({"radiants", db, "--from", "2025-08-13 00:00:00"});
    ASSERT_EQ(none.code, 0);
    EXPECT_EQ(none.out, "ra,dec,trails,nearest_code,nearest_distance_deg\n") << "no trails in the range";
    EXPECT_NE(tool({"radiants", db, "--from", "tomorrow"}).code, 0);
    // Magnitude is one of the database's own views. Reading through it has to give the same 61
    // rows and the header.
    const Result byQuery = tool({"associate", db, "--query", "Magnitude"});
    ASSERT_EQ(byQuery.code, 0) << byQuery.err.toStdString();
    EXPECT_EQ(byQuery.out.count('\n'), 62);
    EXPECT_NE(tool({"associate", db, "--query", "NoSuchQuery"}).code, 0);
}

// On a shared database every command takes the settings of the role it connects as, not those
// of the account "" that a file uses.
TEST(VellumskyTool, CommandsReadTheConnectingAccountsSettings)
{
    TestDatabase db(SqlDialect::PostgreSQL);
    SKIP_WITHOUT(db);
    // The two accounts disagree in both settings, so reading the wrong one would show as the name
    // Nobody or an offset of 0.
    db.exec("insert into ObserverSettings(account, name, value) values ('', 'utc_offset_minutes', '0'),"
            " ('vellumsky', 'utc_offset_minutes', '210'), ('', 'observer_name', 'Nobody'),"
            " ('vellumsky', 'observer_name', 'Role Observer')");
    db.exec("insert into OB_StarShow(ob_no, ob_datetime, ob_start_ra, ob_start_dec, ob_end_ra, ob_end_dec)"
            " values (1, '2025-08-12 23:30:00', 40, 55, 30, 50)");
    const Result settings = tool({"settings", db.location()});
    ASSERT_EQ(settings.code, 0) << settings.err.toStdString();
    EXPECT_TRUE(settings.out.contains("observer_name=Role Observer\n")) << settings.out.toStdString();
    EXPECT_TRUE(settings.out.contains("utc_offset_minutes=210\n"));
    const Result associate = tool({"associate", db.location()});
    ASSERT_EQ(associate.code, 0) << associate.err.toStdString();
    // 23:30 less 210 minutes is 20:00, so the offset comes from the role's settings.
    EXPECT_TRUE(associate.out.contains(",1,2025-08-12 20:00:00,")) << associate.out.toStdString();
}

TEST(VellumskyTool, NewDatabaseOnPostgreSql)
{
    // The second argument asks for a database without the tables, since new-database has to create
    // them itself.
    TestDatabase empty(SqlDialect::PostgreSQL, false);
    SKIP_WITHOUT(empty);
    const Result made = tool({"new-database", empty.location()});
    ASSERT_EQ(made.code, 0) << made.err.toStdString();
    EXPECT_EQ(empty.schemaVersion(), ObservationSchemaVersion);
    // The view's name is quoted because PostgreSQL folds unquoted names to lower case and would
    // not find it.
    EXPECT_EQ(empty.rows("select count(*) from \"ShowAll\""), (QList<QStringList>{{"0"}}));
    empty.exec("insert into OB_StarShow(ob_no) values (1)");
    // The database now holds a row, so the second call has to refuse and leave that row in place.
    const Result again = tool({"new-database", empty.location()});
    EXPECT_NE(again.code, 0);
    EXPECT_TRUE(again.err.contains("already holds")) << again.err.toStdString();
    EXPECT_EQ(empty.rows("select count(*) from OB_StarShow"), (QList<QStringList>{{"1"}}));

    DatabaseTarget withPassword = empty.target();
    // The password is put in after the role's name. The text has to begin with exactly that role
    // for the replacement to take; otherwise the address stays as it was and the message checked
    // below does not appear.
    const QString uri = withPassword.text().replace("postgresql://vellumsky@", "postgresql://vellumsky:secret@");
    const Result refused = tool({"new-database", uri});
    EXPECT_NE(refused.code, 0);
    EXPECT_TRUE(refused.err.contains("never takes a password")) << refused.err.toStdString();
}

TEST(VellumskyTool, CopiesEveryObservationBetweenFileAndServer)
{
    TestDatabase file(SqlDialect::SQLite), server(SqlDialect::PostgreSQL);
    SKIP_WITHOUT(server);
    {
        // The block closes the store before the tool opens the same file from another process.
        ObservationStore store;
        store.Open(file.target());
        ObserverSettings settings;
        settings.observerName = "Ada";
        store.SaveSettings(settings);
        ObservationRow row;
        row.ob_no = 7;
        row.ob_datetime = {QDate(2025, 12, 14), QTime(1, 2, 3)};
        row.ob_color = "Green";
        row.ob_mag = 2.5;
        row.ob_starshowname = "Geminids";
        // Quotes of both kinds, a semicolon and a line break would break a copy that built its SQL
        // by pasting values together.
        row.ob_comment = "it's \"bright\";\nsplit";
        row.ob_persiandate = "1404/09/23";
        ObservingSession night = NewSession(settings, ParseUtText("2025-12-14 00:00"), ParseUtText("2025-12-14 03:00"));
        night.periods = {{ParseUtText("2025-12-14 00:00"), ParseUtText("2025-12-14 01:00"), 0.9, 6.1, 1.1, {}, {}}};
        SaveSession(store.Connection(), night);
        // With this session open, the observation inserted next is linked to it. The session has
        // to be saved first because its key is used here.
        store.SetOpenSession(night.key);
        store.InsertObservation(row, SkyTrailEnds{{112.25, 33.5}, {120, 30}}, "projection = gnomonic");
    }
    // A row an old program stored with its date as a number of days.
    file.exec("insert into OB_StarShow(ob_no, ob_datetime, ob_stored) values (8, 41133.5, '2012-08-13 00:00:00')");
    const QString columns = "select ob_id, ob_no, ob_datetime, ob_color, ob_mag, ob_tail, ob_starshowname, ob_comment, "
                            "ob_persiandate, ob_start_ra, ob_end_dec, ob_projection, ob_observer from OB_StarShow order by ob_id";
    // The expected rows are read from the source before copying, and only one value is changed by
    // hand: day 41133 counted from 1899-12-30 is 2012-08-12, and the half day makes it noon.
    QList<QStringList> expected = file.rows(columns);
    expected[1][2] = "2012-08-12 12:00:00";

    const Result copied = tool({"copy", file.location(), server.location()});
    ASSERT_EQ(copied.code, 0) << copied.err.toStdString();
    EXPECT_TRUE(copied.err.contains("2 observation(s) copied")) << copied.err.toStdString();
    EXPECT_EQ(server.rows(columns), expected) << "keys and every value kept";
    // Each copied row has to have its time of storing.
    EXPECT_EQ(server.rows("select count(*) from OB_StarShow where ob_stored is null"), (QList<QStringList>{{"0"}}));
    const QString sessions = "select s.session_id, s.observer_name, s.start_ut, p.teff, p.lm, p.cloud_factor, o.ob_no "
                             "from ObservingSession s join ObservingPeriod p on p.session_id = s.session_id "
                             "join OB_StarShow o on o.ob_session = s.session_id";
    // Only observation 7 was inserted while the session was open, so the join yields one row
    // although two observations were copied.
    EXPECT_EQ(server.rows(sessions), (QList<QStringList>{{"1", "Ada", "2025-12-14 00:00:00", "0.9", "6.1", "1.1", "7"}}))
        << "the sessions go along";

    // A target that already holds observations is refused without --append, so running a copy
    // twice by mistake does not double the rows.
    const Result refused = tool({"copy", file.location(), server.location()});
    EXPECT_NE(refused.code, 0);
    EXPECT_TRUE(refused.err.contains("already holds 2 observation(s)")) << refused.err.toStdString();
    EXPECT_EQ(server.rows("select count(*) from OB_StarShow"), (QList<QStringList>{{"2"}}));

    // A Save into the copy takes the key after the copied ones.
    {
        ObservationStore store;
        // The copied rows bring their keys 1 and 2 along. The server's key counter has to be moved
        // past them, or this insert would be given a key already in use.
        store.Open(server.target());
        store.InsertObservation(ObservationRow{});
    }
    EXPECT_EQ(server.rows("select max(ob_id) from OB_StarShow"), (QList<QStringList>{{"3"}}));

    // And back into a new file; appending gives new keys.
    QTemporaryDir dir;
    const QString back = dir.filePath("Back.mdb");
    const Result returned = tool({"copy", server.location(), back});
    ASSERT_EQ(returned.code, 0) << returned.err.toStdString();
    // The server has a third row by now, the blank one saved above, so only the first two are
    // compared.
    EXPECT_EQ(queryRows(back, columns).mid(0, 2), expected);
    const Result appended = tool({"copy", file.location(), back, "--append"});
    ASSERT_EQ(appended.code, 0) << appended.err.toStdString();
    // The appended rows become 4 and 5 and keep their sequence numbers 7 and 8. Key 3 is the blank
    // row with number 0.
    EXPECT_EQ(queryRows(back, "select ob_id, ob_no from OB_StarShow order by ob_id"),
              (QList<QStringList>{{"1", "7"}, {"2", "8"}, {"3", "0"}, {"4", "7"}, {"5", "8"}}));
}

TEST(VellumskyTool, SessionsAndTheImoExportFromTheCommandLine)
{
    TestDatabase db(SqlDialect::SQLite);
    const QString location = db.location();
    // The database's folder holds its own shower table.
    writeFileBytes(QFileInfo(location).absolutePath() + "/showers.csv",
                   "code,name,begin,end,peak,lambda_max,ra,dec,drift_ra,drift_dec,v_inf,r,zhr\n"
                   "GEM,Geminids,12-04,12-20,12-14,262,112,33,0.974,-0.051,35,2.600,120\n");
    ASSERT_EQ(tool({"settings", location, "observer_name=Ada", "imo_code=LOVAD", "latitude=52.1", "longitude=5.2"}).code, 0);
    const Result made = tool({"session", location, "new", "--start", "2025-12-13 23:00", "--end", "2025-12-14 01:00"});
    ASSERT_EQ(made.code, 0) << made.err.toStdString();
    // The new session's key is printed alone on standard output, so a script can pass it on to the
    // next command.
    EXPECT_EQ(made.out.trimmed(), "1");
    // 20 percent of the field obscured gives the factor F = 1 / (1 - 0.2) = 1.25, which appears in
    // the rows below.
    const Result period = tool({"session", location, "period", "1", "--start", "2025-12-13 23:00", "--end",
                                "2025-12-14 00:00", "--teff", "0.9", "--lm", "6.2", "--obscured", "20"});
    ASSERT_EQ(period.code, 0) << period.err.toStdString();
    {
        ObservationStore store;
        store.Open(location);
        // Two meteors fall inside the period from 23:00 to 00:00. The third, at 00:30, lies in the
        // session but after the period, which the counts and the warning checked later rely on.
        for (const char *when : {"2025-12-13 23:10:00", "2025-12-13 23:20:00", "2025-12-14 00:30:00"}) {
            ObservationRow row;
            row.ob_datetime = *DateTimeValue::fromIsoText(QByteArrayView(when));
            row.ob_starshowname = "GEM";
            row.ob_mag = 3.5;
            store.InsertObservation(row);
        }
    }
    // Assigning goes by the session's times, 23:00 to 01:00, so all three are taken, including the
    // one outside the period.
    const Result assigned = tool({"session", location, "assign", "1"});
    EXPECT_TRUE(assigned.err.contains("3 observation(s) given to session 1")) << assigned.err.toStdString();
    const Result shown = tool({"session", location, "show", "1"});
    const QList<QByteArray> lines = shown.out.split('\n');
    ASSERT_GE(lines.size(), 3) << shown.out.toStdString();
    EXPECT_EQ(lines[0], "period,start_ut,end_ut,teff,lm,f,shower,number,mean_mag,zhr,zhr_error,radiant_alt_deg,note");
    EXPECT_TRUE(lines[1].startsWith("1,2025-12-13 23:00:00,2025-12-14 00:00:00,0.9,6.2,1.25,GEM,2,3.50,")) << lines[1].toStdString();
    // The sporadics get a row even with no meteors, since zero is a count too; the values that
    // cannot be worked out from it stay empty.
    EXPECT_EQ(lines[2], "1,2025-12-13 23:00:00,2025-12-14 00:00:00,0.9,6.2,1.25,SPO,0,,,,,");
    // The Geminids' ZHR from N = 2, F 1.25, r 2.6, Lm 6.2, Teff 0.9 and the radiant's altitude.
    const QList<QByteArray> gem = lines[1].split(',');
    ASSERT_EQ(gem.size(), 13);
    const double altitude = gem[11].toDouble();
    EXPECT_GT(altitude, 20);
    EXPECT_LT(altitude, 70);
    // The rate is N * F * r^(6.5 - Lm) / (sin(altitude) * Teff). The exponent is 6.5 - 6.2 = 0.3,
    // and 57.29578 turns degrees into radians. The altitude is taken from the output itself, so
    // this checks the formula and not the position of the radiant.
    EXPECT_NEAR(gem[9].toDouble(), 2 * 1.25 * std::pow(2.6, 0.3) / std::sin(altitude / 57.29578) / 0.9, 0.1);
    // The error is the rate divided by the square root of the number of meteors, here 2.
    EXPECT_NEAR(gem[10].toDouble(), gem[9].toDouble() / std::sqrt(2.0), 0.06);
    EXPECT_EQ(gem[12], "");

    const Result profile = tool({"zhr", location, "--shower", "GEM", "--bin", "1"});
    ASSERT_EQ(profile.code, 0) << profile.err.toStdString();
    const QList<QByteArray> bins = profile.out.trimmed().split('\n');
    ASSERT_EQ(bins.size(), 2) << profile.out.toStdString();
    EXPECT_EQ(bins[0], "lambda_start,lambda_end,ut_middle,zhr,zhr_error,meteors,periods,observers");
    const QList<QByteArray> bin = bins[1].split(',');
    ASSERT_EQ(bin.size(), 8);
    EXPECT_NEAR(bin[3].toDouble(), gem[9].toDouble(), 0.1) << "one period: its own ZHR";
    // Two meteors, one period and one observer; the meteor at 00:30 is not counted because no
    // period covers it.
    EXPECT_EQ(bin.mid(5), (QList<QByteArray>{"2", "1", "1"}));
    // A start after the session gives the header alone, while an unknown shower code is an error.
    EXPECT_EQ(tool({"zhr", location, "--shower", "GEM", "--from", "2026-01-01 00:00"}).out,
              "lambda_start,lambda_end,ut_middle,zhr,zhr_error,meteors,periods,observers\n");
    EXPECT_NE(tool({"zhr", location, "--shower", "XYZ"}).code, 0);
    EXPECT_TRUE(shown.err.contains("1 observation(s) of the session lie in none of its periods")) << shown.err.toStdString();

    EXPECT_EQ(db.rows("select latitude, longitude from ObservingSession"), (QList<QStringList>{{"52.1", "5.2"}}))
        << "a new session takes the observer's site";
    // Takes away the site that the session got from the settings, to reach the export's refusal.
    // No file may be written in that case.
    db.exec("update ObservingSession set latitude = NULL, longitude = NULL");
    QTemporaryDir out;
    const Result refused = tool({"export-imo", location, "--session", "1", "--out", out.path()});
    EXPECT_NE(refused.code, 0) << "the session has no site";
    EXPECT_TRUE(refused.err.contains("The session has no site")) << refused.err.toStdString();
    EXPECT_TRUE(QDir(out.path()).isEmpty());

    db.exec("update ObservingSession set latitude = 52.1, longitude = 5.2, elevation = 0");
    // The VMDB's observer id, the city and the country are needed; each refusal names what is missing.
    const Result withoutId = tool({"export-imo", location, "--session", "1", "--out", out.path()});
    EXPECT_NE(withoutId.code, 0);
    EXPECT_TRUE(withoutId.err.contains("imo_observer_id")) << withoutId.err.toStdString();
    EXPECT_TRUE(withoutId.err.contains("The session 1 (2025-12-13 23:00:00 UT) has no city.")) << withoutId.err.toStdString();
    EXPECT_TRUE(withoutId.err.contains("has no country.")) << withoutId.err.toStdString();
    EXPECT_TRUE(QDir(out.path()).isEmpty());
    // IDs have to be stored together with a successful export, or a refused one would use up
    // numbers and leave gaps.
    EXPECT_EQ(db.rows("select count(*) from ImoExportId"), (QList<QStringList>{{"0"}})) << "a refused export keeps no IDs";
    ASSERT_EQ(tool({"settings", location, "imo_observer_id=4821"}).code, 0);
    db.exec("update ObservingSession set city = 'Utrecht', country = 'Netherlands'");
    const Result exported = tool({"export-imo", location, "--session", "1", "--out", out.path()});
    ASSERT_EQ(exported.code, 0) << exported.err.toStdString();
    // The fields for the right ascension and declination are empty because this period has no
    // field centre. The rate rows take the IDs 1 and 2, and the magnitude row below goes on with
    // 3.
    EXPECT_EQ(readFileBytes(out.filePath("rate.csv")),
              "Rate ID;User ID;Obs Session ID;Start Date;End Date;Ra;Decl;Teff;F;Lm;Shower;Method;Number\n"
              "1;4821;1;2025-12-13 23:00:00;2025-12-14 00:00:00;;;0.9;1.25;6.2;GEM;Visual;2\n"
              "2;4821;1;2025-12-13 23:00:00;2025-12-14 00:00:00;;;0.9;1.25;6.2;SPO;Visual;0\n");
    // The two meteors of magnitude 3.5 lie between two classes. Each counts half to either side,
    // which gives 1 and 1.
    EXPECT_TRUE(readFileBytes(out.filePath("magnitude.csv")).contains("3;4821;1;GEM;2025-12-13 23:00:00;2025-12-14 00:00:00;"
                                                                      "0;0;0;0;0;0;0;0;0;1;1;0;0;0\n"));
    EXPECT_TRUE(readFileBytes(out.filePath("session.csv")).contains("\n1;4821;"));
    // A re-export keeps every ID.
    QTemporaryDir again;
    ASSERT_EQ(tool({"export-imo", location, "--session", "1", "--out", again.path()}).code, 0);
    // Equal bytes in a new folder show that the IDs come from the database and not from a count
    // made for each export.
    for (const char *file : {"rate.csv", "magnitude.csv", "session.csv"})
        EXPECT_EQ(readFileBytes(again.filePath(file)), readFileBytes(out.filePath(file))) << file;

    // The showers watched, and a period with its own field centre.
    for (const QStringList &bad : {QStringList{"GEM,XYZ"}, QStringList{"Geminids"}, QStringList{}}) {
        const Result r = tool(QStringList{"session", location, "watch", "1"} + bad);
        EXPECT_NE(r.code, 0) << bad.join(' ').toStdString();
    }
    ASSERT_EQ(tool({"session", location, "watch", "1", "gem"}).code, 0);
    EXPECT_EQ(db.rows("select watched from ObservingSession"), (QList<QStringList>{{"GEM"}}));
    EXPECT_NE(tool({"session", location, "period", "1", "--start", "2025-12-14 00:00", "--end", "2025-12-14 01:00", "--teff",
                    "1", "--lm", "6", "--ra", "100"}).code, 0) << "--ra without --dec";
    // This period covers 00:30, so the meteor that was outside before is now counted. Nothing
    // obscured gives F = 1, and the centre 100, 20 fills the two fields left empty for the first
    // period.
    ASSERT_EQ(tool({"session", location, "period", "1", "--start", "2025-12-14 00:00", "--end", "2025-12-14 01:00", "--teff",
                    "1", "--lm", "6", "--ra", "100", "--dec", "20"}).code, 0);
    QTemporaryDir third;
    ASSERT_EQ(tool({"export-imo", location, "--session", "1", "--out", third.path()}).code, 0);
    const QByteArray moved = readFileBytes(third.filePath("rate.csv"));
    EXPECT_TRUE(moved.contains(";2025-12-14 00:00:00;2025-12-14 01:00:00;100;20;1;1;6;GEM;Visual;1\n")) << moved.toStdString();
    // The earlier file has to be the beginning of the new one: the added period may only append
    // rows and must not renumber the old ones.
    EXPECT_TRUE(moved.startsWith(readFileBytes(out.filePath("rate.csv")))) << "the first period's rows keep their IDs";
}

TEST(VellumskyTool, ObservationsAreCorrectedAndDeletedUnderTheEntryChecks)
{
    // Both dialects run in one test, so a missing server shortens the loop and does not mark the
    // file's part as skipped.
    for (const SqlDialect dialect : {SqlDialect::SQLite, SqlDialect::PostgreSQL}) {
        TestDatabase db(dialect);
        if (!db.available())
            continue; // no server here: the file is tested alone
        db.exec("insert into OB_StarShow(ob_no, ob_datetime, ob_color, ob_mag, ob_start_px, ob_start_py, ob_end_px, "
                "ob_end_py, ob_starshowname, ob_comment, ob_persiandate, ob_tail, ob_start_ra, ob_start_dec, ob_end_ra, "
                "ob_end_dec) values (7, '2025-08-12 23:59:10', 'Red', 2.5, 10, 20, 30, 40, 'Perseids', 'bright', "
                "'1404/05/21', 3, 45.5, 57.25, 50.125, 55.5)");
        const QString key = db.rows("select ob_id from OB_StarShow").value(0).value(0);
        // The checks below use these positions: 0 to 3 are number, time, colour and magnitude, 4
        // and 5 pixels, 6 to 8 shower, comment and Solar Hijri date, and from 9 on the trail
        // length and sky ends.
        const QString everything = "select ob_no, ob_datetime, ob_color, ob_mag, ob_start_px, ob_end_py, ob_starshowname, "
                                   "ob_comment, ob_persiandate, ob_tail, ob_start_ra, ob_end_dec from OB_StarShow";
        const QList<QStringList> before = db.rows(everything);

        // Refusals name the field and change nothing; the first bad field is named.
        const struct {
            QStringList edits;
            const char *named;
        } refused[] = {
            {{"magnitude=bright"}, "magnitude: Error in Magnitude"},
            {{"seq_no=-1", "magnitude=x"}, "seq_no: Error in Seq NO"},
            {{"datetime=2025-08-13 24:00:10"}, "datetime: Error in Hour"},
            {{"datetime=2025-02-30 01:00:00"}, "datetime: Error in Date"},
            {{"datetime=2025-08-13T00:00:10"}, "datetime: "},
            {{"colour=Mauve"}, "colour: Error in Colour"},
            {{"trail=-2"}, "trail: Error in Trail"},
            {{"speed=3"}, "speed: no such field"},
            {{"comment=ok", "magnitude=99999"}, "magnitude: Error in Magnitude"},
        };
        for (const auto &c : refused) {
            const Result r = tool(QStringList{"observation", db.location(), "edit", key} + c.edits);
            EXPECT_NE(r.code, 0) << c.edits.join(' ').toStdString();
            EXPECT_TRUE(r.err.contains(c.named)) << r.err.toStdString();
            EXPECT_EQ(db.rows(everything), before) << c.edits.join(' ').toStdString();
        }

        // A correction across midnight: the Solar Hijri text follows the date, the trail stays.
        const Result edit = tool({"observation", db.location(), "edit", key, "datetime=2025-08-13 00:00:10", "magnitude=-1.5",
                                  "shower=SPO", "comment=typed a minute late, fixed", "colour=Orange", "seq_no=8"});
        ASSERT_EQ(edit.code, 0) << edit.err.toStdString();
        const QStringList after = db.rows(everything).value(0);
        EXPECT_EQ(after.value(0), "8");
        // Date and time are looked for separately, so the check does not depend on how either
        // database writes the text between and after them.
        EXPECT_TRUE(after.value(1).startsWith("2025-08-13")) << after.value(1).toStdString();
        EXPECT_TRUE(after.value(1).contains("00:00:10")) << after.value(1).toStdString();
        EXPECT_EQ(after.value(2), "Orange");
        EXPECT_DOUBLE_EQ(after.value(3).toDouble(), -1.5);
        EXPECT_EQ(after.value(6), "SPO");
        EXPECT_EQ(after.value(7), "typed a minute late, fixed");
        // The edit names only the date and time, yet the Solar Hijri day has to move on from 21 to
        // 22 with it.
        EXPECT_EQ(after.value(8), "1404/05/22");
        // From position 9 on the row has to equal the one read before the edit, so fields that
        // were not named are not rewritten or rounded.
        EXPECT_EQ(after.mid(9), before.value(0).mid(9)) << "trail length and sky ends stay";
        EXPECT_EQ(after.value(4), before.value(0).value(4));
        EXPECT_EQ(after.value(5), before.value(0).value(5));

        const Result missing = tool({"observation", db.location(), "delete", "987654"});
        EXPECT_NE(missing.code, 0);
        EXPECT_TRUE(missing.err.contains("no observation with the key 987654")) << missing.err.toStdString();
        const Result gone = tool({"observation", db.location(), "delete", key});
        EXPECT_EQ(gone.code, 0) << gone.err.toStdString();
        EXPECT_TRUE(db.rows(everything).isEmpty());
        // The row is gone, so an edit has to fail instead of changing nothing and reporting
        // success.
        const Result again = tool({"observation", db.location(), "edit", key, "magnitude=1"});
        EXPECT_NE(again.code, 0);
        EXPECT_TRUE(again.err.contains("no observation with the key")) << again.err.toStdString();
    }
}

// What another program stored goes along byte for byte: texts that are no UTF-8, a NUL inside a
// text, a blob or a number where a text belongs. A server, which cannot keep such a text, is refused.
TEST(VellumskyTool, CopyKeepsEveryStoredValueByteForByte)
{
    QTemporaryDir dir;
    const QString db = perseidNight(dir);
    ASSERT_EQ(tool({"session", db, "new", "--start", "2025-08-12 21:00", "--end", "2025-08-12 23:00"}).code, 0);
    // The cast marks the raw bytes as text without checking them, which is how SQLite can come to
    // hold a text that is no valid UTF-8.
    queryRows(db, "update OB_StarShow set ob_comment = cast(X'50E9727365FF' as text) where ob_id = 2");
    queryRows(db, "update OB_StarShow set ob_starshowname = 'PER' || char(0) || 'S' where ob_id = 3");
    queryRows(db, "update OB_StarShow set ob_comment = X'00FF10' where ob_id = 4");
    queryRows(db, "update OB_StarShow set ob_comment = 42 where ob_id = 5");
    queryRows(db, "update ObservingSession set observer_name = cast(X'416461E9' as text)");
    // typeof and hex are read because plain values would hide the differences tested: the number
    // 42 and the text 42 look alike, and a text may seem to end at its NUL.
    const QString every = "select ob_id, typeof(ob_comment), hex(ob_comment), typeof(ob_starshowname), hex(ob_starshowname) "
                          "from OB_StarShow order by ob_id";
    const QString sessions = "select session_id, typeof(observer_name), hex(observer_name) from ObservingSession";
    const QList<QStringList> before = queryRows(db, every);
    // Makes sure that the source really holds the odd values, since otherwise the comparisons
    // after the copy would prove little.
    ASSERT_EQ(before.value(1).mid(0, 3), (QStringList{"2", "text", "50E9727365FF"}));
    ASSERT_EQ(before.value(2).mid(3), (QStringList{"text", "5045520053"}));

    // Appending gives new keys, but into an empty database these start at 1 again, so the same
    // comparison with ob_id fits both ways of copying.
    for (const bool append : {false, true}) {
        const QString target = dir.filePath(append ? "Appended.mdb" : "Copy.mdb");
        ASSERT_EQ(tool({"new-database", target}).code, 0);
        const Result r = tool(append ? QStringList{"copy", db, target, "--append"} : QStringList{"copy", db, target});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_EQ(queryRows(target, every), before) << (append ? "appended" : "copied");
        if (!append) {
            EXPECT_EQ(queryRows(target, sessions), queryRows(db, sessions));
        }
    }

    // The server comes last, so without one the copies between files have already been tested
    // before the skip.
    TestDatabase server(SqlDialect::PostgreSQL);
    SKIP_WITHOUT(server);
    const Result refused = tool({"copy", db, server.location()});
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.err.contains("is no UTF-8")) << refused.err.toStdString();
    // The bad text sits in the second row, after a good one. An empty table shows that rows sent
    // before the failure were not kept.
    EXPECT_EQ(server.rows("select count(*) from OB_StarShow").value(0).value(0), "0") << "nothing copied";
}

// Every command bounded by UT reads its bounds one way: with or without seconds, and a bound that
// is no date and time refused with the same message (the README's radiants example has no seconds).
TEST(VellumskyTool, UtBoundsAreReadAlikeByEveryCommand)
{
    QTemporaryDir dir;
    const QString db = perseidNight(dir);
    for (const QStringList &command : {QStringList{"radiants", db}, QStringList{"zhr", db, "--shower", "PER"},
                                       QStringList{"fireballs", db}}) {
        // One bound is written without seconds and the other with them. The range takes in the
        // whole night from 21:00 to 23:00. zhr has no sessions to work on here, and that has to be
        // a success too.
        const Result bounded = tool(command + QStringList{"--from", "2025-08-12 18:00", "--to", "2025-08-13 06:00:00"});
        EXPECT_EQ(bounded.code, 0) << command.first().toStdString() << ": " << bounded.err.toStdString();
        const Result refused = tool(command + QStringList{"--from", "yesterday"});
        EXPECT_EQ(refused.code, 1) << command.first().toStdString();
        EXPECT_TRUE(refused.err.contains("--from \"yesterday\" is no UT date and time (YYYY-MM-DD HH:MM[:SS])"))
            << command.first().toStdString() << ": " << refused.err.toStdString();
    }
}
