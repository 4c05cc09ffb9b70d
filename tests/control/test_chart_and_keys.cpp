#include "chart/bitmap_file.h"
#include "common/errors.h"
#include "control/chart_panning.h"
#include "control/chart_state.h"
#include "control/keyboard_pointer.h"
#include "control/sky_readout.h"
#include "observations/observation_store.h"
#include "sky/gnomonic_projection.h"
#include "support/test_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(KeyboardPointer, ArrowKeysStepByOneOrTenAndOtherKeysNot)
{
    const struct {
        int key;
        bool shift;
        std::optional<QPoint> step;
    } cases[] = {
        {Qt::Key_Left, false, QPoint(-1, 0)}, {Qt::Key_Right, false, QPoint(1, 0)},
        {Qt::Key_Up, false, QPoint(0, -1)},   {Qt::Key_Down, false, QPoint(0, 1)},
        {Qt::Key_Left, true, QPoint(-10, 0)}, {Qt::Key_Down, true, QPoint(0, 10)},
        {Qt::Key_Space, false, std::nullopt}, {Qt::Key_A, true, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(KeyboardPointer::step(c.key, c.shift), c.step) << c.key << " shift " << c.shift;
}

TEST(KeyboardPointer, StartsWhereTheMouseRestsElseInTheMiddleOfTheView)
{
    const QPoint middle(300, 200);
    KeyboardPointer p;
    EXPECT_EQ(p.point(middle), middle);
    EXPECT_EQ(p.move(QPoint(1, 0), middle), QPoint(301, 200));
    EXPECT_EQ(p.move(QPoint(0, -10), QPoint(5, 5)), QPoint(301, 190)); // from where the keys left it
    p.follow(QPoint(40, 50));
    EXPECT_EQ(p.point(middle), QPoint(40, 50));
    EXPECT_EQ(p.move(QPoint(0, 1), middle), QPoint(40, 51));
    p.leave();
    EXPECT_EQ(p.move(QPoint(-1, 0), middle), QPoint(299, 200));
}

class ChartStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        WriteBitmapFile(chartPath(), patternChart(601, 401));
    }
    QString chartPath() const { return dir.filePath("SkyChart.BMP"); }
    void writeProjection(const QString &text) const
    {
        writeFileBytes(dir.filePath("SkyChart.projection"), text.toUtf8());
    }

    QTemporaryDir dir;
    const GnomonicProjection projection{48, 58, 40, 601, 401};
};

TEST_F(ChartStateTest, TheProjectionIsTakenOnlyWhenItFitsTheChart)
{
    const struct {
        const char *how;
        QString file; // empty: no projection file
        bool taken;
        bool problem;
    } cases[] = {
        {"none", QString(), false, false},
        {"fitting", projection.description(), true, false},
        {"another size", GnomonicProjection(48, 58, 40, 600, 400).description(), false, false},
        {"malformed", QStringLiteral("projection = gnomonic\ncentre_ra_deg = x\n"), false, true},
    };
    for (const auto &c : cases) {
        QFile::remove(dir.filePath("SkyChart.projection"));
        if (!c.file.isEmpty())
            writeProjection(c.file);
        ChartState chart;
        const QString problem = chart.load(chartPath());
        EXPECT_TRUE(chart.loaded()) << c.how;
        EXPECT_EQ(chart.projection() != nullptr, c.taken) << c.how;
        EXPECT_EQ(!problem.isEmpty(), c.problem) << c.how << ": " << problem.toStdString();
        EXPECT_EQ(chart.skyTrail(QPoint(1, 2), QPoint(3, 4)).has_value(), c.taken) << c.how;
        EXPECT_EQ(chart.projectionDescription(), c.taken ? projection.description() : QString()) << c.how;
    }
}

TEST_F(ChartStateTest, DrawingIsUndoneByTheCleanChartAndAMissingChartLeavesTheOldOne)
{
    writeProjection(projection.description());
    ChartState chart;
    EXPECT_EQ(chart.canvas(), nullptr);
    EXPECT_THROW(chart.exportImage(dir.filePath("Export.bmp")), VellumError);
    ASSERT_TRUE(chart.load(chartPath()).isEmpty());
    const std::optional<SkyTrailEnds> sky = chart.skyTrail(QPoint(300, 200), QPoint(0, 0));
    ASSERT_TRUE(sky);
    EXPECT_NEAR(sky->start.ra, 48, 1e-9);
    EXPECT_NEAR(sky->start.dec, 58, 1e-9);

    chart.canvas()->penColor = clRed;
    chart.canvas()->moveTo(10, 10);
    chart.canvas()->lineTo(200, 150);
    EXPECT_FALSE(chart.takeDrawnRect().isEmpty());
    EXPECT_NE(chart.displayed()->bitmap.pixels, chart.clean().pixels);
    chart.showClean();
    EXPECT_EQ(chart.displayed()->bitmap.pixels, chart.clean().pixels);

    // The export stamps the displayed pixels only; the clean chart stays as read.
    chart.exportImage(dir.filePath("Export.bmp"));
    const Bitmap exported = ReadBitmapFile(dir.filePath("Export.bmp"));
    EXPECT_EQ(exported.pixels.convertToFormat(QImage::Format_RGB32), chart.displayed()->bitmap.pixels);
    EXPECT_NE(chart.displayed()->bitmap.pixels, chart.clean().pixels);

    EXPECT_THROW(chart.load(dir.filePath("missing.BMP")), VellumError);
    ASSERT_TRUE(chart.loaded());
    EXPECT_TRUE(chart.projection());
}

TEST(ShowerTable, ABrokenTableIsReportedOnceAndLeavesNoShowers)
{
    QTemporaryDir data, shared;
    writeFileBytes(data.filePath("showers.csv"), "not,a,shower,table\n1,2\n");
    QStringList reported;
    ShowerTable table(data.path() + u'/', shared.path() + u'/', [&](const QString &problem) { reported << problem; });
    EXPECT_TRUE(table.showers().isEmpty());
    EXPECT_TRUE(table.showers().isEmpty());
    EXPECT_EQ(reported.size(), 1);
}

TEST(Radiants, WithoutAProjectionOrListedSkyRowsTheNotesSayWhy)
{
    QTemporaryDir dir;
    WriteBitmapFile(dir.filePath("SkyChart.BMP"), patternChart(601, 401));
    DatabaseTarget file;
    file.path = dir.filePath("SkyDB.mdb");
    ASSERT_EQ(ObservationStore::Make(file), "");
    ObservationStore store;
    ASSERT_EQ(store.Open(file), "");
    ChartState chart;
    chart.load(dir.filePath("SkyChart.BMP"));
    EXPECT_EQ(ShowRadiants(store, {1, 2}, {}, chart), "Radiants: this chart has no projection.");
    const GnomonicProjection projection(48, 58, 40, 601, 401);
    writeFileBytes(dir.filePath("SkyChart.projection"), projection.description().toUtf8());
    chart.load(dir.filePath("SkyChart.BMP"));
    EXPECT_EQ(ShowRadiants(store, {}, {}, chart), "Radiants: search first; none of the rows listed has sky positions.");
    EXPECT_TRUE(chart.takeDrawnRect().isEmpty());
}

} // namespace

TEST(ChartViewLogic, CentringUsesTheOuterSizeAndNoLimit)
{
    EXPECT_EQ(CenteredImagePosition(QSize(992, 647), 500, 400), QPoint(-4, -77));
    EXPECT_EQ(CenteredImagePosition(QSize(992, 647), 0, 0), QPoint(496, 323));
}

TEST(ChartViewLogic, EachAxisMovesOnlyStrictlyInsideItsLimits)
{
    const struct {
        QPoint pos, mouse, anchor, expected;
    } cases[] = {
        {{-5, -5}, {10, 10}, {12, 9}, {-7, -4}},
        {{-5, -5}, {10, 10}, {5, 10}, {-5, -5}},    // left would be 0
        {{-5, -5}, {10, 10}, {30, 10}, {-5, -5}},   // left would be -25, the limit -20 or below
        {{-5, -5}, {10, 10}, {24, 15}, {-19, -10}}, // -19 is inside
        {{-5, -5}, {10, 10}, {25, 30}, {-5, -25}},  // diagonal: x hits its limit, y still moves
    };
    for (const auto &c : cases)
        EXPECT_EQ(PanStep(c.pos, c.mouse, c.anchor, -20, -30), c.expected);
}
