/*
 * Loads a photograph, applies the solution kept beside it, and derives the solver's field hint and
 * a meteor's time from its EXIF data. A view goes from pixels to header to projection to drawn
 * stars, and a failure in the solution stops that path with a problem text while the photograph
 * stays usable. The stars are painted into the view's own pixels, so applying a solution again has
 * to begin from the file.
 */
#include "control/photo_view.h"

#include "common/errors.h"
#include "photo/plate_solver.h"
#include "photo/photo_wcs.h"
#include "skychart/photo_overlay.h"

#include <QFile>

#include <algorithm>
#include <cmath>

PhotoView OpenPhotoView(const QString &path, const QList<CatalogueStar> &stars)
{
    PhotoView view;
    view.photo = ReadPhotograph(path);
    ApplyKeptSolution(view, stars);
    return view;
}

void ApplyKeptSolution(PhotoView &view, const QList<CatalogueStar> &stars)
{
    view.projection.reset();
    view.problem.clear();
    if (view.starsDrawn) { // drawn over before: the photograph's own pixels again
        // Outside the try below: a photograph that can no longer be read raises its error to the
        // caller instead of becoming a solution problem.
        view.photo.pixels = ReadPhotograph(view.photo.path).pixels;
        view.starsDrawn = 0;
    }
    const QString solution = SolutionPath(view.photo.path);
    // No solution is the ordinary unsolved state, so the problem stays empty.
    if (!QFile::exists(solution))
        return;
    const int w = view.photo.pixels.width(), h = view.photo.pixels.height();
    try {
        const QByteArray header = ReadWcsHeader(solution);
        const PhotoWcs wcs = PhotoWcs::FromHeader(header);
        // A size of 0 in the solution means it gives none, and that side is not compared. A
        // solution for 6000 x 4000 is refused on a 3000 x 2000 copy, where its pixel positions
        // would not fit.
        if ((wcs.imageWidth() && wcs.imageWidth() != w) || (wcs.imageHeight() && wcs.imageHeight() != h)) {
            view.problem = QStringLiteral("The solution \"%1\" is for a photograph of %2 x %3 pixels, not this one's %4 x %5")
                               .arg(solution)
                               .arg(wcs.imageWidth())
                               .arg(wcs.imageHeight())
                               .arg(w)
                               .arg(h);
            return;
        }
        view.projection = std::make_shared<const PhotoProjection>(view.photo.sha256, header, w, h);
    } catch (const VellumError &e) {
        view.problem = e.message();
        return;
    }
    // Over the pixels themselves: a large photograph is not copied.
    view.starsDrawn = DrawCatalogueStarsOver(view.photo.pixels, *view.projection, stars);
}

FieldHint SolveFieldHint(std::optional<double> rememberedWidthDeg, const PhotoExif &exif, double sensorWidthMm)
{
    // A width of 20 degrees gives 16 to 25. The limits hold at the extremes: 0.6 would give 0.48
    // and is raised to 0.5, and 160 would give 200 and is cut to 180.
    auto around = [](double width, QString source) {
        return FieldHint{std::max(0.5, width / 1.25), std::min(180.0, width * 1.25), std::move(source)};
    };
    // A remembered width of zero or less counts as none and falls through to the lens.
    if (rememberedWidthDeg && *rememberedWidthDeg > 0)
        return around(*rememberedWidthDeg, QStringLiteral("remembered for %1")
                                               .arg(exif.camera.isEmpty() ? QStringLiteral("this camera") : exif.camera));
    if (const std::optional<double> lens = FieldWidthOfLens(exif.focalLengthMm, sensorWidthMm))
        return around(*lens, QStringLiteral("from the lens (%1 mm on %2 mm)").arg(*exif.focalLengthMm).arg(sensorWidthMm));
    return {};
}

std::optional<QDateTime> PhotoMeteorTime(const PhotoExif &exif, const ObserverSettings &settings)
{
    if (!exif.taken)
        return std::nullopt;
    // The offset is added, so a positive one moves the time later; 1.5 seconds become 1500 ms, and
    // finer fractions are rounded to the millisecond.
    return exif.taken->addMSecs(qint64(std::llround(settings.cameraClockOffsetSeconds * 1000)));
}
