#pragma once

#include "sky/sphere.h"

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QString>

#include <memory>
#include <optional>

struct wcsprm;

// The FITS header a solver wrote to a file: its whole 80-character cards up to its END card (what
// follows, padding or data, is not read). Throws VellumError when the file cannot be read.
QByteArray ReadWcsHeader(const QString &path);

// A photograph's solution: the WCS the plate solver wrote (TAN with SIP distortion), read and
// applied by wcslib. Pixels are 0-based with the top-left pixel's centre at (0, 0) and row 0 the
// file's first stored row (the solver's order; FITS pixel = pixel + 1).
class PhotoWcs {
public:
    // Reads a FITS header (80-character cards, as the solver's NAME.wcs file holds them); throws
    // VellumError naming what is wrong.
    static PhotoWcs FromHeader(const QByteArray &header);
    static PhotoWcs FromFile(const QString &path);
    PhotoWcs(PhotoWcs &&) noexcept;
    PhotoWcs &operator=(PhotoWcs &&) noexcept;
    ~PhotoWcs();

    // RA/Dec (J2000 degrees) of pixels; none for a pixel the projection cannot take.
    std::optional<SkyPosition> pixelToSky(QPointF pixel) const;
    QList<std::optional<SkyPosition>> pixelsToSky(const QList<QPointF> &pixels) const;
    // The pixel of a sky position; none behind the projection.
    std::optional<QPointF> skyToPixel(SkyPosition sky) const;
    // The image's size as the solver saw it (IMAGEW, IMAGEH); 0 when the header has none.
    int imageWidth() const { return m_width; }
    int imageHeight() const { return m_height; }

private:
    PhotoWcs() = default;
    struct Deleter {
        void operator()(wcsprm *wcs) const;
    };
    std::unique_ptr<wcsprm, Deleter> m_wcs;
    int m_width = 0, m_height = 0;
};
