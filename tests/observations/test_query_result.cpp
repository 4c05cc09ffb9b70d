/*
 * Fills a QueryResult cell by cell and reads it back by row and column. The number of columns is
 * set first; each row is then appended from left to right and closed with endRow. A text is
 * fetched from the result through its cell.
 */
#include "observations/query_result.h"
#include "common/errors.h"
#include "regional/regional_settings.h"

#include <QString>
#include <gtest/gtest.h>

TEST(QueryResult, KeepsEveryCellAcrossBlocksAndChunks)
{
    QueryResult r;
    r.setColumns(3);
    const QString big(3 << 20, u'x');
    // At three cells a row, row 5461 holds cells 16383 to 16385, so cell 16384 falls inside a row
    // that is checked below.
    const int rows = 40000;             // more cells than one block
    for (int i = 0; i < rows; ++i) {
        r.appendInteger(i);
        if (i == 7)
            r.appendText(big);
        else
            r.appendText(QString::number(i * 3));
        if (i % 2)
            r.appendNull();
        else
            r.appendFloat(i / 2.0);
        r.endRow();
    }
    ASSERT_EQ(r.rows(), rows);
    for (int i : {0, 1, 7, 5461, 5462, 16383, 16384, rows - 1}) {
        EXPECT_EQ(r.cell(i, 0).integer, i);
        EXPECT_EQ(r.cell(i, 1).kind, QueryResult::Kind::Text);
        if (i == 7)
            EXPECT_EQ(r.text(r.cell(i, 1)), big);
        else
            EXPECT_EQ(r.text(r.cell(i, 1)), QString::number(i * 3));
        EXPECT_EQ(r.cell(i, 2).kind, i % 2 ? QueryResult::Kind::Null : QueryResult::Kind::Float);
    }

    // Cleared, it is refilled.
    r.clear();
    r.setColumns(1);
    r.appendText(QStringLiteral("again"));
    r.endRow();
    EXPECT_EQ(r.rows(), 1);
    EXPECT_EQ(r.text(r.cell(0, 0)), u"again");
}

TEST(QueryResult, Utf8TextsAreReadAsTheStringsTheyEncode)
{
    QueryResult r;
    r.setColumns(2);
    const QByteArray texts[] = {"", "Perseids", "Grün ☄ 1403/05/22", " 42 "};
    for (const QByteArray &t : texts) {
        r.appendUtf8Text(t.constData(), t.size());
        // The second column holds the same text as a QString, the measure for the first.
        r.appendText(QString::fromUtf8(t));
        r.endRow();
    }
    for (qsizetype i = 0; i < r.rows(); ++i) {
        EXPECT_EQ(r.cell(i, 0).kind, QueryResult::Kind::Utf8Text);
        EXPECT_EQ(r.text(r.cell(i, 0)), r.text(r.cell(i, 1))) << i;
        EXPECT_EQ(ResultRow(r, i).readText(0, RegionalSettings()), QString::fromUtf8(texts[i]));
    }
    // Spaces around a number are ignored, but a text that is no number throws instead of being
    // read as 0.
    EXPECT_EQ(ResultRow(r, 3).readInteger(0), 42);
    EXPECT_EQ(ResultRow(r, 3).readFloat(0), 42.0);
    EXPECT_THROW(ResultRow(r, 2).readInteger(0), VellumError);
}
