/*
 * Checks the sky projection with numbers that can be worked out by hand, and the chart drawing by
 * counting dark pixels. The projection tests go from right ascension and declination in degrees to
 * pixels and back. The drawing test writes a tiny catalogue and arc list to a temporary folder,
 * reads them and renders them through a projection of its own. The last test reads a finished
 * chart file instead, whose path comes from a build macro.
 */
#include "gnomonic.h"
#include "star_chart.h"
#include "support/test_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// Distance of p from the straight line through a and b, in pixels.
double offLine(QPointF a, QPointF b, QPointF p)
{
    const QPointF d = b - a;
    // The cross product is the area spanned by a-b and a-p; dividing by the length of a-b leaves
    // the distance. The points a and b must differ, or this divides by zero.
    return std::abs(d.x() * (p.y() - a.y()) - d.y() * (p.x() - a.x())) / std::hypot(d.x(), d.y());
}

// A point on the great circle through two sky positions (unit vectors slerped).
void greatCirclePoint(double ra1, double dec1, double ra2, double dec2, double t, double &ra, double &dec)
{
    constexpr double r = std::numbers::pi / 180;
    const double a[3] = {std::cos(dec1 * r) * std::cos(ra1 * r), std::cos(dec1 * r) * std::sin(ra1 * r), std::sin(dec1 * r)};
    const double b[3] = {std::cos(dec2 * r) * std::cos(ra2 * r), std::cos(dec2 * r) * std::sin(ra2 * r), std::sin(dec2 * r)};
    // The sine of this angle divides the weights below, so the two positions may be neither equal
    // nor opposite.
    const double omega = std::acos(a[0] * b[0] + a[1] * b[1] + a[2] * b[2]);
    double v[3];
    for (int i = 0; i < 3; ++i)
        v[i] = (std::sin((1 - t) * omega) * a[i] + std::sin(t * omega) * b[i]) / std::sin(omega);
    dec = std::asin(v[2]) / r;
    // atan2 gives -180 to 180 degrees; adding 360 and taking the remainder makes -90 into 270 and
    // leaves 30 as 30.
    ra = std::fmod(std::atan2(v[1], v[0]) / r + 360, 360);
}

} // namespace

TEST(Gnomonic, CentreLandsInTheMiddleAndNorthIsUpEastLeft)
{
    const GnomonicProjection p(48, 58, 60, 2400, 1700);
    const auto centre = p.project(48, 58);
    ASSERT_TRUE(centre);
    EXPECT_NEAR(centre->x(), 1200, 1e-9);
    EXPECT_NEAR(centre->y(), 850, 1e-9);
    EXPECT_LT(p.project(48, 60)->y(), 850) << "north is up";
    EXPECT_LT(p.project(52, 58)->x(), 1200) << "east (greater right ascension) is left";
    // 30 degrees from the centre along the equator of the projection is the chart's edge.
    const GnomonicProjection equator(0, 0, 60, 2400, 1700);
    // Half the width is 1200 pixels for 30 degrees, so the scale is 1200 / tan 30, about 2078.
    // Right ascension 330 lies 30 degrees west of 0 and so lands at 1200 + 1200.
    EXPECT_NEAR(equator.project(330, 0)->x(), 2400, 1e-6);
    EXPECT_FALSE(equator.project(180, 0)) << "the far side is never drawn";
}

TEST(Gnomonic, GreatCirclesAreStraightLines)
{
    const GnomonicProjection p(48, 58, 60, 2400, 1700);
    // A meteor's path is a great circle: every point of it falls on one straight line.
    const double ra1 = 30, dec1 = 45, ra2 = 70, dec2 = 70;
    const QPointF a = *p.project(ra1, dec1), b = *p.project(ra2, dec2);
    for (double t : {0.1, 0.25, 0.5, 0.75, 0.9}) {
        double ra = 0, dec = 0;
        greatCirclePoint(ra1, dec1, ra2, dec2, t, ra, dec);
        EXPECT_LT(offLine(a, b, *p.project(ra, dec)), 1e-6) << t;
    }
}

TEST(Gnomonic, PixelsTurnBackIntoSkyPositions)
{
    const GnomonicProjection p(48, 58, 60, 2400, 1700);
    for (const auto &[ra, dec] : {std::pair{48.0, 58.0}, {30.0, 45.0}, {75.0, 70.0}, {60.0, 40.0}}) {
        double backRa = 0, backDec = 0;
        p.unproject(*p.project(ra, dec), backRa, backDec);
        EXPECT_NEAR(backRa, ra, 1e-9);
        EXPECT_NEAR(backDec, dec, 1e-9);
    }
}

TEST(StarChart, ReadsTheCatalogueAndDrawsStarsBySize)
{
    QTemporaryDir dir;
    writeFileBytes(dir.filePath("BSC"), "# comment\n 58.0  3.2  1.0 \"bright\"\n 58.0  3.4  5.5 \"faint\"\n"
                                        " 61.0  3.2  9.0 \"too faint\"\nnot a star\n");
    writeFileBytes(dir.filePath("arcs"), " 50.0 3.0 60.0 3.0 # a line\n");
    // Right ascension is in hours in the file: 3.2 * 15 = 48 degrees. The comment and the
    // malformed line are skipped, but the star of magnitude 9 is still read; only the drawing
    // leaves it out.
    const QList<CatalogueStar> stars = readStarCatalogue(dir.filePath("BSC"));
    ASSERT_EQ(stars.size(), 3);
    EXPECT_DOUBLE_EQ(stars[0].raDeg, 48.0);
    EXPECT_EQ(readConstellationArcs(dir.filePath("arcs")).size(), 1);

    const GnomonicProjection p(48, 58, 20, 400, 300);
    const QImage chart = renderStarChart(p, stars, readConstellationArcs(dir.filePath("arcs")));
    // Counts in a square of 25 by 25 pixels, which must lie inside the image. The two drawn stars
    // are about 31 pixels apart, so neither square takes in the other star's centre.
    auto darkPixelsNear = [&](QPointF c) {
        int n = 0;
        for (int y = int(c.y()) - 12; y <= int(c.y()) + 12; ++y)
            for (int x = int(c.x()) - 12; x <= int(c.x()) + 12; ++x)
                n += qGray(chart.pixel(x, y)) < 64;
        return n;
    };
    EXPECT_GT(darkPixelsNear(*p.project(48, 58)), darkPixelsNear(*p.project(51, 58)));
    EXPECT_GT(darkPixelsNear(*p.project(51, 58)), 0);
    EXPECT_EQ(darkPixelsNear(*p.project(48, 61)), 0) << "stars beyond the faintest magnitude are left out";
    EXPECT_TRUE(projectionDescription(p).contains("projection = gnomonic"));
}

TEST(DefaultChart, IsARealReadableStarChart)
{
    const QString path = QStringLiteral(VELLUMSKY_DEFAULT_CHART);
    const Bitmap chart = ReadBitmapFile(path);
    EXPECT_GE(chart.width(), 2000);
    EXPECT_GE(chart.height(), 1400);
    EXPECT_EQ(chart.format.bitsPerPixel, 24);
    int black = 0;
    for (int y = 0; y < chart.height(); y += 2)
        for (int x = 0; x < chart.width(); x += 2)
            black += chart.pixels.pixel(x, y) == qRgb(0, 0, 0);
    EXPECT_GT(black, 1000) << "hundreds of stars";
    EXPECT_TRUE(QFile::exists(path.left(path.size() - 3) + "projection"));
}
