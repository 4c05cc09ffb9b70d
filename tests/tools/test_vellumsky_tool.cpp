#include "chart/bitmap_file.h"
#include "support/test_support.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct Result {
    int code = -1;
    QByteArray out, err;
};

Result tool(const QStringList &arguments)
{
    QProcess p;
    p.start(QStringLiteral(VELLUMSKY_TOOL), arguments);
    Result r;
    if (!p.waitForFinished(120000))
        return r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

} // namespace

TEST(VellumskyTool, HelpVersionAndUnknownCommands)
{
    const Result help = tool({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.contains("new-database") && help.out.contains("chart"));
    const Result version = tool({"--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out.trimmed(), QByteArray("vellumsky-tool " VELLUMSKY_VERSION));
    const Result unknown = tool({"frobnicate"});
    EXPECT_NE(unknown.code, 0);
    EXPECT_TRUE(unknown.err.contains("unknown command")) << unknown.err.toStdString();
    EXPECT_TRUE(unknown.out.isEmpty());
    EXPECT_NE(tool({}).code, 0);
    const Result chartHelp = tool({"chart", "--help"});
    EXPECT_EQ(chartHelp.code, 0);
    EXPECT_TRUE(chartHelp.out.contains("--field")) << chartHelp.out.toStdString();
}

TEST(VellumskyTool, NewDatabaseNeverReplacesAFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Club.mdb");
    ASSERT_EQ(tool({"new-database", path}).code, 0);
    EXPECT_EQ(queryRows(path, "select count(*) from OB_StarShow"), (QList<QStringList>{{"0"}}));
    EXPECT_EQ(queryRows(path, "select name from sqlite_master where type = 'view' order by name"),
              (QList<QStringList>{{"Magnitude"}, {"ShowAll"}, {"StarShow"}}));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"Club.mdb"})) << "no temporary left";

    writeFileBytes(dir.filePath("Old.mdb"), "years of observations");
    const Result refused = tool({"new-database", dir.filePath("Old.mdb")});
    EXPECT_NE(refused.code, 0);
    EXPECT_TRUE(refused.err.contains("exists")) << refused.err.toStdString();
    EXPECT_EQ(readFileBytes(dir.filePath("Old.mdb")), "years of observations");

    EXPECT_NE(tool({"new-database", dir.filePath("missing/folder/x.mdb")}).code, 0);
    EXPECT_NE(tool({"new-database"}).code, 0);
}

TEST(VellumskyTool, ChartDrawsABitmapAndItsProjection)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("Orion.BMP");
    const Result r = tool({"chart", "--ra", "84", "--dec", "-1", "--field", "40", "--width", "600", "--height", "400",
                           "--out", out});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const Bitmap chart = ReadBitmapFile(out);
    EXPECT_EQ(chart.pixels.size(), QSize(600, 400));
    EXPECT_EQ(chart.format.bitsPerPixel, 24);
    const QByteArray projection = readFileBytes(dir.filePath("Orion.projection"));
    EXPECT_TRUE(projection.contains("gnomonic")) << projection.toStdString();
    for (const QStringList &bad : {QStringList{"--width", "0"}, QStringList{"--field", "200"}, QStringList{"--dec", "x"}}) {
        const Result refused = tool(QStringList{"chart", "--out", dir.filePath("bad.BMP")} + bad);
        EXPECT_NE(refused.code, 0) << bad.join(' ').toStdString();
        EXPECT_FALSE(refused.err.isEmpty());
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("bad.BMP")));
}

TEST(VellumskyTool, IconIsDrawnAtTheAskedSize)
{
    QTemporaryDir dir;
    ASSERT_EQ(tool({"icon", "48", dir.filePath("i.png")}).code, 0);
    const QImage icon(dir.filePath("i.png"));
    EXPECT_EQ(icon.size(), QSize(48, 48));
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0) << "transparent corner";
    EXPECT_GT(qAlpha(icon.pixel(24, 24)), 200);
}
