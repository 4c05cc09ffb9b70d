#pragma once

#include "observations/query_result.h"

#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <vector>

// Runs a SELECT on an SQLite connection of Qt's driver through SQLite's own interface (the
// driver's handle), reading each value as the driver reads it (integers, doubles, texts as
// UTF-16, blobs as UTF-8 text) without making a QVariant of it; the rows are handed over in
// chunks of at most chunkRows rows. Only the positions marked in `read` are read (all when it is
// empty); the others hold NULL. False when the connection has no SQLite handle (nothing is run
// then); a statement that fails raises VellumError with SQLite's message.
// The rows are read into `buffer` (cleared first; its memory is used again), which is what take()
// receives; a take() that leaves it in place keeps a one-chunk result there.
bool ReadSqliteRows(QSqlDatabase &db, const QString &select, qsizetype chunkRows, const std::vector<bool> &read,
                    QueryResult &buffer, const std::function<void(QueryResult &&chunk)> &take);
