/*
 * Reads the sky positions of stored observations, turns them into CSV text and works out missing
 * positions from pixels. FillSkyColumns builds on ReadSkyRows: when it is to write it first
 * migrates the schema, then reads the rows, projects the pixels of those with no position and
 * stores the results in one transaction. Database errors leave as VellumError, so a read that
 * breaks off never passes for a complete list.
 */
#include "observations/sky_rows.h"

#include "observations/columns.h"

#include "common/errors.h"
#include "observations/observation_store.h"
#include "observations/schema.h"
#include "observations/sql_dialect.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

[[noreturn]] void raise(const QSqlError &error)
{
    throw VellumError(SqlErrorText(error));
}

// Half a pair is no position: when either coordinate is NULL the whole end counts as unknown.
std::optional<SkyPosition> position(const QVariant &ra, const QVariant &dec)
{
    if (ra.isNull() || dec.isNull())
        return std::nullopt;
    return SkyPosition{ra.toDouble(), dec.toDouble()};
}

QString degrees(const std::optional<SkyPosition> &p, bool ra)
{
    return p ? QString::number(ra ? p->ra : p->dec, 'f', 6) : QString();
}

} // namespace

QList<SkyRow> ReadSkyRows(QSqlDatabase &db, const QString &savedQuery)
{
    // Below version 1 the sky columns are not selected, since naming a missing column would fail
    // the whole statement; start and end then stay empty.
    const bool sky = ObservationSchemaVersionOf(db) >= 1;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    const QString from = savedQuery.isEmpty()
                             ? QStringLiteral("OB_StarShow t order by t.%1").arg(ColumnName(Column::Key))
                             : QStringLiteral("%1 v join OB_StarShow t on t.%2 = v.%2")
                                   .arg(QuotedIdentifier(StoredRelationName(db, savedQuery)), ColumnName(Column::Key));
    using namespace Column;
    const QString columns = sky ? QStringLiteral(", ") + ColumnList({StartRa, StartDec, EndRa, EndDec}, "t.") : QString();
    // One arg() call puts in all three texts, so a percent sign in a saved query's name is not
    // taken for a placeholder. The column order fixes the indexes used below: 0 to 7 are there in
    // both cases, 8 to 11 come with the sky columns.
    if (!q.exec(QStringLiteral("select %1%2 from %3")
                    .arg(ColumnList({Key, SeqNo, DateTime, ShowerName, StartX, StartY, EndX, EndY}, "t."), columns, from)))
        raise(q.lastError());
    QList<SkyRow> rows;
    while (q.next()) {
        SkyRow row;
        row.key = q.value(0).toLongLong();
        row.seqNo = q.value(1).toLongLong();
        row.dateTime = StoredDateTimeText(q.value(2));
        row.storedName = q.value(3).toString();
        row.startPixel = QPoint(q.value(4).toInt(), q.value(5).toInt());
        row.endPixel = QPoint(q.value(6).toInt(), q.value(7).toInt());
        if (sky) {
            row.start = position(q.value(8), q.value(9));
            row.end = position(q.value(10), q.value(11));
        }
        rows.append(row);
    }
    // next() returns false at the end of the rows and on a failure alike, so the error has to be
    // asked for.
    if (q.lastError().isValid())
        raise(q.lastError());
    return rows;
}

QString CsvField(QString text)
{
    // Inner quotes are doubled before the outer ones go on: a"b becomes "a""b".
    if (text.contains(u',') || text.contains(u'"') || text.contains(u'\n') || text.contains(u'\r'))
        text = u'"' + text.replace(u'"', QStringLiteral("\"\"")) + u'"';
    return text;
}

QString SkyRowsCsv(const QList<SkyRow> &rows)
{
    QString csv = QStringLiteral("key,seq_no,datetime,start_ra,start_dec,end_ra,end_dec\n");
    for (const SkyRow &row : rows) {
        // An unknown position gives empty fields, so a row keeps its seven columns.
        csv += QStringLiteral("%1,%2,%3,%4,%5,%6,%7\n")
                   .arg(row.key)
                   .arg(row.seqNo)
                   .arg(CsvField(row.dateTime), degrees(row.start, true), degrees(row.start, false), degrees(row.end, true),
                        degrees(row.end, false));
    }
    return csv;
}

QList<SkyRow> FillSkyColumns(QSqlDatabase &db, const ChartProjection &projection, bool write)
{
    if (write) {
        // The migration comes before the read, so that ReadSkyRows and the update below both meet
        // the current columns.
        if (const QString error = MigrateObservationSchema(db); !error.isEmpty())
            throw VellumError(error);
    }
    QList<SkyRow> filled;
    for (SkyRow row : ReadSkyRows(db)) {
        // One known end is enough to leave the row alone; a fill would overwrite it.
        if (row.start || row.end)
            continue;
        row.start = projection.pixelToSky(row.startPixel);
        row.end = projection.pixelToSky(row.endPixel);
        filled.append(row);
    }
    if (!write || filled.isEmpty())
        return filled;
    if (!db.transaction())
        raise(db.lastError());
    QSqlQuery update(db);
    using namespace Column;
    // The test for NULL protects a start that was stored between the read and this update. The
    // values bound below must follow the order of the six question marks.
    update.prepare(QStringLiteral("update OB_StarShow set %1 = ?, %2 = ?, %3 = ?, %4 = ?, %5 = ? where %6 = ? and %1 is null")
                       .arg(ColumnName(StartRa), ColumnName(StartDec), ColumnName(EndRa), ColumnName(EndDec),
                            ColumnName(Projection), ColumnName(Key)));
    const QString description = projection.description();
    for (const SkyRow &row : filled) {
        update.addBindValue(row.start->ra);
        update.addBindValue(row.start->dec);
        update.addBindValue(row.end->ra);
        update.addBindValue(row.end->dec);
        update.addBindValue(description);
        update.addBindValue(row.key);
        if (!update.exec()) {
            const QSqlError error = update.lastError();
            db.rollback();
            raise(error);
        }
    }
    CommitOrRaise(db);
    return filled;
}
