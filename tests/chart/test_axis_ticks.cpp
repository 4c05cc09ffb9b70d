#include "chart/axis_ticks.h"

#include <gtest/gtest.h>

// Round steps that end on ticks; whole steps for counts.
TEST(AxisTicks, RoundStepsAndWholeCounts)
{
    const struct {
        double low, high;
        int most;
        bool whole;
        double tickLow, tickHigh, step;
        int decimals;
        const char *format;
    } cases[] = {
        {0, 5.7 * 1.1, 5, false, 0, 8, 2, 0, "%.0f"},        // the ZHR axis that read 1.4/2.8/4.3/5.7
        {0, 1.1, 5, false, 0, 1.5, 0.5, 1, "%.1f"},          // a small ZHR: halves
        {0, 2, 5, true, 0, 2, 1, 0, "%.0f"},                 // two observers: 0, 1, 2 (not 0, 0, 1, 1, 2)
        {0, 1.5, 5, true, 0, 2, 1, 0, "%.0f"},               // half meteors counted: whole ticks still
        {0, 37, 6, true, 0, 40, 10, 0, "%.0f"},
        {251.2, 269.5, 6, false, 250, 270, 5, 0, "%.0f"},    // solar longitude
        {0, 1234, 5, false, 0, 1500, 500, 0, "%.0f"},
        {0, 0.033, 5, false, 0, 0.04, 0.01, 2, "%.2f"},
        {3, 3, 5, true, 3, 4, 1, 0, "%.0f"},                 // nothing to span: one step
    };
    for (const auto &c : cases) {
        const AxisTicks t = RoundTicks(c.low, c.high, c.most, c.whole);
        const std::string what = std::to_string(c.low) + ".." + std::to_string(c.high);
        EXPECT_DOUBLE_EQ(t.step, c.step) << what;
        EXPECT_NEAR(t.low, c.tickLow, 1e-9) << what;
        EXPECT_NEAR(t.high, c.tickHigh, 1e-9) << what;
        EXPECT_LE(t.low, c.low) << what;
        EXPECT_GE(t.high, c.high) << what;
        EXPECT_LE(t.count() - 1, c.most * 2) << what;
        EXPECT_EQ(t.decimals, c.decimals) << what;
        EXPECT_EQ(t.labelFormat().toStdString(), c.format) << what;
    }
}
