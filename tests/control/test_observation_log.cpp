#include "chart/bitmap_file.h"
#include "control/observation_log.h"
#include "sky/gnomonic_projection.h"
#include "support/test_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A chart with a projection and an empty database, and the log over them, its clock fixed.
class ObservationLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteBitmapFile(dir.filePath("SkyChart.BMP"), patternChart(601, 401));
        writeFileBytes(dir.filePath("SkyChart.projection"), GnomonicProjection(48, 58, 40, 601, 401).description().toUtf8());
        ASSERT_EQ(chart.load(dir.filePath("SkyChart.BMP")), "");
        file.path = dir.filePath("SkyDB.mdb");
        ASSERT_EQ(ObservationStore::Make(file), "");
        ASSERT_EQ(store.Open(file), "");
        log.reset();
    }

    EntryFields entry(const QString &seqNo) const
    {
        EntryFields f;
        f.seqNo = seqNo;
        f.magnitude = "2";
        f.trail = "0";
        f.hour = "23";
        f.minute = "10";
        f.second = "05";
        f.colour = "White";
        f.date = QDate(2025, 8, 12);
        f.persianDate = "1404/05/21";
        return f;
    }

    QTemporaryDir dir;
    ChartState chart;
    DatabaseTarget file;
    ObservationStore store;
    ObservationLog log{store, chart, [] { return QDateTime(QDate(2025, 8, 12), QTime(23, 30), Qt::UTC); }};
};

} // namespace

// Marks and their messages, a save that is refused, one that is stored with its sky ends, and the
// numbers proposed after it.
TEST_F(ObservationLogTest, MarksSavesAndProposesAsTheWindowShowsThem)
{
    EXPECT_EQ(log.markerColour(), clRed);
    const struct {
        QPoint at;
        bool entryOpen;
        TrailMarker::Outcome outcome;
        const char *status;
    } marks[] = {
        {{100, 120}, true, TrailMarker::Outcome::Refused, "Please Set Data ..."},
        {{100, 120}, false, TrailMarker::Outcome::Started, "Please Set End Position ..."},
        {{350, 260}, false, TrailMarker::Outcome::Ended, "Position Set Successfully."},
    };
    for (const auto &m : marks) {
        const ObservationLog::Marked marked = log.mark(m.at, m.entryOpen);
        EXPECT_EQ(marked.outcome, m.outcome) << m.status;
        EXPECT_EQ(marked.status, m.status);
    }
    ASSERT_TRUE(log.markedSkyTrail().has_value());
    EXPECT_FALSE(chart.takeDrawnRect().isEmpty()) << "the trail is drawn";

    QStringList heard;
    const auto failed = [&](const QString &text) { heard << text; };
    EntryFields bad = entry("7");
    bad.magnitude = "bright";
    const ObservationLog::Saved refused = log.save(bad, '.', failed);
    EXPECT_FALSE(refused.closeEntry);
    EXPECT_TRUE(refused.status && !refused.status->isEmpty());
    EXPECT_EQ(log.lastSeqNo(), 0);

    const ObservationLog::Saved saved = log.save(entry("7"), '.', failed);
    EXPECT_EQ(saved.status, "Saved Successfully.");
    EXPECT_TRUE(saved.closeEntry);
    EXPECT_TRUE(heard.isEmpty());
    EXPECT_EQ(log.lastSeqNo(), 7);
    EXPECT_EQ(log.proposalBase(false), 7);
    EXPECT_EQ(queryRows(file.path, "select ob_no, ob_start_ra is not null from OB_StarShow"), (QList<QStringList>{{"7", "1"}}));

    // Numbering on from tonight: the highest stored in the night of the clock's moment.
    EXPECT_EQ(log.proposalBase(true), 7);
    log.reset();
    EXPECT_EQ(log.proposalBase(false), 0);
    EXPECT_EQ(log.proposalBase(true), 7) << "after a restart too";
}

// A trail keeps the sky ends of the picture it was marked on: another chart shown before the entry
// is saved does not move them.
TEST_F(ObservationLogTest, ATrailKeepsTheSkyOfThePictureItWasMarkedOn)
{
    const GnomonicProjection marked(48, 58, 40, 601, 401), other(200, -20, 60, 601, 401);
    log.mark({100, 120}, false);
    log.mark({350, 260}, false);
    writeFileBytes(dir.filePath("SkyChart.projection"), other.description().toUtf8());
    ASSERT_EQ(chart.load(dir.filePath("SkyChart.BMP")), "");
    ASSERT_EQ(log.save(entry("4"), '.', [](const QString &) {}).status, "Saved Successfully.");
    const QList<QStringList> rows = queryRows(file.path, "select ob_start_ra, ob_start_dec, ob_projection from OB_StarShow");
    ASSERT_EQ(rows.size(), 1);
    const SkyPosition start = marked.pixelToSky({100, 120});
    EXPECT_NEAR(rows[0][0].toDouble(), start.ra, 1e-6);
    EXPECT_NEAR(rows[0][1].toDouble(), start.dec, 1e-6);
    EXPECT_EQ(rows[0][2], marked.description());
}

// The association needs a marked trail on the sky; without a time it asks for one.
TEST_F(ObservationLogTest, TheAssociationFollowsTheMarkedTrail)
{
    EXPECT_FALSE(log.associate(QDate(2025, 8, 12), QTime(23, 10), {}).has_value()) << "nothing marked";
    log.mark({100, 120}, false);
    log.mark({350, 260}, false);
    const std::optional<AssociationLine> wanted = log.associate(QDate(2025, 8, 12), std::nullopt, {});
    ASSERT_TRUE(wanted.has_value());
    EXPECT_EQ(wanted->text, TimeWantedLine().text);
    log.cancelMark();
    EXPECT_TRUE(log.startsNext(false));
}

// A failing database: the caller hears "Not saved: ..." before the error is raised.
TEST_F(ObservationLogTest, AFailedSaveIsHeardBeforeItIsRaised)
{
    log.mark({100, 120}, false);
    log.mark({350, 260}, false);
    queryRows(file.path, "alter table OB_StarShow rename to Elsewhere");
    QStringList heard;
    EXPECT_THROW(log.save(entry("3"), '.', [&](const QString &text) { heard << text; }), VellumError);
    ASSERT_EQ(heard.size(), 1);
    EXPECT_TRUE(heard[0].startsWith("Not saved: ")) << heard[0].toStdString();
    EXPECT_EQ(log.lastSeqNo(), 0);
}
