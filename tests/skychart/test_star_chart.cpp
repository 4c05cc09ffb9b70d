/*
 * Checks the gnomonic projection, the charts drawn with it and the text file that describes it.
 * Sky positions in degrees are projected to continuous pixel coordinates, where a whole number is
 * a pixel's corner and its centre lies half a pixel further, and are then turned back. Rendering
 * tests write small catalogues into temporary folders or place stars at known pixels, then measure
 * the ink. The last tests follow a chart and its projection file as a pair, through writing, a
 * failed replacement and a mismatch; their steps build on the files left by earlier ones.
 */
#include "chart/bitmap_file.h"
#include "common/errors.h"
#include "sky/gnomonic_projection.h"
#include "skychart/star_chart.h"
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
    // The cross product is twice the area of the triangle a, b, p; dividing by the base gives its
    // height. The points a and b must differ, or this divides by zero.
    return std::abs(d.x() * (p.y() - a.y()) - d.y() * (p.x() - a.x())) / std::hypot(d.x(), d.y());
}

// A point on the great circle through two sky positions (unit vectors slerped).
void greatCirclePoint(double ra1, double dec1, double ra2, double dec2, double t, double &ra, double &dec)
{
    constexpr double r = std::numbers::pi / 180;
    const double a[3] = {std::cos(dec1 * r) * std::cos(ra1 * r), std::cos(dec1 * r) * std::sin(ra1 * r), std::sin(dec1 * r)};
    const double b[3] = {std::cos(dec2 * r) * std::cos(ra2 * r), std::cos(dec2 * r) * std::sin(ra2 * r), std::sin(dec2 * r)};
    // The angle between the two positions. They must be neither equal nor opposite, because its
    // sine is a divisor below.
    const double omega = std::acos(a[0] * b[0] + a[1] * b[1] + a[2] * b[2]);
    double v[3];
    for (int i = 0; i < 3; ++i)
        v[i] = (std::sin((1 - t) * omega) * a[i] + std::sin(t * omega) * b[i]) / std::sin(omega);
    // Interpolating this way keeps the vector at unit length, so its z component is directly the
    // sine of the declination.
    dec = std::asin(v[2]) / r;
    // atan2 returns -180 to 180; adding 360 before the remainder turns -30 into 330 and leaves 30
    // as it is.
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
    // Pixel rows count downwards, so further north means a smaller y.
    EXPECT_LT(p.project(48, 60)->y(), 850) << "north is up";
    EXPECT_LT(p.project(52, 58)->x(), 1200) << "east (greater right ascension) is left";
    // 30 degrees from the centre along the equator of the projection is the chart's edge.
    const GnomonicProjection equator(0, 0, 60, 2400, 1700);
    // The field is the full width: 60 degrees leave 30 on each side. Right ascension 330 is 30
    // degrees west of 0 and so falls on the right edge.
    EXPECT_NEAR(equator.project(330, 0)->x(), 2400, 1e-6);
    EXPECT_FALSE(equator.project(180, 0)) << "the far side is never drawn";
}

TEST(Gnomonic, GreatCirclesAreStraightLines)
{
    const GnomonicProjection p(48, 58, 60, 2400, 1700);
    // A meteor's path is a great circle: every point of it falls on one straight line.
    const double ra1 = 30, dec1 = 45, ra2 = 70, dec2 = 70;
    const QPointF a = *p.project(ra1, dec1), b = *p.project(ra2, dec2);
    // A great circle lies in a plane through the sphere's centre, and that plane cuts the chart's
    // plane in a straight line.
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
    // The columns are declination in degrees, right ascension in hours and magnitude: 3.2 hours *
    // 15 = 48 degrees. The comment and the unreadable last line are skipped, leaving three stars.
    // The one of magnitude 9 is still read and is dropped only when drawing.
    writeFileBytes(dir.filePath("BSC"), "# comment\n 58.0  3.2  1.0 \"bright\"\n 58.0  3.4  5.5 \"faint\"\n"
                                        " 61.0  3.2  9.0 \"too faint\"\nnot a star\n");
    writeFileBytes(dir.filePath("arcs"), " 50.0 3.0 60.0 3.0 # a line\n");
    const QList<CatalogueStar> stars = readStarCatalogue(dir.filePath("BSC"));
    ASSERT_EQ(stars.size(), 3);
    EXPECT_DOUBLE_EQ(stars[0].raDeg, 48.0);
    EXPECT_EQ(readConstellationArcs(dir.filePath("arcs")).size(), 1);

    const GnomonicProjection p(48, 58, 20, 400, 300);
    const QImage chart = renderStarChart(p, stars, readConstellationArcs(dir.filePath("arcs")));
    // Counts dark pixels in a square reaching 12 pixels each way. The first two stars are about 31
    // pixels apart on this chart, so their squares do not overlap.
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
    EXPECT_TRUE(p.description().contains("projection = gnomonic"));
}

TEST(DefaultChart, IsARealReadableStarChart)
{
    const QString path = QStringLiteral(VELLUMSKY_DEFAULT_CHART);
    const Bitmap chart = ReadBitmapFile(path);
    EXPECT_GE(chart.width(), 2000);
    EXPECT_GE(chart.height(), 1400);
    EXPECT_EQ(chart.format.bitsPerPixel, 24);
    int black = 0;
    // Every second row and column is sampled, a quarter of the pixels, which is enough for a count
    // this coarse.
    for (int y = 0; y < chart.height(); y += 2)
        for (int x = 0; x < chart.width(); x += 2)
            black += chart.pixels.pixel(x, y) == qRgb(0, 0, 0);
    EXPECT_GT(black, 1000) << "hundreds of stars";
    // Removes the three letters of the extension but keeps the dot, so chart.bmp leads to
    // chart.projection.
    EXPECT_TRUE(QFile::exists(path.left(path.size() - 3) + "projection"));
}

TEST(StarChart, StarsLieAtTheirProjectedPointsWithinATenthOfAPixel)
{
    // Stars drawn by the chart maker's rule, their ink (darkness-weighted, at pixel centres) read
    // back through the projection description: the catalogue position within a tenth of a pixel.
    const GnomonicProjection drawn(48, 58, 60, 1200, 850);
    // Working from the description instead of the original includes any rounding of the written
    // numbers in the measured error.
    const GnomonicProjection p = GnomonicProjection::fromDescription(drawn.description());
    QList<CatalogueStar> stars;
    for (int i = 0; i < 60; ++i) {
        // Sixty places in ten columns and six rows, from pixel 40,40 to 1051,694, so the window
        // read around each stays on the chart and clear of its neighbours.
        const SkyPosition s = p.pixelToSky(QPoint(40 + (i % 10) * 112 + i % 7, 40 + (i / 10) * 130 + i % 5));
        // The small shifts move stars off exact pixel centres; without them an error in placing
        // fractions of a pixel could go unseen.
        stars.append({s.ra + 0.013 * (i % 3), s.dec - 0.007 * (i % 4), 1.0 + (i % 3)});
    }
    const QImage chart = renderStarChart(p, stars, {});
    // The mean scale: 60 degrees over 1200 pixels is 0.05 degree a pixel, so the limit below is
    // 0.005 degree.
    const double pixelDeg = p.field() / p.width();
    int checked = 0;
    for (const CatalogueStar &star : stars) {
        const QPointF at = *p.project(star.raDeg, star.decDeg);
        double sx = 0, sy = 0, sw = 0;
        bool clean = true; // only grey ink: no grid line crosses the star
        for (int y = int(at.y()) - 10; y <= int(at.y()) + 10; ++y)
            for (int x = int(at.x()) - 10; x <= int(at.x()) + 10; ++x) {
                const QRgb c = chart.pixel(x, y);
                const bool grey = qRed(c) == qGreen(c) && qGreen(c) == qBlue(c);
                if (!grey) {
                    clean = false;
                    continue;
                }
                // White paper weighs 0 and black ink 255, so partly covered edge pixels count by
                // their darkness. That is what makes a result finer than a pixel possible.
                const double w = 255 - qGray(c);
                sx += w * (x + 0.5);
                sy += w * (y + 0.5);
                sw += w;
            }
        // A coloured line would pull the centre aside, and without any ink the mean would divide
        // by zero, so such stars are passed over.
        if (!clean || sw == 0)
            continue;
        const SkyPosition read = p.unproject(QPointF(sx / sw, sy / sw));
        EXPECT_LT(AngularDistance(read, {star.raDeg, star.decDeg}), 0.1 * pixelDeg) << star.raDeg << " " << star.decDeg;
        ++checked;
    }
    // At least a third of the sixty stars must have been measured, or skipping could leave the
    // test without content.
    EXPECT_GE(checked, 20);
}

TEST(Gnomonic, RoundTripsAcrossTheWholeChartAndItsCorners)
{
    // The four charts cover the usual case, odd sizes with a southern centre, a field containing
    // the pole, and one crossing right ascension 0.
    for (const GnomonicProjection &p : {GnomonicProjection(48, 58, 60, 2400, 1700), GnomonicProjection(270, -20, 90, 801, 601),
                                        GnomonicProjection(0, 89.5, 40, 1000, 1000), GnomonicProjection(359.9, 0, 10, 300, 200)}) {
        for (int y = 0; y < p.height(); y += p.height() / 17 + 1)
            for (int x = 0; x < p.width(); x += p.width() / 23 + 1) {
                // The steps can miss the last column and row: for 2400 pixels the step is 105 and
                // ends at 2310. The two extra points put the right and bottom edges in.
                for (const QPoint pixel : {QPoint(x, y), QPoint(p.width() - 1, y), QPoint(x, p.height() - 1)}) {
                    const SkyPosition s = p.pixelToSky(pixel);
                    ASSERT_GE(s.ra, 0);
                    ASSERT_LT(s.ra, 360);
                    const auto back = p.project(s.ra, s.dec);
                    ASSERT_TRUE(back);
                    // pixelToSky takes the centre of a pixel, so projecting back lands half a unit
                    // beyond its whole-number coordinates.
                    EXPECT_NEAR(back->x(), pixel.x() + 0.5, 1e-6);
                    EXPECT_NEAR(back->y(), pixel.y() + 0.5, 1e-6);
                }
            }
    }
}

TEST(ProjectionFile, WrittenAndReadInOnePlace)
{
    const GnomonicProjection p(48, 58, 60, 2400, 1700);
    EXPECT_EQ(GnomonicProjection::fromDescription(p.description()), p);
    // The "projection =" key selects the kind; what it reads maps every pixel as the original.
    const std::shared_ptr<const ChartProjection> parsed = ParseChartProjection(p.description());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->description(), p.description());
    // A corner at each end, the middle and an arbitrary point; each must return to exactly the
    // same whole pixel.
    for (const QPoint pixel : {QPoint(0, 0), QPoint(1200, 850), QPoint(2399, 1699), QPoint(17, 1500)}) {
        const SkyPosition sky = parsed->pixelToSky(pixel);
        EXPECT_DOUBLE_EQ(sky.ra, p.pixelToSky(pixel).ra);
        EXPECT_DOUBLE_EQ(sky.dec, p.pixelToSky(pixel).dec);
        EXPECT_EQ(parsed->skyToPixel(sky), std::optional(pixel)) << pixel.x() << "," << pixel.y();
    }
    // Adding 180 to the right ascension and reversing the declination gives the point opposite the
    // centre.
    EXPECT_FALSE(parsed->skyToPixel(SkyPosition{228, -58})) << "the opposite sky is on no chart";
    // The chart maker's own file of the default chart reads back as the projection it drew.
    const std::shared_ptr<const ChartProjection> read =
        ReadChartProjectionFile(ProjectionFilePath(QStringLiteral(VELLUMSKY_DEFAULT_CHART)));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->width(), 2400);
    QTemporaryDir dir;
    // A missing file gives an empty result, unlike a malformed description, which throws.
    EXPECT_FALSE(ReadChartProjectionFile(dir.filePath("none.projection"))) << "no file is no projection";

    const QString good = p.description();
    // Each text is the good one with a single change, apart from the empty one. If the wording of
    // the description changes, a replacement finds nothing, the text stays valid and the case
    // reports itself as accepted. The scale case puts a 9 before the existing digits, so about
    // 2078.46, which is 1200 / tan 30, no longer fits field and width.
    const struct {
        const char *what;
        QString text;
    } bad[] = {
        {"empty", ""},
        {"other projection", QString(good).replace("gnomonic", "stereographic")},
        {"no key", good + "garbage line\n"},
        {"dec out of range", QString(good).replace("centre_dec_deg = 58", "centre_dec_deg = 95")},
        {"no width", QString(good).replace("width_px", "wide")},
        {"fractional height", QString(good).replace("height_px = 1700", "height_px = 1700.5")},
        {"text field", QString(good).replace("field_deg = 60", "field_deg = wide")},
        {"scale disagrees", QString(good).replace("pixels_per_tangent_unit = ", "pixels_per_tangent_unit = 9")},
        {"mirrored", QString(good).replace("east left", "east right")},
    };
    for (const auto &b : bad) {
        try {
            ParseChartProjection(b.text);
            ADD_FAILURE() << b.what << ": accepted";
        } catch (const VellumError &e) {
            // The fixed beginning shows that the refusal comes from parsing the description and
            // not from some other error.
            EXPECT_TRUE(e.message().startsWith("Projection description: ")) << b.what;
        }
    }
}

TEST(ChartPair, WrittenBothOrNeitherAndAProjectionOfAnotherChartIsRefused)
{
    QTemporaryDir dir;
    writeFileBytes(dir.filePath("BSC"), " 58.0  3.2  1.0 \"bright\"\n 40.0  2.0  3.0 \"another\"\n");
    writeFileBytes(dir.filePath("arcs"), " 50.0 3.0 60.0 3.0 # a line\n");
    const QString chart = dir.filePath("SkyChart.BMP"), projection = dir.filePath("SkyChart.projection");
    WriteStarChart(chart, GnomonicProjection(48, 58, 30, 300, 200), dir.filePath("BSC"), dir.filePath("arcs"));
    EXPECT_NO_THROW(CheckProjectionBelongsToChart(chart));
    EXPECT_TRUE(QString::fromUtf8(readFileBytes(projection)).contains("chart_file_sha256 = "));
    ASSERT_TRUE(ReadChartProjectionFile(projection)) << "the record is no obstacle to reading the projection";

    // The projection cannot be replaced: the chart is not replaced either.
    const QByteArray chartBefore = readFileBytes(chart), projectionBefore = readFileBytes(projection);
    {
        // The inner block ends this object's life before the later steps, which have to write to
        // both files again.
        ReadOnlyFolder readOnly(projection);
        ASSERT_TRUE(readOnly.done());
        // The new centre, 30,40, differs from the old one, so a replaced file would not have the
        // same bytes.
        EXPECT_THROW(WriteStarChart(chart, GnomonicProjection(30, 40, 30, 300, 200), dir.filePath("BSC"), dir.filePath("arcs")),
                     VellumError);
        EXPECT_EQ(readFileBytes(chart), chartBefore);
        EXPECT_EQ(readFileBytes(projection), projectionBefore);
        EXPECT_NO_THROW(CheckProjectionBelongsToChart(chart));
    }

    // A chart of the same size put beside the old projection (a pair replaced halfway by hand or
    // by an older program): the projection is refused, naming both files.
    Bitmap other;
    // The size is again 300 by 200, so comparing dimensions could not tell the charts apart; the
    // recorded checksum has to.
    other.pixels = renderStarChart(GnomonicProjection(30, 40, 30, 300, 200), readStarCatalogue(dir.filePath("BSC")), {});
    other.format.bitsPerPixel = 24;
    // Writes the bitmap alone, leaving the projection file with the checksum of the previous
    // chart.
    WriteBitmapFile(chart, other);
    try {
        CheckProjectionBelongsToChart(chart);
        ADD_FAILURE() << "a projection of another chart was taken";
    } catch (const VellumError &e) {
        EXPECT_TRUE(e.message().contains("SkyChart.projection") && e.message().contains("not used")) << e.what();
    }
    // An older projection file without a record is taken as it is.
    writeFileBytes(projection, GnomonicProjection(48, 58, 30, 300, 200).description().toUtf8());
    EXPECT_NO_THROW(CheckProjectionBelongsToChart(chart));
}
