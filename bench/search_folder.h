/*
 * Builds a folder with a blank chart and a database of made-up observations for benchmarks to
 * search. MakeSearchFolder writes the chart, then passes an insert and a binding function to
 * MakeFilledDatabase, which creates the tables and runs the insert once per row. Every value is
 * computed from the row number, so the same row count gives the same observations.
 */
#pragma once

#include "chart/bitmap_file.h"
#include "observations/schema.h"

#include <QDir>
#include <QImage>
#include <QString>

#include <sqlite3.h>

#include <cstdio>
#include <functional>

// Makes a new observation database and fills it in one transaction: `bind` binds the values of
// row i to the prepared insert.
inline void MakeFilledDatabase(const QString &path, const char *insert, int rows,
                               const std::function<void(sqlite3_stmt *statement, int i)> &bind)
{
    CreateObservationDatabase(path);
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    // Without an open transaction SQLite would commit after each insert, which is far slower.
    sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db, insert, -1, &statement, nullptr);
    for (int i = 0; i < rows; ++i) {
        bind(statement, i);
        sqlite3_step(statement);
        // A statement must be reset before it can be bound again. Resetting keeps the old
        // bindings, so `bind` has to set every parameter or the previous row's value stays.
        sqlite3_reset(statement);
    }
    // The statement has to be finalized first, as sqlite3_close refuses a connection that still
    // has one.
    sqlite3_finalize(statement);
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// A program folder with a white 1200 x 900 chart and a database of that many observations, made
// through SQLite's own interface; returns the folder's path with its trailing '/'.
inline QString MakeSearchFolder(const QString &path, int rows)
{
    const QString folder = path + u'/';
    QDir().mkpath(folder);
    Bitmap chart;
    chart.pixels = QImage(1200, 900, QImage::Format_RGB32);
    chart.pixels.fill(Qt::white);
    chart.format.bitsPerPixel = 24;
    WriteBitmapFile(folder + "SkyChart.BMP", chart);
    const char *colours[] = {"White", "Yellow", "Blue", "Red", "Green", "Orange", "Silver"};
    MakeFilledDatabase(
        folder + "SkyDB.mdb",
        "insert into OB_StarShow(ob_no, ob_datetime, ob_color, ob_mag, ob_start_px, ob_start_py, ob_end_px, "
        "ob_end_py, ob_tail, ob_starshowname, ob_comment, ob_persiandate) values (?,?,?,?,?,?,?,?,?,?,?,?)",
        rows, [&](sqlite3_stmt *insert, int i) {
            char when[32];
            // Row 100 gives 2012-08-17 04:40:40; days stay within 1 to 28.
            std::snprintf(when, sizeof when, "2012-08-%02d %02d:%02d:%02d", 1 + i % 28, i % 24, i % 60, (i * 7) % 60);
            sqlite3_bind_int(insert, 1, i);
            // SQLite must copy `when`, which is gone once this function returns and before the row
            // is stepped. The other texts are literals and need no copy.
            sqlite3_bind_text(insert, 2, when, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 3, colours[i % 7], -1, SQLITE_STATIC);
            // Magnitudes run from -2.0 to 5.9 in steps of 0.1, repeating every 80 rows.
            sqlite3_bind_double(insert, 4, (i % 80) / 10.0 - 2);
            sqlite3_bind_int(insert, 5, i % 1200);
            sqlite3_bind_int(insert, 6, (i * 3) % 900);
            sqlite3_bind_int(insert, 7, (i * 7) % 1200);
            sqlite3_bind_int(insert, 8, (i * 11) % 900);
            sqlite3_bind_int(insert, 9, i % 5);
            sqlite3_bind_text(insert, 10, i % 2 ? "Perseids" : "Geminids", -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 11, "a long bright trail with a train", -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 12, "1391/05/22", -1, SQLITE_STATIC);
        });
    return folder;
}
