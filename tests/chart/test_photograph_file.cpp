/*
 * Follows a photograph from the file on disk to what the view shows. ReadPhotograph yields pixels,
 * hash and EXIF data; the EXIF data then feeds the field width hint for the solver and the time
 * offered for a meteor. A solution kept at SolutionPath is applied to an opened view only if its
 * image size agrees with the photograph. The tests write their own pictures and headers into
 * temporary directories, which are deleted when each test ends.
 */
#include "chart/photograph_file.h"
#include "common/errors.h"
#include "control/photo_view.h"
#include "photo/plate_solver.h"
#include "support/photo_fixture.h"
#include "support/test_support.h"

#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

// FITS through cfitsio (its first stored row on top, as the solver counts rows), JPEG and PNG
// through Qt with their stored pixel grid, and the bytes' hash; a path with brackets is a path.
TEST(PhotographFile, EachFormatIsReadAsStoredWithItsHash)
{
    QTemporaryDir dir;
    const SyntheticPhoto synthetic{300, 200, {88, 9}, 30, 20, false, 0};
    // cfitsio reads square brackets after a file name as a selection inside the file, so this name
    // fails unless the path is opened literally. The rename means that only the reader has to cope
    // with it.
    const QString fits = dir.filePath("night [1].fits");
    ASSERT_TRUE(synthetic.write(dir.filePath("night.fits")));
    ASSERT_TRUE(QFile::rename(dir.filePath("night.fits"), fits));
    const Photograph read = ReadPhotograph(fits);
    ASSERT_EQ(read.pixels.size(), QSize(300, 200));
    // The hash covers the file's bytes, not the decoded pixels.
    EXPECT_EQ(read.sha256, QString::fromLatin1(QCryptographicHash::hash(readFileBytes(fits), QCryptographicHash::Sha256).toHex()));
    // Betelgeuse (0.5 mag) is the brightest star of the field: it lands on the brightest pixels.
    const QPointF betelgeuse = *synthetic.pixelOf({88.7929, 7.4071});
    EXPECT_GT(qGray(read.pixels.pixel(betelgeuse.toPoint())), 150);
    // Steps of 7 give 43 samples along one row. At least 31 must be dark, so up to 12 may fall on
    // stars.
    int dark = 0;
    for (int x = 0; x < 300; x += 7)
        dark += qGray(read.pixels.pixel(x, 100)) < 100;
    EXPECT_GT(dark, 30) << "the sky's background is stretched dark";

    // A picture whose top row differs from its bottom one, with an EXIF block and as a PNG.
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::black);
    // Only row 0 is white, so a reader that turned the picture upside down would swap the two
    // brightness checks below.
    for (int x = 0; x < 40; ++x)
        picture.setPixel(x, 0, qRgb(255, 255, 255));
    const QString jpeg = dir.filePath("camera.jpg"), png = dir.filePath("scan.png"), tiff = dir.filePath("raw.tiff");
    writeFileBytes(jpeg, JpegWithExif(picture, "2026:08:12 23:41:07", "Canon", "EOS 6D", 24));
    ASSERT_TRUE(picture.save(png));
    ASSERT_TRUE(picture.convertToFormat(QImage::Format_RGBA64).save(tiff)) << "16 bits a sample, as from a raw converter";
    for (const QString &path : {jpeg, png, tiff}) {
        const Photograph p = ReadPhotograph(path);
        ASSERT_EQ(p.pixels.size(), QSize(40, 30)) << path.toStdString();
        // Limits instead of exact values, because JPEG compression changes the pixels slightly.
        EXPECT_GT(qGray(p.pixels.pixel(20, 0)), 200) << path.toStdString();
        EXPECT_LT(qGray(p.pixels.pixel(20, 29)), 50) << path.toStdString();
    }
    // The solver is handed a 16-bit grey PNG of a TIFF, the same grid; the formats it reads itself as they are.
    const QString copy = SolverReadableCopy(tiff, dir.path());
    const QImage handed(copy);
    EXPECT_EQ(handed.format(), QImage::Format_Grayscale16);
    EXPECT_GT(qGray(handed.pixel(20, 0)), 200);
    EXPECT_EQ(SolverReadableCopy(jpeg, dir.path()), "");
    const PhotoExif exif = ReadPhotograph(jpeg).exif;
    ASSERT_TRUE(exif.taken.has_value());
    // The EXIF text names no time zone and is taken as UTC here; the camera clock's offset is
    // applied later, by PhotoMeteorTime.
    EXPECT_EQ(*exif.taken, QDateTime(QDate(2026, 8, 12), QTime(23, 41, 7), Qt::UTC));
    // The maker and the model are joined by a space.
    EXPECT_EQ(exif.camera, "Canon EOS 6D");
    EXPECT_DOUBLE_EQ(exif.focalLengthMm.value_or(0), 24);
    EXPECT_FALSE(ReadPhotograph(png).exif.taken.has_value());

    const QString text = dir.filePath("notes.jpg");
    writeFileBytes(text, "not a photograph");
    // One file exists but holds no image despite its extension, the other does not exist; both
    // must end in the same kind of error.
    for (const QString &bad : {text, dir.filePath("missing.png")}) {
        try {
            ReadPhotograph(bad);
            ADD_FAILURE() << bad.toStdString();
        } catch (const VellumError &e) {
            EXPECT_TRUE(e.message().startsWith("Cannot read the photograph")) << e.message().toStdString();
        }
    }
}

TEST(PhotographFile, FieldHintsAndTheOfferedTime)
{
    // The width is 2 x atan(sensor / (2 x focal length)): for 14 and 36 mm, atan(36 / 28) = 52.125
    // degrees, doubled to 104.25.
    EXPECT_NEAR(*FieldWidthOfLens(14, 36), 104.25, 0.01);
    EXPECT_NEAR(*FieldWidthOfLens(50, 23.5), 26.45, 0.01);
    // Without a focal length or a sensor width there is no result, rather than a zero or a
    // division by it.
    EXPECT_FALSE(FieldWidthOfLens(std::nullopt, 36));
    EXPECT_FALSE(FieldWidthOfLens(24, 0));

    PhotoExif exif;
    exif.camera = "Sony ILCE-7M3";
    exif.focalLengthMm = 24;
    // A known width is spread by a factor of 1.25 both ways: 40 gives 32 to 50, and 24 mm on 35.9
    // mm gives 73.6, so 58.9 to 92. With nothing known the range is 5 to 90, which does not cap
    // the lens case.
    const struct {
        const char *what;
        std::optional<double> remembered;
        double sensor;
        double low, high;
        const char *source;
    } cases[] = {
        {"remembered wins", 40, 35.9, 32, 50, "remembered for Sony ILCE-7M3"},
        {"from the lens", std::nullopt, 35.9, 73.6 / 1.25, 73.6 * 1.25, "from the lens"},
        {"nothing known", std::nullopt, 0, 5, 90, ""},
    };
    for (const auto &c : cases) {
        const FieldHint hint = SolveFieldHint(c.remembered, exif, c.sensor);
        EXPECT_NEAR(hint.lowDeg, c.low, 0.1) << c.what;
        EXPECT_NEAR(hint.highDeg, c.high, 0.1) << c.what;
        // Every string starts with an empty one, so the case without a source has to be checked
        // with isEmpty().
        EXPECT_TRUE(*c.source ? hint.source.startsWith(c.source) : hint.source.isEmpty()) << c.what << ": " << hint.source.toStdString();
    }

    ObserverSettings settings;
    settings.cameraClockOffsetSeconds = -12.5;
    exif.taken = QDateTime(QDate(2026, 8, 12), QTime(23, 59, 55), Qt::UTC);
    // The offset is added with its sign and its fraction: 23:59:55 less 12.5 s is 23:59:42.500.
    EXPECT_EQ(*PhotoMeteorTime(exif, settings), QDateTime(QDate(2026, 8, 12), QTime(23, 59, 42, 500), Qt::UTC));
    settings.cameraClockOffsetSeconds = 10;
    EXPECT_EQ(*PhotoMeteorTime(exif, settings), QDateTime(QDate(2026, 8, 13), QTime(0, 0, 5), Qt::UTC)) << "across midnight";
    exif.taken.reset();
    // An offset alone offers no time when the photograph has none.
    EXPECT_FALSE(PhotoMeteorTime(exif, settings));
}

// A kept solution is used only for the photograph it was made for.
TEST(PhotographFile, AKeptSolutionOfAnotherSizeIsNotUsed)
{
    QTemporaryDir dir;
    const QString photo = dir.filePath("p.png");
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::black);
    ASSERT_TRUE(picture.save(photo));
    // A FITS header is a run of 80 character cards without line breaks, so each text is padded to
    // that width.
    auto card = [](const QString &text) { return text.leftJustified(80, ' ').toLatin1(); };
    QByteArray header;
    // A tangent projection with RA 80, Dec 25 at pixel (32, 24) and 0.05 degrees a pixel. The size
    // given is ten times that of the 64 x 48 picture in each direction, so the solution must be
    // refused.
    for (const char *line : {"SIMPLE  = T", "NAXIS   = 0", "WCSAXES = 2", "CTYPE1  = 'RA---TAN'", "CTYPE2  = 'DEC--TAN'",
                             "CRVAL1  = 80.0", "CRVAL2  = 25.0", "CRPIX1  = 32.0", "CRPIX2  = 24.0", "CD1_1   = -0.05",
                             "CD1_2   = 0.0", "CD2_1   = 0.0", "CD2_2   = 0.05", "IMAGEW  = 640", "IMAGEH  = 480"})
        header += card(line);
    header += card("END");
    writeFileBytes(SolutionPath(photo), header);
    PhotoView view = OpenPhotoView(photo, {});
    EXPECT_FALSE(view.projection);
    EXPECT_TRUE(view.problem.contains("640 x 480")) << view.problem.toStdString();
    // The trailing spaces replace the dropped digits, which keeps every card 80 characters long.
    header.replace("IMAGEW  = 640", "IMAGEW  = 64 ").replace("IMAGEH  = 480", "IMAGEH  = 48 ");
    writeFileBytes(SolutionPath(photo), header);
    // The first star sits exactly on the reference pixel, the second far outside the field of
    // about 3.2 by 2.4 degrees.
    ApplyKeptSolution(view, {{80, 25, 1}, {200, -40, 1}});
    ASSERT_TRUE(view.projection);
    EXPECT_EQ(view.starsDrawn, 1) << "the star on the photograph, not the one far off it";
    EXPECT_NE(view.photo.pixels, picture) << "its circle is drawn";
    ApplyKeptSolution(view, {});
    // Circles go onto a fresh copy of the picture each time, so applying the solution repeatedly
    // does not pile them up. The projection stays set even with an empty star list.
    EXPECT_EQ(view.photo.pixels, picture) << "drawn anew, the circles of before are gone";
    // FITS counts pixels from 1 and Qt from 0, so the reference pixel (32, 24) is (31, 23) here.
    EXPECT_NEAR(view.projection->pixelToSky(QPoint(31, 23)).ra, 80, 1e-9);
}
