#include "common/errors.h"
#include "sky/showers.h"
#include "sky/solar.h"
#include "support/test_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
const QString Header = "code,name,begin,end,peak,lambda_max,ra,dec,drift_ra,drift_dec,v_inf,r,zhr\n";
}

TEST(ShowerTable, TheShippedTableReads)
{
    const QList<Shower> showers = ReadShowerTable(QStringLiteral(VELLUMSKY_SHOWER_TABLE));
    EXPECT_GE(showers.size(), 40);
    const Shower *per = FindShower(showers, "PER");
    ASSERT_NE(per, nullptr);
    EXPECT_EQ(FindShower(showers, "  perseids "), per) << "by name too, ignoring case and blanks";
    EXPECT_EQ(per->name, "Perseids");
    EXPECT_DOUBLE_EQ(per->lambdaMax, 140.4);
    EXPECT_TRUE(per->activeAt(SolarLongitude(QDateTime(QDate(2025, 8, 12), QTime(20, 0), Qt::UTC))));
    EXPECT_FALSE(per->activeAt(SolarLongitude(QDateTime(QDate(2025, 10, 1), QTime(0, 0), Qt::UTC))));
    // The Quadrantids' period runs across the turn of the solar longitude... and of the year.
    const Shower *qua = FindShower(showers, "QUA");
    ASSERT_NE(qua, nullptr);
    EXPECT_TRUE(qua->activeAt(SolarLongitude(QDateTime(QDate(2024, 12, 30), QTime(0, 0), Qt::UTC))));
    EXPECT_TRUE(qua->activeAt(SolarLongitude(QDateTime(QDate(2025, 1, 10), QTime(0, 0), Qt::UTC))));
    EXPECT_FALSE(qua->activeAt(SolarLongitude(QDateTime(QDate(2025, 1, 20), QTime(0, 0), Qt::UTC))));
    const Shower *com = FindShower(showers, "COM");
    ASSERT_NE(com, nullptr);
    EXPECT_FALSE(com->activeAt(SolarLongitude(QDateTime(QDate(2025, 1, 20), QTime(0, 0), Qt::UTC))))
        << "the swapped end dates of the 2025 list are mended";
}

TEST(ShowerTable, RadiantDriftsWithTheSolarLongitude)
{
    const QList<Shower> showers = ParseShowerTable(Header + "XYZ,Test,12-20,01-10,12-30,358,359,10,1.5,-0.5,40,2.5,\n", "t");
    const Shower &s = showers.at(0);
    EXPECT_FALSE(s.zhr) << "empty: variable";
    const SkyPosition at = s.radiantAt(2); // 4 degrees after the maximum, across 360
    EXPECT_NEAR(at.ra, 5, 1e-9) << "RA wraps at 360";
    EXPECT_NEAR(at.dec, 8, 1e-9);
    const SkyPosition before = s.radiantAt(356);
    EXPECT_NEAR(before.ra, 356, 1e-9);
    EXPECT_NEAR(before.dec, 11, 1e-9);
}

TEST(ShowerTable, MalformedTablesAreClearErrors)
{
    const QString good = "PER,Perseids,07-17,08-24,08-12,140.4,48,58,1.44,0.2,59,2.2,150\n";
    const struct {
        const char *what;
        QString text;
        const char *says;
    } bad[] = {
        {"no header", good, "header"},
        {"wrong header", "code,name\n" + good, "header"},
        {"short line", Header + "PER,Perseids,07-17\n", "fields"},
        {"bad date", Header + QString(good).replace("07-17", "07-32"), "MM-DD"},
        {"bad number", Header + QString(good).replace(",48,", ",north,"), "ra"},
        {"dec out of range", Header + QString(good).replace(",58,", ",95,"), "dec"},
        {"twice", Header + good + good, "twice"},
        {"bad code", Header + QString(good).replace("PER,", "PERSEIDS,"), "code"},
        {"empty", "", "header"},
    };
    for (const auto &b : bad) {
        try {
            ParseShowerTable(b.text, "mine.csv");
            ADD_FAILURE() << b.what << ": accepted";
        } catch (const VellumError &e) {
            EXPECT_TRUE(e.message().contains(b.says)) << b.what << ": " << e.what();
            EXPECT_TRUE(e.message().contains("mine.csv")) << b.what;
        }
    }
    QTemporaryDir dir;
    EXPECT_THROW(ReadShowerTable(dir.filePath("none.csv")), VellumError);
}

TEST(ShowerTable, AFileInTheDataFolderReplacesTheShippedOne)
{
    QTemporaryDir data, shared;
    writeFileBytes(shared.filePath("showers.csv"), Header.toUtf8());
    EXPECT_EQ(ShowerTablePath(data.path(), shared.path()), shared.filePath("showers.csv"));
    writeFileBytes(data.filePath("showers.csv"), Header.toUtf8());
    EXPECT_EQ(ShowerTablePath(data.path(), shared.path()), data.filePath("showers.csv"));
}
