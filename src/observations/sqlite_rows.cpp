/*
 * Steps through a SELECT with SQLite's C interface and appends the values to a QueryResult column
 * by column, while a ResultChunker passes full chunks on to the caller. The connection stays the
 * property of Qt's driver; just the prepared statement is owned here, and it is finalized on every
 * way out, exceptions included.
 */
#include "observations/sqlite_rows.h"

#include "common/errors.h"

#include <QByteArrayView>
#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

#include <memory>

bool ReadSqliteRows(QSqlDatabase &db, const QString &select, qsizetype chunkRows, const std::vector<bool> &read,
                    QueryResult &buffer, const std::function<void(QueryResult &&chunk)> &take)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // The type name is checked before the cast, because the cast itself would accept another
    // driver's handle.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return false;
    sqlite3 *connection = *static_cast<sqlite3 *const *>(handle.constData());
    if (!connection)
        return false;
    // The message is read when this is called, which is before unwinding finalizes the statement.
    auto failed = [&] { return VellumError(QString::fromUtf8(sqlite3_errmsg(connection)).trimmed()); };

    // An ordered query sorts every row before the first comes back; a helper thread sorts one
    // part of the rows while this one reads the next.
    sqlite3_limit(connection, SQLITE_LIMIT_WORKER_THREADS, 1);
    sqlite3_stmt *raw = nullptr;
    const QByteArray sql = select.toUtf8();
    if (sqlite3_prepare_v2(connection, sql.constData(), int(sql.size()), &raw, nullptr) != SQLITE_OK)
        throw failed();
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> statement(raw, sqlite3_finalize);
    const int columns = sqlite3_column_count(raw);
    std::vector<bool> wanted(size_t(columns), true);
    // Positions beyond the end of a non-empty `read` count as not wanted.
    if (!read.empty())
        for (int c = 0; c < columns; ++c)
            wanted[size_t(c)] = size_t(c) < read.size() && read[size_t(c)];
    ResultChunker rows(buffer, columns, chunkRows, take);
    // Taken once for all rows, so row() has to go on naming the same object after a chunk was
    // handed over.
    QueryResult &chunk = rows.row();
    int step;
    while ((step = sqlite3_step(raw)) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            if (!wanted[size_t(c)]) {
                // A skipped column still gets a value, or the later ones in the row would shift to
                // the left.
                chunk.appendNull();
                continue;
            }
            switch (sqlite3_column_type(raw, c)) {
            case SQLITE_NULL: chunk.appendNull(); break;
            case SQLITE_INTEGER: chunk.appendInteger(sqlite3_column_int64(raw, c)); break;
            case SQLITE_FLOAT: chunk.appendFloat(sqlite3_column_double(raw, c)); break;
            case SQLITE_BLOB: {
                const char *bytes = static_cast<const char *>(sqlite3_column_blob(raw, c));
                // The pointer is fetched before the size, the order SQLite asks for, since
                // fetching may convert the value.
                chunk.appendText(QString::fromUtf8(bytes, sqlite3_column_bytes(raw, c)));
                break;
            }
            default: {
                // UTF-8 is kept as it is; anything else is made a string as the driver makes it.
                const char *utf8 = reinterpret_cast<const char *>(sqlite3_column_text(raw, c));
                const int size = sqlite3_column_bytes(raw, c);
                if (QByteArrayView(utf8, size).isValidUtf8()) {
                    chunk.appendUtf8Text(utf8, size);
                    break;
                }
                // Asking for UTF-16 converts the value and ends the life of the `utf8` pointer, so
                // this comes after its last use. The size is in bytes and is halved to get QChars.
                const auto *text = static_cast<const QChar *>(sqlite3_column_text16(raw, c));
                chunk.appendText(QString(text, sqlite3_column_bytes16(raw, c) / qsizetype(sizeof(QChar))));
                break;
            }
            }
        }
        rows.endRow();
    }
    // The loop ends on an error or a busy database too; just SQLITE_DONE means that all rows were
    // read.
    if (step != SQLITE_DONE)
        throw failed();
    // Runs after the check above, so rows still waiting in the buffer are not handed over when the
    // statement failed.
    rows.finish();
    return true;
}
