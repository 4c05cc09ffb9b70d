/*
 * Reads the WCS out of a FITS header and converts between 0-based pixels and RA/Dec through
 * wcslib. FromHeader lets wcslib parse the cards, keeps a copy of the first description and has
 * wcslib prepare it, so a PhotoWcs it returns is ready for use. Single pixels go through the batch
 * conversion, and a point that cannot be converted gives an empty optional, not an exception. Only
 * loading throws.
 */
#include "photo/photo_wcs.h"

#include "common/errors.h"

#include <QFile>

#include <wcslib/wcs.h>
#include <wcslib/wcshdr.h>

#include <cmath>
#include <memory>
#include <vector>

void PhotoWcs::Deleter::operator()(wcsprm *wcs) const
{
    int one = 1;
    // wcsvfree releases what the struct holds and then the struct itself with free(), so the
    // pointer must come from C's allocator, never from new.
    wcsvfree(&one, &wcs);
}

PhotoWcs::PhotoWcs(PhotoWcs &&) noexcept = default;
PhotoWcs &PhotoWcs::operator=(PhotoWcs &&) noexcept = default;
PhotoWcs::~PhotoWcs() = default;

namespace {

// An integer card's value ("IMAGEW  =                 3000 / ...").
int cardInteger(const QByteArray &header, const char *key)
{
    for (qsizetype at = 0; at + 80 <= header.size(); at += 80) {
        const QByteArray card = header.mid(at, 80);
        // The keyword fills columns 1 to 8, "=" is column 9 and the value starts at column 11. The
        // first matching card wins; a missing card or a value that is no integer gives 0.
        if (card.left(8).trimmed() == key && card.mid(8, 1) == "=")
            return card.mid(10).split('/').value(0).trimmed().toInt();
    }
    return 0;
}

} // namespace

PhotoWcs PhotoWcs::FromHeader(const QByteArray &header)
{
    if (header.size() < 80 || header.size() % 80 != 0)
        throw VellumError(QStringLiteral("The solution is no FITS header (its length is not a whole number of cards)"));
    QByteArray cards = header; // wcspih may write into it
    int rejected = 0, found = 0;
    wcsprm *all = nullptr;
    const int status = wcspih(cards.data(), int(cards.size() / 80), WCSHDR_all, 0, &rejected, &found, &all);
    if (status != 0 || found < 1) {
        // wcspih can have allocated descriptions even when it fails.
        if (all)
            wcsvfree(&found, &all);
        throw VellumError(QStringLiteral("The solution's header holds no WCS wcslib can read (status %1)").arg(status));
    }
    // The primary description; the others (if any) are freed.
    PhotoWcs wcs;
    wcsprm *primary = static_cast<wcsprm *>(calloc(1, sizeof(wcsprm)));
    // wcslib needs flag = -1 before the first use of a wcsprm; it says that the struct holds no
    // memory of its own to free.
    primary->flag = -1;
    wcssub(1, all, nullptr, nullptr, primary);
    // The copy has its own arrays, so the list can go.
    wcsvfree(&found, &all);
    // Owned from here on, so the throws below free it.
    wcs.m_wcs.reset(primary);
    // Working out the derived values now makes a bad solution fail on loading and not at its first
    // pixel.
    if (const int set = wcsset(primary); set != 0)
        throw VellumError(QStringLiteral("The solution's WCS is not usable (wcslib status %1)").arg(set));
    // The conversions below pass wcslib buffers of two values per point.
    if (primary->naxis != 2)
        throw VellumError(QStringLiteral("The solution's WCS has %1 axes, not 2").arg(primary->naxis));
    wcs.m_width = cardInteger(header, "IMAGEW");
    wcs.m_height = cardInteger(header, "IMAGEH");
    return wcs;
}

QByteArray ReadWcsHeader(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw VellumError(QStringLiteral("Cannot read the solution \"%1\": %2").arg(path, file.errorString()));
    const QByteArray bytes = file.read(1 << 20);
    // Looks at card starts only, so "END" inside a card's text does not stop it. Without an END
    // card the incomplete tail is dropped: 1000 bytes give 960, which is 12 cards.
    for (qsizetype at = 0; at + 80 <= bytes.size(); at += 80)
        if (bytes.mid(at, 8) == "END     ")
            return bytes.left(at + 80);
    return bytes.left(bytes.size() - bytes.size() % 80);
}

PhotoWcs PhotoWcs::FromFile(const QString &path) { return FromHeader(ReadWcsHeader(path)); }

QList<std::optional<SkyPosition>> PhotoWcs::pixelsToSky(const QList<QPointF> &pixels) const
{
    const qsizetype n = pixels.size();
    QList<std::optional<SkyPosition>> sky(n);
    if (n == 0)
        return sky;
    // wcslib's work arrays, kept per thread and grown as needed: a large batch does not fault in
    // fresh pages each time.
    const size_t count = size_t(n);
    thread_local std::vector<double> pixcrd, imgcrd, world, phi, theta;
    thread_local std::vector<int> stat;
    // The size of pixcrd stands for all six arrays, so they must grow together. They never shrink,
    // and past 2 * count they may hold an earlier batch's values.
    if (pixcrd.size() < 2 * count) {
        for (std::vector<double> *v : {&pixcrd, &imgcrd, &world})
            v->resize(2 * count);
        phi.resize(count);
        theta.resize(count);
        stat.resize(count);
    }
    for (size_t i = 0; i < count; ++i) {
        pixcrd[2 * i] = pixels[qsizetype(i)].x() + 1; // FITS pixels count from 1
        pixcrd[2 * i + 1] = pixels[qsizetype(i)].y() + 1;
    }
    const int status = wcsp2s(m_wcs.get(), int(n), 2, pixcrd.data(), imgcrd.data(), phi.data(), theta.data(), world.data(), stat.data());
    for (size_t i = 0; i < count; ++i) {
        double ra = world[2 * i];
        const double dec = world[2 * i + 1];
        // One bad pixel makes the status of the whole batch nonzero, so stat decides point by
        // point and the good ones keep their positions.
        if ((status != 0 && stat[i] != 0) || !std::isfinite(ra) || !std::isfinite(dec))
            continue;
        if (ra < 0 || ra >= 360)
            ra = NormalizedRa(ra);
        sky[qsizetype(i)] = SkyPosition{ra, dec};
    }
    return sky;
}

std::optional<SkyPosition> PhotoWcs::pixelToSky(QPointF pixel) const { return pixelsToSky({pixel}).value(0); }

std::optional<QPointF> PhotoWcs::skyToPixel(SkyPosition sky) const
{
    double world[2] = {sky.ra, sky.dec}, phi = 0, theta = 0, imgcrd[2], pixcrd[2];
    int stat = 0;
    if (wcss2p(m_wcs.get(), 1, 2, world, &phi, &theta, imgcrd, pixcrd, &stat) != 0 || stat != 0)
        return std::nullopt;
    if (!std::isfinite(pixcrd[0]) || !std::isfinite(pixcrd[1]))
        return std::nullopt;
    // Back from FITS counting: pixel 1 becomes 0.
    return QPointF(pixcrd[0] - 1, pixcrd[1] - 1);
}
