#include "chart/chart_canvas.h"
#include "chart/end_marker.h"
#include "common/errors.h"
#include "control/trail_search.h"
#include "observations/columns.h"
#include "observations/observation_store.h"
#include "observations/search_report.h"
#include "regional/memo_text.h"
#include "sky/gnomonic_projection.h"
#include "support/domain_support.h"
#include "support/test_database.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

// More rows than a few chunks, each with its own values; colours repeat.
void fillRows(TestDatabase &db, int rows)
{
    QString sql = "insert into OB_StarShow(ob_no, ob_datetime, ob_color, ob_mag, ob_start_px, ob_start_py, ob_end_px,"
                  " ob_end_py, ob_starshowname, ob_comment, ob_persiandate, ob_tail) values ";
    const char *colours[] = {"Yellow", "Red", "Blue", "White", "Lime"};
    for (int i = 0; i < rows; ++i) {
        sql += QString("%1(%2, '2024-12-%3 0%4:%5:00', '%6', %7, %8, %9, %10, %11, 'GEM', 'Nº %2 ☄', '1403/09/%3', %12)")
                   .arg(i ? "," : "")
                   .arg(i + 1)
                   .arg(10 + i % 9)
                   .arg(i % 10)
                   .arg(10 + i % 50)
                   .arg(colours[i % 5])
                   .arg(-1.5 + (i % 7) * 0.5)
                   .arg(20 + i % 500)
                   .arg(30 + i % 300)
                   .arg(60 + i % 450)
                   .arg(90 + i % 280)
                   .arg(i % 4);
    }
    db.exec(sql);
}

// The search as one loop over the whole result, row by row: what the chunked search must equal.
QString serialSearch(ObservationStore &store, ChartCanvas &canvas, const TrailLook &look)
{
    QString report;
    const std::optional<QueryResult> result = ReadNamedQuery(store, "ShowAll");
    EXPECT_TRUE(result);
    for (qsizetype i = 0, n = result ? result->rows() : 0; i < n; ++i) {
        const ResultRow stored(*result, i);
        const SearchRowValues row = ReadSearchRow(stored, RegionalSettings());
        MemoAppendLine(report, [&](QString &out) { AppendReportLine(out, row, RegionalSettings()); });
        canvas.penColor = look.realColour ? TrailColour(row.colour) : clBlack;
        canvas.moveTo(stored.readInteger(Column::StartX), stored.readInteger(Column::StartY));
        const QPoint end(stored.readInteger(Column::EndX), stored.readInteger(Column::EndY));
        canvas.lineTo(end.x(), end.y());
        DrawMarker(canvas, end, 3, look.markerColour);
        if (look.label)
            canvas.textOut(end.x() + 2, end.y() + 2, IntToStr(row.seqNo));
        canvas.penWidth = 0;
    }
    return report;
}

QImage whiteChart()
{
    QImage chart(640, 480, QImage::Format_RGB32);
    chart.fill(Qt::white);
    return chart;
}

// The lines found while the report was written are the report's.
void expectLinesOfItsReport(const TrailSearchResult &result)
{
    const MemoLines lines = MemoLines::of(result.report);
    EXPECT_EQ(result.lines.starts(), lines.starts());
    EXPECT_EQ(result.lines.lengths(), lines.lengths());
    EXPECT_EQ(result.lines.longestStart(), lines.longestStart());
}

class TrailSearchOn : public StoreOnEachDatabase {};

TEST_P(TrailSearchOn, ChunksReadBesideTheDrawingGiveWhatOneLoopGives)
{
    fillRows(db, 2600); // three chunks, the last one short
    TrailSearchResult result;
    result.report = "an earlier search's report\r\n"; // written over, not added to
    for (const TrailLook look : {TrailLook{false, false, 0}, TrailLook{true, true, 0x0000FF}}) {
        QImage pipelined = whiteChart(), serial = whiteChart();
        ChartCanvas onPipelined(pipelined), onSerial(serial);
        ASSERT_TRUE(TrailSearch(store, RegionalSettings()).run("ShowAll", look, &onPipelined, nullptr, result));
        const QString expected = serialSearch(store, onSerial, look);
        EXPECT_EQ(result.report.count("\r\n"), 2600);
        EXPECT_EQ(result.report, expected);
        expectLinesOfItsReport(result);
        EXPECT_EQ(result.keys.size(), 2600);
        EXPECT_TRUE(pipelined == serial) << "labels " << look.label;
        EXPECT_NE(pipelined, whiteChart()) << "trails were drawn";
    }
}

TEST(TrailSearch, ARowThatCannotBeReadStopsTheSearchWithTheLinesBeforeIt)
{
    TestDatabase db(SqlDialect::SQLite);
    fillRows(db, 2600);
    // Row 1,500 (in the second chunk; the table lists its rows as inserted) has a start that is
    // no number: its line is listed, then the search stops; the rows read beyond it on the other
    // thread are not listed.
    db.exec("update OB_StarShow set ob_start_px = 'abc' where ob_no = 1500");
    ObservationStore store;
    ASSERT_EQ(store.Open(db.target()), "");
    TrailSearchResult result;
    QImage chart = whiteChart();
    ChartCanvas canvas(chart);
    try {
        TrailSearch(store, RegionalSettings()).run("OB_StarShow", TrailLook{}, &canvas, nullptr, result);
        FAIL() << "the search went on";
    } catch (const VellumError &e) {
        EXPECT_EQ(e.message(), "'abc' is not a valid integer value");
    }
    EXPECT_FALSE(result.readFailed);
    EXPECT_EQ(result.report.count("\r\n"), 1500);
    expectLinesOfItsReport(result);
    EXPECT_TRUE(result.report.endsWith("1403/09/15\t , GEM\t , Nº 1500 ☄\r\n")) << result.report.right(80).toStdString();
}

TEST_P(TrailSearchOn, NamesThatNameNothingRunNothingAndAMissingOneSaysSo)
{
    TrailSearchResult result;
    EXPECT_FALSE(TrailSearch(store, RegionalSettings()).run("", TrailLook{}, nullptr, nullptr, result));
    EXPECT_FALSE(TrailSearch(store, RegionalSettings()).run("a]b", TrailLook{}, nullptr, nullptr, result));
    EXPECT_THROW(TrailSearch(store, RegionalSettings()).run("NoSuchQuery", TrailLook{}, nullptr, nullptr, result),
                 VellumError);
    EXPECT_TRUE(result.readFailed);
    EXPECT_TRUE(result.report.isEmpty());
    // Without a canvas the report is still made.
    fillRows(db, 3);
    ASSERT_TRUE(TrailSearch(store, RegionalSettings()).run("ShowAll", TrailLook{}, nullptr, nullptr, result));
    EXPECT_EQ(result.report.count("\r\n"), 3);
}

INSTANTIATE_TEST_SUITE_P(Databases, TrailSearchOn, BothDialects, DialectName);

} // namespace
