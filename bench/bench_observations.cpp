// The store and the search on 100,000 rows against bare SQLite C-API loops, and the search of
// 1,000,000 rows against the one of 100,000.
#include "app/form1.h"
#include "bench_support.h"
#include "search_folder.h"
#include "chart/bitmap_file.h"
#include "observations/observation_store.h"
#include "observations/schema.h"
#include "ui_form1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

// A program folder whose database holds that many observations (100,000 unless said).
QString bigFolder(int rows = 100000)
{
    static std::map<int, QString> folders;
    // Indexing the map inserts an empty string for a new size, and empty means "not made yet".
    // References into a std::map stay valid when other sizes are added, so the assignment below
    // fills the entry itself.
    QString &folder = folders[rows];
    if (folder.isEmpty())
        folder = MakeSearchFolder(workDir().filePath(QStringLiteral("big%1").arg(rows)), rows);
    return folder;
}

// BM_InsertSqlite binds these same values by hand, with 0 for its parameters 5 to 8 and 12, so a
// change here must be repeated there or the two inserts no longer store the same row.
ObservationRow sampleRow()
{
    ObservationRow r;
    r.ob_no = 7;
    r.ob_datetime = {QDate(2012, 8, 12), QTime(23, 1, 2)};
    r.ob_color = "Yellow";
    r.ob_mag = -1.5;
    r.ob_starshowname = "Perseids";
    r.ob_comment = "bright";
    r.ob_persiandate = "1391/05/22";
    return r;
}

// The two insert benchmarks use separate files, so neither grows the table the other inserts into.
// Opening and creating the database happen before the loop, and a pass is one complete insert
// through the store.
void BM_InsertOurs(benchmark::State &state)
{
    const QString path = workDir().filePath("insert-ours.mdb");
    CreateObservationDatabase(path);
    ObservationStore store;
    store.Open(path);
    const ObservationRow row = sampleRow();
    for (auto _ : state)
        benchmark::DoNotOptimize(store.InsertObservation(row));
}
BENCHMARK(BM_InsertOurs)->Unit(benchmark::kMicrosecond);

void BM_InsertSqlite(benchmark::State &state)
{
    const QString path = workDir().filePath("insert-bare.mdb");
    CreateObservationDatabase(path);
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    for (auto _ : state) {
        sqlite3_stmt *s = nullptr;
        // The statement text comes from the store, so both sides run the same SQL. It is prepared
        // and finalized in every pass, so the baseline includes the cost of compiling the
        // statement.
        sqlite3_prepare_v2(db, ObservationStore::InsertStatement().toUtf8().constData(), -1, &s, nullptr);
        sqlite3_bind_int(s, 1, 7);
        // SQLITE_STATIC tells SQLite not to copy the text, which is allowed because string
        // literals outlive the statement. The length -1 means up to the terminating zero.
        sqlite3_bind_text(s, 2, "2012-08-12 23:01:02", -1, SQLITE_STATIC);
        sqlite3_bind_text(s, 3, "Yellow", -1, SQLITE_STATIC);
        sqlite3_bind_double(s, 4, -1.5);
        // Parameters are bound by position, so these numbers depend on the column order in
        // InsertStatement.
        for (int p = 5; p <= 8; ++p)
            sqlite3_bind_int(s, p, 0);
        sqlite3_bind_text(s, 9, "Perseids", -1, SQLITE_STATIC);
        sqlite3_bind_text(s, 10, "bright", -1, SQLITE_STATIC);
        sqlite3_bind_text(s, 11, "1391/05/22", -1, SQLITE_STATIC);
        sqlite3_bind_int(s, 12, 0);
        // No transaction is opened around the loop, so each step commits its own row and the time
        // includes that commit.
        benchmark::DoNotOptimize(sqlite3_step(s));
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
}
BENCHMARK(BM_InsertSqlite)->Unit(benchmark::kMicrosecond);

void BM_OpenShowAllOurs(benchmark::State &state)
{
    ObservationStore store;
    store.Open(bigFolder() + "SkyDB.mdb");
    for (auto _ : state) {
        qint64 sum = 0;
        // Rows arrive in chunks of at most 1024, and the callback runs once for each chunk, so sum
        // has to live outside it to cover the whole query.
        store.OpenNamedQuery("ShowAll", 1024, [&](QueryResult &&chunk) {
            const RegionalSettings regional;
            for (qsizetype i = 0; i < chunk.rows(); ++i) {
                const ResultRow r(chunk, i);
                // Reading goes through columns 1 to 10, 13 and 14, the same set as in the bare
                // loop; adding them up keeps the reads from being optimized away. The two sums are
                // not equal, since here the date is parsed and adds its day, while the bare loop
                // adds the length of its text.
                sum += r.readInteger(1) + r.readDateTime(2).date.day() + r.readText(3, regional).size();
                sum += qint64(r.readFloat(4)) + r.readInteger(5) + r.readInteger(6) + r.readInteger(7);
                sum += r.readInteger(8) + r.readInteger(9) + r.readText(10, regional).size() + r.readText(13, regional).size();
                sum += r.readText(14, regional).size();
            }
        });
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_OpenShowAllOurs)->Unit(benchmark::kMillisecond);

void BM_OpenShowAllSqlite(benchmark::State &state)
{
    sqlite3 *db = nullptr;
    sqlite3_open((bigFolder() + "SkyDB.mdb").toUtf8().constData(), &db);
    for (auto _ : state) {
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(db, "select * from \"ShowAll\"", -1, &s, nullptr);
        qint64 sum = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            // sqlite3_column_bytes yields a text's length without building a string, so this loop
            // is close to the least work that still touches every column used.
            sum += sqlite3_column_int(s, 1) + sqlite3_column_bytes(s, 2) + sqlite3_column_bytes(s, 3);
            sum += qint64(sqlite3_column_double(s, 4)) + sqlite3_column_int(s, 5) + sqlite3_column_int(s, 6);
            sum += sqlite3_column_int(s, 7) + sqlite3_column_int(s, 8) + sqlite3_column_int(s, 9);
            sum += sqlite3_column_bytes(s, 10) + sqlite3_column_bytes(s, 13) + sqlite3_column_bytes(s, 14);
        }
        sqlite3_finalize(s);
        benchmark::DoNotOptimize(sum);
    }
    sqlite3_close(db);
}
BENCHMARK(BM_OpenShowAllSqlite)->Unit(benchmark::kMillisecond);

// The whole search: report in the memo, 100,000 trails in their colours, "Report.txt". A
// window's first search is made before timing at both sizes, so that neither pays for it: later
// searches write their report into the memory of the one before.
void BM_Search100k(benchmark::State &state)
{
    TForm1 form(bigFolder(), RegionalSettings());
    form.ui()->cbb_Query->setEditText("ShowAll");
    form.ui()->CheckBox_Color->setChecked(true);
    form.btn3Click();
    for (auto _ : state)
        form.guard([&] { form.btn3Click(); });
    // The report's line count is shown beside the time, so a search that listed too few rows can
    // be told from a fast one.
    state.counters["lines"] = double(form.Memo2Text().count(u'\n'));
}
BENCHMARK(BM_Search100k)->Unit(benchmark::kMillisecond);

// Ten times the rows: the search must take no more than about ten times as long.
void BM_Search1M(benchmark::State &state)
{
    TForm1 form(bigFolder(1000000), RegionalSettings());
    form.ui()->cbb_Query->setEditText("ShowAll");
    form.ui()->CheckBox_Color->setChecked(true);
    form.btn3Click();
    for (auto _ : state)
        form.guard([&] { form.btn3Click(); });
    state.counters["lines"] = double(form.Memo2Text().count(u'\n'));
}
// Two timed passes are fixed because of the size; the search before the loop is a third one that
// is not counted.
BENCHMARK(BM_Search1M)->Unit(benchmark::kMillisecond)->Iterations(2);

// The same search with every trail labelled with its sequence number.
void BM_Search100kLabelled(benchmark::State &state)
{
    TForm1 form(bigFolder(), RegionalSettings());
    form.ui()->cbb_Query->setEditText("ShowAll");
    form.ui()->CheckBox_Color->setChecked(true);
    // This box is the only setting that differs from BM_Search100k, so the difference in time
    // comes from the labels, apart from the search that BM_Search100k makes before timing.
    form.ui()->CheckBox_NO->setChecked(true);
    for (auto _ : state)
        form.guard([&] { form.btn3Click(); });
}
BENCHMARK(BM_Search100kLabelled)->Unit(benchmark::kMillisecond);

// The same rows read with the C API and the same lines written to a file.
void BM_SearchSqlite(benchmark::State &state)
{
    sqlite3 *db = nullptr;
    sqlite3_open((bigFolder() + "SkyDB.mdb").toUtf8().constData(), &db);
    // The bare report lies in the same folder under its own name, so it does not overwrite the
    // "Report.txt" of the window's search.
    const std::string path = (bigFolder() + "bare-report.txt").toStdString();
    for (auto _ : state) {
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(db, "select * from \"ShowAll\"", -1, &s, nullptr);
        std::string report;
        // snprintf cuts a line at 511 characters instead of writing past the buffer.
        char line[512];
        while (sqlite3_step(s) == SQLITE_ROW) {
            // A NULL colour comes back as a null pointer, which %s must not be given, so the call
            // below puts an empty string in its place.
            const char *colour = reinterpret_cast<const char *>(sqlite3_column_text(s, 3));
            // The format %-10.10s both pads and cuts to ten bytes: "Yellow" gets four spaces, and
            // a longer name loses its end. With %.15g a magnitude of -1.5 prints as "-1.5",
            // without trailing zeros.
            std::snprintf(line, sizeof line, "%d\t , %s\t , %.15g\t , %d\t,%-10.10s , %s\t , %s\t , %s\r\n",
                          sqlite3_column_int(s, 1), sqlite3_column_text(s, 2), sqlite3_column_double(s, 4),
                          sqlite3_column_int(s, 9), colour ? colour : "", sqlite3_column_text(s, 14),
                          sqlite3_column_text(s, 10), sqlite3_column_text(s, 13));
            report += line;
        }
        sqlite3_finalize(s);
        // Binary mode leaves the "\r\n" endings as they are, and "w" empties the file, so each
        // pass writes the full report once.
        std::FILE *f = std::fopen(path.c_str(), "wb");
        std::fwrite(report.data(), 1, report.size(), f);
        std::fclose(f);
    }
    sqlite3_close(db);
}
BENCHMARK(BM_SearchSqlite)->Unit(benchmark::kMillisecond);

} // namespace

// The last bar allows ten times the rows a tenth more than ten times the time: if 100,000 rows
// take 200 ms, 1,000,000 may take 2200 ms. A step that grew with the square of the rows would soon
// pass it.
VELLUMSKY_BENCH_MAIN(RatioBar{"BM_InsertOurs", "BM_InsertSqlite", 1.5},
                     RatioBar{"BM_OpenShowAllOurs", "BM_OpenShowAllSqlite", 3.0},
                     RatioBar{"BM_Search100k", "BM_SearchSqlite", 2.0},
                     RatioBar{"BM_Search1M", "BM_Search100k", 11.0})
