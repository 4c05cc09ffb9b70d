#include "common/errors.h"
#include "common/whole_file.h"
#include "support/domain_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The folder's entries: no temporary file may stay behind.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace

TEST(FilesTogether, AllReplacedOrNoneWithTheFileNamed)
{
    QTemporaryDir dir;
    const QString a = dir.filePath("a.bmp"), b = dir.filePath("b.projection"), c = dir.filePath("c.csv");
    writeFileBytes(a, "old a");
    writeFileBytes(b, "old b");
    WriteFilesTogether({{a, "new a"}, {b, "new b"}, {c, "new c"}});
    EXPECT_EQ(readFileBytes(a), "new a");
    EXPECT_EQ(readFileBytes(b), "new b");
    EXPECT_EQ(readFileBytes(c), "new c");
    EXPECT_EQ(entries(dir.path()), (QStringList{"a.bmp", "b.projection", "c.csv"}));
    EXPECT_TRUE(QFile::permissions(c) & QFile::ReadOther) << "a new file is readable as any other the program writes";

    {
        // A read-only second file: the first is not replaced either.
        ReadOnlyFolder readOnly(b);
        ASSERT_TRUE(readOnly.done());
        try {
            WriteFilesTogether({{a, "newer a"}, {b, "newer b"}});
            ADD_FAILURE() << "a read-only file was replaced";
        } catch (const VellumError &e) {
            EXPECT_TRUE(e.message().startsWith("Cannot create file")) << e.what();
            EXPECT_TRUE(e.message().contains("b.projection")) << e.what();
        }
        EXPECT_EQ(readFileBytes(a), "new a");
        EXPECT_EQ(readFileBytes(b), "new b");
        EXPECT_EQ(entries(dir.path()), (QStringList{"a.bmp", "b.projection", "c.csv"}));
    }

    // A symbolic link in the way of the last file.
    ASSERT_TRUE(QFile::link(a, dir.filePath("link.csv")));
    EXPECT_THROW(WriteFilesTogether({{a, "x"}, {b, "y"}, {dir.filePath("link.csv"), "z"}}), VellumError);
    EXPECT_EQ(readFileBytes(a), "new a");
    EXPECT_EQ(readFileBytes(b), "new b");
}

TEST(FilesTogether, AFullDiskLeavesEveryFileAsItWas)
{
    SmallFilesystem disk(256);
    if (disk.path().isEmpty())
        GTEST_SKIP() << "no small filesystem can be mounted here";
    const QString a = disk.path() + "/session.csv", b = disk.path() + "/rate.csv", c = disk.path() + "/magnitude.csv";
    writeFileBytes(a, "old session");
    writeFileBytes(b, "old rate");
    writeFileBytes(c, "old magnitude");
    disk.fill();
    try {
        WriteFilesTogether({{a, "new session"}, {b, "new rate"}, {c, QByteArray(512 * 1024, 'm')}});
        ADD_FAILURE() << "written on a full disk";
    } catch (const VellumError &e) {
        EXPECT_TRUE(e.message().startsWith("Stream write error while writing \"") || e.message().startsWith("Cannot create file"))
            << e.what();
        EXPECT_TRUE(e.message().contains(".csv")) << "the file is named: " << e.what();
    }
    EXPECT_EQ(readFileBytes(a), "old session");
    EXPECT_EQ(readFileBytes(b), "old rate");
    EXPECT_EQ(readFileBytes(c), "old magnitude");
}
