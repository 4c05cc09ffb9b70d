/*
 * Checks how report text is built, split into lines and saved. The text tests pin down what counts
 * as a line break, how a line is appended, and that scanning a text in pieces finds the same lines
 * as scanning it whole. The file tests write into a temporary folder and compare raw bytes, then
 * make the write fail and check both the error's wording and that an earlier file survives.
 */
#include "common/errors.h"
#include "regional/memo_text.h"
#include "support/domain_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

TEST(MemoText, LineBreaksBecomeCrLf)
{
    EXPECT_EQ(NormalizeLineBreaks("a\nb\rc\r\nd"), "a\r\nb\r\nc\r\nd");
    EXPECT_EQ(NormalizeLineBreaks("\n\n"), "\r\n\r\n");
    // A lone CR is a break of its own, so CR CR LF holds two breaks, not one or three.
    EXPECT_EQ(NormalizeLineBreaks("\r\r\n"), "\r\n\r\n");
}

TEST(MemoText, AddLineFollowsTheMemoRule)
{
    EXPECT_EQ(MemoAddLine("", "x"), "x\r\n");
    // An unterminated last line gets its break before the new text and the result stays
    // unterminated; an empty or terminated text ends with a break after the addition.
    EXPECT_EQ(MemoAddLine("a", "x"), "a\r\nx");
    EXPECT_EQ(MemoAddLine("a\r\n", "x"), "a\r\nx\r\n");
    EXPECT_EQ(MemoAddLine(MemoAddLine("", "1"), "2"), "1\r\n2\r\n");
}

TEST(MemoText, LinesAreFoundAlikeWholeOrInPieces)
{
    struct Case {
        QString text;
        QList<qsizetype> starts;
        QList<int> lengths;
        // Where the longest line begins; among equal lengths the first wins, as the two empty
        // lines of "\r\r\n" give 0.
        qsizetype longestStart;
    };
    // Starts index the original text and lengths leave out the breaks: in the fourth case CR LF
    // fills 7 and 8, so the empty line starts at 9 and "ddd" at 11. A break at the end opens no
    // further line.
    const Case cases[] = {
        {"", {}, {}, 0},
        {"a", {0}, {1}, 0},
        {"a\r\n", {0}, {1}, 0},
        {"a\rbb\ncc\r\n\r\nddd", {0, 2, 5, 9, 11}, {1, 2, 2, 0, 3}, 11},
        {"\r\r\n", {0, 1}, {0, 0}, 0},
        {"\n\nxy", {0, 1, 2}, {0, 0, 2}, 2},
    };
    for (const Case &c : cases) {
        const MemoLines whole = MemoLines::of(c.text);
        EXPECT_EQ(whole.starts(), c.starts) << c.text.toStdString();
        EXPECT_EQ(whole.lengths(), c.lengths) << c.text.toStdString();
        EXPECT_EQ(whole.longestStart(), c.longestStart) << c.text.toStdString();
        // Cut anywhere, a CR LF too, in two and in three pieces.
        for (qsizetype cut = 0; cut <= c.text.size(); ++cut)
            for (qsizetype second = cut; second <= c.text.size(); ++second) {
                MemoLines pieces;
                pieces.scan(QStringView(c.text).first(cut));
                pieces.scan(QStringView(c.text).sliced(cut, second - cut));
                pieces.scan(QStringView(c.text).sliced(second));
                // Ends the scan, since a last line such as "ddd" has no break to close it.
                pieces.finish();
                EXPECT_EQ(pieces.starts(), c.starts) << c.text.toStdString() << " cut at " << cut << ", " << second;
                EXPECT_EQ(pieces.lengths(), c.lengths) << c.text.toStdString() << " cut at " << cut << ", " << second;
            }
    }
}

TEST(MemoText, FileHoldsTheTextByteForByte)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Report.txt");
    WriteMemoTextFile(path, QString::fromUtf8("Perseids\t , \xc3\xa9\r\nx"));
    EXPECT_EQ(readFileBytes(path), QByteArray("Perseids\t , \xc3\xa9\r\nx"));
    WriteMemoTextFile(path, "");
    EXPECT_EQ(QFile(path).size(), 0);
}

TEST(MemoText, FailedWriteKeepsTheOldFileWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Report.txt");
    WriteMemoTextFile(path, "old report");
    auto readOnly = std::make_unique<ReadOnlyFolder>(dir.path());
    if (!readOnly->done())
        GTEST_SKIP() << "cannot make the folder read-only here";
    try {
        WriteMemoTextFile(path, "new");
        FAIL() << "no error";
    } catch (const VellumError &e) {
        EXPECT_TRUE(e.message().startsWith("Cannot create file \"" + QDir::toNativeSeparators(path) + "\". "))
            << e.what();
    }
    readOnly.reset();
    // Checks the content too, because an error raised after truncating the old report would still
    // lose it.
    EXPECT_EQ(readFileBytes(path), QByteArray("old report"));
}

TEST(MemoText, TargetThatCannotBeCreatedRaisesThePlatformMessage)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Report.txt");
    ASSERT_TRUE(QDir(dir.path()).mkdir("Report.txt")); // a folder where the file should go
    try {
        WriteMemoTextFile(path, "x");
        FAIL() << "no error";
    } catch (const VellumError &e) {
        const QString prefix = "Cannot create file \"" + QDir::toNativeSeparators(path) + "\". ";
        EXPECT_TRUE(e.message().startsWith(prefix)) << e.what();
        EXPECT_GT(e.message().size(), prefix.size()) << "the reason is missing";
    }
}
