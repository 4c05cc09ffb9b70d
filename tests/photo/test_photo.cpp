#include "common/errors.h"
#include "photo/photo_projection.h"
#include "photo/photo_wcs.h"
#include "photo/plate_solver.h"
#include "support/domain_support.h"
#include "support/photo_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace {

// The angular size of a pixel of the photograph at its centre, degrees.
double pixelDeg(const SyntheticPhoto &photo) { return photo.fieldDeg / photo.width; }

// The solution against the photograph's own projection over a grid of its pixels: the largest
// miss, in pixels.
double worstMissPixels(const PhotoWcs &wcs, const SyntheticPhoto &photo)
{
    double worst = 0;
    for (int y = 20; y < photo.height; y += 95)
        for (int x = 20; x < photo.width; x += 97) {
            const std::optional<SkyPosition> sky = wcs.pixelToSky(QPointF(x, y));
            if (!sky)
                return 1e9;
            const std::optional<QPointF> truth = photo.pixelOf(*sky);
            if (!truth)
                return 1e9;
            worst = std::max(worst, std::hypot(truth->x() - x, truth->y() - y));
        }
    return worst;
}

} // namespace

// Photographs rendered from the catalogue, solved by the real solve-field with a scale hint: the
// solution puts every pixel where the rendering's projection does, within a fraction of a pixel.
TEST(PlateSolving, SolvedPhotographsMatchTheirProjection)
{
    ASSERT_FALSE(QStandardPaths::findExecutable("solve-field").isEmpty()) << "the solver must be installed (install-deps.sh)";
    QTemporaryDir dir;
    const struct {
        const char *name;
        SyntheticPhoto photo;
    } cases[] = {
        {"rotated.fits", SyntheticPhoto{1200, 800, {80, 25}, 30, 20, false, 1e-3}},
        {"mirrored.png", SyntheticPhoto{1200, 800, {200, 50}, 25, -65, true, 1e-3}},
    };
    for (const auto &c : cases) {
        const QString path = dir.filePath(c.name);
        ASSERT_TRUE(c.photo.write(path)) << c.name;
        SolveRequest request;
        request.photo = path;
        request.fieldLowDeg = c.photo.fieldDeg * 0.8;
        request.fieldHighDeg = c.photo.fieldDeg * 1.2;
        request.limitSeconds = 120;
        const SolveResult r = SolvePhotograph(request);
        ASSERT_TRUE(r.solved) << c.name << ": " << r.why.toStdString();
        EXPECT_EQ(r.wcsPath, SolutionPath(path));
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(QFileInfo(c.name).completeBaseName() + ".wcs")));
        EXPECT_LT(AngularDistance(r.centre, c.photo.centre), 3 * pixelDeg(c.photo)) << c.name;
        EXPECT_NEAR(r.fieldWidthDeg, c.photo.fieldDeg, 0.02 * c.photo.fieldDeg) << c.name;
        EXPECT_EQ(r.parity, c.photo.mirrored ? "flipped" : "normal") << c.name;
        EXPECT_GE(r.matches, 15) << c.name;
        const PhotoWcs wcs = PhotoWcs::FromFile(r.wcsPath);
        EXPECT_EQ(wcs.imageWidth(), c.photo.width);
        EXPECT_LT(worstMissPixels(wcs, c.photo), 1.0) << c.name << ": " << r.matches << " matches, residuals p90 "
                                                     << r.residualP90 << " px, SIP order " << r.sipOrder;
        // Sky to pixel is the inverse.
        const QPointF somewhere(300.5, 222.25);
        const auto back = wcs.skyToPixel(*wcs.pixelToSky(somewhere));
        ASSERT_TRUE(back.has_value());
        EXPECT_LT(std::hypot(back->x() - somewhere.x(), back->y() - somewhere.y()), 0.01) << c.name;

        // The tool: photo-sky reads the kept solution; solve prints the row.
        QProcess tool;
        tool.start(VELLUMSKY_TOOL, {"photo-sky", path, "0", "0", "599.5", "399.5"});
        ASSERT_TRUE(tool.waitForFinished(30000));
        const QStringList lines = QString::fromUtf8(tool.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 3) << c.name;
        EXPECT_EQ(lines[0], "x,y,ra_deg,dec_deg");
        const QStringList corner = lines[1].split(',');
        const auto truth = c.photo.pixelOf({corner[2].toDouble(), corner[3].toDouble()});
        ASSERT_TRUE(truth.has_value());
        EXPECT_LT(std::hypot(truth->x(), truth->y()), 1.0) << c.name << ": pixel 0,0 is the top-left pixel's centre";
    }
}

// A camera's 16-bit TIFF (the solver's own converter reduces its samples to near black) solves
// through the tool as the other formats do.
TEST(PlateSolving, ASixteenBitTiffSolvesThroughTheTool)
{
    QTemporaryDir dir;
    const SyntheticPhoto photo{1200, 800, {120, 40}, 28, -30, false, 1e-3};
    ASSERT_TRUE(photo.write(dir.filePath("night.pgm")));
    const QString tiff = dir.filePath("night.tif");
    ASSERT_EQ(QProcess::execute("convert", {dir.filePath("night.pgm"), "-depth", "16", tiff}), 0);
    QProcess tool;
    tool.start(VELLUMSKY_TOOL, {"solve", tiff, "--field-deg", "22:34", "--limit", "120"});
    ASSERT_TRUE(tool.waitForFinished(180000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    const QStringList row = QString::fromUtf8(tool.readAllStandardOutput()).split('\n').value(1).split(',');
    ASSERT_EQ(row.size(), 8);
    EXPECT_LT(AngularDistance({row[0].toDouble(), row[1].toDouble()}, photo.centre), 3 * pixelDeg(photo));
    EXPECT_NEAR(row[2].toDouble(), photo.fieldDeg, 0.02 * photo.fieldDeg);
    EXPECT_LT(worstMissPixels(PhotoWcs::FromFile(SolutionPath(tiff)), photo), 1.0);
    EXPECT_EQ(QDir(dir.path()).entryList({"*.png"}), QStringList()) << "the solver's copy is not left beside the photograph";
}

// A blank photograph does not solve, within its limit, and says so; nothing is kept beside it.
TEST(PlateSolving, ABlankPhotographFailsWithinItsLimitSayingWhy)
{
    QTemporaryDir dir;
    SyntheticPhoto blank;
    ASSERT_TRUE(blank.write(dir.filePath("blank.fits"), QString(), true));
    SolveRequest request;
    request.photo = dir.filePath("blank.fits");
    request.fieldLowDeg = 20;
    request.fieldHighDeg = 40;
    request.limitSeconds = 20;
    const SolveResult r = SolvePhotograph(request);
    EXPECT_FALSE(r.solved);
    EXPECT_TRUE(r.why.startsWith("Not solved")) << r.why.toStdString();
    EXPECT_LT(r.seconds, 20 + 15);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("blank.wcs")));
    // The tool exits 1 naming why.
    QProcess tool;
    tool.start(VELLUMSKY_TOOL, {"solve", request.photo, "--field-deg", "20:40", "--limit", "20"});
    ASSERT_TRUE(tool.waitForFinished(60000));
    EXPECT_EQ(tool.exitCode(), 1);
    EXPECT_TRUE(tool.readAllStandardError().contains("Not solved")) ;
    // photo-sky of an unsolved photograph says what to do.
    tool.start(VELLUMSKY_TOOL, {"photo-sky", request.photo, "1", "1"});
    ASSERT_TRUE(tool.waitForFinished(30000));
    EXPECT_EQ(tool.exitCode(), 1);
}

// Cancel ends the solver and every process it started (its process group).
TEST(PlateSolving, CancelEndsTheSolversProcesses)
{
    QTemporaryDir dir;
    SyntheticPhoto wide;
    wide.fieldDeg = 60; // slow to solve without a hint
    ASSERT_TRUE(wide.write(dir.filePath("wide.fits")));
    SolveRequest request;
    request.photo = dir.filePath("wide.fits");
    request.fieldLowDeg = 1;
    request.fieldHighDeg = 100;
    request.limitSeconds = 300;
    std::atomic<bool> cancel{false};
    std::thread later([&] {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        cancel = true;
    });
    const SolveResult r = SolvePhotograph(request, {}, [&] { return cancel.load(); });
    later.join();
    EXPECT_FALSE(r.solved);
    EXPECT_EQ(r.why, "Cancelled.");
    EXPECT_LT(r.seconds, 15);
    // No astrometry engine is left working on this photograph.
    QProcess ps;
    ps.start("ps", {"-eo", "args"});
    ASSERT_TRUE(ps.waitForFinished(10000));
    EXPECT_FALSE(QString::fromLocal8Bit(ps.readAllStandardOutput()).contains(dir.path())) << "a solver process is left";
}

TEST(PlateSolving, AHeaderThatIsNoWcsIsRefused)
{
    EXPECT_THROW(PhotoWcs::FromHeader("SIMPLE  =                    T"), VellumError);
    QByteArray card = QByteArray("COMMENT nothing here").leftJustified(80, ' ') + QByteArray("END").leftJustified(80, ' ');
    EXPECT_THROW(PhotoWcs::FromHeader(card), VellumError);
}

// A solved photograph as a chart's projection: stored pixels through the WCS, its description
// naming the photograph by content and reading back to the same projection.
TEST(PlateSolving, ASolvedPhotographIsAChartProjectionNamedByItsContent)
{
    QTemporaryDir dir;
    const SyntheticPhoto photo{1200, 800, {80, 25}, 30, 20, false, 1e-3};
    const QString path = dir.filePath("night.fits");
    ASSERT_TRUE(photo.write(path));
    SolveRequest request;
    request.photo = path;
    request.fieldLowDeg = 25;
    request.fieldHighDeg = 35;
    ASSERT_TRUE(SolvePhotograph(request).solved);
    const auto projection = PhotoProjection::OfPhotograph(path, photo.width, photo.height);

    // Stored pixels stand for their centres, as on a drawn chart.
    for (const QPoint pixel : {QPoint(0, 0), QPoint(600, 400), QPoint(1199, 799), QPoint(37, 712)}) {
        const SkyPosition sky = projection->pixelToSky(pixel);
        const auto truth = photo.pixelOf(sky);
        ASSERT_TRUE(truth.has_value());
        EXPECT_LT(std::hypot(truth->x() - pixel.x(), truth->y() - pixel.y()), 1.0) << pixel.x() << "," << pixel.y();
        EXPECT_EQ(projection->skyToPixel(sky), pixel);
        const auto plane = projection->project(sky.ra, sky.dec);
        ASSERT_TRUE(plane.has_value());
        EXPECT_NEAR(plane->x(), pixel.x() + 0.5, 1e-3);
    }
    EXPECT_LT(AngularDistance(projection->centre(), photo.centre), 0.05);
    EXPECT_NEAR(projection->field(), 30, 0.5);
    EXPECT_FALSE(projection->project(260, -25).has_value()) << "the other side of the sky";

    // The description: the photograph by its bytes, read back to the same projection.
    const QString description = projection->description();
    EXPECT_TRUE(description.startsWith("projection = photo\nphoto_sha256 = "));
    EXPECT_FALSE(description.contains(dir.path())) << "no path";
    const auto again = ParseChartProjection(description);
    EXPECT_EQ(again->description(), description);
    EXPECT_EQ(again->pixelToSky(QPoint(37, 712)).ra, projection->pixelToSky(QPoint(37, 712)).ra);
    // Another photograph (one byte changed) has another name.
    QFile copy(dir.filePath("other.fits"));
    QFile::copy(path, copy.fileName());
    QFile::copy(SolutionPath(path), SolutionPath(copy.fileName()));
    ASSERT_TRUE(copy.open(QIODevice::ReadWrite));
    copy.seek(copy.size() - 1);
    copy.write("x");
    copy.close();
    EXPECT_NE(PhotoProjection::OfPhotograph(copy.fileName(), 1200, 800)->photoSha256(), projection->photoSha256());
}

// A segment between two sky positions: one line on a chart that keeps great circles straight,
// points along the great circle on a photograph with distortion.
TEST(PlateSolving, ASkySegmentFollowsTheGreatCircleThroughTheProjection)
{
    QByteArray header;
    auto card = [&](const char *key, const char *value) {
        header += (QByteArray(key).leftJustified(8, ' ') + "= " + QByteArray(value).rightJustified(20, ' ')).leftJustified(80, ' ');
    };
    for (const auto &[key, value] :
         {std::pair{"SIMPLE", "T"}, {"NAXIS", "0"}, {"WCSAXES", "2"}, {"CTYPE1", "'RA---TAN-SIP'"}, {"CTYPE2", "'DEC--TAN-SIP'"},
          {"CRVAL1", "80.0"}, {"CRVAL2", "25.0"}, {"CRPIX1", "600.5"}, {"CRPIX2", "400.5"}, {"CD1_1", "-0.025"},
          {"CD1_2", "0.0"}, {"CD2_1", "0.0"}, {"CD2_2", "0.025"}, {"A_ORDER", "2"}, {"A_0_2", "4.0E-5"}, {"A_1_1", "0.0"},
          {"A_2_0", "0.0"}, {"B_ORDER", "2"}, {"B_0_2", "0.0"}, {"B_1_1", "0.0"}, {"B_2_0", "4.0E-5"}, {"IMAGEW", "1200"},
          {"IMAGEH", "800"}})
        card(key, value);
    header += QByteArray("END").leftJustified(80, ' ');
    const PhotoProjection photo(QString(64, QChar('a')), header, 1200, 800);
    const auto chart = MakeChartProjection({80, 25, 40, 1200, 800});
    const SkyPosition from{72, 20}, to{88, 31};
    const GreatCircle circle = *GreatCircleThrough(from, to);

    const auto straight = SkySegmentPixels(*chart, from, to);
    ASSERT_TRUE(straight.has_value());
    EXPECT_EQ(*straight, (QList<QPoint>{*chart->skyToPixel(from), *chart->skyToPixel(to)}));

    const auto curved = SkySegmentPixels(photo, from, to);
    ASSERT_TRUE(curved.has_value());
    ASSERT_GT(curved->size(), 20);
    EXPECT_EQ(curved->first(), *photo.skyToPixel(from));
    EXPECT_EQ(curved->last(), *photo.skyToPixel(to));
    double bend = 0;
    for (qsizetype i = 0; i < curved->size(); ++i) {
        const QPoint p = curved->at(i);
        // Each point shows the great circle, within a pixel's size.
        EXPECT_LT(DistanceFromGreatCircle(circle, photo.pixelToSky(p)), 0.025 * 1.5) << i;
        if (i > 0) {
            EXPECT_LE(std::hypot(p.x() - curved->at(i - 1).x(), p.y() - curved->at(i - 1).y()), 6) << i;
        }
        // How far it leaves the straight line between the ends (the distortion's bend).
        const QPointF a = curved->first(), b = curved->last(), d = b - a;
        bend = std::max(bend, std::abs(d.x() * (p.y() - a.y()) - d.y() * (p.x() - a.x())) / std::hypot(d.x(), d.y()));
    }
    EXPECT_GT(bend, 3) << "a straight line would miss the trail's middle";

    EXPECT_FALSE(SkySegmentPixels(photo, from, {260, -30}).has_value()) << "an end the photograph cannot show";
}
