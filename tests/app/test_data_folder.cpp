/*
 * Checks which folder the program takes for its data and what it puts there at a first start.
 * ChooseDataFolder gets the executable's folder, the user's folder and the shared folder, and
 * returns the chosen path with the names of the files it made and an error text. A chart or
 * database beside the executable wins; otherwise the user's folder is filled once from the shared
 * one and then left alone. The failure cases and two simultaneous starts use the same temporary
 * layout. One more test covers settings copied from an earlier file to the current one.
 */
#include "observations/data_folder.h"
#include "app/settings_carry_over.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <thread>

namespace {

// An executable folder and the shared data folder beside it, as the build and an install lay out.
struct Layout {
    // Two separate temporary trees, deleted when the Layout goes out of scope. The path helpers
    // return no trailing slash, while the folders the tested functions return end in one, hence
    // the added '/' in the comparisons.
    QTemporaryDir root, home;
    QString bin() const { return root.path() + "/bin"; }
    QString share() const { return root.path() + "/share/vellumsky"; }
    QString user() const { return home.path() + "/.local/share/Vellumsky"; }
    Layout()
    {
        // The folders must exist before the files can be written into them. The folder of user()
        // is not made here, so if it exists later, the code under test made it.
        QDir().mkpath(bin());
        QDir().mkpath(share());
        writeFileBytes(share() + "/SkyChart.BMP", "the default chart");
        writeFileBytes(share() + "/SkyChart.projection", "projection = gnomonic");
    }
};

} // namespace

TEST(DataFolder, ExecutableFolderWithADataFileIsPortable)
{
    // Each name gets a fresh Layout, so one file alone, chart or database, has to be enough to
    // make the folder portable.
    for (const char *name : {"SkyChart.BMP", "SkyDB.mdb"}) {
        Layout l;
        writeFileBytes(l.bin() + '/' + name, "x");
        const DataFolder d = ChooseDataFolder(l.bin(), l.user(), SharedDataFolder(l.bin()));
        EXPECT_TRUE(d.portable) << name;
        EXPECT_EQ(d.path, l.bin() + '/');
        EXPECT_TRUE(d.created.isEmpty());
        EXPECT_TRUE(d.error.isEmpty());
        EXPECT_FALSE(QFile::exists(l.user())) << "nothing is made in installed mode";
    }
}

TEST(DataFolder, FirstStartSeedsTheUserFolderAndLaterStartsKeepIt)
{
    Layout l;
    EXPECT_EQ(SharedDataFolder(l.bin()), l.share() + '/');
    const DataFolder first = ChooseDataFolder(l.bin(), l.user(), SharedDataFolder(l.bin()));
    EXPECT_FALSE(first.portable);
    EXPECT_EQ(first.path, l.user() + '/');
    EXPECT_TRUE(first.error.isEmpty()) << first.error.toStdString();
    // The shared folder holds no database, so SkyDB.mdb is created, not copied; the query below
    // shows that it has its table and no rows.
    EXPECT_EQ(first.created, QStringList({"SkyChart.BMP", "SkyChart.projection", "SkyDB.mdb"}));
    EXPECT_EQ(readFileBytes(l.user() + "/SkyChart.BMP"), "the default chart");
    EXPECT_EQ(queryRows(l.user() + "/SkyDB.mdb", "select count(*) from OB_StarShow"), (QList<QStringList>{{"0"}}));

    // The user's files are never replaced, even when the shared ones change.
    queryRows(l.user() + "/SkyDB.mdb", "insert into OB_StarShow(ob_no) values (7)");
    // Now the user's chart, the shared chart and the first copy all differ, so a second copying
    // would show in the bytes. The row with number 7 does the same for the database.
    writeFileBytes(l.user() + "/SkyChart.BMP", "the user's own chart");
    writeFileBytes(l.share() + "/SkyChart.BMP", "a new default chart");
    const DataFolder second = ChooseDataFolder(l.bin(), l.user(), SharedDataFolder(l.bin()));
    EXPECT_TRUE(second.created.isEmpty());
    EXPECT_EQ(readFileBytes(l.user() + "/SkyChart.BMP"), "the user's own chart");
    EXPECT_EQ(queryRows(l.user() + "/SkyDB.mdb", "select ob_no from OB_StarShow"), (QList<QStringList>{{"7"}}));
    EXPECT_EQ(QDir(l.user()).entryList(QDir::Files),
              QStringList({"SkyChart.BMP", "SkyChart.projection", "SkyDB.mdb"})) << "no temporaries left";
}

TEST(DataFolder, AnUnwritableUserFolderIsAClearError)
{
    Layout l;
    // The user folder lies several levels below the home folder and does not exist yet, so a
    // read-only home stops its creation at the first level.
    ReadOnlyFolder readOnly(l.home.path());
    if (!readOnly.done())
        GTEST_SKIP() << "cannot make the folder read-only here";
    const DataFolder d = ChooseDataFolder(l.bin(), l.user(), SharedDataFolder(l.bin()));
    EXPECT_FALSE(d.portable);
    EXPECT_TRUE(d.error.contains(l.user())) << d.error.toStdString();
}

TEST(DataFolder, AMissingDefaultChartIsNamed)
{
    Layout l;
    QFile::remove(l.share() + "/SkyChart.BMP");
    const DataFolder d = ChooseDataFolder(l.bin(), l.user(), SharedDataFolder(l.bin()));
    EXPECT_TRUE(d.error.contains("SkyChart.BMP")) << d.error.toStdString();
    // One missing file does not stop the others: the projection and the database are still made,
    // and the error names the chart.
    EXPECT_EQ(d.created, QStringList({"SkyChart.projection", "SkyDB.mdb"}));
    EXPECT_FALSE(QFile::exists(l.user() + "/SkyChart.BMP.part"));
}

TEST(Settings, ThoseOfAnEarlierVersionAreCarriedOverOnce)
{
    QTemporaryDir dir;
    QSettings earlier(dir.filePath("Unknown Organization/Vellumsky.conf"), QSettings::IniFormat);
    earlier.setValue("nightVision", true);
    earlier.setValue("database/shared", "postgresql://ada@/skylog?host=/run/postgresql");
    // Writes the values to disk, so they are there for whoever reads the file and not only in this
    // object.
    earlier.sync();
    QSettings current(dir.filePath("Torvane/Vellumsky.conf"), QSettings::IniFormat);
    EXPECT_TRUE(CarryOverEarlierSettings(earlier, current));
    EXPECT_EQ(current.value("nightVision").toBool(), true);
    EXPECT_EQ(current.value("database/shared").toString(), "postgresql://ada@/skylog?host=/run/postgresql");
    // Once: a later change of the user's is never undone by the old file.
    current.setValue("nightVision", false);
    EXPECT_FALSE(CarryOverEarlierSettings(earlier, current));
    EXPECT_EQ(current.value("nightVision").toBool(), false);
    EXPECT_EQ(earlier.value("nightVision").toBool(), true) << "the old settings stay as they were";
    // With no earlier file there is nothing to carry over, and the call reports false just as a
    // repeated one does.
    QSettings none(dir.filePath("None/Vellumsky.conf"), QSettings::IniFormat);
    QSettings fresh(dir.filePath("Fresh/Vellumsky.conf"), QSettings::IniFormat);
    EXPECT_FALSE(CarryOverEarlierSettings(none, fresh));
}

// Two first starts at once seed one folder: neither reports a problem and the folder is complete.
TEST(DataFolder, TwoFirstStartsAtOnceSeedOneFolderWithoutErrors)
{
    // How the two threads interleave differs from run to run, so the race is tried twenty times,
    // each on a new Layout to make it a first start again.
    for (int round = 0; round < 20; ++round) {
        Layout l;
        // A chart large enough that the copies overlap in time.
        writeFileBytes(l.share() + "/SkyChart.BMP", QByteArray(4 << 20, 'c'));
        DataFolder first, second;
        std::thread other([&] { second = ChooseDataFolder(l.bin(), l.user(), SharedDataFolder(l.bin())); });
        first = ChooseDataFolder(l.bin(), l.user(), SharedDataFolder(l.bin()));
        // The other thread writes `second` through a reference, so it may be read only after the
        // join.
        other.join();
        EXPECT_EQ(first.error, "") << round;
        EXPECT_EQ(second.error, "") << round;
        // The full 4,194,304 bytes must be there; a reader or a rename that met a half-written
        // copy would leave fewer.
        EXPECT_EQ(QFileInfo(l.user() + "/SkyChart.BMP").size(), 4 << 20);
        EXPECT_EQ(readFileBytes(l.user() + "/SkyChart.projection"), "projection = gnomonic");
        EXPECT_EQ(queryRows(l.user() + "/SkyDB.mdb", "select count(*) from OB_StarShow"), (QList<QStringList>{{"0"}}));
        // Hidden files are counted too, so a temporary whose name starts with a dot would raise
        // the count above the chart, projection and database.
        EXPECT_EQ(QDir(l.user()).entryList(QDir::Files | QDir::Hidden).size(), 3)
            << QDir(l.user()).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString() << ": no partial files left";
    }
}

// A data folder another user could write into gets nothing of the program's.
TEST(DataFolder, AFolderWritableByOthersIsNotSeeded)
{
    Layout l;
    ASSERT_TRUE(QDir().mkpath(l.user()));
    // The folder exists beforehand and others get write and search permission on top of what it
    // had. The refusal must then come before the first file is written, which the empty listing
    // below confirms.
    ASSERT_TRUE(QFile::setPermissions(l.user(), QFile::permissions(l.user()) | QFile::WriteOther | QFile::ExeOther));
    const DataFolder d = ChooseDataFolder(l.bin(), l.user(), SharedDataFolder(l.bin()));
    EXPECT_TRUE(d.error.contains("nothing was copied")) << d.error.toStdString();
    EXPECT_TRUE(d.created.isEmpty());
    EXPECT_TRUE(QDir(l.user()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}
