#pragma once

#include "chart/photograph_file.h"
#include "observations/observer_settings.h"
#include "photo/photo_projection.h"
#include "skychart/star_chart.h"

#include <QImage>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

// A photograph as the chart view shows it: its pixels with the catalogue's stars drawn over them
// where its kept solution (NAME.wcs beside it) puts them.
struct PhotoView {
    Photograph photo;
    std::shared_ptr<const PhotoProjection> projection; // none: not solved
    QString problem; // a kept solution that cannot be used ("" when there is none or it is used)
    int starsDrawn = 0; // stars drawn over photo.pixels
};

// Reads the photograph and its kept solution; throws VellumError when the photograph cannot be
// read (a broken solution only leaves it unsolved, with the problem).
PhotoView OpenPhotoView(const QString &path, const QList<CatalogueStar> &stars);
// Reads the kept solution again (after solving) and draws the stars anew.
void ApplyKeptSolution(PhotoView &view, const QList<CatalogueStar> &stars);

// The field width to hint the solver with (degrees, low to high) and where it comes from.
struct FieldHint {
    double lowDeg = 5, highDeg = 90;
    QString source; // "remembered for CAMERA", "from the lens", or "" (a wide guess)
};
// From the width solved before with this camera, else from the EXIF focal length and the sensor
// width of the settings, else a wide guess.
FieldHint SolveFieldHint(std::optional<double> rememberedWidthDeg, const PhotoExif &exif, double sensorWidthMm);

// The time a photograph offers for a meteor on it: its EXIF time with the camera clock's offset,
// in the observer's time scale; none without an EXIF time.
std::optional<QDateTime> PhotoMeteorTime(const PhotoExif &exif, const ObserverSettings &settings);
