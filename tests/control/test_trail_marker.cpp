#include "chart/chart_canvas.h"
#include "control/trail_marker.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

QImage whiteChart()
{
    QImage chart(80, 60, QImage::Format_RGB32);
    chart.fill(Qt::white);
    return chart;
}

TEST(TrailMarker, StartThenEndAndNothingWhileThePanelIsOpen)
{
    using O = TrailMarker::Outcome;
    const struct {
        QPoint at;
        bool panelOpen;
        O outcome;
        quint8 step;
        bool marked;
    } steps[] = {
        {{10, 20}, true, O::Refused, 0, false},  // an open panel refuses even the first mark
        {{10, 20}, false, O::Started, 1, false},
        {{40, 25}, false, O::Ended, 0, true},
        {{50, 50}, true, O::Refused, 0, true},   // the trail waits for its data
        {{5, 5}, false, O::Started, 1, false},   // saved: a new trail begins
        {{6, 6}, true, O::Refused, 1, false},
    };
    TrailMarker marker;
    for (const auto &s : steps) {
        EXPECT_EQ(marker.startsNext(s.panelOpen), s.outcome == O::Started);
        EXPECT_EQ(marker.mark(s.at, s.panelOpen, nullptr, 0), s.outcome) << s.at.x();
        EXPECT_EQ(marker.step(), s.step) << s.at.x();
        EXPECT_EQ(marker.marked(), s.marked) << s.at.x();
    }
    EXPECT_EQ(marker.start(), QPoint(5, 5));
    EXPECT_EQ(marker.end(), QPoint(40, 25));
    marker.cancel();
    EXPECT_EQ(marker.step(), 0);
    EXPECT_TRUE(marker.startsNext(false));
}

TEST(TrailMarker, TheStartIsADotAndTheEndDrawsTheTrailWithItsMarker)
{
    QImage chart = whiteChart();
    ChartCanvas canvas(chart);
    TrailMarker marker;
    marker.mark({10, 30}, false, &canvas, 0x00FF00);
    EXPECT_EQ(chart.pixel(10, 30), qRgb(0, 0, 0));
    EXPECT_EQ(chart.pixel(11, 30), qRgb(255, 255, 255)) << "only the start pixel";
    marker.mark({50, 30}, false, &canvas, 0x00FF00);
    EXPECT_EQ(chart.pixel(30, 30), qRgb(0, 0, 0)) << "the line";
    EXPECT_EQ(chart.pixel(50, 30), qRgb(0, 255, 0)) << "the marker's dot at the end";
    EXPECT_EQ(chart.pixel(50, 28), qRgb(0, 255, 0)) << "the marker's circle";
}

} // namespace

TEST(TrailMarkingLogic, StepsAndProposals)
{
    EXPECT_EQ(NextMarkStep(true, 0), MarkStep::RefusedPanelOpen);
    EXPECT_EQ(NextMarkStep(true, 1), MarkStep::RefusedPanelOpen);
    EXPECT_EQ(NextMarkStep(false, 0), MarkStep::StartPoint);
    EXPECT_EQ(NextMarkStep(false, 1), MarkStep::EndPoint);
    EXPECT_EQ(ProposedSeqNo(0), "1");
    EXPECT_EQ(ProposedSeqNo(41), "42");
    EXPECT_EQ(ProposedSeqNo(-5), "-4");
    EXPECT_EQ(ProposedSeqNo(2147483647), "2147483648");
}
