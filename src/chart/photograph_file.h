#pragma once

#include <QDateTime>
#include <QImage>
#include <QString>

#include <optional>

// What a camera wrote into a photograph's EXIF data.
struct PhotoExif {
    std::optional<QDateTime> taken; // DateTimeOriginal (the camera's clock, no zone: Qt::UTC as a plain reading)
    QString camera;                 // make and model, "" when not given
    std::optional<double> focalLengthMm;
};

// A photograph read for the chart view: its pixels as stored (row 0 the file's first stored row,
// no EXIF rotation applied: the plate solver reads the same grid), its content's SHA-256 and what
// its EXIF data says.
struct Photograph {
    QString path;
    QImage pixels; // Format_RGB32
    QString sha256; // hex, of the file's bytes
    PhotoExif exif;
};

// The suffixes the photograph reader takes (lower case, without the dot).
bool IsFitsSuffix(const QString &suffix);
// The file dialog's filter for photographs.
QString PhotographFileFilter();

// Reads a JPEG, PNG or TIFF photograph (through Qt) or a FITS one (through cfitsio: the first
// image, its planes averaged, stretched from its 0.5 to 99.8 percentiles for display). Throws
// VellumError naming the file and what is wrong.
Photograph ReadPhotograph(const QString &path);

// The EXIF data of a photograph's bytes (JPEG's APP1 or a bare EXIF block); empty for none.
PhotoExif ReadPhotoExif(const QByteArray &bytes);

// A copy of a photograph that the plate solver reads well, written into `folder`: a TIFF (whose
// 16-bit samples the solver's converter reduces to near black) as a 16-bit grey PNG of the same
// pixel grid. "" for the formats the solver reads itself (JPEG, PNG, FITS). Throws VellumError when
// the photograph cannot be read or the copy written.
QString SolverReadableCopy(const QString &photo, const QString &folder);

// The field a lens gives across a sensor's width (degrees); none without both.
std::optional<double> FieldWidthOfLens(std::optional<double> focalLengthMm, double sensorWidthMm);
