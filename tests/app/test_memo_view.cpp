/*
 * Checks a scrolling text widget by giving it text and reading back its lines, scroll positions,
 * selection and the clipboard. The text keeps its line breaks exactly as given, while the numbered
 * lines are split from it without them.
 */
#include "app/memo_view.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

TEST(MemoView, KeepsTheTextAndSplitsItIntoLines)
{
    MemoView memo;
    memo.setText("one\r\ntwo\nthree\rfour");
    EXPECT_EQ(memo.text(), "one\r\ntwo\nthree\rfour");
    ASSERT_EQ(memo.lineCount(), 4);
    EXPECT_EQ(memo.line(0), "one");
    EXPECT_EQ(memo.line(3), "four");
    // The empty line in the middle counts, but the break after b does not open a fourth line.
    memo.setText("a\r\n\r\nb\r\n");
    ASSERT_EQ(memo.lineCount(), 3);
    EXPECT_EQ(memo.line(1), "");
    memo.setText("");
    EXPECT_EQ(memo.lineCount(), 0);
}

TEST(MemoView, LongReportsScrollToTheirLastLine)
{
    MemoView memo;
    memo.resize(329, 121);
    memo.show();
    QString text;
    for (int i = 0; i < 100000; ++i)
        text += QString("%1\t , a report line with a comment that is wider than the memo itself\r\n").arg(i);
    memo.setText(text);
    ASSERT_EQ(memo.lineCount(), 100000);
    EXPECT_EQ(memo.line(99999), "99999\t , a report line with a comment that is wider than the memo itself");
    memo.setFocus();
    QTest::keyClick(&memo, Qt::Key_End);
    const int visible = memo.verticalScrollBar()->pageStep();
    EXPECT_GT(visible, 0);
    // The bar counts in lines, not pixels: with 10 lines visible, its last position would be
    // 99990.
    EXPECT_EQ(memo.verticalScrollBar()->value(), 100000 - visible);
    EXPECT_GT(memo.horizontalScrollBar()->maximum(), 0) << "lines wider than the memo scroll sideways";
}

TEST(MemoView, SelectsWholeLinesAndCopiesThem)
{
    MemoView memo;
    memo.resize(200, 120);
    memo.show();
    memo.setText("first\r\nsecond\r\nthird\r\nfourth\r\n");
    const int h = memo.fontMetrics().lineSpacing();
    QWidget *viewport = memo.viewport();
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(10, 3 + h / 2));
    // Adding 2 * h moves the pointer from the middle of the first row to the middle of the third.
    QTest::mouseMove(viewport, QPoint(10, 3 + 2 * h + h / 2));
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(10, 3 + 2 * h + h / 2));
    EXPECT_EQ(memo.selectedText(), "first\r\nsecond\r\nthird");
    memo.setFocus();
    QTest::keyClick(&memo, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&memo, Qt::Key_C, Qt::ControlModifier);
    // Copied lines are joined with \r\n, and the break that ended the last line is left out.
    EXPECT_EQ(QApplication::clipboard()->text(), "first\r\nsecond\r\nthird\r\nfourth");
}
