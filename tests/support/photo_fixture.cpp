/*
 * Paints a star field into an array of doubles, then saves it as FITS, PGM or whatever ImageMagick
 * makes of a PGM. Each catalogue line gives a position that pixelOf turns into a pixel, and write
 * adds a Gaussian spot there. Because the spots are placed by pixelOf itself, a test can call it
 * to learn exactly where a star must be found. The streak, the seeded noise and the clamp to 16
 * bits follow before a format is chosen.
 */
#include "support/photo_fixture.h"

#include <QFile>
#include <QProcess>
#include <QTextStream>

#include <fitsio.h>

#include <cmath>
#include <random>
#include <vector>

std::optional<QPointF> SyntheticPhoto::pixelOf(SkyPosition sky) const
{
    const double d = DegreesPerRadian;
    const double a = sky.ra / d, b = sky.dec / d, a0 = centre.ra / d, b0 = centre.dec / d;
    const double cosc = std::sin(b0) * std::sin(b) + std::cos(b0) * std::cos(b) * std::cos(a - a0);
    // cosc is the cosine of the angular distance from the centre. Below 0.2, about 78 degrees out,
    // the plane coordinates grow without bound, and a negative value would project the opposite
    // side of the sky.
    if (cosc < 0.2)
        return std::nullopt;
    // Standard coordinates (radians), east to the left as the sky is seen.
    const double xi = std::cos(b) * std::sin(a - a0) / cosc;
    const double eta = (std::cos(b0) * std::sin(b) - std::sin(b0) * std::cos(b) * std::cos(a - a0)) / cosc;
    // With the defaults this is 600 / tan(15 degrees), about 2239 pixels.
    const double scale = (width / 2.0) / std::tan(fieldDeg / 2 / d); // pixels per unit of the plane
    double x = -xi * scale, y = -eta * scale;
    if (mirrored)
        x = -x;
    // Mirroring comes before the rotation; swapping them would reverse the sense of the angle.
    const double r = rotationDeg / d;
    const double rx = x * std::cos(r) - y * std::sin(r), ry = x * std::sin(r) + y * std::cos(r);
    // 1 at half the width from the centre, where the default distortion moves a star from 600 to
    // 601.2 pixels.
    const double rho2 = (rx * rx + ry * ry) / ((width / 2.0) * (width / 2.0));
    const double k = 1 + distortion * rho2;
    // Whole numbers are pixel centres, so the middle of 1200 columns is 599.5.
    return QPointF(width / 2.0 - 0.5 + rx * k, height / 2.0 - 0.5 + ry * k);
}

bool SyntheticPhoto::write(const QString &path, const QString &catalogue, bool blank) const
{
    std::vector<double> sky(size_t(width) * height, 1000.0);
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0, 12);
    int stars = 0;
    QFile file(catalogue);
    if (!blank && file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream in(&file);
        while (!in.atEnd()) {
            const QStringList f = in.readLine().section(u'#', 0, 0).simplified().split(u' ', Qt::SkipEmptyParts);
            bool okDec = false, okRa = false, okMag = false;
            if (f.size() < 3)
                continue;
            // The columns are declination in degrees, right ascension in hours (15 degrees each)
            // and magnitude.
            const double dec = f[0].toDouble(&okDec), ra = f[1].toDouble(&okRa) * 15, mag = f[2].toDouble(&okMag);
            if (!okDec || !okRa || !okMag || mag > faintest)
                continue;
            const auto at = pixelOf({ra, dec});
            // A star up to 5 pixels outside still spills light over the edge.
            if (!at || at->x() < -5 || at->y() < -5 || at->x() > width + 5 || at->y() > height + 5)
                continue;
            ++stars;
            // Magnitude 1 gives 60000 in total and magnitude 6 gives 600, which peaks at about 56
            // above the sky. The window of 6 pixels each way covers over four sigma.
            const double flux = 60000 * std::pow(10.0, -0.4 * (mag - 1)), sigma = 1.3;
            for (int y = int(at->y()) - 6; y <= int(at->y()) + 6; ++y)
                for (int x = int(at->x()) - 6; x <= int(at->x()) + 6; ++x)
                    if (x >= 0 && y >= 0 && x < width && y < height) {
                        const double dx = x - at->x(), dy = y - at->y();
                        sky[size_t(y) * width + x] += flux / (2 * M_PI * sigma * sigma) * std::exp(-(dx * dx + dy * dy) / (2 * sigma * sigma));
                    }
        }
        // A meteor's streak across a third of the field.
        for (double t = 0; t < 1; t += 0.0005) {
            const int x = int(width * (0.3 + 0.35 * t)), y = int(height * (0.2 + 0.3 * t));
            sky[size_t(y) * width + x] += 3000;
        }
    }
    // Checked before the old file is removed, so a missing or empty catalogue leaves it in place.
    if (!blank && stars == 0)
        return false;
    std::vector<unsigned short> pixels(sky.size());
    for (size_t i = 0; i < sky.size(); ++i)
        pixels[i] = static_cast<unsigned short>(std::clamp(sky[i] + noise(random), 0.0, 65535.0));
    // CFITSIO refuses to create a file that already exists.
    QFile::remove(path);
    if (path.endsWith(QLatin1String(".fits"))) {
        fitsfile *fits = nullptr;
        int status = 0;
        long axes[2] = {width, height};
        fits_create_file(&fits, QFile::encodeName(path).constData(), &status);
        fits_create_img(fits, USHORT_IMG, 2, axes, &status);
        // Row 0 first: the file's first stored row is the photograph's row 0.
        fits_write_img(fits, TUSHORT, 1, LONGLONG(pixels.size()), pixels.data(), &status);
        fits_close_file(fits, &status);
        return status == 0;
    }
    // Other formats (PNG, JPEG, TIFF) through ImageMagick from an 8-bit PGM.
    const bool pgm = path.endsWith(QLatin1String(".pgm"));
    const QString pgmPath = pgm ? path : path + QStringLiteral(".pgm");
    QFile out(pgmPath);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // 8 bits, as a camera's JPEG would have them: the sky low, the faint stars a few levels above.
    out.write(QStringLiteral("P5\n%1 %2\n255\n").arg(width).arg(height).toLatin1());
    QByteArray bytes(qsizetype(pixels.size()), '\0');
    // The sky of 1000 becomes 8, and 2480 or more becomes 255.
    for (size_t i = 0; i < pixels.size(); ++i)
        bytes[qsizetype(i)] = char(std::clamp((int(pixels[i]) - 950) / 6, 0, 255));
    const bool written = out.write(bytes) == bytes.size();
    out.close();
    if (pgm || !written)
        return written;
    // The suffix of the path tells ImageMagick the format; the intermediate PGM goes whether or
    // not this succeeds.
    const bool converted = QProcess::execute(QStringLiteral("convert"), {pgmPath, path}) == 0;
    QFile::remove(pgmPath);
    return converted;
}
