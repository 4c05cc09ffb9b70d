#include "observations/query_result.h"

#include <QByteArray>
#include <gtest/gtest.h>

TEST(QueryResult, KeepsEveryCellAcrossBlocksAndChunks)
{
    QueryResult r;
    r.setColumns(3);
    const QByteArray big(3 << 20, 'x'); // longer than a text chunk
    const int rows = 40000;             // more cells than one block
    for (int i = 0; i < rows; ++i) {
        r.appendInteger(i);
        if (i == 7)
            r.appendText(big.constData(), big.size());
        else
            r.appendText(QByteArray::number(i * 3).constData(), QByteArray::number(i * 3).size());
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
            EXPECT_EQ(r.text(r.cell(i, 1)), QByteArray::number(i * 3));
        EXPECT_EQ(r.cell(i, 2).kind, i % 2 ? QueryResult::Kind::Null : QueryResult::Kind::Float);
    }

    // Cleared, it is refilled in the memory it has.
    r.clear();
    r.setColumns(1);
    r.appendText("again", 5);
    r.endRow();
    EXPECT_EQ(r.rows(), 1);
    EXPECT_EQ(r.text(r.cell(0, 0)), QByteArray("again"));
}
