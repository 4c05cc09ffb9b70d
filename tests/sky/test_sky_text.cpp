/*
 * Checks the text forms of right ascension and declination, passing each sample to both functions
 * as a plain number of degrees.
 */
#include "sky/sky_text.h"
#include "support/domain_support.h"

#include <gtest/gtest.h>

TEST(SkyText, RightAscensionAndDeclinationForms)
{
    // 359.999 is 23h 59.996m, which rounds to a full day and must wrap to 00h; -0.04 must not
    // print as -0.0.
    const struct {
        double value;
        const char *ra, *dec;
    } cases[] = {
        {48, "03h 12.0m (48.00\u00B0)", "+48.0\u00B0"},
        {0, "00h 00.0m (0.00\u00B0)", "+0.0\u00B0"},
        {359.999, "00h 00.0m (0.00\u00B0)", "+360.0\u00B0"},
        {-5.34, "23h 38.6m (354.66\u00B0)", "-5.3\u00B0"},
        {83.8221, "05h 35.3m (83.82\u00B0)", "+83.8\u00B0"},
        {-0.04, "23h 59.8m (359.96\u00B0)", "+0.0\u00B0"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(RaText(c.value), QString::fromUtf8(c.ra)) << c.value;
        EXPECT_EQ(DecText(c.value), QString::fromUtf8(c.dec)) << c.value;
    }
}
