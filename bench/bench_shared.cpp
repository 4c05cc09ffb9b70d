// The shared database on a local PostgreSQL server: the search of 100,000 rows through Qt's
// driver against a bare libpq loop writing the same lines, and ten programs saving at once.
// Needs a server: scripts/with-postgres.sh build/bench/bench_shared
#include "app/form1.h"
#include "bench_support.h"
#include "chart/bitmap_file.h"
#include "observations/observation_store.h"
#include "observations/schema.h"
#include "ui_form1.h"
#include "observations/sql_dialect.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

#include <libpq-fe.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

namespace {

// Measures the window's search on a PostgreSQL database against a plain libpq loop, and checks
// that ten stores writing at once lose and double nothing. Databases are created under random
// names: one filled database is made on first use and shared by both searches, while the writers
// get an empty one for each pass. Failures do not stop the run; they are collected in one flag
// that main turns into the exit status. main must see the server's address before any benchmark
// starts, because the helpers connect without checking for it.
constexpr int Rows = 100000;
// Atomic because the writer threads set it at the same time. It is never cleared, so one failure
// anywhere makes the whole run fail.
std::atomic<bool> g_failed{false};

QString serverUri() { return qEnvironmentVariable("VELLUMSKY_TEST_POSTGRES"); }

// libpq's connection string for the bench database (a URI with dbname replaced).
std::string connectionString(const DatabaseTarget &target) { return target.text().toStdString(); }

// Statements with and without result rows both count as success. On failure the message is printed
// and the flag set, but the caller goes on. The result is cleared either way, since libpq leaves
// freeing it to the caller.
void run(PGconn *c, const std::string &sql)
{
    PGresult *r = PQexec(c, sql.c_str());
    if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK) {
        std::fprintf(stderr, "%s: %s", sql.c_str(), PQerrorMessage(c));
        g_failed = true;
    }
    PQclear(r);
}

// A new database on the server with the observation tables; 100,000 rows when asked.
DatabaseTarget newDatabase(bool filled)
{
    const DatabaseTarget server = ParseDatabaseTarget(serverUri());
    DatabaseTarget target = server;
    // Id128 gives 32 hexadecimal digits without braces or dashes, so the name can stand unquoted
    // in CREATE DATABASE, and being lower case it is not changed by PostgreSQL's folding.
    target.database = QStringLiteral("bench_") + QUuid::createUuid().toString(QUuid::Id128);
    PGconn *admin = PQconnectdb(connectionString(server).c_str());
    run(admin, "CREATE DATABASE " + target.database.toStdString());
    PQfinish(admin);
    {
        // Qt keeps connections by name for the whole program, and this function runs more than
        // once, so each call takes a new name.
        const QString name = QUuid::createUuid().toString();
        {
            // The inner block destroys db before removeDatabase is called; Qt requires that no
            // QSqlDatabase object still uses the connection by then.
            QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", name);
            ConfigureConnection(db, target);
            if (!db.open() || !CreateObservationTables(db).isEmpty())
                g_failed = true;
        }
        QSqlDatabase::removeDatabase(name);
    }
    if (filled) {
        // The server makes the rows itself in one statement. For i = 8 that gives 9 August 2012
        // 08:08:56, colour index 8 % 7 + 1 = 2, which is Yellow, magnitude 0.8 - 2 = -1.2, and
        // Geminids because 8 is even. Days run from 1 to 28, so the date is always valid.
        PGconn *c = PQconnectdb(connectionString(target).c_str());
        // The same rows as the file benchmark's.
        run(c, "insert into OB_StarShow(ob_no, ob_datetime, ob_color, ob_mag, ob_start_px, ob_start_py, ob_end_px, "
               "ob_end_py, ob_tail, ob_starshowname, ob_comment, ob_persiandate) "
               "select i, make_timestamp(2012, 8, 1 + i % 28, i % 24, i % 60, (i * 7) % 60), "
               "(array['White','Yellow','Blue','Red','Green','Orange','Silver'])[i % 7 + 1], (i % 80) / 10.0 - 2, "
               "i % 1200, (i * 3) % 900, (i * 7) % 1200, (i * 11) % 900, i % 5, "
               "case when i % 2 = 1 then 'Perseids' else 'Geminids' end, 'a long bright trail with a train', "
               "'1391/05/22' from generate_series(0, " + std::to_string(Rows - 1) + ") i");
        // Gives the planner statistics for the new rows before anything is timed. It is sent as a
        // statement of its own because VACUUM may not run inside a transaction block.
        run(c, "VACUUM ANALYZE ob_starshow");
        PQfinish(c);
    }
    return target;
}

// Whichever search runs first pays for filling the database, outside its timed loop, and the other
// reads the same rows.
const DatabaseTarget &bigDatabase()
{
    static const DatabaseTarget target = newDatabase(true);
    return target;
}

// The chart is 1200 x 900, the range of the pixel coordinates given to the rows. No database file
// is made here, as the observations are on the server.
QString chartFolder()
{
    const QString folder = workDir().filePath("shared") + u'/';
    QDir().mkpath(folder);
    if (!QFile::exists(folder + "SkyChart.BMP")) {
        Bitmap chart;
        chart.pixels = QImage(1200, 900, QImage::Format_RGB32);
        chart.pixels.fill(Qt::white);
        chart.format.bitsPerPixel = 24;
        WriteBitmapFile(folder + "SkyChart.BMP", chart);
    }
    return folder;
}

// The whole search on the shared database: report in the memo, the trails, "Report.txt".
void BM_SearchShared100k(benchmark::State &state)
{
    // The setting is present only while the window is constructed and is removed right after, so
    // no later window picks up this database from it.
    QSettings().setValue("database/shared", bigDatabase().text());
    TForm1 form(chartFolder(), RegionalSettings());
    QSettings().remove("database/shared");
    form.ui()->cbb_Query->setEditText("ShowAll");
    form.ui()->CheckBox_Color->setChecked(true);
    for (auto _ : state)
        form.guard([&] { form.btn3Click(); });
    state.counters["lines"] = double(form.Memo2Text().count(u'\n'));
    // More lines than rows are accepted, fewer are not: a search that dropped rows would otherwise
    // look fast.
    if (form.Memo2Text().count(u'\n') < Rows)
        g_failed = true;
}
BENCHMARK(BM_SearchShared100k)->Unit(benchmark::kMillisecond);

// The same rows read with libpq and the same lines written to a file.
void BM_SearchLibpq(benchmark::State &state)
{
    PGconn *c = PQconnectdb(connectionString(bigDatabase()).c_str());
    const std::string path = (chartFolder() + "bare-report.txt").toStdString();
    for (auto _ : state) {
        // PQexec collects the whole result in memory before the first row is read. The values
        // arrive as text, hence atoi and atof below, and a NULL reads as an empty string, so the
        // colour needs no test for a null pointer.
        PGresult *r = PQexec(c, "select * from \"ShowAll\"");
        std::string report;
        char line[512];
        for (int i = 0, n = PQntuples(r); i < n; ++i) {
            std::snprintf(line, sizeof line, "%d\t , %s\t , %.15g\t , %d\t,%-10.10s , %s\t , %s\t , %s\r\n",
                          std::atoi(PQgetvalue(r, i, 1)), PQgetvalue(r, i, 2), std::atof(PQgetvalue(r, i, 4)),
                          std::atoi(PQgetvalue(r, i, 9)), PQgetvalue(r, i, 3), PQgetvalue(r, i, 14),
                          PQgetvalue(r, i, 10), PQgetvalue(r, i, 13));
            report += line;
        }
        PQclear(r);
        std::FILE *f = std::fopen(path.c_str(), "wb");
        std::fwrite(report.data(), 1, report.size(), f);
        std::fclose(f);
    }
    PQfinish(c);
}
BENCHMARK(BM_SearchLibpq)->Unit(benchmark::kMillisecond);

// Ten programs' stores saving 1,000 observations each at the same time: every row there once.
void BM_TenWriters(benchmark::State &state)
{
    constexpr int Writers = 10, Each = 1000;
    for (auto _ : state) {
        state.PauseTiming();
        // A new, empty database for each pass, made while the clock is stopped, so the counts at
        // the end concern this pass alone.
        const DatabaseTarget target = newDatabase(false);
        state.ResumeTiming();
        std::vector<std::thread> writers;
        for (int w = 0; w < Writers; ++w) {
            // w is captured by value because the loop changes it while the threads run. target can
            // be a reference, since it outlives the join below.
            writers.emplace_back([w, &target] {
                // An exception that left the thread's function would end the program, so it is
                // caught here and turned into the flag.
                try {
                    // Each thread opens its own store, as a Qt database connection may be used
                    // only in the thread that created it.
                    ObservationStore store;
                    store.Open(target);
                    for (int i = 0; i < Each; ++i) {
                        ObservationRow row;
                        // Each writer has its own block of numbers: row 25 of writer 3 is 3025,
                        // and all together cover 0 to 9999 without overlap. That is what lets the
                        // distinct count below reveal a lost or doubled row.
                        row.ob_no = w * Each + i;
                        row.ob_datetime = {QDate(2025, 12, 14), QTime(1, 0).addSecs(i)};
                        if (store.InsertObservation(row) != 1)
                            g_failed = true;
                    }
                } catch (const VellumError &e) {
                    std::fprintf(stderr, "writer %d: %s\n", w, e.what());
                    g_failed = true;
                }
            });
        }
        for (std::thread &t : writers)
            t.join();
        state.PauseTiming();
        PGconn *c = PQconnectdb(connectionString(target).c_str());
        // A lost row lowers the first count; a row stored twice raises it above the count of
        // distinct sequence numbers; a key given out twice lowers the third.
        PGresult *r = PQexec(c, "select count(*), count(distinct ob_no), count(distinct ob_id) from ob_starshow");
        const std::string counts = std::string(PQgetvalue(r, 0, 0)) + "," + PQgetvalue(r, 0, 1) + "," + PQgetvalue(r, 0, 2);
        PQclear(r);
        PQfinish(c);
        std::printf("ten writers: %s rows, distinct sequence numbers, distinct keys (10000 each expected)\n", counts.c_str());
        // The expected text is fixed and has to change together with Writers and Each.
        if (counts != "10000,10000,10000")
            g_failed = true;
        state.ResumeTiming();
    }
    // Total rows over all passes, which the library divides by the elapsed time.
    state.counters["rows/s"] = benchmark::Counter(double(Writers * Each) * double(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}
// Real time is used because the work happens in other threads and on the server, where the main
// thread's processor time would not show it.
BENCHMARK(BM_TenWriters)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication, which chooses its platform plugin when constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Settings go to the work directory, so the shared-database entry written above does not touch
    // the user's own configuration.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, workDir().path());
    if (serverUri().isEmpty()) {
        std::fprintf(stderr, "bench_shared needs a PostgreSQL server: scripts/with-postgres.sh %s\n", argv[0]);
        // 2 means the benchmarks did not run; 1, at the end, means a bar was passed or something
        // failed.
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter({RatioBar{"BM_SearchShared100k", "BM_SearchLibpq", 2.0}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (g_failed)
        std::fprintf(stderr, "bench_shared: rows were lost or a statement failed\n");
    return reporter.anyOver() || g_failed ? 1 : 0;
}
