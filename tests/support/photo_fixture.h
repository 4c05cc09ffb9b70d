#pragma once

#include "sky/sphere.h"

#include <QPointF>
#include <QString>

#include <optional>

// A photograph of the sky made at test time from the Bright Star Catalogue: a TAN projection with
// a rotation and a mild radial distortion, Gaussian stars, noise and a meteor's streak.
struct SyntheticPhoto {
    int width = 1200, height = 800;
    SkyPosition centre{80, 25};      // degrees
    double fieldDeg = 30;            // across the width
    double rotationDeg = 20;         // of north from up, counter-clockwise
    bool mirrored = false;           // east to the right
    double distortion = 2e-3;        // radial: r' = r (1 + k (r / half width)^2)
    double faintest = 6.5;
    unsigned seed = 7;

    // The pixel (0-based, row 0 the file's first row) where the photograph shows a sky position.
    std::optional<QPointF> pixelOf(SkyPosition sky) const;
    // Writes it: ".fits" as a 16-bit FITS image (row 0 first), ".pgm" as an 8-bit PGM, other suffixes (".png") converted from it by ImageMagick; false with
    // nothing written when no stars were read.
    bool write(const QString &path, const QString &catalogue = QStringLiteral("/usr/share/xplanet/stars/BSC"),
               bool blank = false) const;
};
