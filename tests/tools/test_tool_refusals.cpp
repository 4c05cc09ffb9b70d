#include "support/test_database.h"
#include "support/test_support.h"
#include "tools/tool_process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Arguments that cannot be stored as given are refused, naming the field; nothing changes.
TEST(ToolRefusals, TextIsStoredAsGivenOrRefused)
{
    TestDatabase db(SqlDialect::SQLite);
    db.exec("insert into OB_StarShow(ob_id, ob_no, ob_datetime, ob_color, ob_mag, ob_comment, ob_starshowname)"
            " values (1, 1, '2025-12-14 01:00:00', 'White', 2, 'as typed', 'GEM')");
    const QString everything = "select ob_comment, ob_starshowname from OB_StarShow";
    const QList<QStringList> before = db.rows(everything);
    const struct {
        QString edit;
        const char *message;
    } refused[] = {{"comment=\x1b[31mred\a", "comment: control character U+001b"},
                   {"shower=GEM\nPER", "shower: control character U+000a"},
                   {"comment=del\x7f", "comment: control character U+007f"}};
    for (const auto &c : refused) {
        const Result r = tool({"observation", db.location(), "edit", "1", c.edit});
        EXPECT_EQ(r.code, 1) << c.edit.toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
        EXPECT_EQ(db.rows(everything), before);
    }
    // Bytes that are no UTF-8 never reach the command.
    QProcess raw;
    raw.start("sh", {"-c", QStringLiteral("\"$0\" observation \"$1\" edit 1 \"$(printf 'comment=P\\351rse\\377')\""),
                     QStringLiteral(VELLUMSKY_TOOL), db.location()});
    ASSERT_TRUE(raw.waitForFinished(60000));
    EXPECT_EQ(raw.exitCode(), 2);
    EXPECT_TRUE(raw.readAllStandardError().contains("not valid UTF-8"));
    EXPECT_EQ(db.rows(everything), before);
    // A multi-line comment with a tab is stored with the entry panel's line breaks (CR LF).
    const Result lines = tool({"observation", db.location(), "edit", "1", "comment=first line\nsecond\tline"});
    ASSERT_EQ(lines.code, 0) << lines.err.toStdString();
    EXPECT_EQ(db.rows(everything).value(0).value(0), "first line\r\nsecond\tline");
}

// Where a new database file is to be made, a link is refused before anything is written, and a
// file that cannot be made is named with the reason.
TEST(ToolRefusals, NewFilesAreNotMadeThroughLinksAndFailuresNameTheFile)
{
    TestDatabase source(SqlDialect::SQLite);
    QTemporaryDir dir;
    const QString target = dir.filePath("elsewhere/Target.mdb");
    ASSERT_TRUE(QDir().mkpath(dir.filePath("elsewhere")));
    const QString link = dir.filePath("Link.mdb");
    ASSERT_TRUE(QFile::link(target, link));
    for (const QStringList &arguments : {QStringList{"copy", source.location(), link}}) {
        const Result r = tool(arguments);
        EXPECT_EQ(r.code, 1) << arguments.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains("symbolic link")) << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(target)) << "nothing made at the link's target";
    }
    const Result icon = tool({"icon", "64", link});
    EXPECT_EQ(icon.code, 1);
    EXPECT_TRUE(icon.err.contains("symbolic link")) << icon.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(target));

    const QString missing = dir.filePath("no-such-folder/New.mdb");
    for (const QStringList &arguments : {QStringList{"new-database", missing}, QStringList{"copy", source.location(), missing}}) {
        const Result r = tool(arguments);
        EXPECT_EQ(r.code, 1) << arguments.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("Cannot create \"%1\": No such file or directory").arg(missing).toUtf8()))
            << r.err.toStdString();
    }
}
