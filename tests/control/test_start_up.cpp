#include "control/start_up.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(StartUpPlan, WhatIsOpenedFollowsTheFolderAndTheSetting)
{
    const QByteArray jet = QByteArray("\x00\x01\x00\x00", 4) + "Standard Jet DB" + QByteArray(8, '\0');
    const struct {
        const char *what;
        bool chart;
        QByteArray database; // empty: no file
        QString sharedSetting;
        bool foreignFolder;
        const char *status;
        bool loadChart;
        bool refused, advised;
        const char *opened; // "file", "shared" or ""
    } cases[] = {
        {"chart and file", true, "x", "", false, "", true, false, false, "file"},
        {"no chart", false, "x", "", false, "SkyChart.BMP : Not Exist", false, false, false, ""},
        {"no file", true, "", "", false, "SkyDB.MDB : Not Exist", false, false, false, ""},
        {"an earlier program's file", true, jet, "", false, nullptr, true, false, true, ""},
        {"a shared database", true, "", "postgresql://observer@localhost/meteors", false, "", true, false, false, "shared"},
        {"a refused setting falls back to the file", true, "x", "mysql://localhost/meteors", false,
         "Shared database setting refused: saving to SkyDB.mdb", true, true, false, "file"},
        {"a refused setting and no file", true, "", "mysql://localhost/meteors", false, "SkyDB.MDB : Not Exist", false,
         true, false, ""},
        {"a folder others may write", true, "x", "", true, "Program folder not safe: nothing opened", false, true, false,
         ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString folder = dir.path() + QLatin1Char('/');
        if (c.chart)
            writeFile(folder + "SkyChart.BMP", "BM");
        if (!c.database.isEmpty())
            writeFile(folder + "SkyDB.mdb", c.database);
        if (c.foreignFolder)
            QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFile::WriteOther);
        if (c.sharedSetting.isEmpty())
            QSettings().remove("database/shared");
        else
            QSettings().setValue("database/shared", c.sharedSetting);

        const StartUpPlan plan = PlanStartUp(folder);
        if (c.status) {
            EXPECT_EQ(plan.status, c.status);
        }
        EXPECT_EQ(plan.loadChart, c.loadChart);
        EXPECT_EQ(!plan.refusal.isEmpty(), c.refused) << plan.refusal.toStdString();
        EXPECT_EQ(!plan.advice.isEmpty(), c.advised) << plan.advice.toStdString();
        const QString opened = !plan.database ? "" : plan.database->isPostgreSql() ? "shared" : "file";
        EXPECT_EQ(opened, c.opened);
        if (opened == "file") {
            EXPECT_EQ(plan.database->path, folder + "SkyDB.mdb");
        }
    }
    QSettings().remove("database/shared");
}

} // namespace
