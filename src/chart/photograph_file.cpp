/*
 * Loads photographs as 32-bit pixels together with their hash and camera data. ReadPhotograph
 * reads the whole file once, hashes the bytes on a second thread, and meanwhile decodes them
 * either with cfitsio, stretched to grey, or with QImageReader after ReadPhotoExif. Failures to
 * open, read or decode are thrown as VellumError, while absent EXIF data just leaves fields unset.
 * SolverReadableCopy works separately from a path and makes a PNG of TIFF files only.
 */
#include "chart/photograph_file.h"

#include "common/errors.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <fitsio.h>
#include <libexif/exif-data.h>

#include <QScopeGuard>

#include <algorithm>
#include <future>
#include <cmath>
#include <memory>
#include <vector>

namespace {

QString Unreadable(const QString &path, const QString &why)
{
    return QStringLiteral("Cannot read the photograph \"%1\": %2").arg(path, why);
}

// The first image of a FITS file's bytes as 8-bit grey, stretched for display.
QImage ReadFitsImage(const QString &path, QByteArray bytes)
{
    fitsfile *file = nullptr;
    int status = 0;
    // The array arrives sharing its data with the caller's, and data() detaches it, so cfitsio
    // works on a copy of its own while the hashing thread reads the original.
    void *memory = bytes.data();
    size_t size = size_t(bytes.size());
    // From memory: cfitsio would read brackets in a path as a filter.
    fits_open_memfile(&file, "photograph.fits", READONLY, &memory, &size, 0, nullptr, &status);
    if (status)
        throw VellumError(Unreadable(path, QStringLiteral("not a FITS file")));
    // Closes the file on each way out, exceptions included, before the bytes it reads from are
    // freed. It has its own status, so an earlier error is not disturbed.
    const std::unique_ptr<fitsfile, void (*)(fitsfile *)> closer(file, [](fitsfile *f) {
        int s = 0;
        fits_close_file(f, &s);
    });
    int hdu = 0;
    fits_movabs_hdu(file, 1, &hdu, &status);
    int naxis = 0;
    long axes[3] = {0, 0, 1};
    // The first image: the primary one, or the first image extension after an empty primary.
    for (int n = 1; !status; ++n) {
        fits_get_img_dim(file, &naxis, &status);
        if (!status && naxis >= 2)
            break;
        // Moving past the last HDU sets status, which ends the loop and leads to the error below.
        fits_movabs_hdu(file, n + 1, &hdu, &status);
    }
    if (status || naxis < 2 || naxis > 3)
        throw VellumError(Unreadable(path, QStringLiteral("the FITS file holds no image of two dimensions")));
    fits_get_img_size(file, naxis, axes, &status);
    // A third axis is taken as planes of one picture, and at most the first three are used.
    const long w = axes[0], h = axes[1], planes = naxis == 3 ? std::min(axes[2], 3L) : 1;
    if (status || w < 1 || h < 1 || w * h > (1L << 28))
        throw VellumError(Unreadable(path, QStringLiteral("the FITS image's size is not usable")));
    std::vector<float> sum(size_t(w * h), 0.0f), plane(size_t(w * h));
    for (long p = 1; p <= planes; ++p) {
        // FITS pixel coordinates count from 1, and the third one selects the plane.
        long first[3] = {1, 1, p};
        int anyNull = 0;
        // With a null value of 0 cfitsio does not check for undefined pixels, so NaNs can reach
        // the sum; the isfinite tests below are there for them.
        float nullValue = 0;
        fits_read_pix(file, TFLOAT, first, w * h, &nullValue, plane.data(), &anyNull, &status);
        if (status)
            throw VellumError(Unreadable(path, QStringLiteral("the FITS image's pixels cannot be read")));
        // Planes are added without dividing, since the stretch sets the scale anyway. A NaN in one
        // plane makes the summed pixel NaN.
        for (size_t i = 0; i < sum.size(); ++i)
            sum[i] += plane[i];
    }
    // The stretch from a sample of the pixels.
    std::vector<float> sample;
    // A million pixels give step 5 and 200000 samples; below 400000 pixels the step is 1 and each
    // pixel is looked at.
    const size_t step = std::max<size_t>(1, sum.size() / 200000);
    for (size_t i = 0; i < sum.size(); i += step)
        if (std::isfinite(sum[i]))
            sample.push_back(sum[i]);
    if (sample.empty())
        throw VellumError(Unreadable(path, QStringLiteral("the FITS image has no finite pixel")));
    auto percentile = [&](double q) {
        // The index is truncated: with 200000 samples, 0.005 * 199999 = 999.995 picks element 999.
        // nth_element reorders the sample, which does not matter to the next call because only
        // ranks count.
        const auto at = sample.begin() + std::ptrdiff_t(q * double(sample.size() - 1));
        std::nth_element(sample.begin(), at, sample.end());
        return double(*at);
    };
    // The small margin keeps the divisor above zero for a flat image: if all sums are 100, each
    // pixel becomes 0 instead of 0 / 0.
    const double low = percentile(0.005), high = std::max(percentile(0.998), low + 1e-6);
    QImage image(int(w), int(h), QImage::Format_RGB32);
    for (long y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(int(y)));
        // The first stored row becomes the top line; the image is not flipped.
        const float *row = sum.data() + y * w;
        for (long x = 0; x < w; ++x) {
            // Values outside low to high are clamped, and pixels that are not finite turn black. A
            // value a quarter of the way up gives 255 * 0.5 = 127.5, rounded to grey 128.
            const double v = std::isfinite(row[x]) ? std::clamp((row[x] - low) / (high - low), 0.0, 1.0) : 0.0;
            const int g = int(std::lround(255 * std::sqrt(v))); // faint stars brought up
            line[x] = qRgb(g, g, g);
        }
    }
    return image;
}

QString ExifText(ExifData *data, ExifTag tag)
{
    ExifEntry *entry = exif_data_get_entry(data, tag);
    if (!entry)
        return {};
    // Longer values are cut to fit this buffer.
    char text[256] = {};
    exif_entry_get_value(entry, text, sizeof text);
    return QString::fromUtf8(text).trimmed();
}

} // namespace

bool IsFitsSuffix(const QString &suffix)
{
    const QString s = suffix.toLower();
    return s == QLatin1String("fits") || s == QLatin1String("fit") || s == QLatin1String("fts");
}

QString PhotographFileFilter()
{
    return QStringLiteral("Photographs (*.jpg *.jpeg *.JPG *.JPEG *.png *.PNG *.tif *.tiff *.TIF *.TIFF *.fits *.fit "
                          "*.fts *.FITS *.FIT);;All files (*)");
}

PhotoExif ReadPhotoExif(const QByteArray &bytes)
{
    PhotoExif exif;
    ExifData *data = exif_data_new_from_data(reinterpret_cast<const unsigned char *>(bytes.constData()),
                                             unsigned(std::min<qsizetype>(bytes.size(), 0x7fffffff)));
    if (!data)
        return exif;
    const std::unique_ptr<ExifData, void (*)(ExifData *)> release(data, exif_data_unref);
    // The time of exposure is preferred; the general date tag is used only when that one is absent
    // or empty.
    QString taken = ExifText(data, EXIF_TAG_DATE_TIME_ORIGINAL);
    if (taken.isEmpty())
        taken = ExifText(data, EXIF_TAG_DATE_TIME);
    const QDateTime read = QDateTime::fromString(taken, QStringLiteral("yyyy:MM:dd HH:mm:ss"));
    if (read.isValid()) {
        // The camera's clock reading is kept digit for digit and only labelled UTC; no time zone
        // is read or applied here.
        QDateTime when(read.date(), read.time(), Qt::UTC);
        const QString sub = ExifText(data, EXIF_TAG_SUB_SEC_TIME_ORIGINAL);
        bool ok = false;
        // The digits are a decimal fraction, so their count matters: "25" is 25 / 100, or 250 ms,
        // while "050" is 50 ms. Texts longer than 9 characters are ignored.
        if (const int digits = int(sub.size()); digits > 0 && digits <= 9) {
            const double fraction = sub.toDouble(&ok) / std::pow(10.0, digits);
            if (ok)
                when = when.addMSecs(qint64(std::lround(fraction * 1000)));
        }
        exif.taken = when;
    }
    exif.camera = (ExifText(data, EXIF_TAG_MAKE) + QLatin1Char(' ') + ExifText(data, EXIF_TAG_MODEL)).trimmed();
    if (ExifEntry *focal = exif_data_get_entry(data, EXIF_TAG_FOCAL_LENGTH);
        focal && focal->format == EXIF_FORMAT_RATIONAL && focal->components >= 1) {
        // The format and count are checked first because the entry's raw bytes are read as a
        // rational, in the byte order of the EXIF block. A zero numerator or denominator leaves
        // the focal length unset.
        const ExifRational r = exif_get_rational(focal->data, exif_data_get_byte_order(data));
        if (r.denominator != 0 && r.numerator != 0)
            exif.focalLengthMm = double(r.numerator) / double(r.denominator);
    }
    return exif;
}

std::optional<double> FieldWidthOfLens(std::optional<double> focalLengthMm, double sensorWidthMm)
{
    // The division below needs a positive focal length, so an unknown or non-positive size gives
    // no width.
    if (!focalLengthMm || *focalLengthMm <= 0 || sensorWidthMm <= 0)
        return std::nullopt;
    // The full angle in degrees: a 36 mm sensor behind a 50 mm lens gives 2 * atan(0.36), about
    // 39.6.
    return 2 * std::atan(sensorWidthMm / (2 * *focalLengthMm)) * 180 / M_PI;
}

Photograph ReadPhotograph(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw VellumError(Unreadable(path, file.errorString()));
    Photograph photo;
    photo.path = path;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw VellumError(Unreadable(path, file.errorString()));
    // The hash on a second thread while the pixels are decoded.
    std::future<QString> sha256 = std::async(std::launch::async, [&bytes] {
        return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    });
    const auto hashed = qScopeGuard([&] {
        // After a successful get() the future is no longer valid and there is nothing left to wait
        // for.
        if (sha256.valid())
            sha256.wait();
    }); // `bytes` outlives the hashing, on an error too
    // The opening keyword also catches FITS files under another suffix. A FITS suffix alone is
    // enough too, and other content then fails in ReadFitsImage.
    if (IsFitsSuffix(QFileInfo(path).suffix()) || bytes.startsWith("SIMPLE  =")) {
        photo.pixels = ReadFitsImage(path, bytes);
        photo.sha256 = sha256.get();
        return photo;
    }
    photo.exif = ReadPhotoExif(bytes);
    QBuffer buffer(&bytes);
    // Read-only, since the other thread may still be hashing these same bytes.
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false); // the stored pixel grid, as the solver reads it
    QImage image = reader.read();
    if (image.isNull())
        throw VellumError(Unreadable(path, reader.errorString()));
    // Any other format is converted, so callers can rely on 32-bit pixels without alpha.
    photo.pixels = image.format() == QImage::Format_RGB32 ? std::move(image) : image.convertToFormat(QImage::Format_RGB32);
    photo.sha256 = sha256.get();
    return photo;
}

QString SolverReadableCopy(const QString &photo, const QString &folder)
{
    // The choice goes by suffix alone; an empty result means that no copy was made.
    const QString suffix = QFileInfo(photo).suffix().toLower();
    if (suffix != QLatin1String("tif") && suffix != QLatin1String("tiff"))
        return {};
    QImageReader reader(photo);
    reader.setAutoTransform(false);
    const QImage image = reader.read();
    if (image.isNull())
        throw VellumError(Unreadable(photo, reader.errorString()));
    // The name is fixed, so a later copy in the same folder replaces the earlier one.
    const QString copy = QDir(folder).filePath(QStringLiteral("solver-copy.png"));
    // Sixteen-bit grey keeps finer steps than 8 bits would for deep TIFF images; colour is given
    // up.
    if (!image.convertToFormat(QImage::Format_Grayscale16).save(copy, "PNG"))
        throw VellumError(QStringLiteral("Cannot write \"%1\" for the solver").arg(copy));
    return copy;
}
