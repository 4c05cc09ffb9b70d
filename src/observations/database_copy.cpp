#include "observations/database_copy.h"

#include "observations/columns.h"

#include "common/errors.h"
#include "observations/database_target.h"
#include "observations/schema.h"
#include "regional/text_forms.h"
#include "observations/sql_dialect.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringDecoder>
#include <QStringList>
#include <QVariant>

#include <sys/stat.h>

namespace {

QStringList columnsOf(QSqlDatabase &db, const QString &table = QStringLiteral("OB_StarShow"))
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("select * from %1 where 1 = 0").arg(table)))
        throw VellumError(SqlErrorText(q.lastError()));
    QStringList names;
    const QSqlRecord record = q.record();
    for (int i = 0; i < record.count(); ++i)
        names.append(record.fieldName(i).toLower());
    return names;
}

// A stored date-time in the text form every database takes; a number of days (as old files may
// hold) becomes that form too.
QVariant dateTimeValue(const QVariant &value, qint64 key, const QString &column)
{
    if (value.isNull())
        return value;
    const QString text = StoredDateTimeText(value).trimmed();
    if (const auto when = DateTimeValue::fromIsoText(QStringView(text)))
        return when->toIsoText();
    bool ok = false;
    const double days = text.toDouble(&ok);
    if (ok)
        return DateTimeValue::fromDays(days).toIsoText();
    throw VellumError(QStringLiteral("Row %1: %2 \"%3\" is no date and time; nothing was copied").arg(key).arg(column, text));
}

bool isUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes); // decoded here: the result is lazy
    Q_UNUSED(text);
    return !decoder.hasError();
}

// Values copied as stored: Qt's SQLite driver reads a text as UTF-8 and would turn bytes that are
// none into U+FFFD, so a file's texts are read by their bytes too, and one that is no UTF-8 goes
// into another file by its bytes. A server cannot keep such a text: it is refused.
class ExactValues {
public:
    ExactValues(QSqlDatabase &from, QSqlDatabase &to)
        : m_bytesRead(DialectOf(from) == SqlDialect::SQLite), m_bytesWritten(m_bytesRead && DialectOf(to) == SqlDialect::SQLite)
    {
    }
    // The select list of the columns: each, and from a file its text's bytes after it.
    QString select(const QStringList &columns) const
    {
        QStringList items;
        for (const QString &c : columns) {
            items << c;
            if (m_bytesRead)
                items << QStringLiteral("case when typeof(%1) = 'text' then cast(%1 as blob) end").arg(c);
        }
        return items.join(QLatin1String(", "));
    }
    // The insert's values for that many columns.
    QString values(qsizetype columns) const
    {
        return QStringList(columns, m_bytesWritten ? QStringLiteral("case when ? then cast(? as text) else ? end")
                                                   : QStringLiteral("?"))
            .join(QLatin1String(", "));
    }
    // Column i of the read row (its values from position `first` on) as the insert's value; a
    // value given replaces the one read (a date-time in the stored form, say).
    QVariant read(const QSqlQuery &read, int first, int i) const { return read.value(first + i * width()); }
    void bind(const QSqlQuery &read, int first, int i, const QVariant &value, QSqlQuery &write,
              const QString &what) const
    {
        const QVariant bytes = m_bytesRead ? read.value(first + i * width() + 1) : QVariant();
        const bool byBytes = !bytes.isNull() && !isUtf8(bytes.toByteArray());
        if (byBytes && !m_bytesWritten)
            throw VellumError(QStringLiteral("%1 holds a text that is no UTF-8, which the server cannot keep as "
                                             "stored; nothing was copied").arg(what));
        if (!m_bytesWritten) {
            write.bindValue(i, value);
            return;
        }
        write.bindValue(3 * i, byBytes ? 1 : 0);
        write.bindValue(3 * i + 1, byBytes ? bytes : QVariant());
        write.bindValue(3 * i + 2, byBytes ? QVariant() : value);
    }

private:
    int width() const { return m_bytesRead ? 2 : 1; }
    bool m_bytesRead, m_bytesWritten;
};

// Copies a whole table with its keys (the target's table is empty); the target's identity then
// goes on after them.
void copyTable(QSqlDatabase &from, QSqlDatabase &to, const QString &table, const QString &key)
{
    const QStringList columns = columnsOf(from, table);
    const ExactValues exact(from, to);
    QSqlQuery read(from);
    read.setForwardOnly(true);
    if (!read.exec(QStringLiteral("select %1 from %2 order by %3").arg(exact.select(columns), table, key)))
        throw VellumError(SqlErrorText(read.lastError()));
    QSqlQuery write(to);
    if (!write.prepare(QStringLiteral("insert into %1 (%2) values (%3)")
                           .arg(table, columns.join(QLatin1String(", ")), exact.values(columns.size()))))
        throw VellumError(SqlErrorText(write.lastError()));
    while (read.next()) {
        for (int i = 0; i < columns.size(); ++i)
            exact.bind(read, 0, i, exact.read(read, 0, i), write,
                       QStringLiteral("%1 %2: %3").arg(table, exact.read(read, 0, 0).toString(), columns[i]));
        if (!write.exec())
            throw VellumError(QStringLiteral("%1 %2: %3; nothing was copied").arg(table, read.value(0).toString(),
                                                                                 SqlErrorText(write.lastError())));
    }
    MoveIdentityPastKeys(to, table, key);
}

// Runs the work in one transaction of the database: committed whole, or rolled back and the error
// raised.
template <typename Work>
void inTransaction(QSqlDatabase &db, Work work)
{
    if (!db.transaction())
        throw VellumError(SqlErrorText(db.lastError()));
    try {
        work();
    } catch (const VellumError &) {
        db.rollback();
        throw;
    }
    if (!db.commit()) {
        const QString error = SqlErrorText(db.lastError());
        db.rollback();
        throw VellumError(error);
    }
}

// A target holding observations takes more only when appending.
void requireEmptyUnlessAppending(QSqlDatabase &to, bool append)
{
    QSqlQuery count(to);
    if (!count.exec(QStringLiteral("select count(*) from OB_StarShow")) || !count.next())
        throw VellumError(SqlErrorText(count.lastError()));
    if (count.value(0).toLongLong() > 0 && !append)
        throw VellumError(QStringLiteral("The target already holds %1 observation(s); nothing was copied (--append "
                                         "adds the rows with new keys)")
                              .arg(count.value(0).toLongLong()));
}

} // namespace

bool IsSameDatabase(QSqlDatabase &a, QSqlDatabase &b)
{
    if (DialectOf(a) != DialectOf(b))
        return false;
    if (DialectOf(a) == SqlDialect::SQLite) {
        // The same file under any name: a "./" path, a link, another mount of it.
        struct stat sa {}, sb {};
        return ::stat(QFile::encodeName(a.databaseName()).constData(), &sa) == 0
               && ::stat(QFile::encodeName(b.databaseName()).constData(), &sb) == 0 && sa.st_dev == sb.st_dev
               && sa.st_ino == sb.st_ino;
    }
    // The same server and database: b's server sees a's session, started at the same moment.
    QSqlQuery self(a);
    if (!self.exec(QStringLiteral("select pid, backend_start::text from pg_stat_activity where pid = pg_backend_pid()"))
        || !self.next())
        return false;
    QSqlQuery seen(b);
    seen.prepare(QStringLiteral("select count(*) from pg_stat_activity where pid = ? and backend_start::text = ? "
                                "and datname = current_database()"));
    seen.addBindValue(self.value(0));
    seen.addBindValue(self.value(1));
    return seen.exec() && seen.next() && seen.value(0).toLongLong() > 0;
}

qint64 CopyObservations(QSqlDatabase &from, QSqlDatabase &to, bool append,
                        const std::function<void(qint64)> &progress)
{
    if (IsSameDatabase(from, to))
        throw VellumError(QStringLiteral("The target is the source itself: nothing is copied"));
    if (ObservationSchemaVersionOf(to) != ObservationSchemaVersion)
        throw VellumError(QStringLiteral("The target is not at schema version %1").arg(ObservationSchemaVersion));
    requireEmptyUnlessAppending(to, append);
    const QStringList targetColumns = columnsOf(to);
    QStringList columns;
    for (const QString &column : columnsOf(from))
        if (targetColumns.contains(column)
            && !(append && (column == ColumnName(Column::Key) || column == ColumnName(Column::Session))))
            columns.append(column);

    const bool withSessions = !append && ObservationSchemaVersionOf(from) >= 4;
    qint64 copied = 0;
    inTransaction(to, [&] {
        // Into an empty database the sessions and their periods go along, keys and all. (One
        // result at a time is read from a server: these before the observations.)
        if (withSessions) {
            copyTable(from, to, QStringLiteral("ObservingSession"), QStringLiteral("session_id"));
            copyTable(from, to, QStringLiteral("ObservingPeriod"), QStringLiteral("period_id"));
            if (ObservationSchemaVersionOf(from) >= 5) // the IMO's row IDs stay those already sent
                copyTable(from, to, QStringLiteral("ImoExportId"), QStringLiteral("export_id"));
        }
        const ExactValues exact(from, to);
        QSqlQuery read(from);
        read.setForwardOnly(true);
        if (!read.exec(QStringLiteral("select %1, %2 from OB_StarShow order by %1").arg(ColumnName(Column::Key), exact.select(columns))))
            throw VellumError(SqlErrorText(read.lastError()));
        QSqlQuery write(to);
        if (!write.prepare(QStringLiteral("insert into OB_StarShow (%1) values (%2)")
                               .arg(columns.join(QLatin1String(", ")), exact.values(columns.size()))))
            throw VellumError(SqlErrorText(write.lastError()));
        while (read.next()) {
            const qint64 key = read.value(0).toLongLong();
            for (int i = 0; i < columns.size(); ++i) {
                const QVariant value = exact.read(read, 1, i);
                const QString &column = columns[i];
                const bool dateTime = column == ColumnName(Column::DateTime) || column == ColumnName(Column::Stored);
                exact.bind(read, 1, i, dateTime ? dateTimeValue(value, key, column) : value, write,
                           QStringLiteral("Row %1: %2").arg(key).arg(column));
            }
            if (!write.exec())
                throw VellumError(QStringLiteral("Row %1: %2; nothing was copied").arg(key).arg(SqlErrorText(write.lastError())));
            if (++copied % 10000 == 0 && progress)
                progress(copied);
        }
        if (read.lastError().isValid())
            throw VellumError(SqlErrorText(read.lastError()));
        if (!append)
            MoveIdentityPastKeys(to, QStringLiteral("OB_StarShow"), ColumnName(Column::Key));
    });
    return copied;
}

qint64 InsertObservationRows(QSqlDatabase &to, const QStringList &columns, const QList<QVariantList> &rows, bool append)
{
    if (ObservationSchemaVersionOf(to) != ObservationSchemaVersion)
        throw VellumError(QStringLiteral("The target is not at schema version %1").arg(ObservationSchemaVersion));
    requireEmptyUnlessAppending(to, append);
    inTransaction(to, [&] {
        QSqlQuery write(to);
        if (!write.prepare(QStringLiteral("insert into OB_StarShow (%1) values (%2)")
                               .arg(columns.join(QLatin1String(", ")),
                                    QStringList(columns.size(), QStringLiteral("?")).join(QLatin1String(", ")))))
            throw VellumError(SqlErrorText(write.lastError()));
        for (qsizetype r = 0; r < rows.size(); ++r) {
            for (int i = 0; i < columns.size(); ++i)
                write.bindValue(i, rows[r].value(i));
            if (!write.exec())
                throw VellumError(QStringLiteral("Row %1: %2; nothing was imported").arg(r + 1).arg(SqlErrorText(write.lastError())));
        }
    });
    return rows.size();
}
