#include "common/errors.h"
#include "regional/memo_text.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

TEST(MemoText, LineBreaksBecomeCrLf)
{
    EXPECT_EQ(NormalizeLineBreaks("a\nb\rc\r\nd"), "a\r\nb\r\nc\r\nd");
    EXPECT_EQ(NormalizeLineBreaks("\n\n"), "\r\n\r\n");
    EXPECT_EQ(NormalizeLineBreaks("\r\r\n"), "\r\n\r\n");
}

TEST(MemoText, AddLineFollowsTheMemoRule)
{
    EXPECT_EQ(MemoAddLine("", "x"), "x\r\n");
    EXPECT_EQ(MemoAddLine("a", "x"), "a\r\nx");
    EXPECT_EQ(MemoAddLine("a\r\n", "x"), "a\r\nx\r\n");
    EXPECT_EQ(MemoAddLine(MemoAddLine("", "1"), "2"), "1\r\n2\r\n");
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
