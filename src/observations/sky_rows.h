#pragma once

#include "sky/chart_projection.h"

#include <QList>
#include <QString>
#include <optional>

class QSqlDatabase;

// One stored observation's sky columns as stored, with its pixels for filling them in. Each end
// is read on its own, so a row whose columns hold one end only is listed as it is and is not
// filled over.
struct SkyRow {
    qint64 key = 0;
    qint64 seqNo = 0;
    QString dateTime; // as stored
    QString storedName; // ob_starshowname
    QPoint startPixel, endPixel;
    std::optional<SkyPosition> start, end; // empty where unknown

    // The trail on the sky, when both ends are stored.
    std::optional<SkyTrailEnds> trail() const
    {
        return start && end ? std::optional(SkyTrailEnds{*start, *end}) : std::nullopt;
    }
};

// Every stored row in key order, or the rows of a saved query in its order; sky positions empty
// where NULL or where the schema has none. Throws VellumError with the database's message.
QList<SkyRow> ReadSkyRows(QSqlDatabase &db, const QString &savedQuery = {});

// A CSV field: quoted when it holds a comma, a quote or a line break.
QString CsvField(QString text);

// The CSV text of the rows: "key,seq_no,datetime,start_ra,start_dec,end_ra,end_dec", degrees.
QString SkyRowsCsv(const QList<SkyRow> &rows);

// Fills the sky positions of the rows that have none from their pixels through the projection.
// Returns the rows so filled; with write, stores them (schema brought up to date first) in one
// transaction. Throws VellumError with the database's message.
QList<SkyRow> FillSkyColumns(QSqlDatabase &db, const ChartProjection &projection, bool write);
